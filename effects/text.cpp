#include "effects/text.h"

#include "assets/font.h"
#include "effects/frame.h"

namespace {
constexpr uint8_t FirstCode = 0x30;
constexpr uint8_t FirstBandOneCode = 0x58;
constexpr uint8_t LastCode = 0x7F;

// Four points of a cell row, the four bits of half its byte, as four pixels' worth of mask:
// FFh where a point is, 00h where none is, leftmost first in memory.
struct HalfRowMasks {
    uint8_t bytes[16][4];
};
constexpr HalfRowMasks buildHalfRowMasks() {
    HalfRowMasks masks{};
    for (int points = 0; points < 16; ++points)
        for (int column = 0; column < 4; ++column)
            masks.bytes[points][column] = (points & (0x08 >> column)) != 0 ? 0xFF : 0x00;
    return masks;
}
constexpr HalfRowMasks HalfRowMask = buildHalfRowMasks();
constexpr uint32_t PointColours = FontPointColour * 0x01010101u;
} // namespace

void drawGlyph(uint8_t code, uint16_t x, uint16_t y) {
    // Codes outside the sheet's two bands have no cell; reading one would leave the sheet.
    if (code < FirstCode || code > LastCode) return;
    int source =
        code < FirstBandOneCode ? code - FirstCode : code - FirstBandOneCode + FontBandOffset;
    uint16_t destination = static_cast<uint16_t>(y * ScreenWidth + x);
    const WorkBlock work = WorkBuffer; // held apart, so that no pixel written can change it

    for (int row = 0; row < TextGlyphSize;
         ++row, source += FontSheetWidth, destination += ScreenWidth) {
        const uint8_t points = FontSheet[source];
        if (points == 0) continue;
        if (destination <= 0xFFFF - TextCellSize + 1) {
            // The whole cell row lies inside the block without wrapping: it is blended as two
            // runs of four pixels, the glyph's colour where a point is and the frame's pixel
            // elsewhere.
            for (int half = 0; half < 2; ++half) {
                const int fourPoints = half == 0 ? points >> 4 : points & 0x0F;
                if (fourPoints == 0) continue;
                uint32_t mask;
                __builtin_memcpy(&mask, HalfRowMask.bytes[fourPoints], 4);
                const auto at = static_cast<uint16_t>(destination + 4 * half);
                blockWrite32(work, at, (blockRead32(work, at) & ~mask) | (PointColours & mask));
            }
        } else {
            for (int column = 0; column < TextGlyphSize; ++column)
                if ((points & (0x80 >> column)) != 0)
                    blockWrite8(work, static_cast<uint16_t>(destination + column), FontPointColour);
        }
    }
}

void drawText(uint16_t x, uint16_t y, const uint8_t* text, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t code = text[i];
        if (i > 0 && code == TextEnd) return;
        if (code == TextLineBreak) {
            x = 0;
            y += TextCellSize;
            continue;
        }
        if (code != TextSpace) drawGlyph(code, x, y);
        x += TextCellSize;
    }
}
