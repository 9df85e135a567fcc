// The terminal front end is not built for Windows: its terminal is a POSIX one (termios, a
// pseudo-terminal over ssh or a board's door). --terminal is refused as a usage error.
#include "control/terminal/terminal.h"

bool startTerminal() {
    return false;
}

const char* terminalUnavailable() {
    return "--terminal (and --sixel, --cells) is not available on Windows: the intro shows in a "
           "window, or use --headless";
}
