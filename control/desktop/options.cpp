#include "control/desktop/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

const char UsageText[] =
    "Usage: vorn-intro [options]\n"
    "Shows the VorN QuELtA BBS intro. Escape ends it.\n"
    "\n"
    "  --window        show it in a window instead of the full screen\n"
    "                  (Alt+Enter switches between the two)\n"
    "  --headless      run with no display, as fast as the machine allows\n"
    "  --frames N      read Escape after frame N (N >= 1)\n"
    "  --raw FILE      write every shown frame's 64,000 palette indices to FILE\n"
    "  --no-fpu        pretend the machine has no floating-point coprocessor\n"
    "  --memory KB     the emulated machine's conventional memory, 64 to 640 KB\n"
    "                  (the intro needs 198)\n"
    "  --help          show this text\n"
    "\n"
    "Exit codes: 0 ended by Escape, 1 no coprocessor, 2 bad option, 3 no display,\n"
    "4 not enough memory, 5 output file not written; 129, 130, 143 stopped by SIGHUP,\n"
    "SIGINT, SIGTERM (after the same shutdown as Escape).\n";

namespace {

bool parseCount(const char* text, uint64_t& value) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    value = parsed;
    return true;
}

} // namespace

std::string parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char*& out) -> bool {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        const char* text = nullptr;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--no-fpu") {
            options.noFpu = true;
        } else if (arg == "--frames") {
            if (!value(text)) return "--frames needs a number of frames";
            if (!parseCount(text, options.frames) || options.frames == 0)
                return "--frames needs a whole number of at least 1, not '" + std::string(text) +
                       "'";
        } else if (arg == "--memory") {
            uint64_t kib = 0;
            if (!value(text)) return "--memory needs a size in KB";
            if (!parseCount(text, kib) || kib < 64 || kib > 640)
                return "--memory needs a size from 64 to 640 KB, not '" + std::string(text) + "'";
            options.memoryKiB = static_cast<uint16_t>(kib);
        } else if (arg == "--raw") {
            if (!value(text) || *text == '\0') return "--raw needs a file name";
            options.rawPath = text;
        } else {
            return "unknown option '" + arg + "' (see --help)";
        }
    }
    return {};
}
