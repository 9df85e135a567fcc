// The services of the machine the intro runs on: memory blocks, video, the interrupt
// controller, the keyboard controller, the coprocessor and the console.
//
// The start-up code, the frame loop and the shutdown call these and nothing else of the
// host. Every platform provides them in a folder of its own under control/, chosen at build
// time; the declarations stay free of host types so that the same intro code builds for DOS,
// the desktop and the browser.
#pragma once

#include <cstdint>

// A real-mode segment address: a 16-byte paragraph number.
using Segment = uint16_t;

// Gives back everything of the program's own memory above its image and stack.
void shrinkProgramBlock();

// True when a floating-point coprocessor answers.
bool probeFpu();

// A fresh block of `paragraphs` x 16 bytes, or 0 when no such block can be had.
Segment allocateBlock(uint16_t paragraphs);
void freeBlock(Segment segment);

// Makes BackdropBuffer and WorkBuffer, both allocated, reachable through the block routines
// of effects/frame.h until they are freed.
void reachBlocks();

// Writes the mask register of the master interrupt controller.
void setIrqMask(uint8_t mask);

// 13h: 320 x 200 with 256 colours; 03h: 80 x 25 text. Both clear the screen.
void setVideoMode(uint8_t mode);

// Programs all 256 DAC entries from 768 bytes of 6-bit red, green, blue.
void uploadPalette(const uint8_t* palette);

// Returns at the start of the next vertical retrace, never part-way through one.
void waitVerticalRetrace();

// Copies the first 64,000 bytes of WorkBuffer to video memory.
void presentFrame();

// The keyboard controller's data port: the last scan code it holds.
uint8_t readScanCode();

// Writes the bytes of `text` up to, not including, the first "$" to standard output.
void printDosString(const char* text);

// Writes one line of `text` (without its "$") to the error console.
void printErrorLine(const char* text);

// Ends the process with `code`.
[[noreturn]] void terminateProgram(uint8_t code);
