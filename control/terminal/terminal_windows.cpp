// The terminal front end is not built for Windows: its terminal is a POSIX one (termios, a
// pseudo-terminal over ssh or a board's door on a socket). --terminal, --sixel, --cells and
// --door32 are refused as a usage error before any of these is reached.
#include "control/terminal/door.h"
#include "control/terminal/terminal.h"

bool startTerminal() {
    return false;
}

std::string prepareDoor(const std::string&) {
    return terminalUnavailable();
}

bool startDoor() {
    return false;
}

const char* terminalUnavailable() {
    return "--terminal (and --sixel, --cells, --door32) is not available on Windows: the intro "
           "shows in a window, or use --headless";
}
