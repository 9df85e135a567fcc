// The intro in the terminal it was started from, as sixel graphics: for a caller on a
// bulletin board, or over ssh. The terminal is asked what it can show, the picture is drawn
// in the middle of its alternate screen, and each frame sends only the band of rows that
// changed. The terminal sets the pace: after every frame it is asked for a status report,
// and while two frames are unanswered, or the last one is not yet all written, the frames
// shown meanwhile are not sent; the next one sent is the newest. The retrace clock runs on
// real time whatever the terminal does.
#include "control/terminal/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "control/emulated/pc.h"
#include "control/host/clock.h"
#include "control/host/console.h"
#include "control/host/session.h"
#include "control/terminal/detect.h"
#include "control/terminal/input.h"
#include "control/terminal/restore.h"
#include "control/terminal/sixel.h"
#include "control/terminal/timing.h"

namespace {

int Tty = -1;             // the terminal, opened for this program alone, non-blocking
termios SavedModes;       // put back on the way out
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
volatile std::sig_atomic_t Resized;
struct sigaction SavedResize;

constexpr int MostUnanswered = 2;
constexpr char StatusQuestion[] = "\033[5n";
constexpr uint8_t EscapeMake = 0x01, EscapeBreak = 0x81;

void resized(int) {
    Resized = 1;
}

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
        ssize_t count = write(Tty, Pending.data() + Written, Pending.size() - Written);
        if (count > 0) {
            Written += static_cast<size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && errno == EAGAIN) {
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
        ssize_t count = read(Tty, bytes, sizeof bytes);
        if (count > 0) {
            Input.feed(bytes, static_cast<size_t>(count), realNow());
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) break;
        terminalLost(); // end of file or EIO: the terminal hung up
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
    if (!Resized) return;
    Resized = 0;
    if (!Graphics || Lost) return; // the first frame lays the picture out for the size then
    layOut();
    sendFrame();
}

// Puts the terminal back as it was: finishes any sixel string cut off, leaves the alternate
// screen, shows the cursor, waits for the answers still owed, drops what was typed, restores
// the modes. What was not yet written is dropped. Safe to call more than once; the first
// call does it.
void closeTerminal() {
    if (Tty < 0) return;
    Pending.clear();
    Written = 0;
    putTerminalBack();
    Graphics = false;
    close(Tty);
    Tty = -1;
    sigaction(SIGWINCH, &SavedResize, nullptr);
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
        timespec wait{(until - now) / 1'000'000'000, (until - now) % 1'000'000'000};
        if (Tty < 0 || Lost) {
            nanosleep(&wait, nullptr);
            continue;
        }
        pollfd poll{Tty, static_cast<short>(POLLIN | (Pending.empty() ? 0 : POLLOUT)), 0};
        if (ppoll(&poll, 1, &wait, nullptr) <= 0) continue;
        if (poll.revents & POLLOUT) {
            flushOutput();
            sendFrame();
        }
        if (poll.revents & (POLLIN | POLLHUP | POLLERR)) readInput();
    }
}

void terminalPollInput() {
    sessionPollStop();
    if (Tty < 0) return;
    readInput();
    deliverEscapes();
    flushOutput();
}

// The console's bytes go to the terminal's normal screen, after it has been put back.
void terminalWriteOutput(const char* bytes, size_t count) {
    closeTerminal();
    sessionWriteOutput(bytes, count);
}

void terminalWriteError(const char* bytes, size_t count) {
    closeTerminal();
    sessionWriteError(bytes, count);
}

int openTerminal() {
    // The controlling terminal, opened anew so that non-blocking mode stays ours; failing
    // that, the terminal on standard input or output.
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    for (int standard : {STDIN_FILENO, STDOUT_FILENO}) {
        if (fd >= 0) break;
        if (isatty(standard) && ttyname(standard) != nullptr)
            fd = open(ttyname(standard), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd >= 0 && !isatty(fd)) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Before the picture: the terminal as it was, and no longer ours.
void giveTerminalBack() {
    putTerminalBack();
    close(Tty);
    Tty = -1;
    sigaction(SIGWINCH, &SavedResize, nullptr);
}

} // namespace

bool startTerminal() {
    Tty = openTerminal();
    if (Tty < 0 || tcgetattr(Tty, &SavedModes) != 0) {
        if (Tty >= 0) close(Tty);
        Tty = -1;
        std::fprintf(stderr, "vorn-intro: --terminal needs a terminal to show the intro in, and "
                             "the program has none\n");
        return false;
    }
    // From here on, any signal that ends the program puts the terminal back first.
    guardTerminal(Tty, SavedModes);
    // Raw: no echo, bytes as they come, nothing translated on the way in. Ctrl+C still raises
    // SIGINT (without flushing what is on its way to the screen); Ctrl+Z and Ctrl+\ are plain
    // keys. On the way out a line end still returns the carriage, so that any line printed
    // meanwhile starts at the left; the program's own bytes hold no line end.
    termios raw = SavedModes;
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag = OPOST | ONLCR;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_lflag |= ISIG | NOFLSH;
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    tcsetattr(Tty, TCSANOW, &raw);
    tcflush(Tty, TCIFLUSH); // keys typed before the program started

    // A resize while the terminal is asked is seen too: the first frame is laid out for the
    // size then.
    struct sigaction action = {};
    action.sa_handler = resized;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &SavedResize);

    Facts = askTerminal(Tty, Input);
    if (Facts.lost) {
        giveTerminalBack();
        std::fprintf(stderr, "vorn-intro: the terminal hung up while it was asked what it can "
                             "show\n");
        sessionTerminate(static_cast<uint8_t>(128 + SIGHUP));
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

    SessionCloseFrontEnd = closeTerminal;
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
