// Judges on the host what the DOS executables did in DOSBox, against the desktop build.
//
//   dos_check screen SHOT.png  DOSBox's screenshot of the running intro: every pixel has the
//                              colour of index 1, 2, 3, 4 or 6; the rows above the water's
//                              reach equal the desktop build's; and the whole screen is one
//                              of the desktop build's frames
//   dos_check sine REPORT      FPUTEST.EXE's output: the probe found the coprocessor, and the
//                              table built on it equals the desktop build's entry for entry
//
// Prints "ok - ..." or "not ok - ..." per finding; exits 0 when all hold, 1 otherwise, 2 on
// bad arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/frame.h"
#include "effects/sine.h"
#include "effects/water.h"
#include "tests/emulated_run.h"
#include "tests/picture_decode.h"

namespace {

int Failures = 0;

void report(bool holds, const std::string& finding) {
    std::printf("%s - %s\n", holds ? "ok" : "not ok", finding.c_str());
    if (!holds) ++Failures;
}

std::string readFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// --- The screenshot ----------------------------------------------------------------------

// The indices a shown frame may hold. DOSBox widens the DAC's 6-bit values to 8 bits in its
// own way (v << 2 | v >> 4 in 0.74), so colours are matched within a few steps; the five
// colours lie much further apart than that.
constexpr uint8_t SceneIndices[] = {1, 2, 3, 4, 6};
constexpr int ColourTolerance = 4;
constexpr uint8_t NoIndex = 0xFF;

uint8_t indexOfColour(const uint8_t* rgb, const std::vector<uint8_t>& dac) {
    for (uint8_t index : SceneIndices) {
        bool near = true;
        for (int component = 0; component < 3; ++component) {
            const int expected = dac[index * 3 + component] * 255 / 63;
            near = near && std::abs(rgb[component] - expected) <= ColourTolerance;
        }
        if (near) return index;
    }
    return NoIndex;
}

bool rowsEqual(const uint8_t* a, const uint8_t* b, int rows) {
    return std::equal(a, a + rows * ScreenWidth, b);
}

int checkScreen(const char* path) {
    Picture shot;
    std::string error;
    if (!readPng(path, shot, error)) {
        report(false, std::string("the screenshot ") + path + " can be read: " + error);
        return 1;
    }
    const bool sizeHolds = shot.width == ScreenWidth && shot.height == ScreenHeight;
    report(sizeHolds, "the screenshot is 320 x 200 (mode 13h): it is " +
                          std::to_string(shot.width) + " x " + std::to_string(shot.height));
    if (!sizeHolds) return 1;

    // Every frame the intro can show: the rise, and then one whole turn of the short wave
    // (the long wave turns twice as fast), after which the settled scene repeats.
    RunSetup setup;
    setup.frames = (WaterStartLevel - WaterRestLevel) + 1 + 128;
    setup.keepFrames = true;
    const IntroRun run = runEmulated(setup);

    std::vector<uint8_t> screen(FrameBytes);
    uint32_t strangers = 0;
    for (uint32_t i = 0; i < FrameBytes; ++i) {
        screen[i] = indexOfColour(&shot.rgb[i * 3], run.lastDac);
        if (screen[i] == NoIndex) ++strangers;
    }
    report(strangers == 0, "every pixel has the colour of index 1, 2, 3, 4 or 6 (" +
                               std::to_string(strangers) + " do not)");

    // The rows that no frame changes: above the water's highest wave.
    int stillRows = 0;
    while (stillRows < ScreenHeight) {
        bool still = true;
        for (const auto& frame : run.frames)
            still = still && rowsEqual(frame.data() + stillRows * ScreenWidth,
                                       run.frames[0].data() + stillRows * ScreenWidth, 1);
        if (!still) break;
        ++stillRows;
    }
    report(stillRows > 0 && rowsEqual(screen.data(), run.frames[0].data(), stillRows),
           "rows 0 to " + std::to_string(stillRows - 1) +
               ", above the water's reach, equal the desktop build's");

    size_t best = 0;
    uint32_t bestDifferences = FrameBytes + 1;
    for (size_t f = 0; f < run.frames.size(); ++f) {
        uint32_t differences = 0;
        for (uint32_t i = 0; i < FrameBytes; ++i)
            differences += screen[i] != run.frames[f][i];
        if (differences < bestDifferences) {
            bestDifferences = differences;
            best = f;
        }
    }
    report(bestDifferences == 0, "the screen is frame " + std::to_string(best + 1) +
                                     " of the desktop build (" + std::to_string(bestDifferences) +
                                     " pixels differ)");
    return Failures == 0 ? 0 : 1;
}

// --- The sine table -----------------------------------------------------------------------

int checkSine(const char* path) {
    const std::string output = readFile(path);
    const std::string line = "coprocessor: present\r\n";
    report(output.compare(0, line.size(), line) == 0, "the probe found the coprocessor");

    buildSineTable(); // the desktop build's table
    const std::string table = output.size() >= line.size() ? output.substr(line.size()) : "";
    report(table.size() == sizeof SineTable,
           "the DOS program wrote 640 bytes of table (" + std::to_string(table.size()) + ")");
    int differing = 0;
    std::string first;
    for (int k = 0; k < SineEntries && size_t(2 * k + 1) < table.size(); ++k) {
        const auto low = static_cast<uint8_t>(table[2 * k]);
        const auto high = static_cast<uint8_t>(table[2 * k + 1]);
        const auto entry = static_cast<int16_t>(low | high << 8);
        if (entry == SineTable[k]) continue;
        if (differing++ == 0)
            first = ", first entry " + std::to_string(k) + ": " + std::to_string(entry) +
                    " instead of " + std::to_string(SineTable[k]);
    }
    report(table.size() == sizeof SineTable && differing == 0,
           "the x87's sine table equals the desktop build's (" + std::to_string(differing) +
               " entries differ" + first + ")");
    return Failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string what = argc == 3 ? argv[1] : "";
    if (what == "screen") return checkScreen(argv[2]);
    if (what == "sine") return checkSine(argv[2]);
    std::fprintf(stderr, "usage: dos_check screen SHOT.png | dos_check sine REPORT\n");
    return 2;
}
