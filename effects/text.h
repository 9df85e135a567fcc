#pragma once

#include <cstdint>

// Text codes: 20h an empty cell, 9Ch a line break, "$" the end (looked for from the second
// byte on); any other byte is a glyph code. Cells are 8 x 8 pixels, and a glyph fills the
// upper-left 7 x 7 of its cell.
inline constexpr uint8_t TextSpace = 0x20;
inline constexpr uint8_t TextLineBreak = 0x9C;
inline constexpr uint8_t TextEnd = '$';
inline constexpr uint8_t TextCellSize = 8;
inline constexpr uint8_t TextGlyphSize = 7;

// Draws `text` into WorkBuffer from (x, y). It stops at "$" or after `length` bytes, whichever
// comes first; the first byte is always handled as a code.
void drawText(uint16_t x, uint16_t y, const uint8_t* text, uint16_t length);

// Copies the 7 x 7 glyph of `code` from the font sheet to (x, y) of WorkBuffer; the pixels
// under the glyph's empty points keep their colour. Codes 30h-7Fh select a cell of the sheet
// (5Eh-7Fh select empty ones); any other code draws nothing.
void drawGlyph(uint8_t code, uint16_t x, uint16_t y);
