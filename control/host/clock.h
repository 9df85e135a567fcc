// Real time for the front ends that show the intro as it happens (the window, the terminal),
// and for waits measured in it: nanoseconds on a monotonic clock.
#pragma once

#include <cstdint>

int64_t realNow();

// Returns once realNow() has reached `time`.
void realSleepUntil(int64_t time);
