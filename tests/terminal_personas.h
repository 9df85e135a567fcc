// Scripted stand-ins for terminals: the size of their screen and cells, what each answers to
// the questions the terminal front end asks (nothing, for the ones it ignores), what its
// environment says of it, and how its screen differs from xterm's.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TerminalScreen;

struct TerminalPersona {
    const char* name;
    int columns, rows;
    int cellWidth, cellHeight;
    bool pixelSize; // the kernel's window size carries the text area in pixels
    std::vector<std::pair<std::string, std::string>> answers; // question, answer
    // Pixel fields of the kernel's window size set to this whatever the cells (board software
    // that leaves them as garbage); 0: as pixelSize says.
    int kernelPixels = 0;
    bool statusReports = true;  // CSI 5 n answered ESC [ 0 n
    bool cursorReports = true;  // CSI 6 n answered with the cursor's position
    const char* term = "xterm"; // TERM ("": not set)
    const char* colorTerm = ""; // COLORTERM ("": not set)
    bool alternateScreen = true;
    bool utf8 = true;               // otherwise code page 437
    bool registersPerImage = false; // the sixel colour registers are reset with each picture
    // A question about a colour of the palette (OSC 4 ; n ; ?) answered with the colour it
    // shows now, ended by ST, or by BEL as Konsole does; and whether setting one (OSC 4)
    // changes it: Konsole tells its colours but keeps them.
    bool tellsPalette = false;
    bool bellEndsAnswers = false;
    bool takesPalette = true;
};

// xterm -ti vt340 with 256 colour registers (window size questions not allowed), mlterm,
// SyncTERM (no alternate screen, code page 437), one that tells only its text area in pixels,
// one without sixel graphics, a VT100, one with eight colour registers, one that does not tell
// its cell size, one that tells a cell 999,999,999 pixels square, one that answers nothing at
// all; stock xterm (a VT420 without sixel graphics that refuses CSI 16 t), Konsole (its colour
// registers reset with each picture), an ANSI-BBS terminal (code page 437, no alternate screen,
// answers only the cursor's position), one that tells the cell size only as its largest sixel
// picture, and one whose pixel size in the kernel is garbage.
const std::vector<TerminalPersona>& terminalPersonas();
const TerminalPersona* findPersona(const std::string& name);

// The kernel's window size for the persona on a screen of `columns` x `rows`.
struct winsize personaWindowSize(const TerminalPersona& persona, int columns, int rows);

// The answer to one control sequence on `screen`, or "" for none.
std::string answerTo(const TerminalPersona& persona, const TerminalScreen& screen, size_t index);
