#include "effects/water.h"

#include "effects/frame.h"
#include "effects/sine.h"

WaterAnimation AnimationState;

namespace {
constexpr uint16_t LastRow = ScreenHeight - 1;
constexpr uint16_t BandDepth = 17;
constexpr uint8_t WaterShade = 2;
constexpr int SampleShift = 11;
constexpr uint8_t CosineOffset = 64;
} // namespace

void applyWater() {
    uint8_t shortIndex = AnimationState.shortWavePhase;
    uint8_t longIndex = AnimationState.longWavePhase;
    const uint16_t level = AnimationState.waterLevel;
    uint16_t bottom = level + BandDepth;
    if (bottom > ScreenHeight) bottom = ScreenHeight;

    // Each column's surface row, columns visited from the right as the waves run; a column
    // whose surface lies below the screen gets no water this frame.
    constexpr uint8_t Dry = 0xFF;
    uint8_t tops[ScreenWidth];
    uint8_t highest = Dry;
    for (uint16_t n = ScreenWidth; n >= 1; --n) {
        const uint16_t x = n - 1;
        const int p = SineTable[shortIndex] >> SampleShift;
        shortIndex += 4;
        const int q = SineTable[longIndex + CosineOffset] >> SampleShift;
        longIndex += 2;
        const uint16_t top = static_cast<uint16_t>(level + p + q);
        tops[x] = top > LastRow ? Dry : static_cast<uint8_t>(top);
        if (tops[x] < highest) highest = tops[x];
    }

    // Each column darkens its own pixels from its surface down to the band's lower edge. The
    // band is worked row by row: a pixel gets 2 where its column's surface is at or above the
    // row, through a mask rather than a branch, so a row is a run of independent additions.
    for (uint16_t y = highest; y < bottom; ++y) {
        uint8_t* row = &blockByte(WorkBuffer, static_cast<uint16_t>(y * ScreenWidth));
        const uint8_t rowNumber = static_cast<uint8_t>(y);
        for (int x = 0; x < ScreenWidth; ++x)
            row[x] += tops[x] <= rowNumber ? WaterShade : 0;
    }

    // The row just below the band joins the still water for good. No backdrop pixel is above
    // 2 before this, so adding 2 to four bytes at once never carries between them.
    const uint16_t leftBehind = level + BandDepth - 1;
    if (level > WaterRestLevel && leftBehind <= LastRow) {
        uint16_t offset = leftBehind * ScreenWidth;
        for (int i = 0; i < ScreenWidth / 4; ++i, offset += 4) {
            uint32_t four;
            __builtin_memcpy(&four, &blockByte(BackdropBuffer, offset), 4);
            four += 0x02020202u;
            __builtin_memcpy(&blockByte(BackdropBuffer, offset), &four, 4);
        }
    }
}

void advanceAnimation() {
    AnimationState.longWavePhase += 4;
    AnimationState.shortWavePhase += 2;
    if (AnimationState.waterLevel > WaterRestLevel) --AnimationState.waterLevel;
}
