// Putting the terminal back on POSIX systems: restore_posix.cpp, started by tty_posix.cpp.
#pragma once

#include <termios.h>

#include "control/terminal/restore.h"

// Takes charge of the terminal on `fd`, whose modes were `saved`: from now on every signal
// whose default action ends the program (other than SIGINT, SIGTERM and SIGHUP, which end
// the intro through its shutdown, and any the program was started with ignored) puts the
// terminal back first, then ends the program with that default action.
void guardTerminal(int fd, const termios& saved);
// The same for a door's socket (tty_socket_posix.h), which has no modes: what the caller
// typed is read and dropped instead.
void guardDoorSocket(int fd);
