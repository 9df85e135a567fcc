#include "control/terminal/door.h"

#include <cstdio>

#include "control/host/clock.h"
#include "control/host/session.h"
#include "control/terminal/terminal.h"
#include "control/terminal/timing.h"
#include "control/terminal/tty.h"

namespace {

Door32 Door;                  // the drop file's facts
TtyHandle Caller = NoTty;     // a telnet door's socket
bool ConsoleLineOpen = false; // the console's last byte to the caller was no line end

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
    if (Door.comm == DoorComm::Telnet) {
        // The board's TERM is not the caller's: only the drop file tells of its terminal.
        TerminalHints hints;
        hints.emulation = TerminalEmulation::Ansi;
        Caller = openTtySocket(static_cast<intptr_t>(Door.handle));
        return startTerminalOn(Caller, hints);
    }
    TtyHandle tty = openTty();
    if (tty == NoTty) {
        std::fprintf(stderr, "vorn-intro: a local door (comm type 0) runs in the terminal the "
                             "program was started from, and it has none\n");
        return false;
    }
    // The terminal in front of the board is the program's own: its TERM is true.
    TerminalHints hints = environmentHints();
    hints.emulation = TerminalEmulation::Ansi;
    return startTerminalOn(tty, hints);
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
