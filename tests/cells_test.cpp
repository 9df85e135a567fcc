// The picture as character cells, read back by a terminal-screen model: the screen shows the
// frame's colours in half blocks and the advert as text, in every mode; only changed cells
// are sent; the bytes fit a modem's link.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/font.h"
#include "control/emulated/pc.h"
#include "control/picture/picture.h"
#include "control/terminal/cells.h"
#include "tests/emulated_run.h"
#include "tests/terminal_screen.h"

namespace {

// The water rises until frame 175; from then on only its surface moves.
constexpr size_t FirstFrame = 0, RisingFrame = 120, SettledFrame = 180;

// A mode on a screen, and the colour numbers the intro's DAC entries 1 to 4 (the picture and
// the water) and its text get in it: -1 where the terminal shows the DAC's colour exactly.
struct CellSetup {
    const char* name;
    CellMode mode;
    int columns, rows;
    int numbers[5];
};

void PrintTo(const CellSetup& setup, std::ostream* out) {
    *out << setup.name;
}

constexpr int Exact[5] = {-1, -1, -1, -1, -1};
const CellSetup Setups[] = {
    {"Unicode24Bit", {CellGlyphs::Unicode, CellColours::TrueColour}, 80, 25, {-1, -1, -1, -1, -1}},
    // The nearest of the 256-colour palette's cube: (95,95,175), (95,95,135), (0,95,95),
    // (0,0,95), white.
    {"Unicode256", {CellGlyphs::Unicode, CellColours::Indexed256}, 80, 24, {61, 60, 23, 17, 231}},
    {"Cp437Palette16", {CellGlyphs::Cp437, CellColours::Palette16}, 80, 25, {-1, -1, -1, -1, -1}},
    // Light grey and blue above the water, blue and black in it; the text bright white.
    {"Cp437Standard16", {CellGlyphs::Cp437, CellColours::Standard16}, 80, 25, {7, 4, 4, 0, 15}},
    // Wider than 5:3, and taller than 4:3: the picture centred, its blocks of unequal sizes.
    {"Unicode24BitWide",
     {CellGlyphs::Unicode, CellColours::TrueColour},
     120,
     30,
     {-1, -1, -1, -1, -1}},
    {"Cp437Standard16Tall", {CellGlyphs::Cp437, CellColours::Standard16}, 60, 40, {7, 4, 4, 0, 15}},
};

uint32_t emblem(CellGlyphs glyphs) {
    return glyphs == CellGlyphs::Unicode ? 0x263B : 0x02;
}

// What the advert's glyph codes read as.
uint32_t textCharacter(uint8_t code, CellGlyphs glyphs) {
    switch (code) {
    case '@':
        return emblem(glyphs);
    case '=':
        return '-';
    case '\\':
        return '+';
    default:
        return code;
    }
}

// A cell as the screen shows it: the colours of its two halves, or a character on a colour.
struct Shown {
    uint32_t character = 0; // 0: half blocks
    uint32_t upper = 0, lower = 0;
    bool operator==(const Shown&) const = default;
};

Shown readCell(const TerminalScreen& screen, CellGlyphs glyphs, int column, int row) {
    const bool unicode = glyphs == CellGlyphs::Unicode;
    const uint32_t character = screen.character(column, row);
    const uint32_t foreground = screen.foreground(column, row);
    const uint32_t background = screen.background(column, row);
    if (character == (unicode ? 0x2580u : 0xDFu)) return {0, foreground, background};
    if (character == (unicode ? 0x2584u : 0xDCu)) return {0, background, foreground};
    if (character == (unicode ? 0x2588u : 0xDBu)) return {0, foreground, foreground};
    if (character == ' ') return {0, background, background};
    return {character, background, foreground};
}

// The picture's cells as they should show a frame: each half the common colour of the frame
// pixels under it, the text left out; the advert's characters in the text colour on the
// common colour of their cell.
class Expectation {
  public:
    Expectation(const CellSetup& setup, const CellPicture& picture, const TerminalScreen& screen)
        : setup_(setup), picture_(picture), screen_(screen) {}

    uint32_t colour(const std::vector<uint8_t>& dac, uint8_t index, bool text) const {
        const int slot = text ? 4 : index - 1;
        if (index >= 1 && index <= 6 && setup_.numbers[slot] >= 0)
            return screen_.paletteColour(setup_.numbers[slot]);
        return uint32_t{eightBitLevel(dac[index * 3u])} << 16 |
               uint32_t{eightBitLevel(dac[index * 3u + 1])} << 8 |
               eightBitLevel(dac[index * 3u + 2]);
    }

    std::vector<Shown> cells(const uint8_t* frame, const std::vector<uint8_t>& dac) const {
        const CellArea& area = picture_.area();
        std::vector<uint8_t> halves(static_cast<size_t>(area.columns * area.rows * 2));
        shrinkFrame(frame, area.columns, 2 * area.rows, FontPointColour, halves.data());
        std::vector<Shown> cells(static_cast<size_t>(area.columns * area.rows));
        for (int row = 0; row < area.rows; ++row)
            for (int column = 0; column < area.columns; ++column) {
                const size_t upper = static_cast<size_t>(2 * row * area.columns + column);
                cells[static_cast<size_t>(row * area.columns + column)] = {
                    0, colour(dac, halves[upper], false),
                    colour(dac, halves[upper + static_cast<size_t>(area.columns)], false)};
            }
        for (const CellTextLine& line : picture_.textLines()) {
            const int row = line.row - area.row;
            for (size_t i = 0; i < line.codes.size(); ++i) {
                const int column = line.column - area.column + static_cast<int>(i);
                const RowSpan rows = {shrunkSpan(2 * row, 2 * area.rows, ScreenHeight).first,
                                      shrunkSpan(2 * row + 1, 2 * area.rows, ScreenHeight).last};
                const RowSpan columns = shrunkSpan(column, area.columns, ScreenWidth);
                const uint32_t under = colour(
                    dac, commonColour(frame, {rows, columns.first, columns.last}, FontPointColour),
                    false);
                const auto code = static_cast<uint8_t>(line.codes[i]);
                cells[static_cast<size_t>(row * area.columns + column)] =
                    code == ' ' ? Shown{0, under, under}
                                : Shown{textCharacter(code, setup_.mode.glyphs), under,
                                        colour(dac, FontPointColour, true)};
            }
        }
        return cells;
    }

    // The cells of the picture that the screen shows otherwise; the first few are reported.
    int wrongCells(const std::vector<Shown>& expected) const {
        const CellArea& area = picture_.area();
        int wrong = 0;
        for (int row = 0; row < area.rows; ++row)
            for (int column = 0; column < area.columns; ++column) {
                const Shown shown =
                    readCell(screen_, setup_.mode.glyphs, area.column + column, area.row + row);
                const Shown& want = expected[static_cast<size_t>(row * area.columns + column)];
                if (shown == want) continue;
                if (++wrong <= 3)
                    ADD_FAILURE() << "cell " << column << "," << row << ": character "
                                  << shown.character << " " << std::hex << shown.upper << "/"
                                  << shown.lower << " instead of " << std::dec << want.character
                                  << " " << std::hex << want.upper << "/" << want.lower;
            }
        return wrong;
    }

  private:
    const CellSetup& setup_;
    const CellPicture& picture_;
    const TerminalScreen& screen_;
};

class CellPictureTest : public testing::TestWithParam<CellSetup> {};

TEST_P(CellPictureTest, EachFrameSendsTheChangedCellsOnlyAndTheScreenShowsTheFrame) {
    const CellSetup& setup = GetParam();
    const IntroRun& run = introFirstFrames();
    CellPicture picture;
    picture.place(setup.mode, fitCellPicture(setup.columns, setup.rows));
    TerminalScreen screen(setup.columns, setup.rows, 8, 16);
    screen.utf8 = setup.mode.glyphs == CellGlyphs::Unicode;
    const Expectation expectation(setup, picture, screen);

    std::vector<Shown> before;
    for (size_t k = 0; k < run.frames.size(); ++k) {
        SCOPED_TRACE("frame " + std::to_string(k + 1));
        const uint8_t* frame = run.frames[k].data();
        std::string out;
        picture.update(frame, run.lastDac.data(), out);
        screen.clearWritten();
        screen.feed(out);
        ASSERT_EQ(screen.faults, 0) << screen.faultLog;
        ASSERT_EQ(screen.scrolls, 0);
        ASSERT_FALSE(screen.autowrap) << "the screen's last cell is written with autowrap off";

        const std::vector<Shown> after = expectation.cells(frame, run.lastDac);
        if (k == FirstFrame || k == RisingFrame || k == SettledFrame ||
            k + 1 == run.frames.size()) {
            ASSERT_EQ(expectation.wrongCells(after), 0);
        }
        if (k > 0) {
            // Written: the changed cells, and a few unchanged ones on the way to a changed
            // one on their row, where writing them costs less than moving over them.
            const CellArea& area = picture.area();
            for (int row = 0; row < area.rows; ++row) {
                int next = area.columns; // the next changed cell to the right
                for (int column = area.columns - 1; column >= 0; --column) {
                    const size_t i = static_cast<size_t>(row * area.columns + column);
                    const bool written = screen.written(area.column + column, area.row + row);
                    if (after[i] != before[i]) {
                        EXPECT_TRUE(written) << "changed cell " << column << "," << row;
                        next = column;
                    } else if (written) {
                        EXPECT_LE(next - column, 8)
                            << "unchanged cell " << column << "," << row << " written";
                    }
                }
            }
            if (run.frames[k] == run.frames[k - 1]) {
                EXPECT_EQ(out, "") << "nothing changed";
            }
        }
        before = after;
    }
    std::string out;
    picture.update(run.frames.back().data(), run.lastDac.data(), out);
    EXPECT_EQ(out, "") << "the same frame again";

    // Cleared: the whole picture again.
    picture.forget();
    screen.feed("\033[2J");
    picture.update(run.frames.back().data(), run.lastDac.data(), out);
    screen.feed(out);
    EXPECT_EQ(expectation.wrongCells(before), 0);
    EXPECT_EQ(screen.faults, 0) << screen.faultLog;

    // Put back: attributes, autowrap and the terminal's own colours.
    out.clear();
    picture.restore(out);
    screen.feed(out + "x");
    EXPECT_EQ(screen.faults, 0) << screen.faultLog;
    EXPECT_TRUE(screen.autowrap);
    TerminalScreen fresh(1, 1, 8, 16);
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(screen.paletteColour(n), fresh.paletteColour(n)) << "colour " << n;
    EXPECT_TRUE(screen.sequences.back() == "\033[?7h");
}

INSTANTIATE_TEST_SUITE_P(Modes, CellPictureTest, testing::ValuesIn(Setups),
                         [](const testing::TestParamInfo<CellSetup>& info) {
                             return std::string(info.param.name);
                         });

// A palette change: 24-bit cells of the changed colour are sent again; in Palette16 mode the
// colour is defined again and the terminal recolours the cells itself.
TEST(CellPicture, APaletteChangeShowsInEveryCellOfThatColour) {
    const IntroRun& run = introFirstFrames();
    for (const CellSetup& setup : {Setups[0], Setups[2]}) {
        SCOPED_TRACE(setup.name);
        CellPicture picture;
        picture.place(setup.mode, fitCellPicture(setup.columns, setup.rows));
        TerminalScreen screen(setup.columns, setup.rows, 8, 16);
        screen.utf8 = setup.mode.glyphs == CellGlyphs::Unicode;
        const Expectation expectation(setup, picture, screen);
        const uint8_t* frame = run.frames[SettledFrame].data();
        std::string out;
        picture.update(frame, run.lastDac.data(), out);
        screen.feed(out);
        std::vector<uint8_t> dac = run.lastDac;
        dac[1 * 3] = 63; // the picture's light blue turns pink
        out.clear();
        picture.update(frame, dac.data(), out);
        screen.feed(out);
        EXPECT_EQ(screen.faults, 0) << screen.faultLog;
        EXPECT_EQ(expectation.wrongCells(expectation.cells(frame, dac)), 0);
        const bool defined = out.find("\033]4;") != std::string::npos;
        EXPECT_EQ(defined, setup.mode.colours == CellColours::Palette16);
        if (defined) {
            EXPECT_LT(out.size(), 400u) << "no cell is sent again";
        }
    }
}

// The advert reads as text, a line a row in the order of its lines, each centred where the
// font draws it, at every screen size.
TEST(CellPicture, TheAdvertReadsAsTextAtItsRows) {
    const char* const lines[] = {
        "@ VORN QUELTA BBS @",
        "UNDERGROUND SCENE BOARD",
        "SYZOP :",
        "GROMEL N-IK",
        "TRADERS :",
        "KELVA - ZAMPUK",
        "YUR - WOLLIMAR - JOSSELT",
        "+46-31-390655",
        "DEDICATED TO THE PUREST THINGS IN LIFE",
    };
    // Their line numbers in the advert, and where their glyphs are drawn: the first and last
    // pixel columns.
    const int numbers[] = {0, 3, 6, 7, 10, 11, 12, 15, 18};
    const int left[] = {88, 72, 136, 120, 128, 104, 64, 104, 8};
    const IntroRun& run = introFirstFrames();
    struct Screen {
        CellGlyphs glyphs;
        int columns, rows;
    };
    for (const Screen size :
         {Screen{CellGlyphs::Unicode, 80, 25}, Screen{CellGlyphs::Cp437, 80, 24},
          Screen{CellGlyphs::Unicode, 132, 43}, Screen{CellGlyphs::Cp437, 200, 60},
          Screen{CellGlyphs::Unicode, 60, 40}}) {
        SCOPED_TRACE(std::to_string(size.columns) + " x " + std::to_string(size.rows));
        CellPicture picture;
        const CellArea area = fitCellPicture(size.columns, size.rows);
        picture.place({size.glyphs, CellColours::Standard16}, area);
        TerminalScreen screen(size.columns, size.rows, 8, 16);
        screen.utf8 = size.glyphs == CellGlyphs::Unicode;
        std::string out;
        picture.update(run.frames[SettledFrame].data(), run.lastDac.data(), out);
        screen.feed(out);

        // Each row's characters other than blocks and spaces, from the first to the last.
        std::vector<std::pair<int, std::u32string>> rows;
        std::vector<int> firstColumns;
        for (int row = 0; row < size.rows; ++row) {
            std::u32string text;
            int first = -1;
            for (int column = 0; column < size.columns; ++column) {
                const Shown cell = readCell(screen, size.glyphs, column, row);
                if (cell.character != 0 && first < 0) first = column;
                if (first >= 0) text += cell.character != 0 ? cell.character : U' ';
            }
            while (!text.empty() && text.back() == U' ')
                text.pop_back();
            if (text.empty()) continue;
            rows.emplace_back(row, text);
            firstColumns.push_back(first);
        }
        ASSERT_EQ(rows.size(), std::size(lines));
        for (size_t i = 0; i < rows.size(); ++i) {
            std::u32string expected;
            for (const char* c = lines[i]; *c != '\0'; ++c)
                expected += *c == '@' ? emblem(size.glyphs) : static_cast<char32_t>(*c);
            EXPECT_TRUE(rows[i].second == expected) << "line " << numbers[i];
            // The middle of the glyphs' rows, and of their columns.
            const int y = 26 + 8 * numbers[i] + 3;
            const int right = left[i] + 8 * static_cast<int>(expected.size()) - 2;
            EXPECT_NEAR(rows[i].first - area.row, y * area.rows / 200.0, 1.0) << lines[i];
            EXPECT_NEAR(firstColumns[i] - area.column + expected.size() / 2.0,
                        (left[i] + right + 1) / 2.0 * area.columns / 320.0, 1.0)
                << lines[i];
        }
        EXPECT_EQ(screen.foreground(firstColumns[0] + 2, rows[0].first), 0xFFFFFFu)
            << "the text in white";
    }
}

// The bytes at 80 x 25, for a link of 56 kbit/s (7,000 bytes a second): the first frame
// within a second, and a settled frame on average within 400 bytes whether every frame is sent
// or every third (about 20 a second).
TEST(CellPicture, FramesFitAModemLink) {
    const IntroRun& run = introFirstFrames();
    for (const CellSetup& setup : Setups) {
        if (setup.columns != 80 || setup.rows != 25) continue;
        SCOPED_TRACE(setup.name);
        for (size_t step : {1u, 3u}) {
            CellPicture picture;
            picture.place(setup.mode, fitCellPicture(80, 25));
            std::string out;
            picture.update(run.frames[FirstFrame].data(), run.lastDac.data(), out);
            EXPECT_LE(out.size(), 7000u);
            out.clear();
            picture.update(run.frames[SettledFrame].data(), run.lastDac.data(), out);
            size_t bytes = 0, frames = 0;
            for (size_t k = SettledFrame + step; k < run.frames.size(); k += step, ++frames) {
                out.clear();
                picture.update(run.frames[k].data(), run.lastDac.data(), out);
                bytes += out.size();
            }
            EXPECT_LE(bytes / frames, 400u) << "every " << step;
        }
    }
}

TEST(FitCellPicture, FillsAScreenUpTo5By3AndDownTo4By3) {
    struct Case {
        int columns, rows;
        CellArea area;
    };
    const Case cases[] = {
        {80, 25, {0, 0, 80, 25}},   {80, 24, {0, 0, 80, 24}},
        {132, 43, {0, 0, 132, 43}}, {120, 30, {10, 0, 100, 30}},
        {60, 40, {0, 9, 60, 22}},   {80, 50, {0, 10, 80, 30}},
        {1, 1, {0, 0, 1, 1}},       {0, 25, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitCellPicture(c.columns, c.rows), c.area) << c.columns << " x " << c.rows;
}

} // namespace
