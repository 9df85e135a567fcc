// A terminal's screen as far as the terminal front end uses one, for the checks: cursor
// moves, sixel strings painting colour registers into pixels, the modes that are set and
// reset, and the questions asked. It reads the bytes the program writes, in pieces of any
// size, and is strict: whatever a terminal could take differently is counted as a fault.
#pragma once

#include <cstdint>
#include <string>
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
    // "\033[5n" or "\033[?1049h".
    std::vector<std::string> sequences;
    std::string text;        // printable bytes and line ends outside any sequence
    bool alternate = false;  // the alternate screen is shown
    bool cursorShown = true; // mode 25
    bool inString = false;   // a device control string is open
    int faults = 0;          // sequences that no terminal front end should send
    std::string faultLog;

  private:
    void control(const std::string& sequence);
    void sixelByte(char byte);
    void paint(int x, int y);
    void fault(const std::string& what);

    enum class State { Ground, Escape, Control, DeviceControl, Sixel, StringEscape };
    int columns_, rows_, cellWidth_, cellHeight_, width_, height_;
    std::vector<int> pixels_;
    int percent_[256][3] = {};
    State state_ = State::Ground;
    std::string sequence_;
    int cursorColumn_ = 0, cursorRow_ = 0;
    // The sixel string being read.
    std::string command_; // '#', '!' or '"' with its numbers so far
    int register_ = 0, x_ = 0, band_ = 0, repeat_ = 1;
};
