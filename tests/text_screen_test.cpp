#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assets/texts.h"
#include "control/picture/text_screen.h"

namespace {

// A DOS string's bytes, without its "$".
std::string console(const char* dosString) {
    const char* end = std::strchr(dosString, '$');
    return std::string(dosString, end);
}

TextScreen written(const std::string& bytes) {
    TextScreen screen;
    screen.write(bytes.data(), bytes.size());
    return screen;
}

// A row's characters, without the spaces at its end.
std::string rowText(const TextScreen& screen, int row) {
    std::string text;
    for (int column = 0; column < TextColumns; ++column)
        text += static_cast<char>(screen.cell(column, row).character);
    return text.erase(text.find_last_not_of(' ') + 1);
}

std::vector<uint8_t> rendered(const TextScreen& screen, bool cursorShown) {
    std::vector<uint8_t> pixels(static_cast<size_t>(TextScreenSize.width) * TextScreenSize.height);
    screen.render(cursorShown, pixels.data());
    return pixels;
}

// Lines L0, L1, ... joined by CR LF; and the rows that show them from line `first` on.
std::string numberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i > 0 ? "\r\nL" : "L") + std::to_string(i);
    return text;
}

std::vector<std::pair<int, std::string>> numberedRows(int first) {
    std::vector<std::pair<int, std::string>> rows;
    for (int row = 0; row < TextRows; ++row)
        rows.push_back({row, std::string("L").append(std::to_string(first + row))});
    return rows;
}

} // namespace

TEST(TextScreen, LaysOutBytesAsTheBiosTeletypeDoes) {
    const std::string credit1 = "Intro coded by KiRBoNaX / QuB & PoLMuSKaDi";
    const std::string credit2 = "VorN QuELtA - +46-031-39-06-55 - The ultimate underground BBS !";
    const int end = static_cast<int>(credit2.size());
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::pair<int, std::string>> rows; // every other row is blank
        int column, row;                               // the cursor's cell
    };
    const Case cases[] = {
        {"the credit message", console(CreditMessage), {{0, credit1}, {1, credit2}}, end, 1},
        {"the complaint directly in front of the credit lines",
         console(NoFpuMessage) + console(CreditMessage),
         {{0, "FPU not found..." + credit1}, {1, credit2}},
         end,
         1},
        {"line feed alone keeps the column", "ab\ncd", {{0, "ab"}, {1, "  cd"}}, 4, 1},
        {"a full row moves the cursor to the next",
         std::string(80, 'x'),
         {{0, std::string(80, 'x')}},
         0,
         1},
        {"past the last column on the next row",
         std::string(85, 'x'),
         {{0, std::string(80, 'x')}, {1, "xxxxx"}},
         5,
         1},
        {"a line feed from the last row scrolls", numberedLines(26), numberedRows(1), 3, 24},
        {"wrapping on the last row scrolls",
         std::string(24, '\n') + std::string(81, 'y'),
         {{23, std::string(80, 'y')}, {24, "y"}},
         1,
         24},
        {"backspace goes back without erasing, never past column 0",
         "\babc\b\bX",
         {{0, "aXc"}},
         2,
         0},
        {"carriage return goes to column 0", "abc\rX", {{0, "Xbc"}}, 1, 0},
        {"bell shows and moves nothing", "a\ab", {{0, "ab"}}, 2, 0},
        {"tab writes spaces to the next eighth column",
         "abcdefghij\r\tX\tY",
         {{0, "        X       Y"}},
         17,
         0},
        {"tab in the last eight columns ends on the next row",
         std::string(75, 'z') + "\tQ",
         {{0, std::string(75, 'z')}, {1, "Q"}},
         1,
         1},
    };
    for (const Case& c : cases) {
        TextScreen screen = written(c.bytes);
        for (int row = 0; row < TextRows; ++row) {
            std::string expected;
            for (const auto& [at, text] : c.rows)
                if (at == row) expected = text;
            EXPECT_EQ(rowText(screen, row), expected) << c.name << ", row " << row;
            for (int column = 0; column < TextColumns; ++column)
                ASSERT_EQ(screen.cell(column, row).attribute, TextAttribute) << c.name;
        }
        EXPECT_EQ(screen.cursorColumn(), c.column) << c.name;
        EXPECT_EQ(screen.cursorRow(), c.row) << c.name;
    }
}

TEST(TextScreen, ClearingLeavesItAsTheModeSwitchDoes) {
    TextScreen screen = written(numberedLines(30));
    screen.clear();
    for (int row = 0; row < TextRows; ++row)
        EXPECT_EQ(rowText(screen, row), "") << row;
    EXPECT_EQ(screen.cursorColumn(), 0);
    EXPECT_EQ(screen.cursorRow(), 0);
    EXPECT_EQ(screen.cell(79, 24).attribute, TextAttribute);
}

// Glyphs as Terminus Font draws them, each on a 9-dot cell: light grey on black, and the ninth
// column blank except for the line-drawing characters C0h to DFh, where it repeats the eighth.
TEST(TextScreen, DrawsTheFontsGlyphsInNineDotCells) {
    struct Case {
        uint8_t code;
        const char* character;
        uint8_t rows[16];
    };
    const Case cases[] = {
        {0x41, "A", {0, 0, 0x3C, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x42, 0x42, 0, 0, 0, 0}},
        // From the Latin set, which the Greek one lacks.
        {0x86,
         "a ring",
         {0, 0, 0x18, 0x24, 0x18, 0x3C, 0x02, 0x3E, 0x42, 0x42, 0x42, 0x3E, 0, 0, 0, 0}},
        // The solid triangle that stands in for the pointer; its eighth column is not repeated.
        {0x10,
         "right pointer",
         {0, 0, 0, 0, 0xC0, 0xF0, 0xFC, 0xFF, 0xFC, 0xF0, 0xC0, 0, 0, 0, 0, 0}},
        // The last code before C0h: not repeated.
        {0xB2,
         "dark shade",
         {0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE, 0xBB, 0xEE,
          0xBB}},
        {0xC4, "light horizontal", {0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0xC9,
         "double down and right",
         {0, 0, 0, 0, 0, 0, 0x3F, 0x20, 0x2F, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28}},
        {0xDF,
         "upper half block",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0x00, "00h, blank", {}},
    };
    // Each glyph in its own cell of row 2, one column apart, the cursor elsewhere.
    std::string bytes = "\n\n";
    for (const Case& c : cases)
        bytes += std::string{static_cast<char>(c.code), ' '};
    TextScreen screen = written(bytes + "\r\n");
    auto pixels = rendered(screen, true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const bool lineDrawing = c.code >= 0xC0 && c.code <= 0xDF;
        const int left = static_cast<int>(i) * 2 * TextCellWidth;
        for (int line = 0; line < TextCellHeight; ++line) {
            const uint8_t* out = pixels.data() + (2 * TextCellHeight + line) * 720 + left;
            for (int dot = 0; dot < TextCellWidth; ++dot) {
                const int bit = dot < 8 ? 7 - dot : (lineDrawing ? 0 : -1);
                const uint8_t expected = bit >= 0 && (c.rows[line] >> bit) & 1 ? 7 : 0;
                ASSERT_EQ(out[dot], expected)
                    << c.character << ", line " << line << ", dot " << dot;
            }
            // The cell after it is a blank space.
            for (int dot = TextCellWidth; dot < 2 * TextCellWidth; ++dot)
                ASSERT_EQ(out[dot], 0) << "after " << c.character;
        }
    }
}

TEST(TextScreen, TheCursorBlinksAsAnUnderlineAfterTheLastCharacter) {
    for (auto [retrace, shown] :
         {std::pair{0, true}, {15, true}, {16, false}, {31, false}, {32, true}, {1008, false}})
        EXPECT_EQ(textCursorShown(static_cast<uint64_t>(retrace)), shown) << retrace;

    TextScreen screen = written(console(CreditMessage));
    const int column = screen.cursorColumn(), row = screen.cursorRow();
    EXPECT_EQ(screen.cursorLines().first, row * 16 + 13);
    EXPECT_EQ(screen.cursorLines().last, row * 16 + 14);
    auto on = rendered(screen, true), off = rendered(screen, false);
    // Only the cursor's nine dots on scan lines 13 and 14 of its cell differ: light grey when
    // shown, black when not.
    for (int y = 0; y < TextScreenSize.height; ++y) {
        for (int x = 0; x < TextScreenSize.width; ++x) {
            const bool cursor = y >= screen.cursorLines().first && y <= screen.cursorLines().last &&
                                x / TextCellWidth == column;
            const size_t i = static_cast<size_t>(y) * TextScreenSize.width + x;
            ASSERT_EQ(on[i], cursor ? 7 : off[i]) << x << "," << y;
            ASSERT_TRUE(!cursor || off[i] == 0) << x << "," << y;
        }
    }
}

TEST(TextScreen, ColoursAreTheVgasSixteen) {
    const uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<uint32_t>(TextColours[i][0] << 16 | TextColours[i][1] << 8 |
                                        TextColours[i][2]),
                  expected[i])
            << i;
}

// The text screen goes through the frame's placement and scaling: integer scaling makes exact
// blocks of its pixels, and redrawing the cursor's lines after a blink gives the same
// picture as drawing it whole.
TEST(TextScreen, ScalesAsAFrameDoes) {
    TextScreen screen = written(console(NoFpuMessage) + console(CreditMessage));
    auto on = rendered(screen, true), off = rendered(screen, false);
    std::vector<uint32_t> colours(256, 0);
    for (int i = 0; i < 16; ++i)
        colours[i] =
            0xFF000000u | TextColours[i][0] << 16 | TextColours[i][1] << 8 | TextColours[i][2];
    auto drawWhole = [&](Scaling scaling, int width, int height,
                         const std::vector<uint8_t>& source) {
        PictureScaler scaler;
        scaler.setUp(scaling, placePicture(scaling, width, height, TextScreenSize));
        const Placement& p = scaler.placement();
        std::vector<uint32_t> pixels(static_cast<size_t>(p.width) * p.height);
        scaler.draw(source.data(), colours.data(), {0, -1},
                    reinterpret_cast<uint8_t*>(pixels.data()), p.width * 4);
        return pixels;
    };

    auto blocks = drawWhole(Scaling::Integer, 1920, 1080, on); // 2 x 2 blocks
    ASSERT_EQ(blocks.size(), 1440u * 800u);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1440; ++x)
            ASSERT_EQ(blocks[static_cast<size_t>(y) * 1440 + x], colours[on[(y / 2) * 720 + x / 2]])
                << x << "," << y;

    for (Scaling scaling : {Scaling::Sharp, Scaling::Nearest, Scaling::Integer}) {
        PictureScaler scaler;
        scaler.setUp(scaling, placePicture(scaling, 1000, 700, TextScreenSize));
        const Placement& p = scaler.placement();
        std::vector<uint32_t> pixels(static_cast<size_t>(p.width) * p.height);
        auto* bytes = reinterpret_cast<uint8_t*>(pixels.data());
        scaler.draw(on.data(), colours.data(), {0, -1}, bytes, p.width * 4);
        RowSpan drawn =
            scaler.draw(off.data(), colours.data(), screen.cursorLines(), bytes, p.width * 4);
        EXPECT_LT(drawn.last - drawn.first, p.height / 20) << static_cast<int>(scaling);
        EXPECT_EQ(pixels, drawWhole(scaling, 1000, 700, off)) << static_cast<int>(scaling);
    }
}
