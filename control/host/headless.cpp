#include "control/host/headless.h"

#include "control/emulated/pc.h"
#include "control/host/console.h"
#include "control/host/session.h"

namespace {

int64_t VirtualTime;

int64_t virtualNow() {
    return VirtualTime;
}
void virtualSleepUntil(int64_t time) {
    if (time > VirtualTime) VirtualTime = time;
}
void noInput() {
    sessionPollStop();
}
void noScreen(uint8_t) {}

} // namespace

void startHeadless() {
    VirtualTime = 0;
    pcAttachHost({
        .videoModeChanged = noScreen,
        .frameShown = sessionFrameShown,
        .now = virtualNow,
        .sleepUntil = virtualSleepUntil,
        .pollInput = noInput,
        .writeOutput = sessionWriteOutput,
        .writeError = sessionWriteError,
        .terminate = sessionTerminate,
    });
}
