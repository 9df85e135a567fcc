#include "control/recordings/webp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <string>

#include "control/emulated/pc.h"

static_assert(WebpRecording::frameMilliseconds(WebpRecording::MaxFrames) <= INT32_MAX &&
              WebpRecording::frameMilliseconds(WebpRecording::MaxFrames + 1) > INT32_MAX);

void WebpRecording::start(OutputFile& file, PictureShape shape) {
    close();
    file_ = &file;
    shape_ = shape;
    frames_ = 0;
    changes_.reset();
    argb_.assign(static_cast<size_t>(shape.width()) * shape.height(), 0);
    row_.assign(static_cast<size_t>(shape.width()), 0);
}

bool WebpRecording::webpFailed(const char* what) {
    return file_->failWith(std::string("cannot write the WebP: ") + what);
}

bool WebpRecording::addFrame(const uint8_t* frame, const uint8_t* dac) {
    if (file_ == nullptr || file_->failed()) return false;
    if (frames_ >= MaxFrames)
        return webpFailed(
            ("it holds at most " + std::to_string(MaxFrames) + " frames (24.8 days)").c_str());
    if (encoder_ == nullptr) {
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options))
            return webpFailed("libwebp is not the one built for");
        options.anim_params.loop_count = 0; // for ever
        options.allow_mixed = 0;            // lossless only
        // Every frame but the first stores only what changed: key frames measured twice the
        // size and more. Trying more ways of storing each change (minimize_size) measured no
        // smaller on the intro, and took three times as long.
        options.kmin = 0;
        options.kmax = 0;
        options.minimize_size = 0;
        encoder_ = WebPAnimEncoderNew(shape_.width(), shape_.height(), &options);
        if (encoder_ == nullptr) return webpFailed("out of memory");
    }

    // Only the rows that changed are converted again; the encoder finds the rectangle.
    RowSpan rows = changes_.take(frame, dac);
    if (!rows.empty()) {
        uint8_t colours[768];
        trueColours(dac, colours);
        uint32_t argb[256];
        for (int i = 0; i < 256; ++i)
            argb[i] =
                0xFF000000u | colours[i * 3] << 16 | colours[i * 3 + 1] << 8 | colours[i * 3 + 2];
        for (int y = shape_.pictureRow(rows.first); y < shape_.pictureRow(rows.last + 1); ++y) {
            shape_.row(frame, y, row_.data());
            uint32_t* out = &argb_[static_cast<size_t>(y) * shape_.width()];
            for (int x = 0; x < shape_.width(); ++x)
                out[x] = argb[row_[x]];
        }
    }

    WebPConfig config;
    if (!WebPConfigInit(&config)) return webpFailed("libwebp is not the one built for");
    config.lossless = 1;
    // Method 5 at quality 100 is libwebp's most thorough lossless search short of method 6's
    // brute force, which measured 2.5% smaller and twenty times slower: too slow for the
    // window to keep the intro's pace while it records.
    config.method = 5;
    config.quality = 100;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return webpFailed("libwebp is not the one built for");
    picture.use_argb = 1;
    picture.width = shape_.width();
    picture.height = shape_.height();
    picture.argb = argb_.data();
    picture.argb_stride = shape_.width();
    if (!WebPAnimEncoderAdd(encoder_, &picture, static_cast<int>(frameMilliseconds(frames_)),
                            &config))
        return webpFailed(WebPAnimEncoderGetError(encoder_));
    ++frames_;
    return true;
}

bool WebpRecording::finish() {
    if (file_ == nullptr) return false;
    if (frames_ == 0) return webpFailed("no frame was shown");
    if (file_->failed()) return false;
    // The last frame lasts until the intro would have shown the next.
    if (!WebPAnimEncoderAdd(encoder_, nullptr, static_cast<int>(frameMilliseconds(frames_)),
                            nullptr))
        return webpFailed(WebPAnimEncoderGetError(encoder_));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder_, &data))
        return webpFailed(WebPAnimEncoderGetError(encoder_));
    if (data.size > MaxBytes) {
        WebPDataClear(&data);
        close();
        return webpFailed("larger than the 4 GiB a WebP file can hold");
    }
    bool written = file_->write(data.bytes, data.size);
    WebPDataClear(&data);
    close();
    return written;
}

void WebpRecording::close() {
    if (encoder_ != nullptr) WebPAnimEncoderDelete(encoder_);
    encoder_ = nullptr;
}
