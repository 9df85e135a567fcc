// The frames as an animated WebP, for --webp.
#pragma once

#include <cstdint>
#include <vector>

#include "control/emulated/pc.h"
#include "control/picture/picture.h"
#include "control/recordings/output_file.h"

struct WebPAnimEncoder;

// An animated WebP that loops for ever, with every frame the intro shows, lossless. Frame k
// (from 0) starts at the time the intro showed it, rounded to the millisecond: delays of 14
// and 15 ms, never more than half a millisecond off the intro's clock. libwebp's animation
// encoder stores only what changed between frames and joins frames that change nothing. The
// file is assembled in memory and written by finish(). A recording longer than a WebP can
// hold (MaxFrames, MaxBytes) fails with error() saying so.
class WebpRecording {
  public:
    WebpRecording() = default;
    WebpRecording(const WebpRecording&) = delete;
    WebpRecording& operator=(const WebpRecording&) = delete;
    ~WebpRecording() { close(); }

    // Writes to `file`, which must be open and outlive the recording.
    void start(OutputFile& file, PictureShape shape);
    bool addFrame(const uint8_t* frame, const uint8_t* dac);
    // Encodes the last frame and writes the file; the file is still to be committed.
    bool finish();

    // The time the intro shows its frame n (from 0) after its first, in whole milliseconds.
    static constexpr int64_t frameMilliseconds(uint64_t n) {
        return static_cast<int64_t>((n * 2000 * RetraceRateDenominator + RetraceRateNumerator) /
                                    (2 * RetraceRateNumerator));
    }
    // The most frames a WebP holds: libwebp takes timestamps as an int of milliseconds, and
    // the end of the last frame must be one too. 150,509,189 frames, 24.8 days.
    static constexpr uint64_t MaxFrames =
        (2 * RetraceRateNumerator * (uint64_t{INT32_MAX} + 1) - RetraceRateNumerator - 1) /
        (2000 * RetraceRateDenominator);
    // The largest file RIFF's 32-bit sizes allow.
    static constexpr uint64_t MaxBytes = 0xFFFFFFFEu;

  private:
    bool webpFailed(const char* what);
    void close();

    OutputFile* file_ = nullptr;
    PictureShape shape_;
    WebPAnimEncoder* encoder_ = nullptr;
    uint64_t frames_ = 0;
    FrameChanges changes_;
    std::vector<uint32_t> argb_; // the picture, 0xAARRGGBB
    std::vector<uint8_t> row_;
};
