// Scripted stand-ins for terminals: the size of their screen and cells, and what each
// answers to the questions the terminal front end asks (nothing, for the ones it ignores).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TerminalPersona {
    const char* name;
    int columns, rows;
    int cellWidth, cellHeight;
    bool pixelSize; // the kernel's window size carries the text area in pixels
    std::vector<std::pair<std::string, std::string>> answers; // question, answer
};

// xterm -ti vt340 with 256 colour registers (window size questions not allowed), mlterm,
// SyncTERM, one that tells only its text area in pixels, one without sixel graphics, a VT100,
// one with eight colour registers, one that does not tell its cell size, one that tells a
// cell 999,999,999 pixels square, one that answers nothing at all.
const std::vector<TerminalPersona>& terminalPersonas();
const TerminalPersona* findPersona(const std::string& name);

// The answer to one control sequence, or "" for none. A cursor position report (CSI 6 n)
// depends on the screen: the harness answers it.
std::string answerTo(const TerminalPersona& persona, const std::string& question);
