// A terminal's screen as far as the terminal front end uses one, for the checks: cursor
// moves, sixel strings painting colour registers into pixels, character cells in SGR colours
// (the 16 standard ones, the 256-colour palette, 24-bit, OSC 4 and OSC 104), autowrap, the
// modes that are set and reset, and the questions asked. It reads the bytes the program
// writes, in pieces of any size, and is strict: whatever a terminal could take differently is
// counted as a fault.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class TerminalScreen {
  public:
    TerminalScreen(int columns, int rows, int cellWidth, int cellHeight);

    void feed(const std::string& bytes);

    int width() const { return width_; }
    int height() const { return height_; }
    // The colour register painted at a pixel, or -1 where nothing was since the last clear.
    int pixel(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // A register's colour as the terminal shows it: its percentages as 8-bit levels.
    void colour(int reg, uint8_t rgb[3]) const;

    // The character in a cell (a Unicode code point, or a code page 437 byte), 0 where none
    // was written since the last clear; its colours as the terminal shows them now, 0xRRGGBB
    // (SGR 30-37 with bold as the bright ones, as ANSI-BBS terminals show them).
    uint32_t character(int column, int row) const { return cell(column, row).character; }
    uint32_t foreground(int column, int row) const;
    uint32_t background(int column, int row) const;
    // Whether a cell was written since clearWritten.
    bool written(int column, int row) const { return cell(column, row).written; }
    void clearWritten();
    // Colour n of the palette as the terminal shows it now.
    uint32_t paletteColour(int n) const { return palette_[n]; }
    // Whether every colour of the palette is the terminal's own again.
    bool paletteAsItWas() const;
    // The colour a question about the palette (sequences[index]) asked for, as it was then.
    uint32_t colourAsked(size_t index) const;
    // What a cell shows, whichever of the ways to draw it was taken: the colours of its upper
    // and lower halves (for a half block, a full block or a space), or a character (0 for
    // those) in its colour (lower) on its background (upper).
    struct Look {
        uint32_t character = 0;
        uint32_t upper = 0, lower = 0;
        bool operator==(const Look&) const = default;
    };
    Look look(int column, int row) const;
    // The characters of a row, as UTF-8 (code page 437 bytes as they are), without the blanks
    // at its end.
    std::string rowText(int row) const;
    // Pixels painted since the last clear.
    int paintedPixels() const;

    int cursorColumn() const { return cursorColumn_; }
    int cursorRow() const { return cursorRow_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Characters written in all.
    uint64_t printed = 0;

    // Every sixel string drawn: where, how large, and how it began.
    struct Sixel {
        int column = 0; // the cursor's cell when it began, from 0
        int row = 0;
        int width = 0; // raster attributes
        int height = 0;
        std::string parameters;      // between ESC P and q
        int definitions = 0;         // colour registers defined in it
        bool paintedOutside = false; // a pixel outside its raster attributes was painted
    };
    std::vector<Sixel> sixels;
    // Control sequences other than cursor moves, colours and erasing, in order, such as
    // "\033[5n" or "\033[?1049h", and questions in operating system commands ("\033]4;1;?\033\\").
    std::vector<std::string> sequences;
    std::string text;        // printable bytes and line ends outside any sequence
    bool alternate = false;  // the alternate screen is shown
    bool cursorShown = true; // mode 25
    bool inString = false;   // a device control string is open
    bool autowrap = true;    // mode 7
    bool utf8 = true;        // characters as UTF-8; else code page 437 bytes, control bytes other
                             // than NUL, BEL, BS, TAB, LF, FF, CR and ESC shown as characters
    // How the terminal differs from xterm: it has no alternate screen (mode 1049 does
    // nothing); it resets its colour registers with each sixel string (a register used in one
    // before it was defined there is a fault).
    bool alternateScreen = true;
    bool registersPerImage = false;
    int scrolls = 0;          // lines the screen scrolled up
    int faults = 0;           // sequences that no terminal front end should send
    int coloursSet = 0;       // palette colours set by OSC 4
    int directColours = 0;    // 24-bit colours given by SGR
    bool takesColours = true; // OSC 4 sets the palette (Konsole ignores it)
    std::string faultLog;

  private:
    std::vector<std::pair<size_t, uint32_t>> coloursAsked_; // in sequences, and the colour
    // A colour as SGR gives it: the terminal's default, a palette entry or 24-bit.
    struct Colour {
        enum Kind : uint8_t { Default, Indexed, Rgb } kind = Default;
        uint32_t value = 0;
    };
    struct Cell {
        uint32_t character = 0;
        Colour foreground, background;
        bool bold = false;
        bool written = false;
    };
    const Cell& cell(int column, int row) const {
        return cells_[static_cast<size_t>(row) * columns_ + column];
    }
    uint32_t resolve(Colour colour, bool foreground, bool bold) const;
    void control(const std::string& sequence);
    void graphicRendition(const std::vector<int>& values, const std::string& sequence);
    void operatingSystemCommand(const std::string& command);
    void resetPalette(int n);
    void print(uint32_t character);
    void ground(unsigned char byte);
    void lineFeed();
    void sixelByte(char byte);
    void paint(int x, int y);
    void fault(const std::string& what);

    enum class State {
        Ground,
        Escape,
        Control,
        DeviceControl,
        Sixel,
        StringEscape,
        OperatingSystem,
        OperatingSystemEscape
    };
    int columns_, rows_, cellWidth_, cellHeight_, width_, height_;
    std::vector<int> pixels_;
    std::vector<Cell> cells_;
    uint32_t palette_[256];
    Colour foreground_, background_;
    bool bold_ = false;
    bool wrapPending_ = false; // the last column was written with autowrap on
    uint32_t codePoint_ = 0;   // a UTF-8 character being read
    int continuations_ = 0;    // and its bytes still to come
    int percent_[256][3] = {};
    bool defined_[256] = {}; // registers defined in this sixel string
    State state_ = State::Ground;
    std::string sequence_;
    int cursorColumn_ = 0, cursorRow_ = 0;
    // The sixel string being read.
    std::string command_; // '#', '!' or '"' with its numbers so far
    int register_ = 0, x_ = 0, band_ = 0, repeat_ = 1;
};
