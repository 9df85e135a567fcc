// What the terminal can show, asked of the terminal itself: whether it answers at all (Device
// Attributes, a status report, the cursor's position), sixel graphics (in its attributes, or
// SyncTERM's own form), the size of a character cell in pixels, the number of colour
// registers; and, from how long the answers take, the link's round trip and a first guess of
// its rate. The first questions wait long for their answers, for callers far away; later
// ones as long as the first took, twice over. A terminal that answers nothing cannot hold
// the program up. Every number it tells is taken only within a sane range (TerminalLimits);
// outside it, the number counts as not told, so that nothing the terminal says can make the
// program take more memory than a real terminal would.
#pragma once

#include <cstdint>

#include "control/terminal/input.h"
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
    bool answered = false; // it answered Device Attributes
    bool syncterm = false; // in SyncTERM's form
    bool sixel = false;    // it lists sixel graphics
    bool lost = false;     // it hung up, or could no longer be read or written, while asked
    int deviceClass = 0;   // the first number of its attributes (1: a VT100, 62 up: a VT220 or
                           // later), 0 when not told
    StatusQuestion pace = StatusQuestion::None; // the question it answers
    int columns = 0;                            // the screen in cells; 0: not told
    int rows = 0;
    int cellWidth = 0; // 0: not told
    int cellHeight = 0;
    int colourRegisters = 0; // 0: not told
    int graphicsWidth = 0;   // the largest sixel picture it shows; 0: not told
    int graphicsHeight = 0;
    // Mode 1070, a colour register set of its own for every sixel picture (xterm): 1 set,
    // 2 reset, 0 not known. It is reset while the intro runs, as the colours of the bands
    // are those the intro defines.
    int privateRegisters = 0;
    // It takes colours of its palette set by OSC 4, which it was asked among the first
    // questions where the picture may be drawn in UTF-8 cells.
    bool palette = false;
    int64_t roundTrip = 0;     // how long its first answer took, ns; 0 when none came
    int64_t longestAnswer = 0; // the longest a set of questions waited for its answers, ns
    int64_t linkRate = 0;      // bytes a second the link took a burst at; 0: not measured
};

// Whether the questions about sixel graphics are asked: when the terminal lists them (or is
// SyncTERM), always (--sixel), or never (--cells).
enum class SixelQuestions : uint8_t { IfListed, Always, Never };

// How long the first set of questions waits for its answers, and the least any later set
// waits (each waits answerWait of the first answer's time, at least this).
struct AnswerWaits {
    int64_t first = FirstAnswerWait;
    int64_t least = AnswerTimeout;
};

// Bytes of padding (NUL, which terminals ignore) sent before the sixel questions: the time
// they add to the answer tells how fast the link is, before any picture is chosen.
inline constexpr int ProbeBytes = 2048;

// Asks the terminal `tty`, which is in raw mode. What is typed meanwhile stays in `input`
// (an Escape is kept for the intro), which is left owing no answer. When the system does not
// know the screen's size (a socket), the cursor is sent to the far corner and its position
// asked for, which is the size. With `askPalette`, the first questions find out whether the
// terminal takes the palette's colours set by OSC 4 (colour 1 asked, set, asked again and
// put back): a terminal made for boards may show those as text, so they are asked only
// where the picture may be drawn in UTF-8.
TerminalFacts askTerminal(TtyHandle tty, TerminalInput& input,
                          SixelQuestions sixel = SixelQuestions::IfListed, AnswerWaits waits = {},
                          bool askPalette = false);

// The screen's size in cells as the system knows it now, into `facts` (0 when out of range).
// Returns false, leaving `facts` as it was, when the system cannot tell.
bool readScreenSize(TtyHandle tty, TerminalFacts& facts);

// A character cell's size from an area in pixels that `columns` x `rows` cells fill, into
// `facts`, if it divides sensibly: a cell at least 4 pixels wide, 1 to 3 times as tall as
// wide, and less than a cell left over on each side (a border). Board software may hand over
// a window size whose pixel fields are left as garbage: those give no cell size.
bool cellFromArea(int64_t width, int64_t height, int columns, int rows, TerminalFacts& facts);
