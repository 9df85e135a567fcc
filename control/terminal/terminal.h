// The intro in the terminal it was started from, as sixel graphics (--terminal).
#pragma once

// Takes the terminal, asks it what it can show and attaches it to the emulated PC. Returns
// false, after printing one line, when there is no terminal or it cannot show the picture;
// the terminal is then as it was.
bool startTerminal();

// Why --terminal cannot be had on this system, as one line for a usage error; nullptr where
// it can.
const char* terminalUnavailable();
