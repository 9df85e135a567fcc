#include "control/desktop/options.h"

#include "control/desktop/output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "control/emulated/pc.h"
#include "control/version.h"

const char VersionText[] = "vorn-intro " VORN_VERSION "\n";

namespace {

// A value as one line of a message shows it, in quotes: a control character (a line end, a
// tab, an escape) as "?", so that the message stays one line and cannot drive the terminal.
std::string quoted(const std::string& value) {
    std::string shown = "'";
    for (char c : value)
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return shown + "'";
}

const char UsageBeforeMemory[] =
    "Usage: vorn-intro [options]\n"
    "vorn-intro " VORN_VERSION " shows the VorN QuELtA BBS intro. Escape ends it.\n"
    "\n"
    "  --window           show it in a window instead of the full screen\n"
    "                     (Alt+Enter switches between the two)\n"
    "  --scaling MODE     how the window enlarges the picture: sharp (the default:\n"
    "                     every pixel the same size, only the edges between them\n"
    "                     smoothed), integer (every pixel an exact block, black\n"
    "                     borders) or nearest (crisp, but rows of unequal heights)\n"
    "  --headless         run with no display, as fast as the machine allows\n"
    "  --terminal         show it in this terminal as sixel graphics (xterm -ti vt340,\n"
    "                     mlterm, foot, WezTerm, SyncTERM, ...), at the largest scale\n"
    "                     that fits, at most 3 (--scale and --aspect choose)\n"
    "  --frames N         read Escape after frame N (N >= 1)\n"
    "  --raw FILE         write every shown frame's 64,000 palette indices to FILE\n"
    "  --screenshot FILE  write the last frame to FILE as a PNG (about 5 KB)\n"
    "  --gif FILE         write the frames to FILE as an animated GIF that loops\n"
    "                     (every second frame, at the intro's own speed; about\n"
    "                     150 KB for ten seconds)\n"
    "  --webp FILE        write the frames to FILE as an animated WebP that loops\n"
    "                     (every frame, lossless, at the intro's own speed; about\n"
    "                     220 KB for ten seconds)\n"
    "  --rgb FILE         write every frame to FILE as raw 24-bit RGB pixels\n"
    "  --scale N          enlarge those pictures N times with crisp pixels (1 to 10)\n"
    "  --aspect           stretch them to 4:3, as a VGA monitor showed them\n"
    "  --no-fpu           pretend the machine has no floating-point coprocessor\n"
    "  --memory KB        the emulated machine's conventional memory, 64 to 640 KB\n"
    "                     (the intro needs ";
const char UsageAfterMemory[] =
    ")\n"
    "  --help             show this text\n"
    "  --version          print the version\n"
    "\n"
    "A FILE of - is standard output (for one option at most); the credit message then\n"
    "goes to standard error. No FILE may be a terminal, or where standard error goes.\n"
    "In the window, F12 saves the frame on screen as a PNG in the current directory.\n"
    "\n"
    "Exit codes: 0 ended by Escape, 1 no coprocessor, 2 bad option, 3 no display,\n"
    "4 not enough memory, 5 output file not written, 8 credit message not written,\n"
    "9 display lost, 10 --terminal: no terminal, or it did not answer, has no sixel\n"
    "graphics or is too small (one line says which); 129, 130, 143 stopped by SIGHUP\n"
    "(the terminal hung up), SIGINT, SIGTERM (after the same shutdown as Escape).\n";

bool parseCount(const char* text, uint64_t& value) {
    if (*text < '0' || *text > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    value = parsed;
    return true;
}

std::string* outputPath(Options& options, const std::string& option) {
    if (option == "--raw") return &options.rawPath;
    if (option == "--screenshot") return &options.screenshotPath;
    if (option == "--gif") return &options.gifPath;
    if (option == "--rgb") return &options.rgbPath;
    if (option == "--webp") return &options.webpPath;
    return nullptr;
}

// No two outputs may share standard output or a file, however it is named (another
// spelling, a symbolic or hard link, /dev/stdout for -): one would overwrite the other.
std::string checkOutputs(const Options& options) {
    struct Output {
        const char* option;
        const std::string& path;
    };
    const Output outputs[] = {{"--raw", options.rawPath},
                              {"--screenshot", options.screenshotPath},
                              {"--gif", options.gifPath},
                              {"--rgb", options.rgbPath},
                              {"--webp", options.webpPath}};
    FileIdentity identities[std::size(outputs)];
    for (size_t i = 0; i < std::size(outputs); ++i)
        if (!outputs[i].path.empty()) identities[i] = fileIdentity(outputs[i].path);
    for (size_t i = 0; i < std::size(outputs); ++i) {
        for (size_t j = i + 1; j < std::size(outputs); ++j) {
            const std::string& first = outputs[i].path;
            const std::string& second = outputs[j].path;
            if (first.empty() || second.empty() || !(identities[i] == identities[j])) continue;
            std::string both = std::string(outputs[i].option) + " and " + outputs[j].option;
            if (first == StandardOutputName && second == StandardOutputName)
                return both + " cannot both go to standard output";
            if (first == second) return both + " name the same file " + quoted(first);
            return both + " name the same file (" + quoted(first) + " and " + quoted(second) + ")";
        }
    }
    return {};
}

} // namespace

std::string usageText() {
    return UsageBeforeMemory + std::to_string(PcIntroMemoryKiB) + UsageAfterMemory;
}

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
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--terminal") {
            options.terminal = true;
        } else if (arg == "--no-fpu") {
            options.noFpu = true;
        } else if (arg == "--frames") {
            if (!value(text)) return "--frames needs a number of frames";
            if (!parseCount(text, options.frames) || options.frames == 0)
                return "--frames needs a whole number of at least 1, not " + quoted(text);
        } else if (arg == "--memory") {
            uint64_t kib = 0;
            if (!value(text)) return "--memory needs a size in KB";
            if (!parseCount(text, kib) || kib < 64 || kib > 640)
                return "--memory needs a size from 64 to 640 KB, not " + quoted(text);
            options.memoryKiB = static_cast<uint16_t>(kib);
        } else if (std::string* path = outputPath(options, arg)) {
            if (!value(text) || *text == '\0')
                return arg + " needs a file name, or - for standard output";
            *path = text;
        } else if (arg == "--scale") {
            uint64_t scale = 0;
            if (!value(text)) return "--scale needs a number";
            if (!parseCount(text, scale) || scale < 1 || scale > MaxScale)
                return "--scale needs a whole number from 1 to " + std::to_string(MaxScale) +
                       ", not " + quoted(text);
            options.scale = static_cast<int>(scale);
            options.scaleGiven = true;
        } else if (arg == "--scaling") {
            if (!value(text)) return "--scaling needs sharp, integer or nearest";
            if (std::strcmp(text, "sharp") == 0)
                options.scaling = Scaling::Sharp;
            else if (std::strcmp(text, "integer") == 0)
                options.scaling = Scaling::Integer;
            else if (std::strcmp(text, "nearest") == 0)
                options.scaling = Scaling::Nearest;
            else
                return "--scaling needs sharp, integer or nearest, not " + quoted(text);
        } else if (arg == "--aspect") {
            options.aspect = true;
        } else {
            return "unknown option " + quoted(arg) + " (see --help)";
        }
    }
    if (options.terminal && (options.headless || options.window))
        return std::string("--terminal and ") + (options.headless ? "--headless" : "--window") +
               " cannot be combined";
    return checkOutputs(options);
}
