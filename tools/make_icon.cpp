// Draws the program's icon: a square from the intro's own scene, the picture above and its
// mirror image below, with the rising sea's surface across the middle, written as an RGB PNG
// of SIZE x SIZE pixels; or as a Windows icon file holding several sizes, each as a PNG.
//
// Usage: make_icon SIZE OUTPUT.png             (SIZE from 16 to 512)
//        make_icon SIZE,SIZE,... OUTPUT.ico    (each from 16 to 256)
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
#include <string>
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
constexpr int IconMaxSize = 256; // the largest an icon file's entry can say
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

// The picture as a PNG file's bytes, RGB or (opaque) RGBA; empty on failure.
std::vector<uint8_t> encodePng(int size, const std::vector<uint8_t>& pixels, bool alpha = false) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    auto append = [](png_structp png, png_bytep data, png_size_t length) {
        auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
        out->insert(out->end(), data, data + length);
    };
    png_set_write_fn(png, &bytes, append, nullptr);
    png_set_IHDR(png, info, size, size, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(size) * (alpha ? 4 : 3));
    for (int y = 0; y < size; ++y) {
        for (int x = 0, to = 0; x < size; ++x) {
            for (int c = 0; c < 3; ++c)
                row[to++] = pixels[(y * size + x) * 3 + c];
            if (alpha) row[to++] = 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

void put16(std::vector<uint8_t>& out, unsigned value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, size_t value) {
    put16(out, static_cast<unsigned>(value & 0xFFFF));
    put16(out, static_cast<unsigned>(value >> 16));
}

// A Windows icon file: a header, one entry a size, then each size's PNG with an opaque alpha
// channel (32 bits a pixel, as Windows reads them from Vista on). An entry's width and height
// of 0 mean 256.
std::vector<uint8_t> iconFile(const std::vector<int>& sizes) {
    std::vector<std::vector<uint8_t>> images;
    for (int size : sizes) {
        images.push_back(encodePng(size, drawIcon(size), true));
        if (images.back().empty()) return {};
    }
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1); // an icon, not a cursor
    put16(out, static_cast<unsigned>(sizes.size()));
    size_t offset = 6 + 16 * sizes.size();
    for (size_t i = 0; i < sizes.size(); ++i) {
        out.push_back(static_cast<uint8_t>(sizes[i] & 0xFF));
        out.push_back(static_cast<uint8_t>(sizes[i] & 0xFF));
        out.push_back(0); // no palette
        out.push_back(0);
        put16(out, 1);  // colour planes
        put16(out, 32); // bits a pixel
        put32(out, images[i].size());
        put32(out, offset);
        offset += images[i].size();
    }
    for (const std::vector<uint8_t>& image : images)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

bool writeFile(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The sizes asked for: one, or for an icon file several, separated by commas.
bool parseSizes(const char* text, int largest, std::vector<int>& sizes) {
    for (;;) {
        char* end = nullptr;
        const long size = std::strtol(text, &end, 10);
        if (end == text || size < MinSize || size > largest) return false;
        sizes.push_back(static_cast<int>(size));
        if (*end == '\0') return true;
        if (*end != ',') return false;
        text = end + 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string output = argc == 3 ? argv[2] : "";
    const bool icon = output.size() > 4 && output.compare(output.size() - 4, 4, ".ico") == 0;
    std::vector<int> sizes;
    if (argc != 3 || !parseSizes(argv[1], icon ? IconMaxSize : MaxSize, sizes) ||
        (!icon && sizes.size() != 1)) {
        std::fprintf(stderr,
                     "usage: make_icon SIZE OUTPUT.png  (SIZE from %d to %d)\n"
                     "       make_icon SIZE,SIZE,... OUTPUT.ico  (each from %d to %d)\n",
                     MinSize, MaxSize, MinSize, IconMaxSize);
        return 2;
    }
    composeScene();
    const std::vector<uint8_t> bytes =
        icon ? iconFile(sizes) : encodePng(sizes[0], drawIcon(sizes[0]));
    if (bytes.empty() || !writeFile(argv[2], bytes)) {
        std::remove(argv[2]);
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
