#pragma once

#include <cstdint>

// The intro's frame buffers: two memory blocks of 1000h paragraphs (65,536 bytes) each,
// taken from DOS at start-up.
inline constexpr uint16_t FrameBufferParagraphs = 0x1000;
inline constexpr int FrameBufferCount = 2;

// The intro from start to end: start-up, the frame loop until Escape, and shutdown. Ends the
// process through terminateProgram and does not return.
[[noreturn]] void runIntro();
