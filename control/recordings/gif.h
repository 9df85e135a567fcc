// The frames as an animated GIF, for --gif.
#pragma once

#include <cstdint>
#include <vector>

#include "control/picture/picture.h"
#include "control/recordings/colours.h"
#include "control/recordings/output_file.h"
#include "effects/frame.h"

struct GifFileType;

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
