// The font sheet, the glyph and text renderers, the stored advert and the palette.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/font.h"
#include "assets/palette.h"
#include "assets/texts.h"
#include "effects/frame.h"
#include "effects/text.h"
#include "tests/emulated_run.h"

namespace {

constexpr uint8_t Background = 1;
constexpr size_t Guard = 4096;

// WorkBuffer in a block of its own, with guard bytes on both sides.
class Text : public testing::Test {
  protected:
    void SetUp() override {
        memory_.assign(Guard + 65536 + Guard, 0xA5);
        std::memset(block(), Background, 65536);
        WorkBuffer = {0x2000, block()};
    }
    void TearDown() override {
        for (size_t i = 0; i < Guard; ++i) {
            ASSERT_EQ(memory_[i], 0xA5) << "written before the block";
            ASSERT_EQ(memory_[Guard + 65536 + i], 0xA5) << "written after the block";
        }
    }
    uint8_t* block() { return memory_.data() + Guard; }
    uint8_t at(int x, int y) { return block()[y * 320 + x]; }
    // The 8 x 8 cell at (x, y) as rows of '#' (6), '.' (untouched) and '?' (anything else).
    std::vector<std::string> cell(int x, int y) {
        std::vector<std::string> rows;
        for (int r = 0; r < 8; ++r) {
            std::string row;
            for (int c = 0; c < 8; ++c) {
                uint8_t v = at(x + c, y + r);
                row += v == 6 ? '#' : v == Background ? '.' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
    int pixelsDrawn() {
        int count = 0;
        for (int i = 0; i < 65536; ++i)
            count += block()[i] != Background;
        return count;
    }
    std::vector<uint8_t> memory_;
};

std::vector<std::string> withEmptyEdges(std::vector<std::string> rows) {
    for (auto& row : rows)
        row += '.';
    rows.push_back("........");
    return rows;
}

TEST_F(Text, GlyphsMatchTheirDrawings) {
    struct Case {
        uint8_t code;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {0x40, {".#####.", "#.###.#", "#######", "##.#.##", "..###..", "#######", ".##.##."}},
        {0x5C, {".......", "...#...", "...#...", ".#####.", "...#...", "...#...", "......."}},
        {0x5A, {"#######", "###.###", "##.###.", "#.###.#", ".###.##", "###.###", "#######"}},
        {0x30, {".#####.", "#######", "##.####", "###.###", "####.##", "#######", ".#####."}},
        {0x57, {"###.###", "###.###", "###.###", "###.###", "#######", "#######", "###.###"}},
        {0x5D, {"##.....", "###....", ".###...", "..###..", "...###.", "....###", ".....##"}},
    };
    for (const auto& c : cases) {
        SetUp();
        drawGlyph(c.code, 40, 50);
        EXPECT_EQ(cell(40, 50), withEmptyEdges(c.rows)) << std::hex << int(c.code);
    }
}

TEST_F(Text, CodesWithoutAShapeDrawNothing) {
    for (int code : {0x5E, 0x61, 0x7A, 0x7F, 0x00, 0x21, 0x2F, 0x80, 0x9B, 0xFF}) {
        drawGlyph(static_cast<uint8_t>(code), 100, 100);
        EXPECT_EQ(pixelsDrawn(), 0) << std::hex << code;
    }
    // Such codes in a text still take their cell.
    const uint8_t text[] = {'a', 0x01, 0xFE, '1', '$'};
    drawText(0, 0, text, sizeof text);
    EXPECT_EQ(cell(24, 0)[6], "#######.");
    EXPECT_EQ(pixelsDrawn(), 38);
}

TEST_F(Text, SpacesAndLineBreaksOnlyMove) {
    const uint8_t text[] = {' ', ' ', 'A', 0x9C, 0x9C, 0x9C, ' ', 'B', '$'};
    drawText(0, 10, text, sizeof text);
    EXPECT_EQ(cell(16, 10)[1], ".....##.");     // A, after two spaces
    EXPECT_EQ(cell(8, 10 + 24)[0], "##......"); // B, three lines down, one space in
    EXPECT_EQ(pixelsDrawn(), 42 + 39);
}

TEST_F(Text, StopsAtTheEndMarkOrTheLengthAndHandlesTheFirstByteAsACode) {
    const uint8_t text[] = {'$', '1', '$', '2', '3'};
    drawText(0, 0, text, sizeof text); // "$" first: drawn as nothing, then "1", then the end
    EXPECT_EQ(cell(8, 0)[6], "#######.");
    EXPECT_EQ(pixelsDrawn(), 38);

    SetUp();
    const uint8_t unended[] = {'1', '1', '1'};
    drawText(0, 0, unended, 2); // no end mark: the length stops it
    EXPECT_EQ(pixelsDrawn(), 2 * 38);
    drawText(0, 0, unended, 0);
    EXPECT_EQ(pixelsDrawn(), 2 * 38);
}

TEST_F(Text, OffsetsWrapInsideTheBlock) {
    // Row 204, column 250 is offset 65,530: the glyph wraps round to the block's start.
    drawGlyph(0x4F, 250, 204); // "O", 7 x 7 with one hole
    int inTail = 0, wrapped = 0;
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 7; ++column) {
            unsigned offset = 204 * 320 + 250 + row * 320 + column;
            uint8_t value = block()[offset & 0xFFFF];
            bool hole = row == 3 && column == 3;
            EXPECT_EQ(value, hole ? Background : 6) << row << "," << column;
            (offset > 0xFFFF ? wrapped : inTail) += !hole;
        }
    }
    EXPECT_EQ(inTail, 6);
    EXPECT_EQ(wrapped, 42);
    // A glyph whose first row runs over the block's last byte, from offset 65,533.
    SetUp();
    drawGlyph(0x49, 253, 204); // "I": its second row is empty
    EXPECT_EQ(block()[65535], 6);
    EXPECT_EQ(block()[0], 6);
    EXPECT_EQ(pixelsDrawn(), 42);
}

TEST_F(Text, StoredTextStaysInsideItsArea) {
    std::memset(block(), 0, 65536);
    drawText(0, 26, ScreenText, ScreenTextLength);
    int top = 999, bottom = -1, left = 999, right = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (at(x, y) == 0) continue;
            EXPECT_EQ(at(x, y), 6);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    EXPECT_EQ(top, 26);
    EXPECT_EQ(bottom, 176);
    EXPECT_EQ(left, 8);
    EXPECT_EQ(right, 310);
}

TEST(ScreenText, HasItsLinesAndEveryCodeHasAShape) {
    std::string text(reinterpret_cast<const char*>(ScreenText), ScreenTextLength);
    EXPECT_EQ(text.find('$'), ScreenTextLength - 1u);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\x9C', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start, text.size() - 1 - start));
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], std::string(11, ' ') + "@ VORN QUELTA BBS @");
    EXPECT_EQ(lines[3], std::string(9, ' ') + "UNDERGROUND SCENE BOARD");
    EXPECT_EQ(lines[18], " DEDICATED TO THE PUREST THINGS IN LIFE");
    // The telephone number: plus sign, country code, dash, two digits, dash, six digits.
    const std::string& number = lines[15];
    ASSERT_EQ(number.size(), 13u + 13u);
    EXPECT_EQ(number.substr(0, 13), std::string(13, ' '));
    const std::string digits = "0123456789";
    EXPECT_EQ(number[13], '\\');
    EXPECT_EQ(number.find_first_not_of(digits, 14), 16u);
    EXPECT_EQ(number[16], '=');
    EXPECT_EQ(number.find_first_not_of(digits, 17), 19u);
    EXPECT_EQ(number[19], '=');
    EXPECT_EQ(number.find_first_not_of(digits, 20), std::string::npos);
    // The same number as in the credit message, there written with the trunk zero.
    std::string credit = CreditMessage, creditDigits;
    size_t plus = credit.find('+');
    ASSERT_NE(plus, std::string::npos);
    for (size_t i = plus + 1; i < credit.size() && credit[i] != ' '; ++i)
        if (credit[i] != '-') creditDigits += credit[i];
    std::string screenDigits = number.substr(14, 2) + "0" + number.substr(17, 2);
    screenDigits += number.substr(20);
    EXPECT_EQ(creditDigits, screenDigits);
    for (char c : text) {
        uint8_t code = static_cast<uint8_t>(c);
        if (code == 0x20 || code == 0x9C || code == '$') continue;
        EXPECT_TRUE(code >= 0x30 && code <= 0x5D) << std::hex << int(code);
    }
}

TEST(FontSheet, HoldsFortySixShapesInsideTheirCells) {
    ASSERT_EQ(FontSheetBytes, 15 * 40);
    auto point = [](int row, int x) {
        return (FontSheet[row * 40 + x / 8] & (0x80 >> x % 8)) != 0;
    };
    for (int x = 0; x < 320; ++x)
        EXPECT_FALSE(point(7, x)) << "row 7";
    for (int row = 0; row < FontSheetRows; ++row)
        for (int cell = 0; cell < 40; ++cell)
            EXPECT_FALSE(point(row, cell * 8 + 7)) << "eighth column";
    auto points = [&](int band, int cell) {
        int count = 0;
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 7; ++column)
                count += point(band * 8 + row, cell * 8 + column);
        return count;
    };
    for (int cell = 0; cell < 40; ++cell) {
        EXPECT_GT(points(0, cell), 0) << "band 0 cell " << cell;
        EXPECT_EQ(points(1, cell) > 0, cell < 6) << "band 1 cell " << cell;
    }
}

TEST(Palette, EntriesTheSceneUses) {
    const uint8_t expected[9][3] = {{0, 0, 0},    {23, 27, 41}, {14, 21, 32},
                                    {9, 17, 26},  {0, 11, 20},  {63, 63, 63},
                                    {63, 63, 63}, {63, 63, 63}, {63, 63, 63}};
    // After start-up the DAC holds them.
    RunSetup setup;
    IntroRun run = runEmulated(setup);
    ASSERT_EQ(run.lastDac.size(), 768u);
    for (int i = 0; i < 9; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(run.lastDac[i * 3 + c], expected[i][c]) << i;
    EXPECT_EQ(std::vector<uint8_t>(run.lastDac.begin(), run.lastDac.end()),
              std::vector<uint8_t>(PaletteTable, PaletteTable + 768));
    for (uint8_t value : PaletteTable)
        EXPECT_LT(value, 64);
}

TEST(Frames, HoldOnlyTheFiveSceneColours) {
    RunSetup setup;
    setup.frames = 420;
    std::vector<uint32_t> total(256);
    setup.afterFrame = [&](uint64_t) {
        auto counts = histogram(PcMemory + 0xA0000, FrameBytes);
        for (int i = 0; i < 256; ++i)
            total[i] += counts[i];
    };
    IntroRun run = runEmulated(setup);
    EXPECT_EQ(run.framesShown, 420u);
    for (int i = 0; i < 256; ++i) {
        bool scene = i == 1 || i == 2 || i == 3 || i == 4 || i == 6;
        EXPECT_EQ(total[i] > 0, scene) << "index " << i;
    }
}

} // namespace
