// The desktop program's command line.
#pragma once

#include <cstdint>
#include <string>

#include "control/picture/picture.h"

// Where a recording goes: a file name, or "-" for standard output; empty when not asked for.
inline constexpr char StandardOutputName[] = "-";

// What the terminal front end draws: what the terminal and the link take, sixel graphics
// (--sixel), or character cells (--cells).
enum class TerminalPicture : uint8_t { Chosen, Sixel, Cells };

struct Options {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool window = false;   // a window instead of the full screen
    bool terminal = false; // in the terminal
    TerminalPicture terminalPicture = TerminalPicture::Chosen;
    std::string door32Path;     // as a board's door: its DOOR32.SYS (the terminal front end)
    bool noFpu = false;         // the emulated machine has no coprocessor
    uint64_t frames = 0;        // 0: run until Escape; otherwise Escape is read after this frame
    uint16_t memoryKiB = 640;   // the emulated machine's conventional memory
    std::string rawPath;        // every shown frame's 64,000 indices
    std::string screenshotPath; // the last frame as a PNG
    std::string gifPath;        // the frames as an animated GIF
    std::string rgbPath;        // every shown frame as raw 24-bit pixels
    std::string webpPath;       // every shown frame as an animated WebP
    int scale = 1;              // pictures are enlarged this many times
    bool scaleGiven = false;    // --scale was given (the terminal picks its own otherwise)
    bool aspect = false;        // pictures are stretched to 4:3
    Scaling scaling = Scaling::Sharp; // how the window enlarges the picture
    bool noTextScreen = false;        // the window closes at the end, without the text screen
};

// The largest --scale: 3200 x 2400 pixels with --aspect.
inline constexpr int MaxScale = 10;

// Fills `options` from the arguments; returns an empty string, or one line saying what is
// wrong with them.
std::string parseOptions(int argc, char** argv, Options& options);

// What --help prints.
std::string usageText();
// One line: the program's name and version.
extern const char VersionText[];
