// Putting the terminal back as it was found, on every way out: the usual shutdown, and any
// signal that would end the program there and then (SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, a
// crash, ...), which then ends it as it would have. Everything here is safe in a signal
// handler: the bytes are prepared beforehand, and putting back only calls what a handler may
// (restore_posix.cpp: write, read, poll, clock_gettime, tcsetattr, tcflush and sigprocmask).
#pragma once

#include <cstdint>

// openTty() (tty.h) takes charge of the terminal: from then on the functions here apply to it.

// What putting back has to undo besides the modes: the picture on the alternate screen with
// the cursor hidden, and xterm's private colour registers switched off.
void setTerminalShowing(bool picture, bool privateColoursOff);

// Status reports asked for, written whole, and not yet answered; and how long to wait for
// the answers at the end (see answerWait).
void setAnswersOwed(int owed, int64_t wait);

// The terminal can no longer be read or written: only its modes are put back.
void setTerminalLost();

// Ends any sixel string cut off, leaves the alternate screen, shows the cursor; then asks
// for one more status report and reads until every answer owed is in, at most the wait set,
// so that none reaches the shell; then restores the modes and drops what was typed. Writing
// gives up when the terminal takes nothing for that long. Only the first call does anything.
void putTerminalBack();
