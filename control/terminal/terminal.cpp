// The intro in the terminal it was started from: for a caller on a bulletin board, or over
// ssh. The terminal is asked what it can show, and the picture is drawn on its alternate
// screen as sixel graphics where it has them and the link carries them, as character cells
// otherwise; each frame sends only what changed. The terminal sets the pace: after every frame
// it is asked a question, and while the answers owed stand for as much as the link holds, or
// the last frame is not yet all written, the frames shown meanwhile are not sent; the next one
// sent is the newest. A picture that the link cannot carry at full rate gives way to a smaller
// one. The retrace clock runs on real time whatever the terminal does.
#include "control/terminal/terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/emulated/pc.h"
#include "control/host/clock.h"
#include "control/host/console.h"
#include "control/host/session.h"
#include "control/host/signals.h"
#include "control/terminal/cells.h"
#include "control/terminal/detect.h"
#include "control/terminal/door.h"
#include "control/terminal/input.h"
#include "control/terminal/link.h"
#include "control/terminal/restore.h"
#include "control/terminal/sixel.h"
#include "control/terminal/timing.h"

namespace {

TtyHandle Tty = NoTty;    // the terminal, opened for this program alone, non-blocking
bool Graphics;            // the alternate screen is up
bool Lost;                // the terminal is gone: nothing more is written to it
bool ResetPrivateColours; // mode 1070 was set, and is reset while the intro runs
bool CellsDrawn;          // character cells were drawn: their modes are put back at the end
TerminalFacts Facts;
CellMode Cells; // the mode character cells are drawn in on this terminal
TerminalLayout Layout;
int LargestScale; // --scale, or LargestTerminalScale: the picture is never laid out larger
int LinkScale;    // the largest scale the link carries; 0: character cells
SixelPicture Sixels;
CellPicture CellPixels;
TerminalInput Input; // from the first question on: keys typed meanwhile count
TerminalLink Link;
std::string Pending;  // bytes not yet taken by the terminal: at most one frame
size_t Written;       // the part of Pending already written
std::string Relayout; // what clears the screen for a new layout, sent before the next frame
bool QuestionQueued;  // a question is at the end of Pending, not yet written whole
bool FrameWaiting;    // the frame on screen has not been sent

constexpr uint8_t EscapeMake = 0x01, EscapeBreak = 0x81;

// The bytes a second a picture needs to go at full rate: its settled frames, every frame.
int64_t fullRate(int64_t frameBytes) {
    return frameBytes * RetraceRateNumerator / RetraceRateDenominator;
}

// The reader and the way out both need to know how many answers are owed, and how long to
// wait for them. `writing`: the question at the end of Pending may be going out whole right
// now; a signal that puts the terminal back meanwhile waits for its answer too.
void owedChanged(bool writing = false) {
    const int64_t wait = answerWait(Link.longestAnswer());
    Input.setAnswerOwed(Link.owed() > 0, wait);
    setAnswersOwed(Link.owed() + (writing ? 1 : 0), wait, Link.question());
}

// What undoes the picture on every way out: a sixel string cut off ended, attributes reset,
// the screen cleared (a terminal without an alternate screen then shows the credit message
// alone, as DOS did), the alternate screen left, the cursor shown, and the modes and colours
// the picture changed put back.
void preparePutBack() {
    std::string bytes = "\033\\\033[0m\033[2J\033[H\033[?1049l\033[?25h";
    if (CellsDrawn) CellPixels.restore(bytes);
    if (ResetPrivateColours) bytes += "\033[?1070h";
    setPutBack(bytes.data(), bytes.size());
}

// The terminal hung up, or cannot be read or written any more: the intro ends through its
// shutdown as for a lost display (and the hang-up signal that usually comes with it sets
// the exit code to SIGHUP's).
void terminalLost() {
    if (Lost) return;
    Lost = true;
    setTerminalLost();
    Pending.clear();
    Written = 0;
    sessionDisplayLost("the terminal hung up");
}

void flushOutput() {
    while (!Lost && Written < Pending.size()) {
        if (QuestionQueued) owedChanged(true);
        ptrdiff_t count = ttyWrite(Tty, Pending.data() + Written, Pending.size() - Written);
        if (QuestionQueued &&
            Written + static_cast<size_t>(std::max<ptrdiff_t>(count, 0)) < Pending.size())
            owedChanged(); // not out whole yet
        if (count > 0) {
            Written += static_cast<size_t>(count);
            Link.wrote(static_cast<size_t>(count), realNow());
        } else if (count == 0) {
            return;
        } else {
            terminalLost();
        }
    }
    Pending.clear();
    Written = 0;
    if (QuestionQueued && !Lost) {
        // The question at its end is out: its answer is owed from now.
        QuestionQueued = false;
        Link.asked(realNow());
        owedChanged();
    }
}

void sendFrame();

// Reads what the terminal sent: answers let the next frame go, Escape ends the intro, other
// keys are dropped.
void readInput() {
    if (Lost) return;
    for (;;) {
        uint8_t bytes[512];
        ptrdiff_t count = ttyRead(Tty, bytes, sizeof bytes);
        if (count > 0) {
            Input.feed(bytes, static_cast<size_t>(count), realNow());
            continue;
        }
        if (count == 0) break;
        terminalLost();
        return;
    }
    for (const TerminalReply& reply : Input.takeReplies()) {
        // One that nothing was asked for is ignored.
        if (!answers(reply, Link.question()) || Link.owed() == 0) continue;
        Link.answered(realNow());
        owedChanged();
    }
    sendFrame();
}

void deliverEscapes() {
    for (int escapes = Input.takeEscapes(realNow()); escapes > 0; --escapes) {
        pcKeyboardInput(EscapeMake);
        pcKeyboardInput(EscapeBreak);
    }
}

// The frame on screen to the terminal, unless the link holds as much as it takes already,
// or the terminal has not yet taken all of the last one: then the newest frame goes once it
// has.
void sendFrame() {
    if (!Graphics || Lost || !FrameWaiting || Written < Pending.size() || !Link.mayWrite(realNow()))
        return;
    FrameWaiting = false;
    Pending += Relayout;
    Relayout.clear();
    if (Layout.problem.empty()) {
        size_t before = Pending.size();
        if (Layout.cells)
            CellPixels.update(pcVideoMemory(), Pc.dac, Pending);
        else
            Sixels.update(pcVideoMemory(), Pc.dac, Pending);
        if (Pending.size() != before && Link.question() != StatusQuestion::None) {
            Pending += questionText(Link.question());
            QuestionQueued = true;
        }
    }
    flushOutput();
}

// A line of text at the top of the screen, its words wrapped within the screen's width and
// cut off before its last row, so that nothing wraps or scrolls by itself.
std::string textAtTop(const std::string& text) {
    const size_t width = static_cast<size_t>(std::max(Facts.columns - 1, 1));
    std::string out;
    int row = 1;
    size_t start = 0;
    while (start < text.size() && row < std::max(Facts.rows, 2)) {
        size_t end = std::min(start + width, text.size());
        if (end < text.size()) {
            size_t space = text.rfind(' ', end);
            if (space != std::string::npos && space > start) end = space;
        }
        out += "\033[" + std::to_string(row++) + ";1H" + text.substr(start, end - start);
        start = end;
        while (start < text.size() && text[start] == ' ')
            ++start;
    }
    return out;
}

// Sixel graphics at the largest scale that fits, at most the one the link carries; character
// cells where they cannot be drawn (unless --sixel asks for them: then a line says why).
TerminalLayout chooseLayout() {
    const TerminalPicture wanted = SessionOptions.terminalPicture;
    if (wanted != TerminalPicture::Cells && LinkScale > 0) {
        TerminalLayout sixels =
            layOutSixels(Facts, SessionOptions.aspect, std::min(LargestScale, LinkScale), 1,
                         wanted == TerminalPicture::Sixel);
        if (sixels.problem.empty() || wanted == TerminalPicture::Sixel) return sixels;
    }
    return layOutCells(Facts, Cells);
}

// The picture laid out for the screen's size now. The screen is cleared and the next frame
// sent whole; on a screen too small for any scale of the sixel graphics asked for, a line at
// its top says why, until it is larger again.
void layOut() {
    readScreenSize(Tty, Facts);
    Layout = chooseLayout();
    Relayout = "\033[0;40m\033[2J";
    if (!Layout.problem.empty()) {
        Relayout += textAtTop("vorn-intro: " + Layout.problem);
    } else if (Layout.cells) {
        CellPixels.place(Layout.mode, Layout.area);
        CellsDrawn = true;
    } else {
        Sixels.place({Layout.scale, SessionOptions.aspect}, Layout.place);
    }
    preparePutBack();
    FrameWaiting = true;
    Link.judgeFrom(realNow());
}

// Once the link has shown that it cannot carry the sixel graphics at full rate: the largest
// scale it carries, or character cells where it carries none (scale 1 with --sixel). The
// picture never grows again by the link's measure: a link slow once is taken to stay slow.
void followLink(int64_t now) {
    if (Layout.cells || !Layout.problem.empty() ||
        !Link.fallsShort(fullRate(settledFrameBytes(Layout)), now))
        return;
    const int64_t rate = Link.carried();
    int scale = Layout.scale - 1;
    while (scale > 0 && fullRate(settledSixelBytes(scale)) > rate)
        --scale;
    if (SessionOptions.terminalPicture == TerminalPicture::Sixel) scale = std::max(scale, 1);
    if (scale == Layout.scale) return;
    LinkScale = scale;
    layOut();
}

void handleResize() {
    if (!ttyResized()) return;
    if (!Graphics || Lost) return; // the first frame lays the picture out for the size then
    layOut();
    sendFrame();
}

// Puts the terminal back as it was: finishes any sixel string cut off, clears the screen and
// leaves the alternate screen, shows the cursor, waits for the answers still owed, drops what
// was typed, restores the modes. What was not yet written is dropped. Safe to call more than
// once; the first call does it.
void closeTerminal() {
    if (Tty == NoTty) return;
    Pending.clear();
    Written = 0;
    putTerminalBack();
    Graphics = false;
    closeTty(Tty);
    Tty = NoTty;
}

void enterGraphics() {
    if (Graphics || Lost) return;
    // The alternate screen, the cursor hidden, the shared colour registers, and the screen
    // cleared to black around the picture, laid out for its size now.
    Pending += "\033[?1049h\033[?25l";
    if (ResetPrivateColours) Pending += "\033[?1070l";
    Graphics = true;
    layOut();
    FrameWaiting = false; // until the first frame is shown
    flushOutput();
}

// --- PcHost -------------------------------------------------------------------------------

void terminalModeChanged(uint8_t mode) {
    if (mode == 0x13) enterGraphics();
    if (mode != 0x13) closeTerminal();
}

void terminalFrameShown(const uint8_t* video, const uint8_t* dac) {
    sessionFrameShown(video, dac);
    const int64_t now = realNow();
    Link.frameShown(FrameWaiting, now);
    FrameWaiting = true;
    followLink(now);
    sendFrame();
}

// Until the retrace, the terminal is served: its answers read, the output written as it
// takes it, a frame held back only by time sent when its time comes, a lone Escape
// recognised when its wait is up.
void terminalSleepUntil(int64_t time) {
    for (;;) {
        handleResize();
        int64_t now = realNow();
        deliverEscapes();
        sendFrame();
        if (now >= time) return;
        int64_t until = time;
        int64_t escape = Input.escapeDeadline();
        if (escape >= 0 && escape < until) until = escape;
        int64_t write = FrameWaiting ? Link.writeTime() : -1;
        if (write > now && write < until) until = write;
        if (Tty == NoTty || Lost) {
            realSleepUntil(until);
            continue;
        }
        TtyReady ready = ttyWait(Tty, true, !Pending.empty(), until - now);
        if (ready.output) {
            flushOutput();
            sendFrame();
        }
        if (ready.input) readInput();
    }
}

void terminalPollInput() {
    sessionPollStop();
    if (Tty == NoTty) return;
    readInput();
    deliverEscapes();
    flushOutput();
}

// The console's bytes go to the terminal's normal screen, after it has been put back (a
// door's to the caller's).
void terminalWriteOutput(const char* bytes, size_t count) {
    closeTerminal();
    if (!doorWriteConsole(bytes, count)) sessionWriteOutput(bytes, count);
}

void terminalWriteError(const char* bytes, size_t count) {
    closeTerminal();
    sessionWriteError(bytes, count);
}

// The end of the process: the terminal put back, and the line a door's credit message left
// open ended.
void closeFrontEnd() {
    closeTerminal();
    finishDoorConsole();
}

// Before the picture: the terminal as it was, and no longer ours.
void giveTerminalBack() {
    putTerminalBack();
    closeTty(Tty);
    Tty = NoTty;
}

} // namespace

TerminalHints environmentHints() {
    TerminalHints hints;
    if (const char* term = std::getenv("TERM")) hints.term = term;
    if (const char* colorTerm = std::getenv("COLORTERM")) hints.colorTerm = colorTerm;
    return hints;
}

bool startTerminal() {
    TtyHandle tty = openTty();
    if (tty == NoTty) {
        std::fprintf(stderr, "vorn-intro: --terminal needs a terminal to show the intro in, and "
                             "the program has none\n");
        return false;
    }
    return startTerminalOn(tty, environmentHints());
}

bool startTerminalOn(TtyHandle tty, const TerminalHints& hints) {
    Tty = tty;
    const TerminalPicture wanted = SessionOptions.terminalPicture;
    Facts = askTerminal(Tty, Input,
                        wanted == TerminalPicture::Sixel   ? SixelQuestions::Always
                        : wanted == TerminalPicture::Cells ? SixelQuestions::Never
                                                           : SixelQuestions::IfListed,
                        {}, wanted != TerminalPicture::Sixel && mayDrawUnicode(hints));
    if (Facts.lost) {
        giveTerminalBack();
        std::fprintf(stderr, "vorn-intro: the terminal hung up while it was asked what it can "
                             "show\n");
        sessionTerminate(hangUpExitCode());
    }
    readScreenSize(Tty, Facts);
    Cells = chooseCellMode(Facts, hints);
    LargestScale = SessionOptions.scaleGiven ? SessionOptions.scale : LargestTerminalScale;
    // The first guess of the link: sixel graphics where a burst went at least at a quarter of
    // the rate the smallest picture needs, or where it was not measured. On a fast link the
    // padding takes a few milliseconds, no more than a busy machine or terminal may add to an
    // answer: at a quarter, 35 ms of such delay are needed to be taken for a slow link. A link
    // slower than the picture needs shows it while the intro runs (followLink).
    LinkScale = LargestScale;
    if (wanted == TerminalPicture::Chosen && Facts.linkRate > 0 &&
        Facts.linkRate < fullRate(settledSixelBytes(1)) / 4)
        LinkScale = 0;
    Layout = chooseLayout();
    if (!Layout.problem.empty()) {
        giveTerminalBack();
        std::fprintf(stderr, "vorn-intro: %s\n", Layout.problem.c_str());
        return false;
    }
    ResetPrivateColours = Facts.privateRegisters == 1 && wanted != TerminalPicture::Cells;
    Link.start(Facts.pace, Facts.roundTrip, Facts.longestAnswer, Facts.linkRate, realNow());
    owedChanged();

    SessionCloseFrontEnd = closeFrontEnd;
    pcAttachHost({
        .videoModeChanged = terminalModeChanged,
        .frameShown = terminalFrameShown,
        .now = realNow,
        .sleepUntil = terminalSleepUntil,
        .pollInput = terminalPollInput,
        .writeOutput = terminalWriteOutput,
        .writeError = terminalWriteError,
        .terminate = sessionTerminate,
    });
    return true;
}

const char* terminalUnavailable() {
    return nullptr;
}
