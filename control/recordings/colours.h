// The DAC's colours as the recordings store them: 8-bit true colours, each distinct colour
// once, and which palette indices a frame uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effects/frame.h"

// The distinct colours among some of the DAC's entries, in the order of the entries, as 8-bit
// red, green and blue, and where each of those entries is among them.
struct ColourTable {
    int count = 0;
    uint8_t colours[768] = {};
    uint8_t place[256] = {}; // entry -> its colour's place; 0 for the entries not taken
};

// The colours of the entries for which `taken` is true, or of all 256 when it is null.
ColourTable distinctColours(const uint8_t* dac, const bool* taken = nullptr);

// Which palette indices the frame uses (or the `count` pixels of another source, such as the
// text screen).
void usedIndices(const uint8_t* frame, bool* used, size_t count = FrameBytes);
