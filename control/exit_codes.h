// Process exit codes of every build. README.md lists them for users. 6 is not used: the DOS
// build once refused virtual-8086 mode with it.
#pragma once

#include <cstdint>

enum ExitCode : uint8_t {
    ExitEscape = 0,        // the intro ran and was ended by Escape (or by closing its window)
    ExitNoFpu = 1,         // no floating-point coprocessor answered the probe
    ExitUsage = 2,         // unknown option or bad value; nothing was started
    ExitNoDisplay = 3,     // no display to open a window on, and --headless not given
    ExitNoMemory = 4,      // one of the two 64 KiB frame buffers could not be had
    ExitOutputFailed = 5,  // an output file could not be written; nothing partial was left
    ExitNo386 = 7,         // DOS: the processor is older than an 80386 (set in start.S)
    ExitConsoleFailed = 8, // the credit message could not be written (full device, closed pipe)
    ExitDisplayLost = 9,   // the window's display went away; files finished, credits printed
    ExitNoTerminal = 10    // --terminal: no terminal, no answer from it, or it cannot show
                           // the picture (no sixel graphics, too small)
};
