// The intro in the terminal it was started from, as sixel graphics: for a caller on a
// bulletin board, or over ssh. The terminal is asked what it can show, the picture is drawn
// in the middle of its alternate screen, and each frame sends only the band of rows that
// changed. The terminal sets the pace: after every frame it is asked for a status report,
// and while two frames are unanswered, or the last one is not yet all written, the frames
// shown meanwhile are not sent; the next one sent is the newest. The retrace clock runs on
// real time whatever the terminal does.
#include "control/terminal/terminal.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "control/emulated/pc.h"
#include "control/host/clock.h"
#include "control/host/console.h"
#include "control/host/session.h"
#include "control/host/signals.h"
#include "control/terminal/detect.h"
#include "control/terminal/door.h"
#include "control/terminal/input.h"
#include "control/terminal/restore.h"
#include "control/terminal/sixel.h"
#include "control/terminal/timing.h"
#include "control/terminal/tty.h"

namespace {

TtyHandle Tty = NoTty;    // the terminal, opened for this program alone, non-blocking
bool Graphics;            // the alternate screen is up
bool Lost;                // the terminal is gone: nothing more is written to it
bool ResetPrivateColours; // mode 1070 was set, and is reset while the intro runs
TerminalFacts Facts;
TerminalLayout Layout;
int LargestScale; // --scale, or LargestTerminalScale: the picture is never laid out larger
SixelPicture Picture;
TerminalInput Input;   // from the first question on: keys typed meanwhile count
std::string Pending;   // bytes not yet taken by the terminal: at most one frame
size_t Written;        // the part of Pending already written
std::string Relayout;  // what clears the screen for a new layout, sent before the next frame
int Unanswered;        // status reports asked for and not yet answered
bool QuestionQueued;   // the last of them is in Pending, not yet written whole
bool FrameWaiting;     // the frame on screen has not been sent
int64_t AskedAt[2];    // when the status reports written whole went out, oldest first
int64_t LongestAnswer; // the longest the terminal took to answer so far

constexpr int MostUnanswered = 2;
constexpr char StatusQuestion[] = "\033[5n";
constexpr uint8_t EscapeMake = 0x01, EscapeBreak = 0x81;

// The reports the terminal owes: asked for and written whole. The reader and the way out
// both need to know how many, and how long to wait for them.
int owed() {
    return Unanswered - (QuestionQueued ? 1 : 0);
}

void owedChanged() {
    const int64_t wait = answerWait(LongestAnswer);
    Input.setAnswerOwed(owed() > 0, wait);
    setAnswersOwed(owed(), wait);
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
        ptrdiff_t count = ttyWrite(Tty, Pending.data() + Written, Pending.size() - Written);
        if (count > 0) {
            Written += static_cast<size_t>(count);
        } else if (count == 0) {
            return;
        } else {
            terminalLost();
        }
    }
    Pending.clear();
    Written = 0;
    if (QuestionQueued && !Lost) {
        // The status report at its end is out: its answer is owed from now.
        QuestionQueued = false;
        AskedAt[owed() - 1] = realNow();
        owedChanged();
    }
}

void sendFrame();

// Reads what the terminal sent: status reports let the next frame go, Escape ends the
// intro, other keys are dropped.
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
        // ESC [ 0 n: ready; ESC [ 3 n: a malfunction, an answer all the same. One that
        // nothing was asked for is ignored.
        if (reply.marker != 0 || reply.intermediate != 0 || reply.final != 'n' || owed() == 0)
            continue;
        LongestAnswer = std::max(LongestAnswer, realNow() - AskedAt[0]);
        AskedAt[0] = AskedAt[1];
        --Unanswered;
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

// The frame on screen to the terminal, unless it is still busy with two before it, or has
// not yet taken all of the last one: then the newest frame goes once it has.
void sendFrame() {
    if (!Graphics || Lost || !FrameWaiting || Unanswered >= MostUnanswered ||
        Written < Pending.size())
        return;
    FrameWaiting = false;
    Pending += Relayout;
    Relayout.clear();
    if (Layout.problem.empty()) {
        size_t before = Pending.size();
        Picture.update(pcVideoMemory(), Pc.dac, Pending);
        if (Pending.size() != before) {
            Pending += StatusQuestion;
            ++Unanswered;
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

// The picture laid out for the screen's size now: the largest scale that fits, at most the
// one asked for. The screen is cleared and the next frame sent whole; on a screen too small
// for any scale, a line at its top says why, until it is larger again.
void layOut() {
    readScreenSize(Tty, Facts);
    Layout = layOutPicture(Facts, SessionOptions.aspect, LargestScale, 1);
    Relayout = "\033[2J";
    if (Layout.problem.empty())
        Picture.place({Layout.scale, SessionOptions.aspect}, Layout.place);
    else
        Relayout += textAtTop("vorn-intro: " + Layout.problem);
    FrameWaiting = true;
}

void handleResize() {
    if (!ttyResized()) return;
    if (!Graphics || Lost) return; // the first frame lays the picture out for the size then
    layOut();
    sendFrame();
}

// Puts the terminal back as it was: finishes any sixel string cut off, leaves the alternate
// screen, shows the cursor, waits for the answers still owed, drops what was typed, restores
// the modes. What was not yet written is dropped. Safe to call more than once; the first
// call does it.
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
    setTerminalShowing(true, ResetPrivateColours);
    Pending += "\033[?1049h\033[?25l";
    if (ResetPrivateColours) Pending += "\033[?1070l";
    Pending += "\033[0;40m";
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
    FrameWaiting = true;
    sendFrame();
}

// Until the retrace, the terminal is served: its answers read, the output written as it
// takes it, a lone Escape recognised when its wait is up.
void terminalSleepUntil(int64_t time) {
    for (;;) {
        handleResize();
        int64_t now = realNow();
        deliverEscapes();
        if (now >= time) return;
        int64_t until = time;
        int64_t escape = Input.escapeDeadline();
        if (escape >= 0 && escape < until) until = escape;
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

bool startTerminal() {
    TtyHandle tty = openTty();
    if (tty == NoTty) {
        std::fprintf(stderr, "vorn-intro: --terminal needs a terminal to show the intro in, and "
                             "the program has none\n");
        return false;
    }
    return startTerminalOn(tty, {});
}

// Sixel graphics are chosen from the terminal's answers alone.
bool startTerminalOn(TtyHandle tty, [[maybe_unused]] const TerminalHints& hints) {
    Tty = tty;
    // A door's socket has no size of its own: the terminal tells it.
    if (askScreenSize(Tty, Input))
        Facts = askTerminal(Tty, Input);
    else
        Facts.lost = true;
    if (Facts.lost) {
        giveTerminalBack();
        std::fprintf(stderr, "vorn-intro: the terminal hung up while it was asked what it can "
                             "show\n");
        sessionTerminate(hangUpExitCode());
    }
    readScreenSize(Tty, Facts);
    const int scale = SessionOptions.scaleGiven ? SessionOptions.scale : 0;
    Layout = layOutPicture(Facts, SessionOptions.aspect, scale ? scale : LargestTerminalScale,
                           scale ? scale : 1);
    if (!Layout.problem.empty()) {
        giveTerminalBack();
        std::fprintf(stderr, "vorn-intro: %s\n", Layout.problem.c_str());
        return false;
    }
    // Once it runs, a resized screen gets the largest scale that fits up to this one.
    LargestScale = scale ? scale : LargestTerminalScale;
    ResetPrivateColours = Facts.privateRegisters == 1;
    LongestAnswer = Facts.longestAnswer;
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
