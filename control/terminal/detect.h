// What the terminal can show, asked of the terminal itself: sixel graphics (Primary Device
// Attributes, or SyncTERM's own form), the size of a character cell in pixels, the number of
// colour registers. Every question waits a short time for its answer, and a terminal that
// answers nothing cannot hold the program up.
#pragma once

#include <cstdint>
#include <string>

#include "control/terminal/sixel.h"
#include "control/terminal/timing.h"

struct TerminalFacts {
    bool answered = false; // it answered Primary Device Attributes
    bool syncterm = false; // in SyncTERM's form
    bool sixel = false;
    int columns = 0; // the screen in cells
    int rows = 0;
    int cellWidth = 0; // 0: not told
    int cellHeight = 0;
    int colourRegisters = 0; // 0: not told
    int graphicsWidth = 0;   // the largest sixel picture it shows; 0: not told
    int graphicsHeight = 0;
    // Mode 1070, a colour register set of its own for every sixel picture (xterm): 1 set,
    // 2 reset, 0 not known. It has to be reset while the intro runs: the colour registers
    // are defined once and used by every band after.
    int privateRegisters = 0;
};

// Asks the terminal on `fd`, which is in raw mode. Keys typed meanwhile are dropped.
TerminalFacts askTerminal(int fd, int64_t timeout = AnswerTimeout);

// The largest --scale picked when none is given.
inline constexpr int LargestTerminalScale = 3;

// How the picture is laid out on the terminal's screen, or why it cannot be.
struct TerminalLayout {
    int scale = 0;
    SixelPlace place;
    std::string problem; // one line saying why not; empty when the picture fits
};

// The picture in the middle of the screen, its last row kept free: a picture that reached
// it would scroll the screen as the cursor moves below it. `scale` 0 means the largest that
// fits, at most LargestTerminalScale.
TerminalLayout layOutPicture(const TerminalFacts& facts, bool aspect, int scale);
