// Character cells drawn on a terminal in few bytes, for slow links: only the cells asked
// for, each in the cheaper of its ways of being drawn, the cursor moved by the shortest
// sequence, colours set only when they change, and the cells taken in the order that costs
// least.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How the blocks are written: UTF-8 (U+2580 upper half, U+2584 lower half, U+2588 full
// block), or the IBM PC's code page 437 bytes DFh, DCh and DBh that ANSI-BBS terminals show.
enum class CellGlyphs : uint8_t { Unicode, Cp437 };

// How the colours are given.
enum class CellColours : uint8_t {
    // SGR 38;2 and 48;2: the DAC's colours exactly.
    TrueColour,
    // SGR 38;5 and 48;5: the nearest of the 240 fixed colours of the 256-colour palette
    // (16 to 255), not the 16 that the terminal's theme may change.
    Indexed256,
    // OSC 4 makes colours 0 to 7 the DAC's entries 0 to 7 (the intro's blues and white
    // exactly), and SGR 30-37 and 40-47 choose them: frame index n is colour n.
    Palette16,
    // SGR 30-37 and 40-47 with the standard colours (the VGA's). Picture colours are the
    // nearest of the eight that serve as background too, so that a colour looks the same in
    // either half of a cell; the text is the nearest of all sixteen, bright ones drawn bold
    // (SGR 1), as ANSI-BBS terminals show them. No blinking for bright backgrounds.
    Standard16,
};

struct CellMode {
    CellGlyphs glyphs = CellGlyphs::Unicode;
    CellColours colours = CellColours::TrueColour;
    bool operator==(const CellMode&) const = default;
};

// A rectangle of character cells, column and row from 0 at the top left.
struct CellArea {
    int column = 0;
    int row = 0;
    int columns = 0;
    int rows = 0;
    bool empty() const { return columns <= 0 || rows <= 0; }
    bool operator==(const CellArea&) const = default;
};

// What a cell shows: two colours, one above the other, as a half block; or a character in
// one colour on the other. A colour is the terminal's: 0xRRGGBB in TrueColour mode, otherwise
// its number (in the 16-colour modes 8 to 15 are bright, for characters only).
struct CellLook {
    uint32_t upper = 0;              // the upper half's colour; a character's background
    uint32_t lower = 0;              // the lower half's colour; a character's own colour
    const char* character = nullptr; // a character's bytes (one string for each character)
    bool operator==(const CellLook&) const = default;
};

class CellWriter {
  public:
    // The mode and where the cells are on the screen; nothing is known of the terminal.
    void start(CellMode mode, CellArea area);
    // The terminal's cursor and attributes are not known (something else was written).
    void forget() { pen_ = Pen{}; }

    // Appends what draws the cells `changed` of `looks` (indices, row by row, in the
    // screen's order). Other cells are taken to show their look already: a few of them may
    // be written again where that is cheaper than moving the cursor over them. Only cursor
    // moves (CUP, CUU, CUD, CUF, CUB), SGR and characters are sent; the cursor and attributes
    // are remembered for the next call.
    void write(const std::vector<CellLook>& looks, const std::vector<int>& changed,
               std::string& out);

  private:
    // The terminal's cursor and attributes as the bytes sent so far leave them; -1 for not
    // known.
    struct Pen {
        int64_t foreground = -1;
        int64_t background = -1;
        int bold = -1;
        int row = -1;
        int column = -1;
    };
    // One way to draw a look: its bytes in a foreground and a background (-1: either).
    struct Stroke {
        const char* bytes;
        int64_t foreground;
        int64_t background;
    };

    int strokes(const CellLook& look, Stroke* choices) const;
    // Each appends to `out` where there is one, and returns the bytes it takes, moving the
    // pen on as the terminal would.
    size_t penBytes(std::string* out, Pen& pen, int64_t foreground, int64_t background) const;
    size_t moveBytes(std::string* out, Pen& pen, int row, int column) const;
    size_t cellBytes(std::string* out, Pen& pen, int index, const CellLook* next) const;
    size_t reachBytes(std::string* out, Pen& pen, int index, const CellLook* next) const;
    size_t drawBytes(std::string* out, Pen& pen, const std::vector<int>& order) const;
    void orderByCost(Pen pen, const std::vector<int>& changed);

    CellMode mode_;
    CellArea area_;
    Pen pen_; // as the last call left the terminal
    const CellLook* looks_ = nullptr;
    std::vector<int> ordered_, left_;
};
