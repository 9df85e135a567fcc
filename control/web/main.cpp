// The intro in a web page: the emulated PC with the page as its screen, keyboard and
// console. The frame loop runs as it does everywhere else; its waits hand the browser's
// thread back to the page until the next retrace is due.
#include <emscripten.h>
#include <string>
#include <vector>

#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "control/intro.h"
#include "control/picture/picture.h"
#include "control/web/options.h"
#include "control/web/page.h"
#include "effects/frame.h"

namespace {

WebOptions Options;
uint64_t FramesShown;
bool Holding; // the frame asked for with hold=N is on screen

// The picture as the page shows it. The picture module places it in the page's picture area,
// as it places it in a window; the browser enlarges the frame to that place, as a graphics
// card does for the window. For nearest and integer scaling the frame goes to the page as it
// is, 320 x 200; for sharp scaling it is first enlarged here by the whole factors, and the
// browser filters it the rest of the way. Only the rows that changed are converted and sent.
PictureScaler Scaler;
FrameChanges Changes;
std::vector<uint32_t> Bitmap; // the frame as the page's bitmap: RGBA bytes, in memory order
int OutputSize = -1;          // the picture area's size the placement was made for
const uint8_t* LastVideo;     // the frame on screen and its DAC, for drawing it again
const uint8_t* LastDac;

void pageModeChanged(uint8_t mode) {
    vornSetVideoMode(mode);
}

// Places the picture again when the page's picture area has changed its size.
void placePicture() {
    const int size = vornOutputSize();
    if (size == OutputSize) return;
    OutputSize = size;
    const Placement place = placePicture(Options.scaling, size >> 16, size & 0xFFFF);
    const bool sharp = Options.scaling == Scaling::Sharp;
    Placement bitmap;
    bitmap.factorX = sharp ? place.factorX : 1;
    bitmap.factorY = sharp ? place.factorY : 1;
    bitmap.width = ScreenWidth * bitmap.factorX;
    bitmap.height = ScreenHeight * bitmap.factorY;
    Scaler.setUp(Scaling::Integer, bitmap);
    Bitmap.assign(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height), 0);
    vornPlacePicture(place.x, place.y, place.width, place.height, bitmap.width, bitmap.height,
                     sharp);
    Changes.reset();
}

void showPicture(const uint8_t* video, const uint8_t* dac) {
    placePicture();
    RowSpan changed = Changes.take(video, dac);
    if (!changed.empty()) {
        uint8_t levels[768];
        trueColours(dac, levels);
        uint32_t colours[256];
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = levels + i * 3;
            colours[i] = 0xFF000000u | static_cast<uint32_t>(c[2]) << 16 |
                         static_cast<uint32_t>(c[1]) << 8 | c[0];
        }
        uint8_t* bitmap = reinterpret_cast<uint8_t*>(Bitmap.data());
        RowSpan drawn = Scaler.draw(video, colours, changed, bitmap, Scaler.placement().width * 4);
        vornShowPicture(bitmap, drawn.first, drawn.last);
    }
}

int64_t pageNow() {
    return static_cast<int64_t>(emscripten_get_now() * 1e6);
}

// On a display slower than the intro's clock, frames are left out evenly and each picture
// shows the newest frame, as in the window: the browser would never show the others. The
// held frame is always drawn.
void pageFrameShown(const uint8_t* video, const uint8_t* dac) {
    LastVideo = video;
    LastDac = dac;
    ++FramesShown;
    const bool held = Options.hold != 0 && FramesShown == Options.hold;
    const uint64_t retrace = nextRetrace(pageNow() - Pc.clockStart) - 1;
    if (held || frameDue(retrace, vornRefreshRate())) showPicture(video, dac);
    vornFrameShown(dac);

    if (Options.frames != 0 && FramesShown >= Options.frames) {
        pcRequestEscape();
    } else if (held) {
        Holding = true;
    }
}

void pageSleepUntil(int64_t time) {
    for (int64_t now = pageNow(); now < time; now = pageNow())
        vornSleepFor(static_cast<double>(time - now) / 1e6);
}

void pagePollInput() {
    if (Holding) {
        Holding = false;
        while (vornWaitForEscape() == 0)
            showPicture(LastVideo, LastDac);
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
