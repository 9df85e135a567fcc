// The intro in a web page: the emulated PC with the page as its screen, keyboard and
// console. The frame loop runs as it does everywhere else; its waits hand the browser's
// thread back to the page until the next retrace is due.
#include <emscripten.h>
#include <string>

#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "control/intro.h"
#include "control/web/options.h"
#include "control/web/page.h"
#include "effects/frame.h"

namespace {

WebOptions Options;
uint64_t FramesShown;
bool Holding; // the frame asked for with hold=N is on screen
uint8_t Rgba[FrameBytes * 4];

void pageModeChanged(uint8_t mode) {
    vornSetVideoMode(mode);
}

void pageFrameShown(const uint8_t* video, const uint8_t* dac) {
    uint8_t colours[768];
    trueColours(dac, colours);
    for (int pixel = 0; pixel < FrameBytes; ++pixel) {
        const uint8_t* colour = colours + video[pixel] * 3;
        uint8_t* out = Rgba + pixel * 4;
        out[0] = colour[0];
        out[1] = colour[1];
        out[2] = colour[2];
        out[3] = 255;
    }
    vornShowFrame(Rgba, dac);

    ++FramesShown;
    if (Options.frames != 0 && FramesShown >= Options.frames) {
        pcRequestEscape();
    } else if (Options.hold != 0 && FramesShown == Options.hold) {
        Holding = true;
    }
}

int64_t pageNow() {
    return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

void pageSleepUntil(int64_t time) {
    for (int64_t now = pageNow(); now < time; now = pageNow())
        vornSleepFor(static_cast<double>(time - now) / 1e6);
}

void pagePollInput() {
    if (Holding) {
        Holding = false;
        vornWaitForEscape();
        pcRequestEscape();
        return;
    }
    for (int code = vornNextScanCode(); code >= 0; code = vornNextScanCode())
        pcKeyboardInput(static_cast<uint8_t>(code));
}

void pageWriteOutput(const char* bytes, size_t count) {
    vornWriteText(bytes, count, 0);
}

void pageWriteError(const char* bytes, size_t count) {
    vornWriteText(bytes, count, 1);
}

__attribute__((noreturn)) void pageTerminate(uint8_t code) {
    vornEnd(code);
    emscripten_force_exit(code);
}

} // namespace

int main(int argc, char** argv) {
    pcAttachHost({
        .videoModeChanged = pageModeChanged,
        .frameShown = pageFrameShown,
        .now = pageNow,
        .sleepUntil = pageSleepUntil,
        .pollInput = pagePollInput,
        .writeOutput = pageWriteOutput,
        .writeError = pageWriteError,
        .terminate = pageTerminate,
    });
    std::string error = parseWebOptions(argc, argv, Options);
    if (!error.empty()) {
        std::string line = "vorn-intro: " + error + "\n";
        pageWriteError(line.data(), line.size());
        pageTerminate(ExitUsage);
    }
    PcConfig config;
    config.fpuPresent = !Options.noFpu;
    pcReset(config);
    runIntro();
}
