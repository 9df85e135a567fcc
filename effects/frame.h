// The two frame buffers, the layout they share with video memory, and how the effects reach
// them.
#pragma once

#include <cstdint>

inline constexpr uint16_t ScreenWidth = 320;
inline constexpr uint16_t ScreenHeight = 200;
inline constexpr uint16_t FrameBytes = ScreenWidth * ScreenHeight; // 64,000

// A 64 KiB memory block is reached only through 16-bit offsets, so nothing can be read or
// written outside it, and only through the routines below: a byte written; a 32-bit word
// (its bytes in memory order, lowest address first) read, written or added to; runs copied
// in from the program's data, and from the other block.
//
// On the DOS build the processor stays in real mode, where a segment register holds a block
// and the offsets are its own: each block keeps a segment register of its own for the whole
// run, FS for WorkBuffer and GS for BackdropBuffer, and every access is one instruction with
// that register's segment override; the copies load the blocks' segments into ES and DS for
// their string moves. g++ has no named address spaces in C++, so these few instructions are
// written out as inline assembly. On the hosts a block is a plain array, reached through a
// pointer to its first byte.
//
// The machine layer makes both blocks reachable once they are allocated (reachBlocks in
// control/machine.h).

#if defined(VORN_DOS)

// The segment-override prefix byte of each register: it goes in front of the instruction.
enum class SegmentRegister : uint8_t { Fs = 0x64, Gs = 0x65 };

template <SegmentRegister Register> struct SegmentBlock { uint16_t segment; };
using WorkBlock = SegmentBlock<SegmentRegister::Fs>;
using BackdropBlock = SegmentBlock<SegmentRegister::Gs>;

namespace block_detail {
// The memory operand the instructions take: the offset as an address, so that the compiler
// folds offset arithmetic into the addressing mode; the segment is the override's. To the
// compiler it is some place in the program's own data, which keeps the accesses in order
// among themselves and with everything else.
inline uint8_t& byteAt(uint16_t offset) {
    return *reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(offset));
}
inline uint32_t& wordAt(uint16_t offset) {
    return *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(offset));
}
} // namespace block_detail

template <SegmentRegister R>
inline void blockWrite8(SegmentBlock<R>, uint16_t offset, uint8_t value) {
    asm(".byte %c[prefix]\n\tmovb %[value], %[cell]"
        : [cell] "=m"(block_detail::byteAt(offset))
        : [value] "qi"(value), [prefix] "i"(R));
}

template <SegmentRegister R> inline uint32_t blockRead32(SegmentBlock<R>, uint16_t offset) {
    uint32_t value;
    asm(".byte %c[prefix]\n\tmovl %[cell], %[value]"
        : [value] "=r"(value)
        : [cell] "m"(block_detail::wordAt(offset)), [prefix] "i"(R));
    return value;
}

template <SegmentRegister R>
inline void blockWrite32(SegmentBlock<R>, uint16_t offset, uint32_t value) {
    asm(".byte %c[prefix]\n\tmovl %[value], %[cell]"
        : [cell] "=m"(block_detail::wordAt(offset))
        : [value] "ri"(value), [prefix] "i"(R));
}

template <SegmentRegister R>
inline void blockAdd32(SegmentBlock<R>, uint16_t offset, uint32_t value) {
    asm(".byte %c[prefix]\n\taddl %[value], %[cell]"
        : [cell] "+m"(block_detail::wordAt(offset))
        : [value] "ri"(value), [prefix] "i"(R)
        : "cc");
}

// Copies `count` bytes of the program's data to `offset` of the block, 32 bits at a time and
// then the odd bytes. The operands are registers: the pushes move the stack pointer.
template <SegmentRegister R>
inline void blockCopyIn(SegmentBlock<R> block, uint16_t offset, const uint8_t* source,
                        uint16_t count) {
    uint16_t words = count / 4, bytes = count % 4;
    auto from = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(source));
    asm volatile("pushw %%es\n\t"
                 "movw %[segment], %%es\n\t"
                 "rep movsl\n\t"
                 "movw %[bytes], %%cx\n\t"
                 "rep movsb\n\t"
                 "popw %%es"
                 : "+S"(from), "+D"(offset), "+c"(words)
                 : [segment] "r"(block.segment), [bytes] "r"(bytes)
                 : "memory");
}

// Copies the first `count` bytes (a multiple of 4) of one block to the other, 32 bits at a
// time.
template <SegmentRegister To, SegmentRegister From>
inline void blockCopy(SegmentBlock<To> to, SegmentBlock<From> from, uint16_t count) {
    uint16_t source = 0, destination = 0, words = count / 4;
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "movw %[to], %%es\n\t"
                 "movw %[from], %%ds\n\t"
                 "rep movsl\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+S"(source), "+D"(destination), "+c"(words)
                 : [to] "r"(to.segment), [from] "r"(from.segment)
                 : "memory");
}

#else

struct MemoryBlock {
    uint16_t segment;
    uint8_t* bytes;
};
using WorkBlock = MemoryBlock;
using BackdropBlock = MemoryBlock;

inline void blockWrite8(MemoryBlock block, uint16_t offset, uint8_t value) {
    block.bytes[offset] = value;
}
inline uint32_t blockRead32(MemoryBlock block, uint16_t offset) {
    uint32_t value;
    __builtin_memcpy(&value, block.bytes + offset, 4);
    return value;
}
inline void blockWrite32(MemoryBlock block, uint16_t offset, uint32_t value) {
    __builtin_memcpy(block.bytes + offset, &value, 4);
}
inline void blockAdd32(MemoryBlock block, uint16_t offset, uint32_t value) {
    blockWrite32(block, offset, blockRead32(block, offset) + value);
}
inline void blockCopyIn(MemoryBlock block, uint16_t offset, const uint8_t* source, uint16_t count) {
    __builtin_memcpy(block.bytes + offset, source, count);
}
inline void blockCopy(MemoryBlock to, MemoryBlock from, uint16_t count) {
    __builtin_memcpy(to.bytes, from.bytes, count);
}

#endif

// The still scene, composed once and then only gaining water rows.
extern BackdropBlock BackdropBuffer;
// The frame being composed; rebuilt from BackdropBuffer at the start of every frame.
extern WorkBlock WorkBuffer;
