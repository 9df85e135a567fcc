// What the DOS machine layer shares between its own files and with DOS test programs.
#pragma once

#include <cstddef>
#include <cstdint>

// Set by the entry code (start.S): the PSP segment, which is also the segment of code, data
// and stack, and the stack pointer DOS started the program with.
extern "C" uint16_t DosProgramSegment;
extern "C" uint16_t DosStackTop;

// Frames presentFrame has copied to the screen so far, for a bench program to read; it
// counts in one instruction, so an interrupt handler never sees half a count.
extern "C" uint32_t DosFramesShown;

// The program proper, called by the entry code. The intro's runs the intro; a test program
// has its own.
extern "C" [[noreturn]] void dosMain();

// DOS function 40h: writes `count` bytes to an open handle (1 standard output, 2 standard
// error).
void writeToHandle(uint16_t handle, const void* bytes, size_t count);
