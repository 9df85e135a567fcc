#include "effects/text.h"

#include "assets/font.h"
#include "effects/frame.h"

namespace {
constexpr uint8_t FirstCode = 0x30;
constexpr uint8_t FirstBandOneCode = 0x58;
constexpr uint8_t LastCode = 0x7F;
constexpr uint8_t CellSize = 8;
constexpr int GlyphSize = 7;
} // namespace

void drawGlyph(uint8_t code, uint16_t x, uint16_t y) {
    // Codes outside the sheet's two bands have no cell; reading one would leave the sheet.
    if (code < FirstCode || code > LastCode) return;
    const uint8_t cell = code < FirstBandOneCode ? static_cast<uint8_t>(code - FirstCode)
                                                 : static_cast<uint8_t>(code - FirstBandOneCode);
    int source = CellSize * cell + (code < FirstBandOneCode ? 0 : FontBandOffset);
    uint16_t destination = static_cast<uint16_t>(y * ScreenWidth + x);

    for (int row = 0; row < GlyphSize; ++row) {
        const uint8_t* points = &FontSheet[source];
        if (destination <= 0xFFFF - CellSize + 1) {
            // The whole cell row lies inside the block without wrapping. The cell's eighth
            // column is always empty, so the row is blended as two runs of four bytes: where
            // the mask is FFh the sheet's byte is taken, where it is 00h the frame's stays.
            for (int half = 0; half < CellSize; half += 4) {
                uint32_t mask, sheet;
                __builtin_memcpy(&mask, &FontMask[source + half], 4);
                if (mask == 0) continue;
                __builtin_memcpy(&sheet, &points[half], 4);
                const auto at = static_cast<uint16_t>(destination + half);
                blockWrite32(WorkBuffer, at, (blockRead32(WorkBuffer, at) & ~mask) | sheet);
            }
        } else {
            for (int column = 0; column < GlyphSize; ++column)
                if (points[column] != 0)
                    blockWrite8(WorkBuffer, static_cast<uint16_t>(destination + column),
                                points[column]);
        }
        source += FontSheetWidth;
        destination += ScreenWidth;
    }
}

void drawText(uint16_t x, uint16_t y, const uint8_t* text, uint16_t length) {
    for (uint16_t i = 0; i < length; ++i) {
        const uint8_t code = text[i];
        if (i > 0 && code == TextEnd) return;
        if (code == TextLineBreak) {
            x = 0;
            y += CellSize;
            continue;
        }
        if (code != TextSpace) drawGlyph(code, x, y);
        x += CellSize;
    }
}
