// The 256 colours the VGA BIOS loads when it sets mode 13h: the 16 text-mode colours, 16
// greys, then 9 runs of 24 hues (three intensities, each at three saturations), then 8
// blacks. Built at compile time from those rules.
#include <array>

#include "control/emulated/pc.h"

namespace {

// Red, green and blue around the colour wheel, starting at blue, as 0-4 steps of a ramp.
constexpr uint8_t HueSteps[24][3] = {
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
};

// The five levels of each ramp: high, medium and low saturation at the intensities 63, 28
// and 16.
constexpr uint8_t Ramps[9][5] = {
    {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
};

constexpr uint8_t TextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

constexpr uint8_t Greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

constexpr std::array<uint8_t, 768> buildPalette() {
    std::array<uint8_t, 768> palette{};
    int entry = 0;
    for (const auto& colour : TextColours) {
        for (int c = 0; c < 3; ++c)
            palette[entry * 3 + c] = colour[c];
        ++entry;
    }
    for (uint8_t grey : Greys) {
        for (int c = 0; c < 3; ++c)
            palette[entry * 3 + c] = grey;
        ++entry;
    }
    for (const auto& ramp : Ramps) {
        for (const auto& hue : HueSteps) {
            for (int c = 0; c < 3; ++c)
                palette[entry * 3 + c] = ramp[hue[c]];
            ++entry;
        }
    }
    return palette; // the last 8 entries stay black
}

constexpr std::array<uint8_t, 768> Palette = buildPalette();

} // namespace

const uint8_t* const BiosDefaultPalette = Palette.data();
