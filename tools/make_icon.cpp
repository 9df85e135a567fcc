// Draws the program's icon: a square from the intro's own scene, the picture above and its
// mirror image below, with the rising sea's surface across the middle, written as an RGB PNG
// of SIZE x SIZE pixels.
//
// Usage: make_icon SIZE OUTPUT.png     (SIZE from 16 to 512)
//
// The scene is composed by the intro's effects (backdrop and water, without the text, which
// no icon size could show) and coloured by the intro's palette. The square is cut from the
// middle of the frame, about 128 frame pixels a side: exactly a whole multiple or a whole
// fraction of SIZE, so that pixels keep their shape. Enlarged, each becomes a block of equal
// pixels; reduced, each icon pixel is the average of a block. A 256-pixel icon shows 128 x
// 128 frame pixels doubled; a 48-pixel one 144 x 144 frame pixels in blocks of 3 x 3.
//
// On failure one line goes to stderr, no file is left, and the exit code is 1 (2 for usage).

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assets/palette.h"
#include "control/emulated/pc.h"
#include "effects/backdrop.h"
#include "effects/frame.h"
#include "effects/sine.h"
#include "effects/water.h"

namespace {

constexpr int MinSize = 16;
constexpr int MaxSize = 512;
// The square is centred on the horizon between the picture and its mirror image, and the
// water stops rising when its surface band (16 rows) straddles it.
constexpr int Horizon = ScreenHeight / 2;
constexpr uint16_t IconWaterLevel = Horizon - 8;
// About how many frame pixels wide the icon's view is.
constexpr int ViewSide = 128;

uint8_t BackdropBytes[0x10000];
uint8_t WorkBytes[0x10000];

// The scene as the intro composes it, in WorkBuffer.
void composeScene() {
    BackdropBuffer = {0, BackdropBytes};
    WorkBuffer = {0, WorkBytes};
    buildSineTable();
    composeBackdrop();
    AnimationState = {};
    AnimationState.waterLevel = WaterStartLevel;
    for (;;) {
        __builtin_memcpy(WorkBuffer.bytes, BackdropBuffer.bytes, FrameBytes);
        applyWater();
        if (AnimationState.waterLevel <= IconWaterLevel) break;
        advanceAnimation();
    }
}

// The side of the square cut from the frame: the icon's size times or divided by a whole
// factor, as near as that comes to ViewSide, so that every size shows about the same view.
int squareSide(int size) {
    int best = 0;
    for (int factor = 1; factor <= MaxSize; ++factor) {
        for (int side : {size * factor, size % factor == 0 ? size / factor : 0}) {
            if (side == 0 || side > ScreenHeight) continue;
            if (best == 0 || std::abs(side - ViewSide) < std::abs(best - ViewSide)) best = side;
        }
    }
    return best;
}

// The icon's pixels, SIZE x SIZE x 3 bytes of red, green and blue.
std::vector<uint8_t> drawIcon(int size) {
    uint8_t colours[768];
    trueColours(PaletteTable, colours);
    const int side = squareSide(size);
    const int left = (ScreenWidth - side) / 2;
    const int top = Horizon - side / 2;
    // Frame pixels per icon pixel along each side, and icon pixels per frame pixel.
    const int block = side >= size ? side / size : 1;
    const int zoom = side >= size ? 1 : size / side;

    std::vector<uint8_t> pixels(size * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int frameX = left + x / zoom * block;
            const int frameY = top + y / zoom * block;
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < block; ++dy)
                    for (int dx = 0; dx < block; ++dx)
                        sum +=
                            colours[WorkBytes[(frameY + dy) * ScreenWidth + frameX + dx] * 3 + c];
                const int count = block * block;
                pixels[(y * size + x) * 3 + c] = static_cast<uint8_t>((sum + count / 2) / count);
            }
        }
    }
    return pixels;
}

bool writePng(const char* path, int size, const std::vector<uint8_t>& pixels) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, pixels.data() + y * size * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const long size = argc == 3 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc != 3 || *end != '\0' || size < MinSize || size > MaxSize) {
        std::fprintf(stderr, "usage: make_icon SIZE OUTPUT.png  (SIZE from %d to %d)\n", MinSize,
                     MaxSize);
        return 2;
    }
    composeScene();
    if (!writePng(argv[2], static_cast<int>(size), drawIcon(static_cast<int>(size)))) {
        std::remove(argv[2]);
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
