// Code page 437 from PC screen fonts: the 256 glyphs of the DOS console's characters, each
// found through a font's Unicode table, for fonts in the PSF 1 format Linux consoles load.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Glyphs are 8 dots wide and 16 rows high: one byte a row from the top, the leftmost dot in
// the top bit, as the VGA's font memory holds them.
inline constexpr int GlyphRows = 16;
using Glyph = std::array<uint8_t, GlyphRows>;

struct PsfFont {
    std::vector<Glyph> glyphs;
    // The glyph of each character the Unicode table names (the first, where it names one
    // twice; sequences of characters are left out).
    std::unordered_map<char32_t, uint16_t> characters;
};

// Reads a PSF 1 font of 8 x 16 glyphs with a Unicode table. On failure returns false and
// says why in `error`.
bool readPsf(const std::vector<uint8_t>& bytes, PsfFont& font, std::string& error);

// What stands for a character that no font has: an empty box.
extern const Glyph MissingGlyph;

// The glyph of every code page 437 byte, and where it came from.
struct Cp437Font {
    std::array<Glyph, 256> glyphs;
    std::array<char32_t, 256> characters; // the character found, or the one looked for
    std::array<int, 256> fonts;           // the index of its font, -1 for MissingGlyph
};

// Each byte's character from the first of `fonts` that has it, or else its stand-in; the
// characters no font has get MissingGlyph.
Cp437Font cp437Font(const std::vector<PsfFont>& fonts);
