// The desktop program's command line.
#pragma once

#include <cstdint>
#include <string>

struct Options {
    bool help = false;
    bool headless = false;
    bool window = false;      // a window instead of the full screen
    bool noFpu = false;       // the emulated machine has no coprocessor
    uint64_t frames = 0;      // 0: run until Escape; otherwise Escape is read after this frame
    uint16_t memoryKiB = 640; // the emulated machine's conventional memory
    std::string rawPath;      // every shown frame's 64,000 indices
};

// Fills `options` from the arguments; returns an empty string, or one line saying what is
// wrong with them.
std::string parseOptions(int argc, char** argv, Options& options);

extern const char UsageText[];
