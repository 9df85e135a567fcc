#include "control/desktop/recording.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "control/emulated/pc.h"

namespace {

// One picture row in true colour.
void rgbRow(const uint8_t* frame, const uint8_t* colours, PictureShape shape, int y,
            std::vector<uint8_t>& indices, std::vector<uint8_t>& rgb) {
    shape.row(frame, y, indices.data());
    for (int x = 0; x < shape.width(); ++x)
        std::memcpy(&rgb[x * 3], &colours[indices[x] * 3], 3);
}

// --- PNG ---------------------------------------------------------------------------------

void pngWrite(png_structp png, png_bytep bytes, size_t count) {
    auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
    if (!file->write(bytes, count)) png_error(png, "write failed");
}

void pngFlush(png_structp) {}

// libpng's complaints are kept for the one line that reports them, never printed.
void pngError(png_structp png, png_const_charp message) {
    auto* file = static_cast<OutputFile*>(png_get_error_ptr(png));
    file->failWith(std::string("cannot write the PNG: ") + message);
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

} // namespace

bool writePng(OutputFile& file, const uint8_t* frame, const uint8_t* dac,
              const PictureShape& shape) {
    uint8_t colours[768];
    trueColours(dac, colours);
    std::vector<uint8_t> indices(static_cast<size_t>(shape.width()));
    std::vector<uint8_t> rgb(indices.size() * 3);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &file, pngError, pngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return file.failWith("cannot write the PNG: out of memory");
    }
    // Nothing between here and the end may need a destructor run by a jump back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &file, pngWrite, pngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(shape.width()),
                 static_cast<png_uint_32>(shape.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < shape.height(); ++y) {
        rgbRow(frame, colours, shape, y, indices, rgb);
        png_write_row(png, rgb.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return !file.failed();
}

// --- Raw RGB -----------------------------------------------------------------------------

bool writeRgbFrame(OutputFile& file, const uint8_t* frame, const uint8_t* dac, PictureShape shape) {
    uint8_t colours[768];
    trueColours(dac, colours);
    std::vector<uint8_t> indices(static_cast<size_t>(shape.width()));
    std::vector<uint8_t> rgb(indices.size() * 3);
    int converted = -1; // the frame row now in `rgb`
    for (int y = 0; y < shape.height(); ++y) {
        if (shape.frameRow(y) != converted) {
            rgbRow(frame, colours, shape, y, indices, rgb);
            converted = shape.frameRow(y);
        }
        if (!file.write(rgb.data(), rgb.size())) return false;
    }
    return true;
}

// --- GIF ---------------------------------------------------------------------------------

namespace {

int gifWrite(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* file = static_cast<OutputFile*>(gif->UserData);
    return file->write(bytes, static_cast<size_t>(count)) ? count : 0;
}

// The DAC as a GIF colour table; the caller frees it with GifFreeMapObject.
ColorMapObject* colourTable(const uint8_t* dac) {
    uint8_t colours[768];
    trueColours(dac, colours);
    GifColorType entries[256];
    for (int i = 0; i < 256; ++i)
        entries[i] = {colours[i * 3], colours[i * 3 + 1], colours[i * 3 + 2]};
    return GifMakeMapObject(256, entries);
}

// The time of intro frame n (from 0) in hundredths of a second, rounded to the nearest.
uint64_t frameHundredths(uint64_t frame) {
    return (frame * 200 * RetraceRateDenominator + RetraceRateNumerator) /
           (2 * RetraceRateNumerator);
}

} // namespace

int GifRecording::delayHundredths(uint64_t gifFrame) {
    return static_cast<int>(frameHundredths(2 * gifFrame + 2) - frameHundredths(2 * gifFrame));
}

void GifRecording::start(OutputFile& file, PictureShape shape) {
    close();
    file_ = &file;
    shape_ = shape;
    framesSeen_ = 0;
    framesWritten_ = 0;
    row_.assign(static_cast<size_t>(shape.width()), 0);
}

bool GifRecording::gifFailed(int code) {
    return file_->failWith(std::string("cannot write the GIF: ") + GifErrorString(code));
}

// The screen, its colour table, and the extension that makes browsers loop.
bool GifRecording::begin(const uint8_t* dac) {
    int error = 0;
    gif_ = EGifOpen(file_, gifWrite, &error);
    if (gif_ == nullptr) return gifFailed(error);
    EGifSetGifVersion(gif_, true);
    std::memcpy(screenDac_, dac, sizeof screenDac_);
    ColorMapObject* table = colourTable(dac);
    if (table == nullptr) return file_->failWith("cannot write the GIF: out of memory");
    int result = EGifPutScreenDesc(gif_, shape_.width(), shape_.height(), 8, 0, table);
    GifFreeMapObject(table);
    if (result == GIF_ERROR) return gifFailed(gif_->Error);

    static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
    GifByteType loopForever[] = {1, 0, 0}; // sub-block 1: the loop count, 0 for ever
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof application, application) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof loopForever, loopForever) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif_) == GIF_ERROR)
        return gifFailed(gif_->Error);
    return true;
}

bool GifRecording::addFrame(const uint8_t* frame, const uint8_t* dac) {
    if (file_ == nullptr || file_->failed()) return false;
    if (framesSeen_++ % 2 != 0) return true;
    if (gif_ == nullptr && !begin(dac)) return false;

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delayHundredths(framesWritten_);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) ==
        GIF_ERROR)
        return gifFailed(gif_->Error);

    ColorMapObject* own = nullptr;
    if (std::memcmp(dac, screenDac_, sizeof screenDac_) != 0) {
        own = colourTable(dac);
        if (own == nullptr) return file_->failWith("cannot write the GIF: out of memory");
    }
    int result = EGifPutImageDesc(gif_, 0, 0, shape_.width(), shape_.height(), false, own);
    if (own != nullptr) GifFreeMapObject(own);
    if (result == GIF_ERROR) return gifFailed(gif_->Error);
    for (int y = 0; y < shape_.height(); ++y) {
        shape_.row(frame, y, row_.data());
        if (EGifPutLine(gif_, row_.data(), shape_.width()) == GIF_ERROR)
            return gifFailed(gif_->Error);
    }
    ++framesWritten_;
    return true;
}

bool GifRecording::finish() {
    if (file_ == nullptr) return false;
    if (gif_ != nullptr) {
        int error = 0;
        int result = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        if (result == GIF_ERROR) gifFailed(error);
    }
    if (framesWritten_ == 0) file_->failWith("cannot write the GIF: no frame was shown");
    return !file_->failed();
}

void GifRecording::close() {
    int error = 0;
    if (gif_ != nullptr) EGifCloseFile(gif_, &error);
    gif_ = nullptr;
}
