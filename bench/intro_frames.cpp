#include "bench/intro_frames.h"

#include <cstring>

#include "assets/texts.h"
#include "effects/backdrop.h"
#include "effects/frame.h"
#include "effects/sine.h"
#include "effects/text.h"
#include "effects/water.h"

std::vector<std::vector<uint8_t>> introFrames(int count) {
    std::vector<uint8_t> backdrop(65536), work(65536);
    BackdropBuffer = {0x1000, backdrop.data()};
    WorkBuffer = {0x2000, work.data()};
    buildSineTable();
    composeBackdrop();
    AnimationState = {0, 0, WaterStartLevel};
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < count; ++k) {
        std::memcpy(work.data(), backdrop.data(), FrameBytes);
        applyWater();
        drawText(ScreenTextLeft, ScreenTextTop, ScreenText, ScreenTextLength);
        frames.emplace_back(work.begin(), work.begin() + FrameBytes);
        advanceAnimation();
    }
    BackdropBuffer = {};
    WorkBuffer = {};
    return frames;
}
