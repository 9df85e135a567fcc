#pragma once

#include <cstdint>

struct WaterAnimation {
    uint8_t longWavePhase;  // start entry of the long wave, read as a cosine; + 4 a frame
    uint8_t shortWavePhase; // start entry of the short wave, read as a sine; + 2 a frame
    uint16_t waterLevel;    // row of the calm surface; the band's lower edge is 16 rows down
};

extern WaterAnimation AnimationState;

inline constexpr uint16_t WaterStartLevel = 224;
inline constexpr uint16_t WaterRestLevel = 50;

// Darkens the band under the two-wave surface in WorkBuffer and, while the water rises,
// leaves one row of water behind in BackdropBuffer.
void applyWater();

// Moves both waves on and lifts the water one row, until it rests.
void advanceAnimation();
