#include "control/terminal/door.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "control/host/clock.h"
#include "control/host/session.h"
#include "control/terminal/detect.h"
#include "control/terminal/terminal.h"
#include "control/terminal/timing.h"

namespace {

Door32 Door;                  // the drop file's facts
TtyHandle Caller = NoTty;     // a telnet door's socket
bool ConsoleLineOpen = false; // the console's last byte to the caller was no line end

// The size question is the first a door asks, and a distant caller's answer takes its round
// trip: it waits this long for it. Only a terminal that never answers waits it out.
constexpr int64_t SizeAnswerWait = 2'000'000'000;
// A caller that takes no byte of the credit message for this long has stopped reading.
constexpr int64_t ConsoleWait = LongestAnswerWait;

// Writes all of `bytes` to `tty` before `deadline`; false when it took too long, or hung up
// (`lost` then).
bool writeBefore(TtyHandle tty, const char* bytes, size_t length, int64_t deadline, bool& lost) {
    while (length > 0) {
        ptrdiff_t written = ttyWrite(tty, bytes, length);
        lost = written < 0;
        if (lost) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
        const int64_t left = deadline - realNow();
        if (length > 0 && left <= 0) return false;
        if (written == 0) ttyWait(tty, false, true, left);
    }
    return true;
}

// A number the terminal told, if it lies in a real screen's range; otherwise 0.
int cells(int value) {
    return value >= 1 && value <= TerminalLimits::MostCells ? value : 0;
}

} // namespace

std::string prepareDoor(const std::string& dropFile) {
    Door32 door;
    if (std::string problem = readDoor32(dropFile, door); !problem.empty()) return problem;
    if (door.comm == DoorComm::Telnet) {
        const std::string problem = checkTtySocket(static_cast<intptr_t>(door.handle));
        if (!problem.empty())
            return "the drop file's line 2 names descriptor " + std::to_string(door.handle) +
                   ", which " + problem + "; a telnet door needs the caller's socket";
    }
    Door = door;
    return {};
}

bool startDoor() {
    if (Door.emulation == DoorEmulation::Ascii) {
        std::fprintf(stderr, "vorn-intro: the caller's terminal takes plain text only (the drop "
                             "file's emulation is 0, ASCII); the intro needs ANSI at least\n");
        return false;
    }
    // The board's TERM is not the caller's: only the drop file tells of its terminal.
    const TerminalHints hints{TerminalEmulation::Ansi};
    if (Door.comm == DoorComm::Telnet) {
        Caller = openTtySocket(static_cast<intptr_t>(Door.handle));
        return startTerminalOn(Caller, hints);
    }
    TtyHandle tty = openTty();
    if (tty == NoTty) {
        std::fprintf(stderr, "vorn-intro: a local door (comm type 0) runs in the terminal the "
                             "program was started from, and it has none\n");
        return false;
    }
    return startTerminalOn(tty, hints);
}

bool askScreenSize(TtyHandle tty, TerminalInput& input) {
    TtySize size;
    if (ttyScreenSize(tty, size)) return true;
    // Every ANSI terminal reports the cursor's position (CSI 6 n) and stops a move at its last
    // row and column; CSI 18 t, where it is known, tells the size itself. The answers come in
    // order, the two positions last.
    static const char questions[] = "\033[18t\033[6n\033[999;999H\033[6n";
    const int64_t deadline = realNow() + SizeAnswerWait;
    bool lost = false;
    writeBefore(tty, questions, sizeof questions - 1, deadline, lost);
    input.setAnswerOwed(true, SizeAnswerWait);
    int columns = 0, rows = 0;
    std::vector<TerminalReply> positions;
    while (!lost && positions.size() < 2) {
        const int64_t now = realNow();
        if (now >= deadline) break;
        TtyReady ready = ttyWait(tty, true, false, deadline - now);
        if (ready.failed) break;
        if (!ready.input) continue;
        uint8_t bytes[256];
        ptrdiff_t count = ttyRead(tty, bytes, sizeof bytes);
        lost = count < 0;
        if (count <= 0) continue;
        input.feed(bytes, static_cast<size_t>(count), realNow());
        for (const TerminalReply& reply : input.takeReplies()) {
            if (reply.marker != 0 || reply.intermediate != 0) continue;
            if (reply.final == 't' && reply.parameter(0) == 8) {
                rows = cells(reply.parameter(1)); // ESC [ 8 ; rows ; columns t
                columns = cells(reply.parameter(2));
            } else if (reply.final == 'R') {
                positions.push_back(reply); // ESC [ row ; column R
            }
        }
    }
    input.setAnswerOwed(false, 0);
    if (positions.size() == 2) {
        if (columns == 0 || rows == 0) {
            rows = cells(positions[1].parameter(0));
            columns = cells(positions[1].parameter(1));
        }
        // Back where the cursor was.
        const int row = std::max(positions[0].parameter(0), 1);
        const int column = std::max(positions[0].parameter(1), 1);
        if (rows > 0 && columns > 0 && row <= rows && column <= columns) {
            const std::string back =
                "\033[" + std::to_string(row) + ";" + std::to_string(column) + "H";
            writeBefore(tty, back.data(), back.size(), realNow() + SizeAnswerWait, lost);
        }
    }
    if (columns > 0 && rows > 0) ttyTellScreenSize(columns, rows);
    return !lost;
}

bool doorWriteConsole(const char* bytes, size_t count) {
    if (Caller == NoTty) return false;
    if (count == 0) return true;
    bool lost = false;
    if (!writeBefore(Caller, bytes, count, realNow() + ConsoleWait, lost)) {
        sessionDisplayLost("the caller took no more of the credit message");
        Caller = NoTty;
        return true;
    }
    ConsoleLineOpen = bytes[count - 1] != '\n';
    return true;
}

void finishDoorConsole() {
    if (ConsoleLineOpen) doorWriteConsole("\r\n", 2);
    ConsoleLineOpen = false;
}
