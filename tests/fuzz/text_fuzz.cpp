// Fuzzes the text renderer: arbitrary bytes as the text, arbitrary start positions, into a
// work buffer of exactly 65,536 bytes with guard memory on both sides. Every write must stay
// inside the block, and the renderer must end for every input.
//
// Input: x (2 bytes, little-endian), y (2 bytes), then the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "effects/frame.h"
#include "effects/text.h"

namespace {

constexpr size_t BlockBytes = 65536;
constexpr size_t GuardBytes = 4096;
constexpr uint8_t GuardValue = 0xA5;

uint8_t* Memory = [] {
    auto* memory = static_cast<uint8_t*>(std::malloc(GuardBytes + BlockBytes + GuardBytes));
    std::memset(memory, GuardValue, GuardBytes + BlockBytes + GuardBytes);
    return memory;
}();

void checkGuards() {
    for (size_t i = 0; i < GuardBytes; ++i)
        if (Memory[i] != GuardValue || Memory[GuardBytes + BlockBytes + i] != GuardValue)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint16_t x = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint16_t y = static_cast<uint16_t>(data[2] | data[3] << 8);
    const size_t length = size - 4 > 0xFFFF ? 0xFFFF : size - 4;

    // The text in a buffer of its own size, so that reading past its end is caught too.
    auto* text = static_cast<uint8_t*>(std::malloc(length == 0 ? 1 : length));
    std::memcpy(text, data + 4, length);
    WorkBuffer = {0x2000, Memory + GuardBytes};
    drawText(x, y, text, static_cast<uint16_t>(length));
    std::free(text);
    checkGuards();
    return 0;
}
