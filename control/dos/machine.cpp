// The machine services on a PC under DOS: DOS through interrupt 21h, the video BIOS through
// interrupt 10h, the VGA, the interrupt controller and the keyboard controller through their
// ports, and the coprocessor by its own instructions.
//
// Compiled as 16-bit code for a 386 (g++ -m16): code, data and stack share the PSP segment
// (start.S), and a pointer is an offset in it, under 64 KiB. The processor stays in real mode
// (or in virtual-8086 mode under a memory manager): the frame buffers are reached through
// segment registers of their own (effects/frame.h), video memory through ES.
#include "control/machine.h"
#include "control/dos/dos.h"
#include "effects/frame.h"

uint16_t DosProgramSegment;
uint16_t DosStackTop;
uint32_t DosFramesShown;

namespace {

constexpr uint16_t VideoSegment = 0xA000;
constexpr uint16_t DacWriteIndexPort = 0x3C8;
constexpr uint16_t DacDataPort = 0x3C9;
constexpr uint16_t InputStatusPort = 0x3DA;
constexpr uint8_t VerticalRetraceBit = 0x08;
constexpr uint16_t InterruptMaskPort = 0x21;
constexpr uint16_t KeyboardDataPort = 0x60;
constexpr uint16_t StandardError = 2;

uint8_t readPort(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

void writePort(uint16_t port, uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
}

uint16_t stringLength(const char* text) {
    uint16_t length = 0;
    while (text[length] != '$')
        ++length;
    return length;
}

// The 16-bit offset DOS takes in DX for data in the program's own segment.
uint16_t nearOffset(const void* data) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(data));
}

} // namespace

void writeToHandle(uint16_t handle, const void* bytes, size_t count) {
    uint16_t ax = 0x4000;
    asm volatile("int $0x21"
                 : "+a"(ax)
                 : "b"(handle), "c"(static_cast<uint16_t>(count)), "d"(nearOffset(bytes))
                 : "cc", "memory");
}

// --- Memory -----------------------------------------------------------------------------

void shrinkProgramBlock() {
    // The block keeps the PSP, the image, the variables and the stack: it ends at the top of
    // the stack as DOS set it up.
    uint16_t stackSegment;
    asm volatile("movw %%ss, %0" : "=r"(stackSegment));
    uint16_t ax = 0x4A00;
    uint16_t paragraphs = (stackSegment - DosProgramSegment) + (DosStackTop + 15u) / 16u;
    asm volatile("pushw %%es\n\t"
                 "movw %[segment], %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax), "+b"(paragraphs)
                 : [segment] "r"(DosProgramSegment)
                 : "cc", "memory");
}

Segment allocateBlock(uint16_t paragraphs) {
    uint16_t ax = 0x4800;
    uint8_t failed;
    asm volatile("int $0x21\n\t"
                 "setc %[failed]"
                 : "+a"(ax), "+b"(paragraphs), [failed] "=qm"(failed)
                 :
                 : "cc", "memory");
    return failed ? 0 : ax;
}

void freeBlock(Segment segment) {
    uint16_t ax = 0x4900;
    asm volatile("pushw %%es\n\t"
                 "movw %[segment], %%es\n\t"
                 "int $0x21\n\t"
                 "popw %%es"
                 : "+a"(ax)
                 : [segment] "r"(segment)
                 : "cc", "memory");
}

void reachBlocks() {
    // The registers effects/frame.h gives each block. Nothing else of the program uses them,
    // and DOS, the BIOS and interrupt handlers leave them as they find them (setVideoMode saves
    // them around the video BIOS all the same).
    asm volatile("movw %0, %%fs\n\t"
                 "movw %1, %%gs"
                 :
                 : "rm"(WorkBuffer.segment), "rm"(BackdropBuffer.segment));
}

// --- Interrupt controller and coprocessor ----------------------------------------------

namespace {

constexpr uint8_t KeyboardLine = 0x02; // IRQ 1

// The keys typed while the keyboard line was masked, and the Escape that ended the intro,
// were the intro's. Once the line is open the BIOS takes what the controller still holds
// (IRQ 1 has been pending since that byte arrived) and any byte still on its way from the
// keyboard; then all of it is thrown out of the BIOS's buffer, so that none of it reaches
// the DOS prompt. The wait is two ticks of the BIOS clock (55 to 110 ms), counted at
// 0040h:006Ch through ES alone, with interrupts enabled.
void discardTypeAhead() {
    auto ticks = []() {
        uint16_t count;
        asm volatile("pushw %%es\n\t"
                     "movw $0x40, %0\n\t"
                     "movw %0, %%es\n\t"
                     "movw %%es:0x6C, %0\n\t"
                     "popw %%es"
                     : "=r"(count)
                     :
                     : "memory");
        return count;
    };
    asm volatile("sti");
    const uint16_t start = ticks();
    while (static_cast<uint16_t>(ticks() - start) < 2) {
    }
    for (;;) {
        uint16_t ax = 0x0100; // int 16h function 01h: is a key waiting? (ZF clear if so)
        uint8_t empty;
        asm volatile("int $0x16\n\t"
                     "setz %[empty]"
                     : "+a"(ax), [empty] "=qm"(empty)
                     :
                     : "cc", "memory");
        if (empty) break;
        ax = 0x0000; // function 00h: take it
        asm volatile("int $0x16" : "+a"(ax) : : "cc", "memory");
    }
}

} // namespace

void setIrqMask(uint8_t mask) {
    writePort(InterruptMaskPort, mask);
    if ((mask & KeyboardLine) == 0) discardTypeAhead();
}

bool probeFpu() {
    // Neither instruction waits for an answer, so the probe also ends without a coprocessor;
    // then nothing is stored and the high byte stays 0.
    uint16_t controlWord = 0;
    asm volatile("fninit\n\t"
                 "fnstcw %0"
                 : "+m"(controlWord));
    return (controlWord >> 8) == 0x03;
}

// --- Video ------------------------------------------------------------------------------

void setVideoMode(uint8_t mode) {
    // Every register is saved around the BIOS: some video BIOSes use 32-bit registers, and FS
    // and GS hold the frame buffers.
    asm volatile("pushal\n\t"
                 "pushw %%fs\n\t"
                 "pushw %%gs\n\t"
                 "int $0x10\n\t"
                 "popw %%gs\n\t"
                 "popw %%fs\n\t"
                 "popal"
                 :
                 : "a"(static_cast<uint16_t>(mode))
                 : "cc", "memory");
}

void uploadPalette(const uint8_t* palette) {
    for (uint16_t entry = 0; entry < 256; ++entry) {
        writePort(DacWriteIndexPort, static_cast<uint8_t>(entry));
        writePort(DacDataPort, palette[entry * 3 + 0]);
        writePort(DacDataPort, palette[entry * 3 + 1]);
        writePort(DacDataPort, palette[entry * 3 + 2]);
    }
}

void waitVerticalRetrace() {
    while ((readPort(InputStatusPort) & VerticalRetraceBit) != 0) {
    }
    while ((readPort(InputStatusPort) & VerticalRetraceBit) == 0) {
    }
}

void presentFrame() {
    // 16,000 moves of 32 bits, from FS:0 to A000h:0.
    uint16_t source = 0, destination = 0, words = FrameBytes / 4;
    asm volatile("pushw %%es\n\t"
                 "movw %[video], %%es\n\t"
                 "rep movsl %%fs:(%%si), %%es:(%%di)\n\t"
                 "popw %%es"
                 : "+S"(source), "+D"(destination), "+c"(words)
                 : [video] "r"(VideoSegment)
                 : "memory");
    asm volatile("incl %0" : "+m"(DosFramesShown)); // one instruction: see dos.h
}

// --- Keyboard controller ----------------------------------------------------------------

uint8_t readScanCode() {
    return readPort(KeyboardDataPort);
}

// --- Console ----------------------------------------------------------------------------

void printDosString(const char* text) {
    uint16_t ax = 0x0900;
    asm volatile("int $0x21" : "+a"(ax) : "d"(nearOffset(text)) : "cc", "memory");
}

void printErrorLine(const char* text) {
    writeToHandle(StandardError, text, stringLength(text));
    writeToHandle(StandardError, "\r\n", 2);
}

// Weak: a bench program defines its own, to report its figures before the end.
[[gnu::weak]] void terminateProgram(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}
