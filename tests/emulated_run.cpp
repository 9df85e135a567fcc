#include "tests/emulated_run.h"

#include "control/intro.h"
#include "effects/frame.h"
#include "effects/water.h"

namespace {

struct Terminated {
    int code;
};

IntroRun* Run;
const RunSetup* Setup;
int64_t Clock;

void record(const char* service) {
    Run->calls.push_back(service);
}
void modeChanged(uint8_t) {}
void frameShown(const uint8_t* video, const uint8_t* dac) {
    ++Run->framesShown;
    Run->lastFrame.assign(video, video + FrameBytes);
    Run->lastDac.assign(dac, dac + 768);
    if (Setup->keepFrames) Run->frames.push_back(Run->lastFrame);
    if (Setup->afterFrame) Setup->afterFrame(Run->framesShown);
    if (Setup->frames != 0 && Run->framesShown >= Setup->frames) pcRequestEscape();
}
int64_t now() {
    return Clock;
}
void sleepUntil(int64_t time) {
    if (time > Clock) Clock = time;
}
void noInput() {}
void writeOutput(const char* bytes, size_t count) {
    Run->output.append(bytes, count);
}
void writeError(const char* bytes, size_t count) {
    Run->errors.append(bytes, count);
}
[[noreturn]] void terminate(uint8_t code) {
    throw Terminated{code};
}

void quietFrame(const uint8_t*, const uint8_t*) {}
void quietWrite(const char*, size_t) {}

} // namespace

void attachQuietHost() {
    Clock = 0;
    pcAttachHost({modeChanged, quietFrame, now, sleepUntil, noInput, quietWrite, quietWrite,
                  terminate, nullptr});
}

int64_t virtualClockNow() {
    return Clock;
}
void setVirtualClock(int64_t time) {
    Clock = time;
}

IntroRun runEmulated(const RunSetup& setup) {
    IntroRun run;
    Run = &run;
    Setup = &setup;
    Clock = 0;
    pcAttachHost({modeChanged, frameShown, now, sleepUntil, noInput, writeOutput, writeError,
                  terminate, record});
    pcReset(setup.config);
    AnimationState = {}; // as a freshly loaded program has it
    for (uint8_t key : setup.keysBeforeStart)
        pcKeyboardInput(key);
    try {
        runIntro();
    } catch (const Terminated& end) {
        run.exitCode = end.code;
    }
    attachQuietHost();
    Run = nullptr;
    Setup = nullptr;
    return run;
}

std::vector<uint32_t> histogram(const uint8_t* bytes, size_t count) {
    std::vector<uint32_t> counts(256);
    for (size_t i = 0; i < count; ++i)
        ++counts[bytes[i]];
    return counts;
}

const IntroRun& introFirstFrames() {
    static const IntroRun run = [] {
        RunSetup setup;
        setup.frames = 260;
        setup.keepFrames = true;
        return runEmulated(setup);
    }();
    return run;
}
