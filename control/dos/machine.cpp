// The machine services on a PC under DOS: DOS through interrupt 21h, the video BIOS through
// interrupt 10h, the VGA, the interrupt controller and the keyboard controller through their
// ports, and the coprocessor by its own instructions.
//
// Compiled as 16-bit code for a 386 (g++ -m16): code, data and stack share the PSP segment
// (start.S), and every pointer is a 32-bit offset from that segment's base.
#include "control/machine.h"
#include "control/dos/dos.h"
#include "control/exit_codes.h"
#include "effects/frame.h"

uint16_t DosProgramSegment;
uint16_t DosStackTop;

namespace {

const char Virtual8086Message[] =
    "vorn-intro: the processor runs in virtual-8086 mode (a memory manager such as EMM386 is "
    "loaded); start DOS without it$";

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

// --- Memory outside the program's segment ---------------------------------------------------
//
// The effects write two 64 KiB blocks from DOS and video memory at A000h, all outside the
// program's own segment, and they do it through plain C++ pointers: g++ has no far pointers,
// and the effects are shared with the desktop build, so they cannot carry segment overrides.
// Instead the program runs in flat real mode. Once, at start-up, it switches to protected
// mode for a few instructions, loads every data segment register from a descriptor with a
// 4 GiB limit, and switches back. The processor keeps those limits in its segment caches
// while loading a segment register in real mode changes only the base, so from then on a
// 32-bit offset from the program's own segment reaches any byte of the first megabyte: the
// block at segment s is at offset s * 16 - DataBase. A block below the program gives an
// offset that wraps past 4 GiB, which still lands right because linear addresses wrap too.
// The limits outlive the program; real-mode code that comes after never notices them.
//
// This needs a processor in real mode. Under a memory manager that runs DOS in virtual-8086
// mode (EMM386 and the like) the switch is not ours to make; the program says so and ends
// before it touches the screen or allocates anything.

uint32_t DataBase; // linear address of the program's segment

// Null, then a flat data segment: base 0, limit FFFFFh pages of 4 KiB, present, writable,
// 16-bit (B clear, so that SS keeps 16-bit stack operations for the BIOS and DOS).
alignas(8) const uint64_t FlatDescriptors[2] = {0, 0x008F92000000FFFFull};
constexpr uint16_t FlatSelector = 8;

struct [[gnu::packed]] DescriptorTablePointer {
    uint16_t limit;
    uint32_t base;
};

bool inVirtual8086Mode() {
    uint16_t machineStatus;
    asm volatile("smsw %0" : "=r"(machineStatus));
    return (machineStatus & 1) != 0; // PE: only a virtual-8086 task runs DOS code with it set
}

void enterFlatRealMode() {
    const DescriptorTablePointer table = {
        sizeof FlatDescriptors - 1,
        DataBase + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FlatDescriptors))};
    asm volatile("pushfw\n\t"
                 "cli\n\t"
                 "lgdtl %[table]\n\t"
                 "movl %%cr0, %%eax\n\t"
                 "orb $1, %%al\n\t"
                 "movl %%eax, %%cr0\n\t"
                 "jmp 1f\n" // a 386 needs its prefetched instructions dropped
                 "1:\n\t"
                 "movw %[selector], %%bx\n\t"
                 "movw %%bx, %%ds\n\t"
                 "movw %%bx, %%es\n\t"
                 "movw %%bx, %%fs\n\t"
                 "movw %%bx, %%gs\n\t"
                 "movw %%bx, %%ss\n\t"
                 "andb $0xFE, %%al\n\t"
                 "movl %%eax, %%cr0\n\t"
                 "jmp 2f\n"
                 "2:\n\t"
                 "movw %%cs, %%bx\n\t"
                 "movw %%bx, %%ss\n\t"
                 "movw %%bx, %%ds\n\t"
                 "movw %%bx, %%es\n\t"
                 "movw %%bx, %%fs\n\t"
                 "movw %%bx, %%gs\n\t"
                 "popfw"
                 :
                 : [table] "m"(table), [selector] "i"(FlatSelector)
                 : "eax", "ebx", "cc", "memory");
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

// Called by start.S with DS = ES = SS = CS = PSP segment.
extern "C" [[noreturn]] void dosStart() {
    DataBase = static_cast<uint32_t>(DosProgramSegment) * 16;
    if (inVirtual8086Mode()) {
        printErrorLine(Virtual8086Message);
        terminateProgram(ExitVirtual8086);
    }
    enterFlatRealMode();
    dosMain();
}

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

uint8_t* blockAddress(Segment segment) {
    return reinterpret_cast<uint8_t*>(static_cast<uint32_t>(segment) * 16 - DataBase);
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
    // Every register is saved around the BIOS: some video BIOSes use 32-bit registers.
    asm volatile("pushal\n\t"
                 "int $0x10\n\t"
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
    // memcpy moves 32 bits at a time (runtime.S): 16,000 moves.
    __builtin_memcpy(blockAddress(VideoSegment), WorkBuffer.bytes, FrameBytes);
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

void terminateProgram(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}
