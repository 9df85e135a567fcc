// The terminal front end's choices: what goes over the link to the terminal and when (a link
// of a given rate and round trip simulated), and what the picture is drawn as for each kind
// of terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "control/emulated/pc.h"
#include "control/terminal/detect.h"
#include "control/terminal/layout.h"
#include "control/terminal/link.h"

namespace {

constexpr int64_t Ms = 1'000'000;
constexpr int64_t Second = 1'000'000'000;

// A link that carries `rate` bytes a second, the answer to each question coming back
// `roundTrip` after the terminal has taken the bytes before it; and the intro showing a frame
// of `frameBytes` every retrace, sent as the front end sends it.
struct LinkRun {
    int64_t rate, roundTrip;
    size_t frameBytes;
    int64_t need = 0; // the picture's need, for the link's judgement
    // Over the run:
    int shown = 0, sent = 0;     // frames
    int sentLastSecond = 0;      // and sent in its last second
    uint64_t mostUnanswered = 0; // bytes written and not yet answered
    int mostOwed = 0;
    int64_t firstShortAt = -1; // when the link first judged the picture more than it carries

    void run(TerminalLink& link, int64_t seconds) {
        const int64_t frameTime = Second * RetraceRateDenominator / RetraceRateNumerator;
        int64_t linkFree = 0;        // when the link has carried all written so far
        std::deque<int64_t> answers; // when the answers owed come back
        uint64_t written = 0, answered = 0;
        std::deque<uint64_t> asked; // bytes written in all at each question
        bool waiting = false;
        auto send = [&](int64_t now) {
            if (!waiting || !link.mayWrite(now)) return;
            waiting = false;
            link.wrote(frameBytes, now);
            link.asked(now);
            written += frameBytes;
            asked.push_back(written);
            linkFree = std::max(linkFree, now) + static_cast<int64_t>(frameBytes) * Second / rate;
            answers.push_back(linkFree + roundTrip);
            ++sent;
            if (now >= (seconds - 1) * Second) ++sentLastSecond;
            mostUnanswered = std::max(mostUnanswered, written - answered);
            mostOwed = std::max(mostOwed, link.owed());
        };
        for (int64_t frame = 0; frame * frameTime < seconds * Second; ++frame) {
            const int64_t now = frame * frameTime;
            while (!answers.empty() && answers.front() <= now) {
                link.answered(answers.front());
                answers.pop_front();
                answered = asked.front();
                asked.pop_front();
                send(now); // a frame waiting goes at once
            }
            ++shown;
            link.frameShown(waiting, now);
            waiting = true;
            if (need > 0 && link.fallsShort(need, now) && firstShortAt < 0) firstShortAt = now;
            send(now);
        }
    }
};

TEST(TerminalLink, ATerminalCloseByGetsEveryFrameWithAtMostTwoUnanswered) {
    TerminalLink link;
    link.start(StatusQuestion::Status, 100'000, 100'000, 0, 0);
    LinkRun run{.rate = 100'000'000, .roundTrip = 100'000, .frameBytes = 5'000};
    run.run(link, 3);
    EXPECT_EQ(run.sent, run.shown);
    EXPECT_LE(run.mostOwed, TerminalLink::AlwaysOwed);
}

TEST(TerminalLink, ASlowLinkIsMeasuredAndNeverQueuedMoreThanItTakes) {
    // 20 KB a second, 50 ms away, frames of 1 KB: about 20 of the intro's 70 frames a second.
    TerminalLink link;
    link.start(StatusQuestion::Status, 50 * Ms, 50 * Ms, 0, 0);
    LinkRun run{.rate = 20'000, .roundTrip = 50 * Ms, .frameBytes = 1'000, .need = 70'000};
    run.run(link, 8);
    EXPECT_NEAR(static_cast<double>(link.rate(8 * Second)), 20'000, 20'000 * 0.2);
    EXPECT_NEAR(run.sentLastSecond, 20, 3);
    // Queued: two round trips at its rate (a round trip taking 100 ms with a frame's time on
    // the link: 4 KB), and the frame that went over them.
    EXPECT_LE(run.mostUnanswered, 5'000u);
    EXPECT_LE(link.longestAnswer(), 300 * Ms);
    // Judged after the first 3 s: it carries less than the 70 KB a second the picture needs.
    EXPECT_GE(run.firstShortAt, TerminalLink::JudgedOver);
    EXPECT_LE(run.firstShortAt, TerminalLink::JudgedOver + 100 * Ms);
    EXPECT_NEAR(static_cast<double>(link.carried()), 20'000, 20'000 * 0.2);

    // A picture that needs less than the link carries is not judged short.
    TerminalLink enough;
    enough.start(StatusQuestion::Status, 50 * Ms, 50 * Ms, 0, 0);
    LinkRun small{.rate = 20'000, .roundTrip = 50 * Ms, .frameBytes = 200, .need = 14'000};
    small.run(enough, 8);
    EXPECT_EQ(small.firstShortAt, -1);
    EXPECT_GE(small.sentLastSecond, 69);
}

TEST(TerminalLink, ACallerFarAwayGetsEveryFrameWhereTheLinkCarriesThem) {
    // 300 ms away on a link of 1 MB a second: as many frames go unanswered as the round trip
    // holds, more than two.
    TerminalLink link;
    link.start(StatusQuestion::Status, 300 * Ms, 300 * Ms, 0, 0);
    LinkRun run{.rate = 1'000'000, .roundTrip = 300 * Ms, .frameBytes = 200, .need = 14'000};
    run.run(link, 6);
    EXPECT_GE(run.sentLastSecond, 69);
    EXPECT_GE(run.mostOwed, 20);
    EXPECT_EQ(run.firstShortAt, -1);

    // And sixel bands of 5 KB, which the link carries too: while the frames that may go
    // unanswered grow to fill the round trip, frames are held back, but not by the link.
    TerminalLink sixels;
    sixels.start(StatusQuestion::Status, 300 * Ms, 300 * Ms, 0, 0);
    LinkRun bands{.rate = 1'000'000, .roundTrip = 300 * Ms, .frameBytes = 5'000, .need = 350'000};
    bands.run(sixels, 6);
    EXPECT_GE(bands.sentLastSecond, 69);
    EXPECT_EQ(bands.firstShortAt, -1);
}

TEST(TerminalLink, ATerminalThatAnswersNothingGetsFramesAtAModemsRate) {
    TerminalLink link;
    link.start(StatusQuestion::None, 0, 0, 0, 0);
    EXPECT_TRUE(link.mayWrite(0));
    link.wrote(700, 0); // a tenth of a second at 7,000 bytes a second
    link.asked(0);
    EXPECT_EQ(link.owed(), 0);
    EXPECT_FALSE(link.mayWrite(99 * Ms));
    EXPECT_TRUE(link.mayWrite(100 * Ms));
    EXPECT_EQ(link.writeTime(), 100 * Ms);
}

// --- What the picture is drawn as ---------------------------------------------------------

TEST(ChooseCellMode, FromTheAnswersTermColortermAndTheDropFile) {
    constexpr CellMode Unicode24{CellGlyphs::Unicode, CellColours::TrueColour},
        Unicode256{CellGlyphs::Unicode, CellColours::Indexed256},
        Unicode16{CellGlyphs::Unicode, CellColours::Standard16},
        UnicodePalette{CellGlyphs::Unicode, CellColours::Palette16},
        Cp437Palette{CellGlyphs::Cp437, CellColours::Palette16},
        Cp437Standard{CellGlyphs::Cp437, CellColours::Standard16};
    TerminalFacts vt; // a VT220 or later that answers
    vt.answered = true;
    vt.deviceClass = 64;
    vt.pace = StatusQuestion::Status;
    TerminalFacts told = vt; // and tells its palette's colours
    told.palette = true;
    TerminalFacts vt100 = vt;
    vt100.deviceClass = 1;
    TerminalFacts syncterm = vt;
    syncterm.syncterm = true;
    syncterm.deviceClass = 0;
    TerminalFacts cursorOnly; // answers only the cursor's position
    cursorOnly.pace = StatusQuestion::Cursor;
    const TerminalFacts silent;
    struct Case {
        const char* name;
        TerminalFacts facts;
        TerminalHints hints;
        CellMode mode;
    };
    const Case cases[] = {
        {"xterm", vt, {"xterm", ""}, Unicode24},
        {"xterm-256color", vt, {"xterm-256color", ""}, Unicode256},
        {"xterm-256color, COLORTERM=truecolor", vt, {"xterm-256color", "truecolor"}, Unicode24},
        {"COLORTERM=24bit", vt, {"screen", "24bit"}, Unicode24},
        {"xterm-direct", vt, {"xterm-direct", ""}, Unicode24},
        {"screen", vt, {"screen", ""}, Unicode256},
        {"tmux-256color", vt, {"tmux-256color", ""}, Unicode256},
        {"xterm-color", vt, {"xterm-color", ""}, Unicode16},
        {"xterm-16color", vt, {"xterm-16color", ""}, Unicode16},
        {"linux", vt, {"linux", ""}, Unicode16},
        {"vt220", vt, {"vt220", ""}, Unicode16},
        {"a VT100 that answers so", vt100, {"xterm", ""}, Unicode16},
        {"SyncTERM", syncterm, {"", ""}, Cp437Palette},
        {"SyncTERM with another TERM", syncterm, {"xterm", ""}, Cp437Palette},
        {"ansi", cursorOnly, {"ansi", ""}, Cp437Standard},
        {"ansi-bbs", vt, {"ansi-bbs", ""}, Cp437Standard},
        {"pcansi", vt, {"pcansi", ""}, Cp437Standard},
        {"answers the cursor only, no TERM", cursorOnly, {"", ""}, Cp437Standard},
        {"answers nothing, no TERM", silent, {"", ""}, Cp437Standard},
        {"answers nothing, TERM=dumb", silent, {"dumb", ""}, Cp437Standard},
        {"answers nothing, TERM=xterm", silent, {"xterm", ""}, Unicode24},
        {"a door's ANSI caller", cursorOnly, {"", "", TerminalEmulation::Ansi}, Cp437Standard},
        {"a door's SyncTERM caller", syncterm, {"", "", TerminalEmulation::Ansi}, Cp437Palette},
        {"a terminal called ansiterm is no ANSI-BBS one", vt, {"ansiterm", ""}, Unicode24},
        // Its palette's colours set to the intro's show them exactly, whatever TERM says.
        {"xterm, palette told", told, {"xterm", ""}, UnicodePalette},
        {"xterm-256color, palette told", told, {"xterm-256color", ""}, UnicodePalette},
        {"COLORTERM=truecolor, palette told", told, {"xterm", "truecolor"}, UnicodePalette},
        {"linux, palette told", told, {"linux", ""}, UnicodePalette},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseCellMode(c.facts, c.hints), c.mode) << c.name;
    // The palette is asked about only where UTF-8 cells may be drawn.
    const std::pair<TerminalHints, bool> asked[] = {
        {{"xterm", ""}, true},     {{"xterm-256color", "truecolor"}, true},
        {{"linux", ""}, true},     {{"ansi", ""}, false},
        {{"syncterm", ""}, false}, {{"", ""}, false},
        {{"dumb", ""}, false},     {{"xterm", "", TerminalEmulation::Ansi}, false},
    };
    for (const auto& [hints, palette] : asked)
        EXPECT_EQ(mayDrawUnicode(hints), palette) << "TERM=" << hints.term;
}

TEST(LayOutCells, TheWholeScreenOr80x24AndTheLastRowFreeInCodePage437) {
    struct Case {
        int columns, rows;
        CellGlyphs glyphs;
        CellArea area;
    };
    const Case cases[] = {
        {80, 25, CellGlyphs::Unicode, {0, 0, 80, 25}},
        {80, 25, CellGlyphs::Cp437, {0, 0, 80, 24}},
        {0, 0, CellGlyphs::Unicode, {0, 0, 80, 24}}, // not told
        {0, 0, CellGlyphs::Cp437, {2, 0, 76, 23}},
        {132, 43, CellGlyphs::Unicode, fitCellPicture(132, 43)},
    };
    for (const Case& c : cases) {
        TerminalFacts facts;
        facts.columns = c.columns;
        facts.rows = c.rows;
        const TerminalLayout layout = layOutCells(facts, {c.glyphs, CellColours::Standard16});
        EXPECT_TRUE(layout.cells);
        EXPECT_EQ(layout.area, c.area) << c.columns << "x" << c.rows;
    }
}

TEST(CellFromArea, BelievesOnlyAreasThatDivideSensibly) {
    struct Case {
        int64_t width, height;
        int columns, rows;
        int cellWidth, cellHeight; // 0: not believed
    };
    const Case cases[] = {
        {1000, 800, 100, 40, 10, 20}, // exact
        {1004, 804, 100, 40, 10, 20}, // xterm's border of two pixels a side
        {640, 400, 80, 25, 8, 16},    //
        {640, 200, 80, 25, 8, 8},     // square cells
        {80, 25, 80, 25, 0, 0},       // the cells again, as pixels: a cell of 1 x 1
        {65535, 65535, 80, 25, 0, 0}, // unset, all ones
        {1000, 1000, 90, 36, 0, 0},   // 11 x 27 with 28 rows of pixels left over
        {800, 2400, 80, 25, 0, 0},    // 10 x 96: taller than three times its width
        {1600, 400, 80, 25, 0, 0},    // 20 x 16: wider than tall
        {1000, 800, 0, 40, 0, 0},     // no columns told
        {999999999, 999999999, 80, 24, 0, 0},
    };
    for (const Case& c : cases) {
        TerminalFacts facts;
        const bool believed = cellFromArea(c.width, c.height, c.columns, c.rows, facts);
        EXPECT_EQ(believed, c.cellWidth > 0) << c.width << "x" << c.height;
        EXPECT_EQ(facts.cellWidth, c.cellWidth) << c.width << "x" << c.height;
        EXPECT_EQ(facts.cellHeight, c.cellHeight) << c.width << "x" << c.height;
    }
}

// The bytes a settled frame takes and the rates they need at full rate: sixel graphics from
// 1.8 Mbit/s (scale 1) to 3.9 Mbit/s (scale 3); character cells at 80 x 25 about 100 kbit/s.
TEST(SettledFrameBytes, GrowWithThePicture) {
    EXPECT_EQ(settledSixelBytes(1), 3'300);
    EXPECT_EQ(settledSixelBytes(3), 6'900);
    TerminalLayout sixels;
    sixels.scale = 2;
    EXPECT_EQ(settledFrameBytes(sixels), settledSixelBytes(2));
    TerminalFacts facts;
    facts.columns = 80;
    facts.rows = 25;
    EXPECT_EQ(settledFrameBytes(layOutCells(facts, {})), 180);
    facts.columns = 160;
    facts.rows = 50;
    EXPECT_EQ(settledFrameBytes(layOutCells(facts, {})), 720);
}

} // namespace
