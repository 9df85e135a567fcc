// The intro in a terminal, as sixel graphics or character cells (--terminal, --sixel,
// --cells).
#pragma once

#include "control/terminal/layout.h"
#include "control/terminal/tty.h"

// Takes the terminal the program was started from, asks it what it can show and attaches it
// to the emulated PC. Returns false, after printing one line, when there is no terminal, or
// when --sixel asks for sixel graphics that it cannot show; the terminal is then as it was.
bool startTerminal();

// The same on a terminal opened otherwise (a door's connection to its caller), taken in hand
// as openTty() takes the program's own (tty.h), with what is known of it besides its answers.
bool startTerminalOn(TtyHandle tty, const TerminalHints& hints);

// TERM and COLORTERM from the environment.
TerminalHints environmentHints();

// Why --terminal cannot be had on this system, as one line for a usage error; nullptr where
// it can.
const char* terminalUnavailable();
