// The intro's frames for the benches, composed as the frame loop composes them.
#pragma once

#include <cstdint>
#include <vector>

// Frames 1 to `count` (the water settles in frame 175), each 64,000 palette indices.
std::vector<std::vector<uint8_t>> introFrames(int count);
