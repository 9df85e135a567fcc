// Real time on Windows: the performance counter, and waits on a high-resolution waitable
// timer. Sleep() would wake on the system's timer tick, 15.6 ms by default, longer than a
// retrace (14.3 ms); where Windows has no high-resolution timer (before Windows 10 1803) the
// tick is made 1 ms for the program's run instead.
#include "control/host/clock.h"

#include <windows.h>
// After windows.h:
#include <mmsystem.h>

namespace {

// Windows 10 1803 and later; older headers do not name it.
constexpr DWORD HighResolutionTimer = 0x00000002; // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

int64_t ticksPerSecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

HANDLE makeTimer() {
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, HighResolutionTimer, TIMER_ALL_ACCESS);
    if (timer != nullptr) return timer;
    timeBeginPeriod(1);
    return CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

} // namespace

int64_t realNow() {
    static const int64_t perSecond = ticksPerSecond();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t seconds = now.QuadPart / perSecond;
    const int64_t rest = now.QuadPart % perSecond;
    return seconds * 1'000'000'000 + rest * 1'000'000'000 / perSecond;
}

void realSleepUntil(int64_t time) {
    static const HANDLE timer = makeTimer();
    for (;;) {
        const int64_t left = time - realNow();
        if (left <= 0) return;
        // A negative due time is relative, in units of 100 ns.
        LARGE_INTEGER due;
        due.QuadPart = -((left + 99) / 100);
        if (timer == nullptr || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(static_cast<DWORD>(left / 1'000'000 + 1));
            continue;
        }
        WaitForSingleObject(timer, INFINITE);
    }
}
