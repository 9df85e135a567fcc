// Finds the intro's picture in a screenshot of a terminal and the recorded frame it shows.
//
// Usage: screen_match SCREENSHOT.png FRAMES.raw SCALE [aspect]
// The picture is the box around every pixel that is not black (the screen around it is
// cleared to black, and no colour of the scene is), below any rows of the terminal's own
// above its screen (a toolbar). Prints "picture WxH+X+Y", then
// "frame K difference D": the last recorded frame K (from 1) whose colours differ least
// from the screenshot's, D the largest difference of a channel's 8-bit level. Exit status
// 0 when the box has the picture's size, else 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "assets/palette.h"
#include "control/emulated/pc.h"
#include "control/picture/picture.h"
#include "tests/picture_decode.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: screen_match SCREENSHOT.png FRAMES.raw SCALE [aspect]\n");
        return 2;
    }
    Picture screen;
    std::string error;
    if (!readPng(argv[1], screen, error)) {
        std::fprintf(stderr, "screen_match: %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<uint8_t> raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const PictureShape shape{std::atoi(argv[3]), argc == 5 && std::strcmp(argv[4], "aspect") == 0};

    auto black = [&](int x, int y) {
        const uint8_t* rgb = &screen.rgb[(static_cast<size_t>(y) * screen.width + x) * 3];
        return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
    };
    auto blackRow = [&](int y) {
        for (int x = 0; x < screen.width; ++x)
            if (!black(x, y)) return false;
        return true;
    };
    // Rows above the first wholly black one are the terminal's own (Konsole's toolbar).
    int first = 0;
    while (first < screen.height && !blackRow(first))
        ++first;
    int left = screen.width, top = screen.height, right = -1, bottom = -1;
    for (int y = first; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (black(x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    std::printf("picture %dx%d+%d+%d\n", right - left + 1, bottom - top + 1, left, top);
    if (right - left + 1 != shape.width() || bottom - top + 1 != shape.height()) return 1;

    uint8_t colours[768];
    trueColours(PaletteTable, colours);
    std::vector<uint8_t> row(static_cast<size_t>(shape.width()));
    int bestFrame = 0, bestDifference = 256;
    for (size_t frames = raw.size() / FrameBytes; frames > 0; --frames) {
        const uint8_t* frame = raw.data() + (frames - 1) * FrameBytes;
        int difference = 0;
        for (int y = 0; y < shape.height() && difference < bestDifference; ++y) {
            shape.row(frame, y, row.data());
            const uint8_t* pixel =
                &screen.rgb[(static_cast<size_t>(top + y) * screen.width + left) * 3];
            for (int x = 0; x < shape.width(); ++x, pixel += 3)
                for (int c = 0; c < 3; ++c)
                    difference =
                        std::max(difference,
                                 std::abs(pixel[c] - colours[row[static_cast<size_t>(x)] * 3 + c]));
        }
        if (difference < bestDifference) {
            bestDifference = difference;
            bestFrame = static_cast<int>(frames);
        }
    }
    std::printf("frame %d difference %d\n", bestFrame, bestDifference);
    return 0;
}
