// Tells the command-line checks what a PNG or GIF holds, read with libpng and giflib.
//
// Usage: picture_probe FILE      prints "size WxH"; for a GIF also "frames N", "loop N"
//                                (-1: none) and "delays D1 D2 ..." in hundredths
//        picture_probe FILE K    writes frame K (from 1) as raw RGB bytes to standard output
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/picture_decode.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: picture_probe FILE [FRAME]\n");
        return 2;
    }
    std::string path = argv[1];
    bool gif = path.size() > 4 && path.compare(path.size() - 4, 4, ".gif") == 0;
    std::string error;
    Picture picture;
    Animation animation;
    if (gif ? !readGif(path, animation, error) : !readPng(path, picture, error)) {
        std::fprintf(stderr, "picture_probe: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    if (gif) picture = {animation.width, animation.height, {}};

    if (argc == 3) {
        int frame = std::atoi(argv[2]);
        if (gif && frame >= 1 && static_cast<size_t>(frame) <= animation.frames.size())
            picture = animation.frames[static_cast<size_t>(frame - 1)];
        else if (gif || frame != 1) {
            std::fprintf(stderr, "picture_probe: %s has no frame %s\n", path.c_str(), argv[2]);
            return 1;
        }
        std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), stdout);
        return 0;
    }
    std::printf("size %dx%d\n", picture.width, picture.height);
    if (gif) {
        std::printf("frames %zu\nloop %d\ndelays", animation.frames.size(), animation.loops);
        for (int delay : animation.delays)
            std::printf(" %d", delay);
        std::printf("\n");
    }
    return 0;
}
