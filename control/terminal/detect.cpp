#include "control/terminal/detect.h"

#include <algorithm>

#include "control/host/clock.h"
#include "control/terminal/input.h"
#include "control/terminal/tty.h"

namespace {

// A number the terminal told, if it lies in [least, most]; otherwise 0, not told.
int told(int64_t value, int least, int most) {
    return value >= least && value <= most ? static_cast<int>(value) : 0;
}

bool writeAll(TtyHandle tty, const char* text, size_t length, bool& lost) {
    int64_t deadline = realNow() + AnswerTimeout;
    while (length > 0) {
        ptrdiff_t written = ttyWrite(tty, text, length);
        if (written > 0) {
            text += written;
            length -= static_cast<size_t>(written);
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

// Reads answers until `last` says one of them ends the wait, or the time is up. Every
// answer goes to `take`; keys stay in `input`. The time the wait took, when it ended with
// its last answer, goes into `facts.longestAnswer`.
template <typename Take, typename Last>
bool readAnswers(TtyHandle tty, TerminalInput& input, int64_t timeout, TerminalFacts& facts,
                 Take take, Last last) {
    const int64_t start = realNow(), deadline = start + timeout;
    input.setAnswerOwed(true, timeout);
    for (;;) {
        int64_t now = realNow();
        if (now >= deadline) return false;
        TtyReady ready = ttyWait(tty, true, false, deadline - now);
        if (ready.failed) return false;
        if (!ready.input) continue;
        uint8_t bytes[256];
        ptrdiff_t count = ttyRead(tty, bytes, sizeof bytes);
        if (count < 0) {
            facts.lost = true;
            return false;
        }
        if (count == 0) continue;
        now = realNow();
        input.feed(bytes, static_cast<size_t>(count), now);
        bool done = false;
        for (const TerminalReply& reply : input.takeReplies()) {
            take(reply);
            done = done || last(reply);
        }
        if (done) {
            facts.longestAnswer = std::max(facts.longestAnswer, now - start);
            return true;
        }
    }
}

// Asks the questions and waits for their answers, the last of them Device Attributes.
template <size_t N, typename Take, typename Last>
bool askAndRead(TtyHandle tty, const char (&questions)[N], TerminalInput& input, int64_t timeout,
                TerminalFacts& facts, Take take, Last last) {
    return writeAll(tty, questions, N - 1, facts.lost) &&
           readAnswers(tty, input, timeout, facts, take, last);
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

} // namespace

bool readScreenSize(TtyHandle tty, TerminalFacts& facts) {
    TtySize size;
    if (!ttyScreenSize(tty, size)) return false;
    takeScreenSize(size, facts);
    return true;
}

TerminalFacts askTerminal(TtyHandle tty, TerminalInput& input, int64_t timeout) {
    TerminalFacts facts;
    int64_t areaWidth = 0, areaHeight = 0; // the text area in pixels
    TtySize size;
    if (ttyScreenSize(tty, size)) {
        takeScreenSize(size, facts);
        areaWidth = size.width;
        areaHeight = size.height;
    }

    TerminalReply attributes;
    auto keep = [&](const TerminalReply& reply) {
        if (isAttributes(reply)) attributes = reply;
    };
    const bool answered = askAndRead(tty, "\033[c", input, timeout, facts, keep, isAttributes);
    if (answered) {
        facts.answered = true;

        // Each further set of questions ends with Device Attributes again, which every
        // terminal here answers, and answers in order: once it is in, no other answer is
        // still coming.
        bool told16 = false; // the cell size itself (CSI 16 t), which the others stand in for
        auto take = [&](const TerminalReply& reply) {
            const int p0 = reply.parameter(0), p1 = reply.parameter(1), p2 = reply.parameter(2);
            if (reply.marker == '<' && reply.final == 'c') {
                facts.sixel = reply.has(4, 1); // SyncTERM: 4 is pixel operations, sixel among them
            } else if (reply.marker == '=' && reply.final == 'n' && p0 == 3) {
                setCell(facts, p2, p1); // SyncTERM: ESC [ = 3 ; height ; width n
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

        if (isSyncterm(attributes)) {
            facts.syncterm = true;
            askAndRead(tty, "\033[<c\033[=3n\033[c", input, timeout, facts, take, isAttributes);
        } else {
            // A VT220 or later lists its features after its class: 4 is sixel graphics. (A
            // VT100 answers 1 ; options, where 4 means something else.)
            facts.sixel =
                attributes.marker == '?' && attributes.parameter(0) != 1 && attributes.has(4, 1);
            if (facts.sixel)
                askAndRead(tty, "\033[16t\033[14t\033[?1;1;0S\033[?2;1;0S\033[?1070$p\033[c", input,
                           timeout, facts, take, isAttributes);
        }

        // Without the cell size itself, the text area divided by the cells.
        if (facts.sixel && !told16 && !facts.syncterm && facts.columns > 0 && facts.rows > 0)
            setCell(facts, areaWidth / facts.columns, areaHeight / facts.rows);
    }
    input.setAnswerOwed(false, 0);
    return facts;
}

TerminalLayout layOutPicture(const TerminalFacts& facts, bool aspect, int largest, int smallest) {
    TerminalLayout layout;
    if (!facts.answered) {
        layout.problem = "the terminal did not answer; --terminal needs one that shows sixel "
                         "graphics";
        return layout;
    }
    if (!facts.sixel) {
        layout.problem = "the terminal cannot show sixel graphics";
        return layout;
    }
    if (facts.colourRegisters > 0 && facts.colourRegisters < RegistersNeeded) {
        layout.problem = "the terminal has " + std::to_string(facts.colourRegisters) +
                         " colour registers; the intro needs " + std::to_string(RegistersNeeded);
        return layout;
    }
    if (facts.cellWidth <= 0 || facts.cellHeight <= 0) {
        layout.problem = "the terminal did not tell the size of its character cells in pixels";
        return layout;
    }
    if (facts.columns <= 0 || facts.rows <= 0) {
        layout.problem = "the terminal did not tell the size of its screen";
        return layout;
    }
    const int cellWidth = facts.cellWidth, cellHeight = facts.cellHeight;
    auto fits = [&](int s, int& cellsWide, int& cellsTall) {
        PictureShape shape{s, aspect};
        cellsWide = (shape.width() + cellWidth - 1) / cellWidth;
        cellsTall = (shape.height() + cellHeight - 1) / cellHeight;
        return cellsWide <= facts.columns && cellsTall <= facts.rows - 1 &&
               (facts.graphicsWidth <= 0 || shape.width() <= facts.graphicsWidth) &&
               (facts.graphicsHeight <= 0 || cellsTall * cellHeight <= facts.graphicsHeight);
    };
    int cellsWide = 0, cellsTall = 0;
    int chosen = 0;
    for (int s = largest; s >= smallest && chosen == 0; --s)
        if (fits(s, cellsWide, cellsTall)) chosen = s;
    if (chosen == 0) {
        PictureShape shape{smallest, aspect};
        layout.problem = "the terminal's " + std::to_string(facts.columns) + " x " +
                         std::to_string(facts.rows) + " cells of " + std::to_string(cellWidth) +
                         " x " + std::to_string(cellHeight) + " pixels cannot hold the " +
                         std::to_string(shape.width()) + " x " + std::to_string(shape.height()) +
                         " picture (--scale " + std::to_string(shape.scale) +
                         ") with a line to spare";
        return layout;
    }
    layout.scale = chosen;
    layout.place.cellHeight = cellHeight;
    layout.place.column = (facts.columns - cellsWide) / 2;
    layout.place.row = std::min((facts.rows - cellsTall) / 2, facts.rows - 1 - cellsTall);
    return layout;
}
