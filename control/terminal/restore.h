// Putting the terminal back as it was found, on every way out: the usual shutdown, and any
// signal that would end the program there and then (SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, a
// crash, ...), which then ends it as it would have. Everything here is safe in a signal
// handler: the bytes are prepared beforehand, and putting back only calls what a handler may
// (restore_posix.cpp: write, read, poll, clock_gettime, tcsetattr, tcflush and sigprocmask).
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/terminal/input.h"

// openTty() (tty.h) takes charge of the terminal: from then on the functions here apply to it.

// What putting back writes first, prepared by the front end whenever it changes: what undoes
// the picture (the end of a sixel string cut off, attributes reset, the screen cleared, the
// alternate screen left, the cursor shown, modes and colours put back). At most PutBackMost
// bytes; none while the terminal shows nothing of the program's.
inline constexpr size_t PutBackMost = 128;
void setPutBack(const char* bytes, size_t length);

// Questions asked, written whole, and not yet answered; how long to wait for the answers at
// the end (see answerWait); and the question the terminal answers (None: it answers none).
void setAnswersOwed(int owed, int64_t wait, StatusQuestion question);

// The terminal can no longer be read or written: only its modes are put back.
void setTerminalLost();

// Writes what undoes the picture; then asks the question once more and reads until every
// answer owed is in, at most the wait set, so that none reaches the shell; then restores the
// modes and drops what was typed. Writing gives up when the terminal takes nothing for that
// long. Only the first call does anything.
void putTerminalBack();
