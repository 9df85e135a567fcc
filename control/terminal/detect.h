// What the terminal can show, asked of the terminal itself: sixel graphics (Primary Device
// Attributes, or SyncTERM's own form), the size of a character cell in pixels, the number of
// colour registers. Every question waits a short time for its answer, and a terminal that
// answers nothing cannot hold the program up. Every number it tells is taken only within a
// sane range (TerminalLimits); outside it, the number counts as not told, so that nothing
// the terminal says can make the program take more memory than a real terminal would.
#pragma once

#include <cstdint>
#include <string>

#include "control/terminal/input.h"
#include "control/terminal/sixel.h"
#include "control/terminal/timing.h"
#include "control/terminal/tty.h"

// The numbers a terminal may tell, and the range each is believed in.
struct TerminalLimits {
    static constexpr int MostCells = 10'000;          // columns or rows of the screen
    static constexpr int MostCellPixels = 512;        // a character cell's width or height
    static constexpr int MostRegisters = 65'536;      // colour registers
    static constexpr int MostGraphicsPixels = 65'535; // the largest sixel picture's sides
};

struct TerminalFacts {
    bool answered = false; // it answered Primary Device Attributes
    bool syncterm = false; // in SyncTERM's form
    bool sixel = false;
    bool lost = false; // it hung up, or could no longer be read or written, while asked
    int columns = 0;   // the screen in cells; 0: not told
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
    int64_t longestAnswer = 0; // the longest a set of questions waited for its answers, ns
};

// Asks the terminal `tty`, which is in raw mode. What is typed meanwhile stays in `input`
// (an Escape is kept for the intro), which is left owing no answer.
TerminalFacts askTerminal(TtyHandle tty, TerminalInput& input, int64_t timeout = AnswerTimeout);

// The screen's size in cells as the system knows it now, into `facts` (0 when not known or
// out of range). Returns false when the system cannot tell.
bool readScreenSize(TtyHandle tty, TerminalFacts& facts);

// The largest --scale picked when none is given.
inline constexpr int LargestTerminalScale = 3;

// How the picture is laid out on the terminal's screen, or why it cannot be.
struct TerminalLayout {
    int scale = 0;
    SixelPlace place;
    std::string problem; // one line saying why not; empty when the picture fits
};

// The picture in the middle of the screen, its last row kept free: a picture that reached
// it would scroll the screen as the cursor moves below it. The scale is the largest from
// `largest` down to `smallest` that fits.
TerminalLayout layOutPicture(const TerminalFacts& facts, bool aspect, int largest, int smallest);
