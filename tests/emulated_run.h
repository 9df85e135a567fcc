// Runs the whole intro in-process on the emulated PC, with a virtual retrace clock, and
// keeps what it did: the services it called, the frames it showed, the console bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/emulated/pc.h"

struct IntroRun {
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> frames; // kept when RunSetup::keepFrames
    std::vector<uint8_t> lastFrame;
    std::vector<uint8_t> lastDac;
    uint64_t framesShown = 0;
    std::string output;
    std::string errors;
    int exitCode = -1;
};

struct RunSetup {
    PcConfig config;
    uint64_t frames = 1;                            // Escape is put in after this frame (0: never)
    std::vector<uint8_t> keysBeforeStart;           // scan codes waiting in the controller at start
    std::function<void(uint64_t frame)> afterFrame; // called after each shown frame
    bool keepFrames = false;
};

IntroRun runEmulated(const RunSetup& setup);

// The intro's first 260 frames, every one kept, run once for the whole test program: the water
// rises until frame 175, then only its surface moves.
const IntroRun& introFirstFrames();

// Plugs in a front end that shows and prints nothing, for calling services directly.
void attachQuietHost();

// The time of the virtual clock, in nanoseconds, and a way to set it.
int64_t virtualClockNow();
void setVirtualClock(int64_t time);

// Counts of the values in a buffer.
std::vector<uint32_t> histogram(const uint8_t* bytes, size_t count);
