// VORNFPS.EXE: the intro as VORN.EXE runs it, with the frame rate measured in the machine's
// own time. The timer's tick (interrupt 1Ch, 18.2 a second) notes how many frames the intro
// has shown; from the last tick before the water settles to the last tick before Escape,
// frames over ticks is the rate. At the end one more line follows the credit message:
//
//   frames F ticks T
//
// F frames shown in T ticks once the water had settled.
#include "control/dos/dos.h"
#include "control/intro.h"
#include "control/machine.h"
#include "effects/water.h"

extern "C" {
// Read and written by benchTick.
uint32_t BenchTicks;
uint32_t BenchSettleFrames; // frames shown when the water has settled
uint32_t BenchStartTicks, BenchStartFrames;
uint32_t BenchEndTicks, BenchEndFrames;
uint32_t BenchPreviousTick; // the previous handler, offset and segment
void benchTick();
}

// The tick handler: code, data and stack of the program share its segment, so its variables
// are reached through CS whatever DS holds when the tick comes.
asm(R"(
    .section .text.benchTick, "ax"
    .globl benchTick
benchTick:
    pushl %eax
    incl %cs:BenchTicks
    movl %cs:DosFramesShown, %eax
    movl %eax, %cs:BenchEndFrames
    pushl %cs:BenchTicks
    popl %cs:BenchEndTicks
    cmpl %cs:BenchSettleFrames, %eax
    jae 1f
    movl %eax, %cs:BenchStartFrames
    pushl %cs:BenchTicks
    popl %cs:BenchStartTicks
1:
    popl %eax
    ljmpw *%cs:BenchPreviousTick
)");

namespace {

constexpr uint8_t TickVector = 0x1C;

// DOS functions 35h and 25h: the vector's handler, and a new one.
uint32_t readVector(uint8_t vector) {
    uint16_t segment, offset;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "movw %%es, %0\n\t"
                 "popw %%es"
                 : "=r"(segment), "=b"(offset)
                 : "a"(static_cast<uint16_t>(0x3500 | vector))
                 : "cc", "memory");
    return static_cast<uint32_t>(segment) << 16 | offset;
}

void setVector(uint8_t vector, uint32_t handler) {
    asm volatile(
        "pushw %%ds\n\t"
        "movw %[segment], %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "a"(static_cast<uint16_t>(0x2500 | vector)),
          "d"(static_cast<uint16_t>(handler)), [segment] "r"(static_cast<uint16_t>(handler >> 16))
        : "cc", "memory");
}

void writeText(const char* text) {
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    writeToHandle(1, text, length);
}

void writeNumber(uint32_t number) {
    char digits[10];
    int count = 0;
    do {
        digits[sizeof digits - ++count] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    writeToHandle(1, digits + sizeof digits - count, count);
}

} // namespace

void dosMain() {
    BenchSettleFrames = WaterStartLevel - WaterRestLevel;
    BenchPreviousTick = readVector(TickVector);
    const auto handler = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&benchTick));
    setVector(TickVector, static_cast<uint32_t>(DosProgramSegment) << 16 | handler);
    runIntro();
}

void terminateProgram(uint8_t code) {
    setVector(TickVector, BenchPreviousTick);
    writeText("\r\nframes ");
    writeNumber(BenchEndFrames - BenchStartFrames);
    writeText(" ticks ");
    writeNumber(BenchEndTicks - BenchStartTicks);
    writeText("\r\n");
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | code)) : "memory");
    __builtin_unreachable();
}
