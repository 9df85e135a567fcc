#include "effects/water.h"

#include "effects/frame.h"
#include "effects/sine.h"

WaterAnimation AnimationState;

namespace {
constexpr uint16_t LastRow = ScreenHeight - 1;
constexpr uint16_t BandDepth = 17;
constexpr int SampleShift = 11;
constexpr uint8_t CosineOffset = 64;
constexpr int MaxSample = 16384; // SineTable's amplitude
constexpr uint8_t DryDepth = 0x7F;
} // namespace

void applyWater() {
    uint8_t shortIndex = AnimationState.shortWavePhase;
    uint8_t longIndex = AnimationState.longWavePhase;
    const uint16_t level = AnimationState.waterLevel;
    uint16_t bottom = level + BandDepth;
    if (bottom > ScreenHeight) bottom = ScreenHeight;

    // Each column's surface, columns visited from the right as the waves run. It is kept as
    // its depth below the highest row the waves can lift it to, 0 to 32; a column whose
    // surface lies below the screen gets no water this frame and the depth 7Fh, deeper than
    // any row of the band.
    constexpr uint16_t WaveReach = 2 * (MaxSample >> SampleShift);
    static_assert(WaveReach + BandDepth < DryDepth && WaterRestLevel >= WaveReach);
    const uint16_t base = level - WaveReach;
    uint8_t depths[ScreenWidth];
    uint16_t highest = ScreenHeight;
    for (uint16_t n = ScreenWidth; n >= 1; --n) {
        const uint16_t x = n - 1;
        const int p = SineTable[shortIndex] >> SampleShift;
        shortIndex += 4;
        const int q = SineTable[longIndex + CosineOffset] >> SampleShift;
        longIndex += 2;
        const uint16_t top = static_cast<uint16_t>(level + p + q);
        if (top > LastRow) {
            depths[x] = DryDepth;
        } else {
            depths[x] = static_cast<uint8_t>(top - base);
            if (top < highest) highest = top;
        }
    }

    // Each column darkens its own pixels from its surface down to the band's lower edge, four
    // columns at a time. For the row at depth d, (80h + d) minus a column's depth keeps bit 7
    // of its byte exactly where the column's surface is at or above the row, without a borrow
    // between the four bytes; that bit moved down six places is the 2 to add.
    const WorkBlock work = WorkBuffer; // held apart, so that no pixel written can change it
    for (int y = highest; y < bottom; ++y) {
        const uint32_t reached = 0x80808080u | (y - base) * 0x01010101u;
        for (int x = 0; x < ScreenWidth; x += 4) {
            uint32_t surfaces;
            __builtin_memcpy(&surfaces, &depths[x], 4);
            blockAdd32(work, static_cast<uint16_t>(y * ScreenWidth + x),
                       ((reached - surfaces) & 0x80808080u) >> 6);
        }
    }

    // The row just below the band joins the still water for good. No backdrop pixel is above
    // 2 before this, so adding 2 to four bytes at once never carries between them.
    const uint16_t leftBehind = level + BandDepth - 1;
    if (level > WaterRestLevel && leftBehind <= LastRow) {
        uint16_t offset = leftBehind * ScreenWidth;
        for (int i = 0; i < ScreenWidth / 4; ++i, offset += 4)
            blockAdd32(BackdropBuffer, offset, 0x02020202u);
    }
}

void advanceAnimation() {
    AnimationState.longWavePhase += 4;
    AnimationState.shortWavePhase += 2;
    if (AnimationState.waterLevel > WaterRestLevel) --AnimationState.waterLevel;
}
