#include "control/terminal/detect.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "control/host/clock.h"
#include "control/terminal/input.h"
#include "control/terminal/tty.h"

namespace {

// A number the terminal told, if it lies in [least, most]; otherwise 0, not told.
int told(int64_t value, int least, int most) {
    return value >= least && value <= most ? static_cast<int>(value) : 0;
}

bool writeAll(TtyHandle tty, const std::string& text, int64_t deadline, bool& lost) {
    size_t done = 0;
    while (done < text.size()) {
        ptrdiff_t written = ttyWrite(tty, text.data() + done, text.size() - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
            continue;
        }
        if (written < 0) {
            lost = true;
            return false;
        }
        int64_t left = deadline - realNow();
        if (left <= 0) return false;
        ttyWait(tty, false, true, left);
    }
    return true;
}

// When a set of questions went out and its answers came in, ns from the start of writing.
struct Timing {
    int64_t first = -1; // the first answer
    int64_t last = -1;  // the answer that ends the set; -1 when it did not come in time
};

// Writes the questions and reads answers until `last` says one of them ends the set, or the
// time is up. Every answer goes to `take`; keys stay in `input`.
template <typename Take, typename Last>
Timing ask(TtyHandle tty, const std::string& questions, TerminalInput& input, int64_t wait,
           TerminalFacts& facts, Take take, Last last) {
    Timing timing;
    const int64_t start = realNow(), deadline = start + wait;
    input.setAnswerOwed(true, wait);
    if (!writeAll(tty, questions, deadline, facts.lost)) return timing;
    for (;;) {
        int64_t now = realNow();
        if (now >= deadline) return timing;
        TtyReady ready = ttyWait(tty, true, false, deadline - now);
        if (ready.failed) return timing;
        if (!ready.input) continue;
        uint8_t bytes[256];
        ptrdiff_t count = ttyRead(tty, bytes, sizeof bytes);
        if (count < 0) {
            facts.lost = true;
            return timing;
        }
        if (count == 0) continue;
        now = realNow();
        input.feed(bytes, static_cast<size_t>(count), now);
        bool done = false;
        for (const TerminalReply& reply : input.takeReplies()) {
            if (timing.first < 0) timing.first = now - start;
            take(reply);
            done = done || last(reply);
        }
        if (done) {
            timing.last = now - start;
            facts.longestAnswer = std::max(facts.longestAnswer, timing.last);
            return timing;
        }
    }
}

bool isAttributes(const TerminalReply& reply) {
    return reply.final == 'c' && reply.intermediate == 0 &&
           (reply.marker == '?' || reply.marker == '=');
}

// SyncTERM answers ESC [ = 67 ; 84 ; 101 ; 114 ; 109 ; version c: "CTerm".
bool isSyncterm(const TerminalReply& reply) {
    static const int name[] = {67, 84, 101, 114, 109};
    for (int i = 0; i < 5; ++i)
        if (reply.parameter(i) != name[i]) return false;
    return reply.marker == '=';
}

// The screen's size in cells, if believable.
void takeScreenSize(const TtySize& size, TerminalFacts& facts) {
    facts.columns = told(size.columns, 1, TerminalLimits::MostCells);
    facts.rows = told(size.rows, 1, TerminalLimits::MostCells);
}

// A character cell's size, if both sides are believable.
void setCell(TerminalFacts& facts, int64_t width, int64_t height) {
    facts.cellWidth = told(width, 1, TerminalLimits::MostCellPixels);
    facts.cellHeight = told(height, 1, TerminalLimits::MostCellPixels);
    if (facts.cellWidth == 0 || facts.cellHeight == 0) facts.cellWidth = facts.cellHeight = 0;
}

// A colour as terminals tell it, rgb: and hexadecimal digits in three parts, which may be
// written back as it is.
bool isColour(const std::string& text) {
    if (text.size() < 9 || text.size() > 18 || text.compare(0, 4, "rgb:") != 0) return false;
    int slashes = 0;
    for (size_t i = 4; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/')
            ++slashes;
        else if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return slashes == 2;
}

// Whether the terminal takes colours set by OSC 4: colour 1 is asked, set a step away from
// xterm's red (where no terminal has it), asked again, and put back to the terminal's own
// (OSC 104) at once. Some terminals tell their colours but keep them (Konsole): the two
// answers are then the same.
constexpr char PaletteQuestions[] =
    "\033]4;1;?\033\\\033]4;1;rgb:cd/00/01\033\\\033]4;1;?\033\\\033]104;1\033\\";

// The first questions, answered by nearly every terminal in the order asked: Device
// Attributes (every VT and most others), a status report (every VT), the cursor's position
// (ANSI.SYS and every terminal made like it as well). The cursor report ends the set. With
// `askPalette`, whether it takes the palette's colours too.
TerminalReply askFirst(TtyHandle tty, TerminalInput& input, int64_t wait, bool askPalette,
                       TerminalFacts& facts) {
    const bool sizeKnown = facts.columns > 0 && facts.rows > 0;
    std::string questions = "\033[c";
    if (askPalette) questions += PaletteQuestions;
    questions += "\033[5n";
    if (!sizeKnown) questions += "\033[999;999H"; // where the cursor stops is the size
    questions += "\033[6n";
    TerminalReply attributes;
    bool status = false, cursor = false;
    std::string colours[2]; // colour 1 as told before and after it was set
    int coloursTold = 0;
    auto take = [&](const TerminalReply& reply) {
        if (isAttributes(reply)) {
            attributes = reply;
            facts.answered = true;
        } else if (reply.final == ']' && reply.parameter(0) == 4 && reply.parameter(1) == 1) {
            if (coloursTold < 2) colours[coloursTold++] = reply.text;
        } else if (answers(reply, StatusQuestion::Status)) {
            status = true;
        } else if (answers(reply, StatusQuestion::Cursor)) {
            cursor = true;
            if (!sizeKnown) {
                facts.rows = told(reply.parameter(0), 1, TerminalLimits::MostCells);
                facts.columns = told(reply.parameter(1), 1, TerminalLimits::MostCells);
            }
        }
    };
    auto last = [](const TerminalReply& reply) { return answers(reply, StatusQuestion::Cursor); };
    Timing timing = ask(tty, questions, input, wait, facts, take, last);
    facts.palette = coloursTold == 2 && isColour(colours[0]) && colours[0] != colours[1];
    if (facts.palette) {
        // Its own colour 1 exactly, as it was before (OSC 104 put back the theme's).
        const std::string back = "\033]4;1;" + colours[0] + "\033\\";
        writeAll(tty, back, realNow() + wait, facts.lost);
    }
    facts.pace = status   ? StatusQuestion::Status
                 : cursor ? StatusQuestion::Cursor
                          : StatusQuestion::None;
    if (timing.first >= 0) facts.roundTrip = std::max<int64_t>(timing.first, 1);
    if (attributes.marker == '?') facts.deviceClass = attributes.parameter(0);
    return attributes;
}

} // namespace

bool cellFromArea(int64_t width, int64_t height, int columns, int rows, TerminalFacts& facts) {
    if (columns <= 0 || rows <= 0 || width <= 0 || height <= 0) return false;
    const int64_t cellWidth = width / columns, cellHeight = height / rows;
    if (cellWidth < 4 || cellHeight < cellWidth || cellHeight > 3 * cellWidth) return false;
    if (width % columns >= cellWidth || height % rows >= cellHeight) return false;
    setCell(facts, cellWidth, cellHeight);
    return facts.cellWidth > 0;
}

bool readScreenSize(TtyHandle tty, TerminalFacts& facts) {
    TtySize size;
    if (!ttyScreenSize(tty, size)) return false;
    takeScreenSize(size, facts);
    return true;
}

TerminalFacts askTerminal(TtyHandle tty, TerminalInput& input, SixelQuestions sixel,
                          AnswerWaits waits, bool askPalette) {
    TerminalFacts facts;
    TtySize kernel;
    if (ttyScreenSize(tty, kernel)) takeScreenSize(kernel, facts);

    const TerminalReply attributes = askFirst(tty, input, waits.first, askPalette, facts);
    const int64_t wait = std::max(waits.least, answerWait(facts.roundTrip));
    int64_t areaWidth = 0, areaHeight = 0; // the text area in pixels, as the terminal tells it
    bool told16 = false; // the cell size itself (CSI 16 t), which the others stand in for
    auto take = [&](const TerminalReply& reply) {
        const int p0 = reply.parameter(0), p1 = reply.parameter(1), p2 = reply.parameter(2);
        if (reply.marker == '<' && reply.final == 'c') {
            facts.sixel = reply.has(4, 1); // SyncTERM: 4 is pixel operations, sixel among them
        } else if (reply.marker == '=' && reply.final == 'n' && p0 == 3) {
            setCell(facts, p2, p1); // SyncTERM: ESC [ = 3 ; height ; width n
            told16 = facts.cellWidth > 0;
        } else if (reply.marker == 0 && reply.final == 't' && p0 == 6) {
            setCell(facts, p2, p1);
            told16 = facts.cellWidth > 0;
        } else if (reply.marker == 0 && reply.final == 't' && p0 == 4) {
            areaHeight = p1;
            areaWidth = p2;
        } else if (reply.marker == '?' && reply.final == 'S' && p1 == 0) {
            if (p0 == 1) facts.colourRegisters = told(p2, 1, TerminalLimits::MostRegisters);
            if (p0 == 2) {
                facts.graphicsWidth = told(p2, 1, TerminalLimits::MostGraphicsPixels);
                facts.graphicsHeight =
                    told(reply.parameter(3), 1, TerminalLimits::MostGraphicsPixels);
            }
        } else if (reply.marker == '?' && reply.final == 'y' && reply.intermediate == '$' &&
                   p0 == 1070) {
            facts.privateRegisters = told(p1, 0, 4); // DECRPM: 0 to 4
        }
    };

    // Each further set of questions ends with Device Attributes again, which the terminal
    // answers in order: once it is in, no other answer is still coming. The padding in front
    // of them takes the link's time at the link's rate, which shows in the time of the first
    // answer (the later ones may wait on the terminal's side for their turn to be sent: a TCP
    // client holds a small write back until the one before it is acknowledged).
    std::string questions;
    if (isSyncterm(attributes)) {
        facts.syncterm = true;
        if (sixel != SixelQuestions::Never) questions = "\033[<c\033[=3n\033[c";
    } else {
        // A VT220 or later lists its features after its class: 4 is sixel graphics. (A
        // VT100 answers 1 ; options, where 4 means something else.)
        facts.sixel =
            attributes.marker == '?' && attributes.parameter(0) != 1 && attributes.has(4, 1);
        if ((facts.sixel && sixel != SixelQuestions::Never) || sixel == SixelQuestions::Always)
            questions = "\033[16t\033[14t\033[?1;1;0S\033[?2;1;0S\033[?1070$p\033[c";
    }
    if (!questions.empty()) {
        // The padding at a modem's rate is waited for too. When even that is not enough, the
        // link is slower still.
        const int64_t before = facts.roundTrip;
        questions.insert(0, ProbeBytes, '\0');
        const int64_t size = static_cast<int64_t>(questions.size());
        const int64_t probeWait = wait + size * 1'000'000'000 / ModemRate;
        Timing timing = ask(tty, questions, input, probeWait, facts, take, isAttributes);
        if (timing.first >= 0 && before > 0)
            facts.linkRate =
                size * 1'000'000'000 / std::max<int64_t>(timing.first - before, 1'000'000);
        else if (before > 0 && !facts.lost)
            facts.linkRate = size * 1'000'000'000 / probeWait;
    }

    // Without the cell size itself, the text area divided by the cells: as the terminal
    // tells it, as the system knows it, or the largest sixel picture, which is the text area
    // in some terminals. The first that divides sensibly.
    if (!told16) {
        const int64_t areas[3][2] = {{areaWidth, areaHeight},
                                     {kernel.width, kernel.height},
                                     {facts.graphicsWidth, facts.graphicsHeight}};
        for (const auto& area : areas)
            if (cellFromArea(area[0], area[1], facts.columns, facts.rows, facts)) break;
    }
    input.setAnswerOwed(false, 0);
    return facts;
}
