#pragma once

#include <cstdint>

// 16384 x sin(k x pi / 128) for k = 0..319: one period of 256 entries, then the first quarter
// again, so that entry i + 64 is the cosine of entry i's angle for every i up to 255.
inline constexpr int SineEntries = 320;
extern int16_t SineTable[SineEntries];

// Fills SineTable. The program's only use of floating point.
void buildSineTable();
