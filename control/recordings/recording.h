// Pictures of the intro's frames for people to keep and share: the DAC's colours as true
// colours, the frame enlarged with --scale and --aspect, and the formats that carry them: a
// PNG of one frame, an animated GIF and an animated WebP of many, and raw 24-bit frames for
// video tools. Every writer goes through an OutputFile, whose error() says what went wrong.
#pragma once

#include <cstdint>
#include <vector>

#include "control/recordings/output_file.h"
#include "control/emulated/pc.h"
#include "control/picture/picture.h"
#include "effects/frame.h"

struct GifFileType;
struct WebPAnimEncoder;

// The distinct colours among some of the DAC's entries, in the order of the entries, as 8-bit
// red, green and blue, and where each of those entries is among them.
struct ColourTable {
    int count = 0;
    uint8_t colours[768] = {};
    uint8_t place[256] = {}; // entry -> its colour's place; 0 for the entries not taken
};

// The colours of the entries for which `taken` is true, or of all 256 when it is null.
ColourTable distinctColours(const uint8_t* dac, const bool* taken = nullptr);

// Writes the frame as an indexed PNG, the whole file: a palette of the colours the frame
// shows, as few bits a pixel as they need, and the smallest of a few filter and compression
// settings at libpng's strongest compression.
bool writePng(OutputFile& file, const uint8_t* frame, const uint8_t* dac,
              const PictureShape& shape);

// Writes the frame as width() x height() pixels of red, green and blue bytes, rows top to
// bottom, with nothing between frames.
bool writeRgbFrame(OutputFile& file, const uint8_t* frame, const uint8_t* dac, PictureShape shape);

// An animated GIF that loops for ever. Browsers show any delay under 2/100 s as 1/10 s, so
// the intro's 70.086 frames a second cannot be written one by one: the GIF holds every
// second frame (1, 3, 5, ...), and it shows each of them from the time the intro showed it,
// rounded to 1/100 s. The delays are then 3/100 s with a 2/100 s about every seventh frame,
// averaging two retraces (28.54 ms), and the GIF is never more than 5 ms off the intro's clock.
//
// Each image holds only the rectangle that changed since the one before, drawn over it
// ("do not dispose"); where it measures smaller, the pixels in it that stay the same are
// left transparent. A frame that changes nothing adds its time to the image before. The
// screen's colour table holds the distinct colours of the first frame's DAC in the smallest
// power of two that does (the intro's black, four blues, white, and the magenta of the
// entries it never draws with: 8 entries), and the LZW codes start as small as it allows. A
// frame showing a colour not in it is written whole, with a table of its own.
class GifRecording {
  public:
    GifRecording() = default;
    GifRecording(const GifRecording&) = delete;
    GifRecording& operator=(const GifRecording&) = delete;
    ~GifRecording() { close(); }

    // Writes to `file`, which must be open and outlive the recording.
    void start(OutputFile& file, PictureShape shape);
    // Takes every frame the intro shows and writes the ones the GIF holds.
    bool addFrame(const uint8_t* frame, const uint8_t* dac);
    // Ends the GIF; the file is still to be committed.
    bool finish();

    // How long the GIF shows the intro's frame 2k + 1 (k from 0), in hundredths of a second.
    static int delayHundredths(uint64_t k);

  private:
    // An image whose delay is still growing while the frames after it change nothing.
    struct Image {
        int left = 0;
        int top = 0;
        int width = 0;
        int height = 0;
        int transparent = -1; // the index that leaves the pixel below, if any
        bool ownTable = false;
        ColourTable table;
        std::vector<uint8_t> pixels;
        int delay = 0;
    };

    bool begin(const uint8_t* dac);
    void takeChange(const FrameArea& area);
    void takeWhole(const uint8_t* frame, const bool* used, const uint8_t* dac);
    size_t measure(std::vector<uint8_t>& pixels);
    bool writePending();
    bool gifFailed(int code);
    void close();

    OutputFile* file_ = nullptr;
    PictureShape shape_;
    GifFileType* gif_ = nullptr;
    GifFileType* trial_ = nullptr; // encodes images in memory only to measure them
    std::vector<uint8_t> trialBytes_;
    uint64_t framesSeen_ = 0;
    uint64_t framesTaken_ = 0;
    ColourTable screen_;
    int screenBits_ = 1;
    uint8_t screenDac_[768] = {};
    // The last frame and the one being taken, as places in the screen's colour table.
    std::vector<uint8_t> shown_;
    std::vector<uint8_t> current_;
    bool shownKnown_ = false; // false after a frame with its own table
    Image pending_;
    bool hasPending_ = false;
    std::vector<uint8_t> candidate_;
};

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
