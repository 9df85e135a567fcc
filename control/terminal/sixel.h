// The picture as sixel graphics: each frame as the band of rows that changed since the last
// one sent, drawn at its place on the screen, with the intro's nine colours defined in the
// terminal's colour registers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/picture/picture.h"

// DAC entries 0 to 8, every colour a frame can show, are held in colour registers 1 to 9.
// Register 0 is left alone: mlterm does not keep its colour from one sixel string to the
// next.
inline constexpr int SixelColours = 9;
inline constexpr int FirstRegister = 1;
inline constexpr int RegistersNeeded = FirstRegister + SixelColours;

// An 8-bit level as a sixel colour definition's percentage, 100 * level / 255 rounded.
constexpr int sixelPercent(uint8_t level) {
    return (level * 200 + 255) / 510;
}

// Appends the sixel data of `height` rows of `width` colours (DAC entries below SixelColours),
// from the top: six rows at a time, each colour's pass painted over the ones before it. The
// most common colour of a six-row band covers the whole band, and every later colour
// covers its own pixels and those of the colours after it, so that each pass is made of
// long runs. Rows past `height` in the last band are left untouched.
void encodeSixels(const uint8_t* colours, int width, int height, std::string& out);

// Where the picture sits on the terminal's screen, in character cells from the top left
// (0, 0), and the height of a cell in pixels.
struct SixelPlace {
    int column = 0;
    int row = 0;
    int cellHeight = 1;
};

// The picture on one terminal: which frame it shows, and the bytes that bring it to the next.
class SixelPicture {
  public:
    // The picture's shape and place; the next frame is sent whole.
    void place(PictureShape shape, SixelPlace place);
    // The screen was cleared: the next frame is sent whole.
    void forget() { changes_.reset(); }
    // The rows of the picture in whole cells: its height rounded up to a whole cell. The rows
    // below the picture are black (DAC entry 0).
    int cellRows() const;

    // Appends what brings the terminal from the last frame sent to this one: nothing when no
    // row changed; otherwise a cursor move to the first changed cell row and a sixel string
    // of the changed rows, from the top of that cell row to the bottom of the last changed
    // one, which defines the nine colour registers it uses.
    void update(const uint8_t* frame, const uint8_t* dac, std::string& out);

  private:
    PictureShape shape_;
    SixelPlace place_;
    FrameChanges changes_;
    std::vector<uint8_t> band_;
};
