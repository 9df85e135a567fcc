// Tells the command-line checks what a PNG, GIF or WebP holds, read with libpng, giflib and
// libwebp.
//
// Usage: picture_probe FILE      prints "size WxH"; for an indexed PNG also "palette N", its
//                                entries; for a GIF or WebP also "frames N", "loop N" (-1:
//                                none) and "delays D1 D2 ..." in hundredths (GIF) or ms (WebP)
//        picture_probe FILE K    writes frame K (from 1) as raw RGB bytes to standard output
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/picture_decode.h"

namespace {

bool endsWith(const std::string& text, const char* end) {
    std::string tail = end;
    return text.size() > tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: picture_probe FILE [FRAME]\n");
        return 2;
    }
    std::string path = argv[1];
    bool gif = endsWith(path, ".gif");
    bool webp = endsWith(path, ".webp");
    bool animated = gif || webp;
    std::string error;
    Picture picture;
    Animation animation;
    bool read = gif    ? readGif(path, animation, error)
                : webp ? readWebp(path, animation, error)
                       : readPng(path, picture, error);
    if (!read) {
        std::fprintf(stderr, "picture_probe: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    if (animated) picture = {animation.width, animation.height, {}};

    if (argc == 3) {
        int frame = std::atoi(argv[2]);
        if (animated && frame >= 1 && static_cast<size_t>(frame) <= animation.frames.size())
            picture = animation.frames[static_cast<size_t>(frame - 1)];
        else if (animated || frame != 1) {
            std::fprintf(stderr, "picture_probe: %s has no frame %s\n", path.c_str(), argv[2]);
            return 1;
        }
        std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), stdout);
        return 0;
    }
    std::printf("size %dx%d\n", picture.width, picture.height);
    if (animated) {
        std::printf("frames %zu\nloop %d\ndelays", animation.frames.size(), animation.loops);
        for (int delay : animation.delays)
            std::printf(" %d", delay);
        std::printf("\n");
    } else if (picture.paletteEntries != 0) {
        std::printf("palette %d\n", picture.paletteEntries);
    }
    return 0;
}
