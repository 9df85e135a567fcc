#include "control/window/window_screenshots.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/host/console.h"
#include "control/host/signals.h"
#include "control/recordings/output_file.h"
#include "control/recordings/png.h"
#include "effects/frame.h"

namespace {

struct Screenshot {
    std::vector<uint8_t> frame; // the source's pixels: a frame, or the text screen
    uint8_t dac[768];
    PictureShape shape;
};

// What the frame loop and the saver share, under `lock`. Made once and never destroyed, so
// that whatever ends the process finds nothing torn down under the saver's feet.
struct Saver {
    std::mutex lock;
    std::condition_variable wake;
    Screenshot waiting[MaxPendingScreenshots]; // a ring: the oldest is the one being saved
    int first = 0;
    int count = 0;
    bool closing = false;
    std::string lines; // for standard error, not yet written
    std::thread thread;
};
Saver* TheSaver;

constexpr unsigned LastNumber = 999'999;

// The first of vorn-intro-001.png, ... that nothing in the current directory has (not even a
// dangling link), for messages and as the first name to claim; 0 if all are taken. A name
// that cannot be looked at counts as free: creating the file then says why it failed.
unsigned firstFreeNumber() {
    char name[32];
    for (unsigned number = 1; number <= LastNumber; ++number) {
        std::snprintf(name, sizeof name, "vorn-intro-%03u.png", number);
        if (!nameTaken(name)) return number;
    }
    return 0;
}

// Saves one screenshot; returns the line that reports it.
std::string save(const Screenshot& shot) {
    unsigned number = firstFreeNumber();
    if (number == 0) return "vorn-intro: no free name for a screenshot\n";
    char name[32];
    std::snprintf(name, sizeof name, "vorn-intro-%03u.png", number);
    OutputFile file;
    OutputFile::Claim claim = OutputFile::Claim::Failed;
    if (file.openUnnamed(".", name) && writePng(file, shot.frame.data(), shot.dac, shot.shape)) {
        // Another program may take a name meanwhile: the next one is tried.
        for (; number <= LastNumber; ++number) {
            std::snprintf(name, sizeof name, "vorn-intro-%03u.png", number);
            claim = file.claim(name);
            if (claim != OutputFile::Claim::Taken) break;
        }
    }
    if (claim == OutputFile::Claim::Done) return std::string("vorn-intro: saved ") + name + "\n";
    if (!file.failed()) return "vorn-intro: no free name for a screenshot\n";
    return "vorn-intro: " + file.error() + "\n";
}

void saveAll(Saver* saver) {
    std::unique_lock<std::mutex> held(saver->lock);
    for (;;) {
        saver->wake.wait(held, [saver] { return saver->count > 0 || saver->closing; });
        if (saver->count == 0) return;
        // The frame loop only ever fills a free place, never this one.
        const Screenshot& shot = saver->waiting[saver->first];
        held.unlock();
        std::string line = save(shot);
        held.lock();
        saver->first = (saver->first + 1) % MaxPendingScreenshots;
        --saver->count;
        saver->lines += line;
    }
}

void startSaver() {
    TheSaver = new Saver;
    Saver* saver = TheSaver;
    TheSaver->thread = threadWithoutSignals([saver] { saveAll(saver); });
}

void writeLines(std::string lines) {
    if (!lines.empty()) sessionWriteError(lines.data(), lines.size());
}

} // namespace

void takeScreenshot(const uint8_t* frame, const uint8_t* dac, PictureShape shape) {
    if (TheSaver == nullptr) startSaver();
    Saver& saver = *TheSaver;
    {
        std::lock_guard<std::mutex> held(saver.lock);
        if (saver.count < MaxPendingScreenshots && !saver.closing) {
            Screenshot& shot = saver.waiting[(saver.first + saver.count) % MaxPendingScreenshots];
            shot.frame.assign(frame, frame + static_cast<size_t>(shape.source.width) *
                                                 shape.source.height);
            std::memcpy(shot.dac, dac, sizeof shot.dac);
            shot.shape = shape;
            ++saver.count;
            saver.wake.notify_one();
            return;
        }
    }
    char line[128];
    std::snprintf(line, sizeof line, "vorn-intro: screenshot not taken: %d are still being saved\n",
                  MaxPendingScreenshots);
    writeLines(line);
}

void reportScreenshots() {
    if (TheSaver == nullptr) return;
    std::string lines;
    {
        std::lock_guard<std::mutex> held(TheSaver->lock);
        lines.swap(TheSaver->lines);
    }
    writeLines(std::move(lines));
}

void finishScreenshots() {
    if (TheSaver == nullptr || !TheSaver->thread.joinable()) return;
    {
        std::lock_guard<std::mutex> held(TheSaver->lock);
        TheSaver->closing = true;
        TheSaver->wake.notify_one();
    }
    TheSaver->thread.join();
    reportScreenshots();
}
