// The page's options, read from its URL: ?frames=N&no-fpu&hold=N&scaling=MODE. The page hands
// them to the program as one "name=value" (or "name") argument each.
#pragma once

#include <cstdint>
#include <string>

#include "control/picture/picture.h"

struct WebOptions {
    bool noFpu = false;  // the emulated machine has no coprocessor
    uint64_t frames = 0; // 0: run until Escape; otherwise Escape is read after this frame
    uint64_t hold = 0;   // 0: keep animating; otherwise frame N stays on screen until Escape
    // How the picture fills the page. Nearest is what the page has always shown: crisp, 4:3
    // and as large as fits.
    Scaling scaling = Scaling::Nearest;
};

// Fills `options` from the arguments; returns an empty string, or one line saying what is
// wrong with them. Names the page does not know are left to the page's other scripts.
std::string parseWebOptions(int argc, const char* const* argv, WebOptions& options);
