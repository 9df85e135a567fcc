// The two frame buffers and the layout they share with video memory.
#pragma once

#include <cstdint>

inline constexpr uint16_t ScreenWidth = 320;
inline constexpr uint16_t ScreenHeight = 200;
inline constexpr uint16_t FrameBytes = ScreenWidth * ScreenHeight; // 64,000

// One 64 KiB memory block: its segment, and where its bytes can be reached. Every access
// goes through a 16-bit offset, so nothing can be written outside the block.
struct MemoryBlock {
    uint16_t segment;
    uint8_t* bytes;
};

inline uint8_t& blockByte(MemoryBlock block, uint16_t offset) {
    return block.bytes[offset];
}

// The still scene, composed once and then only gaining water rows.
extern MemoryBlock BackdropBuffer;
// The frame being composed; rebuilt from BackdropBuffer at the start of every frame.
extern MemoryBlock WorkBuffer;
