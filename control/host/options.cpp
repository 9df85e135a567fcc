#include "control/host/options.h"

#include "control/host/one_line.h"
#include "control/recordings/output_file.h"
#include "control/recordings/webp.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "control/emulated/pc.h"
#include "control/host/signals.h"
#include "control/version.h"

const char VersionText[] = "vorn-intro " VORN_VERSION "\n";

namespace {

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
    "  --no-text-screen   close the window when the intro ends, instead of showing\n"
    "                     the text screen with the credit message until a key is\n"
    "                     pressed (for kiosks and scripts)\n"
    "  --headless         run with no display, as fast as the machine allows\n"
    "  --terminal         show it in this terminal: as sixel graphics where it has them\n"
    "                     (xterm -ti vt340, mlterm, foot, WezTerm, SyncTERM, ...) and\n"
    "                     the link carries them, at the largest scale that fits, at\n"
    "                     most 3 (--scale and --aspect choose); as character cells in\n"
    "                     colour otherwise (whether the terminal takes colours set by\n"
    "                     OSC 4, TERM and COLORTERM choose their colours)\n"
    "  --sixel            the same, always as sixel graphics\n"
    "  --cells            the same, always as character cells\n"
    "  --door32 FILE      run as a board's door: FILE is its DOOR32.SYS drop file,\n"
    "                     and the intro is shown to the caller on the telnet socket\n"
    "                     it names (comm type 2) or in this terminal (comm type 0),\n"
    "                     chosen as for --terminal (--sixel or --cells may force it);\n"
    "                     a drop file that is no good is a bad option (code 2)\n"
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
    "A value that begins with - (but - alone) is taken for the next option: name a\n"
    "file that begins with - as ./-name. -- ends the options. --window, --headless\n"
    "and --terminal (or --sixel, --cells, --door32, which show it in a terminal too)\n"
    "exclude each other. In the window the intro ends as on DOS, on the text screen\n"
    "with the credit message, until a key, a click or closing the window (closing it\n"
    "during the intro ends both at once); F12 saves the frame or the text screen on\n"
    "screen as a PNG in the current directory.\n"
    "\n"
    "Exit codes: 0 ended by Escape, 1 no coprocessor, 2 bad option, 3 no display,\n"
    "4 not enough memory, 5 output file not written, 8 credit message not written,\n"
    "9 display lost, 10 --terminal: no terminal (--sixel: or it cannot show sixel\n"
    "graphics, one line says why); ";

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
            if (first == second) return both + " name the same file " + quotedLine(first);
            return both + " name the same file (" + quotedLine(first) + " and " +
                   quotedLine(second) + ")";
        }
    }
    return {};
}

} // namespace

std::string usageText() {
    return UsageBeforeMemory + std::to_string(PcIntroMemoryKiB) + UsageAfterMemory +
           StopExitCodesHelp;
}

std::string parseOptions(int argc, char** argv, Options& options) {
    const char* terminalOption = "--terminal"; // as the terminal front end was asked for
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        // An option's value is the next argument, unless that begins with "-" and is more
        // than "-" alone: that is the next option (or a misspelt one), and the value was
        // left out. Otherwise "--raw --headless" would write a file named "--headless".
        const char* text = nullptr;
        auto value = [&]() -> bool {
            if (i + 1 >= argc) return false;
            const char* next = argv[i + 1];
            if (next[0] == '-' && next[1] != '\0') return false;
            text = argv[++i];
            return true;
        };
        // What is wrong when the value is missing or bad: "--frames needs ..., not 'x'".
        auto needs = [&](const std::string& what) {
            std::string line = arg + " needs " + what;
            if (text != nullptr) return line + ", not " + quotedLine(text);
            if (i + 1 < argc) return line + ", not " + quotedLine(argv[i + 1]);
            return line;
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--terminal" || arg == "--sixel" || arg == "--cells") {
            // --sixel and --cells are --terminal with the picture chosen.
            const TerminalPicture picture = arg == "--sixel"   ? TerminalPicture::Sixel
                                            : arg == "--cells" ? TerminalPicture::Cells
                                                               : TerminalPicture::Chosen;
            if (picture != TerminalPicture::Chosen) {
                if (options.terminalPicture != TerminalPicture::Chosen &&
                    options.terminalPicture != picture)
                    return "--sixel and --cells cannot be combined";
                options.terminalPicture = picture;
            }
            if (!options.terminal || picture != TerminalPicture::Chosen) terminalOption = argv[i];
            options.terminal = true;
        } else if (arg == "--door32") {
            if (!value() || *text == '\0') return needs("the board's DOOR32.SYS drop file");
            options.door32Path = text;
        } else if (arg == "--no-text-screen") {
            options.noTextScreen = true;
        } else if (arg == "--no-fpu") {
            options.noFpu = true;
        } else if (arg == "--frames") {
            if (!value() || !parseCount(text, options.frames) || options.frames == 0)
                return needs("a whole number of at least 1");
        } else if (arg == "--memory") {
            uint64_t kib = 0;
            if (!value() || !parseCount(text, kib) || kib < 64 || kib > 640)
                return needs("a size from 64 to 640 KB");
            options.memoryKiB = static_cast<uint16_t>(kib);
        } else if (std::string* path = outputPath(options, arg)) {
            if (!value() || *text == '\0') {
                std::string line = needs("a file name, or - for standard output");
                if (text == nullptr && i + 1 < argc)
                    line += " (a file whose name begins with - is written ./" +
                            oneLine(argv[i + 1]) + ")";
                return line;
            }
            *path = text;
        } else if (arg == "--scale") {
            uint64_t scale = 0;
            if (!value() || !parseCount(text, scale) || scale < 1 || scale > MaxScale)
                return needs("a whole number from 1 to " + std::to_string(MaxScale));
            options.scale = static_cast<int>(scale);
            options.scaleGiven = true;
        } else if (arg == "--scaling") {
            if (!value()) return needs("sharp, integer or nearest");
            if (std::strcmp(text, "sharp") == 0)
                options.scaling = Scaling::Sharp;
            else if (std::strcmp(text, "integer") == 0)
                options.scaling = Scaling::Integer;
            else if (std::strcmp(text, "nearest") == 0)
                options.scaling = Scaling::Nearest;
            else
                return needs("sharp, integer or nearest");
        } else if (arg == "--aspect") {
            options.aspect = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + quotedLine(arg) + " (see --help)";
        } else {
            return "unexpected argument " + quotedLine(arg) + ": vorn-intro takes options only";
        }
    }
    if (i < argc)
        return "unexpected argument " + quotedLine(argv[i]) +
               " after --: vorn-intro takes options only";

    // One front end at most. A door runs the terminal front end, on the board's connection.
    const char* frontEnds[3];
    int chosen = 0;
    if (options.headless) frontEnds[chosen++] = "--headless";
    if (options.window) frontEnds[chosen++] = "--window";
    if (options.terminal || !options.door32Path.empty())
        frontEnds[chosen++] = options.door32Path.empty() ? terminalOption : "--door32";
    if (chosen > 1)
        return std::string(frontEnds[0]) + " and " + frontEnds[1] + " cannot be combined";
    options.terminal = options.terminal || !options.door32Path.empty();

    // A WebP's timestamps are whole milliseconds in a signed 32-bit number.
    if (!options.webpPath.empty() && options.frames > WebpRecording::MaxFrames)
        return "--webp holds at most " + std::to_string(WebpRecording::MaxFrames) +
               " frames (24.8 days), fewer than --frames asks for";
    return checkOutputs(options);
}
