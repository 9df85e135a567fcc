// Pictures of the intro's frames for people to keep and share: the DAC's colours as true
// colours, the frame enlarged with --scale and --aspect, and the formats that carry them: a
// PNG of one frame, an animated GIF of many, and raw 24-bit frames for video tools. Every
// writer goes through an OutputFile, whose error() says what went wrong.
#pragma once

#include <cstdint>
#include <vector>

#include "control/desktop/output_file.h"
#include "control/emulated/pc.h"
#include "control/picture/picture.h"
#include "effects/frame.h"

struct GifFileType;

// Writes the frame as a true-colour PNG, the whole file.
bool writePng(OutputFile& file, const uint8_t* frame, const uint8_t* dac,
              const PictureShape& shape);

// Writes the frame as width() x height() pixels of red, green and blue bytes, rows top to
// bottom, with nothing between frames.
bool writeRgbFrame(OutputFile& file, const uint8_t* frame, const uint8_t* dac, PictureShape shape);

// An animated GIF that loops for ever. Browsers show any delay under 2/100 s as 1/10 s, so
// the intro's 70.086 frames a second cannot be written one by one: the GIF holds every
// second frame (1, 3, 5, ...), and GIF frame k starts at the time the intro showed its frame,
// rounded to 1/100 s. The delays are then 3/100 s with a 2/100 s about every seventh frame,
// averaging two retraces (28.54 ms), and the GIF is never more than 5 ms off the intro's clock.
// The DAC's 256 colours are the colour table; a frame shown with a different DAC carries
// its own table.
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

    // The delay of GIF frame k (from 0), in hundredths of a second.
    static int delayHundredths(uint64_t gifFrame);

  private:
    bool begin(const uint8_t* dac);
    bool gifFailed(int code);
    void close();

    OutputFile* file_ = nullptr;
    PictureShape shape_;
    GifFileType* gif_ = nullptr;
    uint64_t framesSeen_ = 0;
    uint64_t framesWritten_ = 0;
    uint8_t screenDac_[768] = {};
    std::vector<uint8_t> row_;
};
