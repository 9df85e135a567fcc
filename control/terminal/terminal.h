// The intro in the terminal it was started from, as sixel graphics (--terminal).
#pragma once

#include <cstdint>

#include "control/terminal/tty.h"

// What a board's drop file says the caller's terminal takes.
enum class TerminalEmulation : uint8_t { NotTold, Ascii, Ansi };

// What is known of the terminal besides its answers.
struct TerminalHints {
    TerminalEmulation emulation = TerminalEmulation::NotTold;
};

// Takes the terminal, asks it what it can show and attaches it to the emulated PC. Returns
// false, after printing one line, when there is no terminal or it cannot show the picture;
// the terminal is then as it was.
bool startTerminal();

// The same on a terminal opened otherwise (a door's connection to its caller), taken in hand
// as openTty() takes the program's own (tty.h), with what is known of it besides its answers.
bool startTerminalOn(TtyHandle tty, const TerminalHints& hints);
