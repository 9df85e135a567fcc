#include "tests/picture_decode.h"

#include <gif_lib.h>
#include <png.h>
#include <webp/demux.h>

#include <cstring>
#include <fstream>
#include <iterator>

bool readPng(const std::string& path, Picture& picture, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message;
        return false;
    }
    picture.paletteEntries =
        image.format & PNG_FORMAT_FLAG_COLORMAP ? static_cast<int>(image.colormap_entries) : 0;
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

namespace {

// The loop count of a NETSCAPE2.0 application extension among `blocks`, or -1.
int loopCount(const ExtensionBlock* blocks, int count) {
    for (int i = 0; i + 1 < count; ++i) {
        const ExtensionBlock& name = blocks[i];
        const ExtensionBlock& data = blocks[i + 1];
        if (name.Function == APPLICATION_EXT_FUNC_CODE && name.ByteCount == 11 &&
            std::memcmp(name.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
            data.Bytes[0] == 1)
            return data.Bytes[1] | data.Bytes[2] << 8;
    }
    return -1;
}

} // namespace

bool readGif(const std::string& path, Animation& animation, std::string& error) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        error = GifErrorString(code);
        return false;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return false;
    }
    animation = {};
    animation.width = gif->SWidth;
    animation.height = gif->SHeight;
    if (gif->SColorMap != nullptr) {
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& colour = gif->SColorMap->Colors[i];
            animation.screenColours.insert(animation.screenColours.end(),
                                           {colour.Red, colour.Green, colour.Blue});
        }
    }
    Picture canvas{gif->SWidth, gif->SHeight,
                   std::vector<uint8_t>(static_cast<size_t>(gif->SWidth * gif->SHeight * 3))};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        if (animation.loops < 0)
            animation.loops = loopCount(image.ExtensionBlocks, image.ExtensionBlockCount);
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        animation.delays.push_back(
            DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK ? control.DelayTime : -1);
        const ColorMapObject* table =
            image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
        const GifImageDesc& at = image.ImageDesc;
        animation.areas.push_back({at.Left, at.Top, at.Width, at.Height});
        for (int y = 0; y < at.Height; ++y) {
            for (int x = 0; x < at.Width; ++x) {
                int index = image.RasterBits[y * at.Width + x];
                if (table == nullptr || index >= table->ColorCount) continue;
                if (index == control.TransparentColor) continue;
                if (at.Top + y >= canvas.height || at.Left + x >= canvas.width) continue;
                const GifColorType& colour = table->Colors[index];
                uint8_t* pixel = &canvas.rgb[((at.Top + y) * canvas.width + at.Left + x) * 3];
                pixel[0] = colour.Red;
                pixel[1] = colour.Green;
                pixel[2] = colour.Blue;
            }
        }
        animation.frames.push_back(canvas);
    }
    DGifCloseFile(gif, &code);
    return true;
}

bool readWebp(const std::string& path, Animation& animation, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) {
        error = "cannot read the file";
        return false;
    }
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    if (decoder == nullptr || !WebPAnimDecoderGetInfo(decoder, &info)) {
        WebPAnimDecoderDelete(decoder);
        error = "not a WebP libwebp can decode";
        return false;
    }
    animation = {};
    animation.width = static_cast<int>(info.canvas_width);
    animation.height = static_cast<int>(info.canvas_height);
    animation.loops = static_cast<int>(info.loop_count);
    int shown = 0; // the decoder gives the time each frame ends
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* rgba = nullptr;
        int end = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
            WebPAnimDecoderDelete(decoder);
            error = "a frame cannot be decoded";
            return false;
        }
        Picture frame{animation.width, animation.height, {}};
        size_t pixels = static_cast<size_t>(animation.width) * animation.height;
        frame.rgb.resize(pixels * 3);
        for (size_t i = 0; i < pixels; ++i)
            std::memcpy(&frame.rgb[i * 3], &rgba[i * 4], 3);
        animation.frames.push_back(std::move(frame));
        animation.delays.push_back(end - shown);
        shown = end;
    }
    WebPAnimDecoderDelete(decoder);
    return true;
}
