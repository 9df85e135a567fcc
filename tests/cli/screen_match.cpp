// Finds the intro's picture in a screenshot of a terminal and the recorded frame it shows.
//
// Usage: screen_match SCREENSHOT.png FRAMES.raw SCALE [aspect]
//        screen_match SCREENSHOT.png FRAMES.raw cells COLUMNSxROWS CELLWIDTHxCELLHEIGHT
// The picture is the box around every pixel that is not black (the screen around it is
// cleared to black, and no colour of the scene is), below any rows of the terminal's own
// above its screen (a toolbar). Prints "picture WxH+X+Y", then
// "frame K difference D": the last recorded frame K (from 1) whose colours differ least
// from the screenshot's, D the largest difference of a channel's 8-bit level. Exit status
// 0 when the box has the picture's size, else 1.
//
// Character cells in 24-bit colour fill a screen of COLUMNS x ROWS cells of the size given:
// each half block shows its two colours in its upper and lower half. The middle of each half
// is compared; the advert's characters, drawn in the terminal's font, are left out.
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
#include "control/terminal/cells.h"
#include "tests/picture_decode.h"
#include "tests/terminal_screen.h"

namespace {

// The largest difference of a channel between the screenshot's pixel and a colour 0xRRGGBB.
int differenceAt(const Picture& screen, int x, int y, uint32_t colour) {
    const uint8_t* rgb = &screen.rgb[(static_cast<size_t>(y) * screen.width + x) * 3];
    int difference = 0;
    for (int c = 0; c < 3; ++c)
        difference =
            std::max(difference, std::abs(rgb[c] - static_cast<int>(colour >> (16 - 8 * c) & 255)));
    return difference;
}

int matchCells(const Picture& screen, const std::vector<uint8_t>& raw, int left, int top, int width,
               int height, const char* cells, const char* cellSize) {
    int columns = 0, rows = 0, cellWidth = 0, cellHeight = 0;
    if (std::sscanf(cells, "%dx%d", &columns, &rows) != 2 ||
        std::sscanf(cellSize, "%dx%d", &cellWidth, &cellHeight) != 2)
        return 2;
    if (width != columns * cellWidth || height != rows * cellHeight) return 1;
    const CellArea area = fitCellPicture(columns, rows);
    int bestFrame = 0, bestDifference = 256;
    for (size_t frames = raw.size() / FrameBytes; frames > 0; --frames) {
        CellPicture picture;
        picture.place({CellGlyphs::Unicode, CellColours::TrueColour}, area);
        std::string out;
        picture.update(raw.data() + (frames - 1) * FrameBytes, PaletteTable, out);
        TerminalScreen expected(columns, rows, cellWidth, cellHeight);
        expected.feed(out);
        int difference = 0;
        for (int row = area.row; row < area.row + area.rows; ++row)
            for (int column = area.column; column < area.column + area.columns; ++column) {
                const TerminalScreen::Look look = expected.look(column, row);
                if (look.character != 0) continue;
                const int x = left + column * cellWidth + cellWidth / 2;
                const int y = top + row * cellHeight;
                difference =
                    std::max({difference, differenceAt(screen, x, y + cellHeight / 4, look.upper),
                              differenceAt(screen, x, y + cellHeight * 3 / 4, look.lower)});
            }
        if (difference < bestDifference) {
            bestDifference = difference;
            bestFrame = static_cast<int>(frames);
        }
    }
    std::printf("frame %d difference %d\n", bestFrame, bestDifference);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool cells = argc == 6 && std::strcmp(argv[3], "cells") == 0;
    if (argc != 4 && argc != 5 && !cells) {
        std::fprintf(stderr, "usage: screen_match SCREENSHOT.png FRAMES.raw SCALE [aspect]\n"
                             "       screen_match SCREENSHOT.png FRAMES.raw cells COLUMNSxROWS "
                             "CELLWIDTHxCELLHEIGHT\n");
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
    if (cells)
        return matchCells(screen, raw, left, top, right - left + 1, bottom - top + 1, argv[4],
                          argv[5]);
    const PictureShape shape{std::atoi(argv[3]), argc == 5 && std::strcmp(argv[4], "aspect") == 0};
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
