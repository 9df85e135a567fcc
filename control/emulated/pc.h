// A small stand-in for the PC under DOS, for hosts that have none: conventional memory with
// DOS's block allocator, the VGA's DAC, mode and retrace clock, the master interrupt
// controller's mask, the keyboard controller's data port and the coprocessor probe. It
// provides the machine services; a front end (window, headless, browser, tests) plugs in
// through PcHost for what only it can do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "control/intro.h"

// What the front end does for the emulated PC. Every hook must be set.
struct PcHost {
    // The video mode changed (13h: the screen opens; 03h: back to the console).
    void (*videoModeChanged)(uint8_t mode);
    // A frame reached video memory: 64,000 palette indices and the DAC's 768 bytes.
    void (*frameShown)(const uint8_t* video, const uint8_t* dac);
    // Nanoseconds on a monotonic clock, and a sleep until such a time.
    int64_t (*now)();
    void (*sleepUntil)(int64_t time);
    // Called before the keyboard port is read: deliver pending keys with pcKeyboardInput.
    void (*pollInput)();
    // Bytes for standard output and for the error console.
    void (*writeOutput)(const char* bytes, size_t count);
    void (*writeError)(const char* bytes, size_t count);
    // Ends the process (or the run, for tests) with the code.
    void (*terminate)(uint8_t code) __attribute__((noreturn));
    // Optional: told the name of every service as it is called, for checks of the order.
    void (*trace)(const char* service) = nullptr;
};

// Conventional memory as the intro finds it: its own block starts above DOS, drivers and
// the shell, and after shrinkProgramBlock holds the image, the PSP and the 128-byte stack as
// the DOS executable lays them out; the frame buffers come straight after it.
inline constexpr uint16_t PcProgramSegment = 0x0800;
inline constexpr uint16_t PcProgramParagraphs = 0x987;
inline constexpr uint16_t PcParagraphsPerKiB = 64;
// The least conventional memory the intro runs in, in whole KiB: everything up to
// the end of the second frame buffer.
inline constexpr uint16_t PcIntroMemoryKiB =
    (PcProgramSegment + PcProgramParagraphs + FrameBufferCount * FrameBufferParagraphs +
     PcParagraphsPerKiB - 1) /
    PcParagraphsPerKiB;

// Settings of the emulated machine, taken by pcReset.
struct PcConfig {
    bool fpuPresent = true;
    // First paragraph above conventional memory (A000h: 640 KiB).
    uint16_t memoryTop = 0xA000;
};

// Everything the PC holds, for front ends and tests to look at.
struct PcState {
    uint16_t programSegment; // the program's own block (its PSP)
    uint16_t programParagraphs;
    uint8_t videoMode;
    uint8_t irqMask;
    uint8_t dac[768];
    uint8_t dacIndex;        // write index of the DAC (port 3C8h)
    uint8_t dacComponent;    // 0 red, 1 green, 2 blue: the next data byte
    uint32_t dacIndexWrites; // port writes since the last mode set, for checks
    uint32_t dacDataWrites;
    int64_t clockStart; // time of retrace 0
    uint64_t framesShown;
};

extern PcState Pc;

// The emulated 1 MiB address space, with 64 KiB more above it so that any segment's
// 16-bit offsets stay inside.
inline constexpr size_t PcMemoryBytes = 0x110000;
extern uint8_t PcMemory[PcMemoryBytes];
// Byte 0 of the memory at `segment`; offsets from it up to 65,535 stay inside PcMemory.
uint8_t* blockAddress(uint16_t segment);

void pcAttachHost(const PcHost& host);
void pcReset(const PcConfig& config);

// Port I/O of the VGA's DAC, as uploadPalette uses it.
void pcWritePort(uint16_t port, uint8_t value);

// A set-1 scan code from the keyboard (make or break). Like the keyboard itself, the
// controller keeps up to 16 bytes that arrive while the data port still holds an unread one;
// when they are all taken, further bytes are dropped, except Escape's make code (01h), which
// replaces the newest, so that Escape is never lost.
void pcKeyboardInput(uint8_t scanCode);
// Ends the intro as Escape does, whatever is queued: closing the window, a stop request.
void pcRequestEscape();

// The vertical retrace: retrace k starts at clockStart + retraceTime(k) nanoseconds, exactly
// rounded down, for every retrace the 64-bit clock can hold (about 292 years of them); later
// ones give INT64_MAX.
inline constexpr int64_t RetraceRateNumerator = 25'175'000;  // dot clock, Hz
inline constexpr int64_t RetraceRateDenominator = 800 * 449; // dots per frame
int64_t retraceTime(uint64_t index);
// The number of the first retrace that starts after `time` (0 for a time before the start).
uint64_t nextRetrace(int64_t time);

// A DAC level (6 bits, 0 to 63) as an 8-bit level, rounded to the nearest: 63 is 255. Every
// front end shows and records colours through it.
constexpr uint8_t eightBitLevel(uint8_t level) {
    return static_cast<uint8_t>((level * 255 + 31) / 63);
}

// The DAC's 256 colours (768 bytes of 6-bit levels) as 768 bytes of 8-bit red, green, blue.
void trueColours(const uint8_t* dac, uint8_t* colours);

// Video memory: the frame on screen in mode 13h, 64,000 palette indices.
const uint8_t* pcVideoMemory();

// The VGA BIOS's palette after a mode 13h switch.
extern const uint8_t* const BiosDefaultPalette;
