// Putting the terminal back as it was found, on every way out: the usual shutdown, and any
// signal that would end the program there and then (SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU, a
// crash, ...), which then ends it as it would have. Everything here is safe in a signal
// handler: the bytes are prepared beforehand, and putting back only calls write, read,
// poll, clock_gettime, tcsetattr, tcflush and sigprocmask.
#pragma once

#include <cstdint>
#include <termios.h>

// Takes charge of the terminal on `fd`, whose modes were `saved`: from now on every signal
// whose default action ends the program (other than SIGINT, SIGTERM and SIGHUP, which end
// the intro through its shutdown, and any the program was started with ignored) puts the
// terminal back first, then ends the program with that default action.
void guardTerminal(int fd, const termios& saved);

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
