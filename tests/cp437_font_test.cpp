#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/cp437_font.h"

namespace {

// A PSF 1 font of 256 glyphs, 16 rows, with a Unicode table: glyph g is 16 rows of g, and
// holds the characters `table` gives it (with a sequence after them where `sequence` is set).
std::vector<uint8_t> psf(const std::vector<std::pair<int, std::vector<char32_t>>>& table,
                         bool sequence = false) {
    std::vector<uint8_t> bytes = {0x36, 0x04, 0x02, 16};
    for (int glyph = 0; glyph < 256; ++glyph)
        bytes.insert(bytes.end(), 16, static_cast<uint8_t>(glyph));
    auto add = [&](char32_t value) {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    };
    for (int glyph = 0; glyph < 256; ++glyph) {
        for (const auto& [at, characters] : table)
            if (at == glyph)
                for (char32_t character : characters)
                    add(character);
        if (sequence) {
            // A sequence (here A and a combining ring) names a glyph for the pair, not for A.
            add(0xFFFE);
            add(0x0041);
            add(0x030A);
        }
        add(0xFFFF);
    }
    return bytes;
}

PsfFont read(const std::vector<uint8_t>& bytes) {
    PsfFont font;
    std::string error;
    EXPECT_TRUE(readPsf(bytes, font, error)) << error;
    return font;
}

} // namespace

// Each byte takes its character's glyph from the first font that has it, or its stand-in's;
// with neither it is an empty box.
TEST(Cp437Font, PicksEachCharacterFromTheFirstFontThatHasIt) {
    std::vector<std::pair<int, std::vector<char32_t>>> latin;
    for (int c = 0x20; c < 0x7F; ++c)
        if (c != 'Z') latin.push_back({c, {static_cast<char32_t>(c)}});
    latin.push_back({200, {0x2554, 0x2550}}); // one glyph for two characters
    latin.push_back({201, {0x25B6}});         // the stand-in for 10h
    PsfFont first = read(psf(latin, true));
    PsfFont second = read(psf({{90, {'Z'}}, {150, {0x25BA}}, {151, {0x2554}}}));

    const struct {
        uint8_t code;
        int glyph; // -1: the box
        int font;
        char32_t character;
    } cases[] = {
        {'A', 'A', 0, 'A'},     {'Z', 90, 1, 'Z'}, // only in the second font
        {0xC9, 200, 0, 0x2554},                    // in both: the first font's
        {0xCD, 200, 0, 0x2550},                    // the second character of an entry
        {0x10, 150, 1, 0x25BA}, // the character itself in any font before its stand-in
        {0x00, ' ', 0, ' '},    // blank, as the space
        {0x11, -1, -1, 0x25C4}, // neither it nor its stand-in
        {0xE5, -1, -1, 0x03C3}, // sigma: in no font
    };
    Cp437Font font = cp437Font({first, second});
    for (const auto& c : cases) {
        const Glyph expected =
            c.glyph < 0 ? MissingGlyph : first.glyphs[static_cast<size_t>(c.glyph)];
        EXPECT_EQ(font.glyphs[c.code], expected) << std::hex << int{c.code};
        EXPECT_EQ(font.fonts[c.code], c.font) << std::hex << int{c.code};
        EXPECT_EQ(font.characters[c.code], c.character) << std::hex << int{c.code};
    }
    // Only the first font has the stand-in: without the second, 10h takes it.
    Cp437Font alone = cp437Font({first});
    EXPECT_EQ(alone.glyphs[0x10], first.glyphs[201]);
    // A sequence names no glyph for its first character: A keeps its own.
    EXPECT_EQ(first.characters.at('A'), 'A');

    // The box: an outline, nothing outside it, nothing inside.
    int dots = 0;
    for (uint8_t row : MissingGlyph)
        dots += __builtin_popcount(row);
    EXPECT_EQ(dots, 2 * 6 + 2 * 10);
    EXPECT_EQ(MissingGlyph[2], 0x7E);
    EXPECT_EQ(MissingGlyph[7], 0x42);
}

TEST(Cp437Font, RefusesWhatIsNotAnEightBySixteenFontWithATable) {
    std::vector<uint8_t> good = psf({{'A', {'A'}}});
    auto changed = [&](size_t at, uint8_t value) {
        auto bytes = good;
        bytes[at] = value;
        return bytes;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "not a PSF 1 font"},
        {"PSF 2", {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0}, "not a PSF 1 font"},
        {"14 rows", changed(3, 14), "its glyphs are 14 rows high, not 16"},
        {"no table", changed(2, 0x00), "it has no Unicode table"},
        {"cut in the glyphs", std::vector<uint8_t>(good.begin(), good.begin() + 1000),
         "it ends inside its glyphs"},
        {"cut in the table", std::vector<uint8_t>(good.begin(), good.end() - 3),
         "it ends inside its Unicode table"},
    };
    for (const auto& c : cases) {
        PsfFont font;
        std::string error;
        EXPECT_FALSE(readPsf(c.bytes, font, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(font.glyphs.empty() && font.characters.empty()) << c.name;
    }
}
