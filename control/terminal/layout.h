// How the picture is drawn on a terminal, and where: as sixel graphics at the largest scale
// that fits, or as character cells, in the mode the terminal takes. The choice follows what
// the terminal answered, what the environment says of it (TERM, COLORTERM) or a door's drop
// file, and what the link carries.
#pragma once

#include <cstdint>
#include <string>

#include "control/terminal/cells.h"
#include "control/terminal/detect.h"
#include "control/terminal/sixel.h"

// What a board's drop file says the caller's terminal takes: ANSI (a caller whose terminal
// takes plain text only is not shown the intro, door.h).
enum class TerminalEmulation : uint8_t { NotTold, Ansi };

// What is known of the terminal besides its answers.
struct TerminalHints {
    std::string term;      // TERM
    std::string colorTerm; // COLORTERM
    TerminalEmulation emulation = TerminalEmulation::NotTold;
};

// The cells' glyphs and colours for a terminal:
// - code page 437 for SyncTERM, for a TERM of an ANSI-BBS terminal (ansi, ansi-bbs, pcansi,
//   syncterm, ...), for a drop file's emulation, and for a terminal that did not answer Device
//   Attributes without a TERM to go by; UTF-8 otherwise;
// - with code page 437, the 16 colours set by OSC 4 in SyncTERM, the standard 16 otherwise;
// - with UTF-8, the 16 colours set by OSC 4 where the terminal told a colour of its palette
//   (xterm, VTE, kitty, foot, ...); otherwise 24-bit colour where COLORTERM says truecolor or
//   24bit or TERM says direct; otherwise 256 colours where TERM names them or is screen's or
//   tmux's; the standard 16 for a VT100, the Linux console and TERMs of terminals that have
//   no more; 24-bit for the rest.
CellMode chooseCellMode(const TerminalFacts& facts, const TerminalHints& hints);

// Whether the hints leave UTF-8 cells possible: a TERM that is not an ANSI-BBS terminal's,
// nor empty or dumb, and no drop file. Only then is the terminal asked about its palette.
bool mayDrawUnicode(const TerminalHints& hints);

// The largest --scale picked when none is given.
inline constexpr int LargestTerminalScale = 3;

struct TerminalLayout {
    bool cells = false;
    int scale = 0; // sixel graphics: the picture's scale and its place
    SixelPlace place;
    CellMode mode; // character cells: their mode and the cells the picture covers
    CellArea area;
    std::string problem; // one line saying why sixel graphics cannot be drawn; empty when they can
};

// Sixel graphics in the middle of the screen, its last row kept free: a picture that reached
// it would scroll the screen as the cursor moves below it. The scale is the largest from
// `largest` down to `smallest` that fits. When the terminal cannot show them (it does not
// list them, unless `forced`; too few colour registers; cell or screen size not told; too
// small), `problem` says why.
TerminalLayout layOutSixels(const TerminalFacts& facts, bool aspect, int largest, int smallest,
                            bool forced = false);

// Character cells on the whole screen (80 x 24 when its size is not told), keeping the last
// row free in code page 437: a terminal that ignores autowrap being off would scroll when the
// last cell is written.
TerminalLayout layOutCells(const TerminalFacts& facts, CellMode mode);

// The bytes a frame of the settled water costs about, in the layout: what the link has to
// carry FramesPerSecond times a second for the picture to go at full rate.
int64_t settledFrameBytes(const TerminalLayout& layout);
int64_t settledSixelBytes(int scale);
