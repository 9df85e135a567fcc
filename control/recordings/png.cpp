#include "control/recordings/png.h"

#include <png.h>

#include <csetjmp>
#include <string>
#include <vector>

#include "control/recordings/colours.h"

namespace {

struct PngMemory {
    std::vector<uint8_t> bytes;
    std::string error;
};

void pngWrite(png_structp png, png_bytep bytes, size_t count) {
    auto* memory = static_cast<PngMemory*>(png_get_io_ptr(png));
    memory->bytes.insert(memory->bytes.end(), bytes, bytes + count);
}

void pngFlush(png_structp) {}

// libpng's complaints are kept for the one line that reports them, never printed.
void pngError(png_structp png, png_const_charp message) {
    static_cast<PngMemory*>(png_get_error_ptr(png))->error = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// The picture's rows as palette places packed `bits` to a pixel, as the PNG stores them.
struct PackedPicture {
    int width = 0;
    int height = 0;
    int bits = 8;
    size_t rowBytes = 0;
    std::vector<uint8_t> rows;
};

// One PNG of the picture in memory, with the given filter and zlib memory level; false, with
// memory.error set, if libpng fails.
bool encodePng(const PackedPicture& picture, const ColourTable& palette, int filter, int memLevel,
               PngMemory& memory) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &memory, pngError, pngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        memory.error = "out of memory";
        return false;
    }
    png_color colours[256];
    for (int i = 0; i < palette.count; ++i)
        colours[i] = {palette.colours[i * 3], palette.colours[i * 3 + 1],
                      palette.colours[i * 3 + 2]};
    // Nothing between here and the end may need a destructor run by a jump back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &memory, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                 static_cast<png_uint_32>(picture.height), picture.bits, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, palette.count);
    png_set_compression_level(png, 9);
    png_set_compression_mem_level(png, memLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, &picture.rows[static_cast<size_t>(y) * picture.rowBytes]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool writePng(OutputFile& file, const uint8_t* frame, const uint8_t* dac,
              const PictureShape& shape) {
    bool used[256];
    usedIndices(frame, used, static_cast<size_t>(shape.source.width) * shape.source.height);
    ColourTable palette = distinctColours(dac, used);
    PackedPicture picture;
    picture.width = shape.width();
    picture.height = shape.height();
    while (picture.bits > 1 && palette.count <= 1 << (picture.bits / 2))
        picture.bits /= 2;
    picture.rowBytes = (static_cast<size_t>(picture.width) * picture.bits + 7) / 8;
    picture.rows.assign(picture.rowBytes * static_cast<size_t>(picture.height), 0);
    std::vector<uint8_t> indices(static_cast<size_t>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        shape.row(frame, y, indices.data());
        uint8_t* row = &picture.rows[static_cast<size_t>(y) * picture.rowBytes];
        for (int x = 0; x < picture.width; ++x) {
            int bit = x * picture.bits;
            row[bit / 8] |=
                static_cast<uint8_t>(palette.place[indices[x]] << (8 - picture.bits - bit % 8));
        }
    }

    // Palette pictures compress best unfiltered or with the left neighbour subtracted, and
    // which of those, and which of zlib's two largest memory levels, wins depends on the
    // picture: the smallest is written. (The other filters, adaptive filtering and the
    // FILTERED and RLE strategies measured larger on the intro's frames.)
    std::vector<uint8_t> best;
    for (int filter : {PNG_FILTER_NONE, PNG_FILTER_SUB}) {
        for (int memLevel : {8, 9}) {
            PngMemory memory;
            if (!encodePng(picture, palette, filter, memLevel, memory))
                return file.failWith("cannot write the PNG: " + memory.error);
            if (best.empty() || memory.bytes.size() < best.size()) best.swap(memory.bytes);
        }
    }
    return file.write(best.data(), best.size());
}
