// Start-up, frame loop and shutdown. Everything here is the same on every platform: it calls
// the machine services and the effects, and touches nothing else.
#include "control/intro.h"

#include "assets/palette.h"
#include "assets/texts.h"
#include "control/exit_codes.h"
#include "control/machine.h"
#include "effects/backdrop.h"
#include "effects/frame.h"
#include "effects/sine.h"
#include "effects/text.h"
#include "effects/water.h"

namespace {

constexpr uint8_t KeyboardLineOnly = 0x02; // IRQ 1 masked, the other seven open
constexpr uint8_t AllLinesOpen = 0x00;
constexpr uint8_t GraphicsMode = 0x13;
constexpr uint8_t TextMode = 0x03;
constexpr uint8_t EscapeMakeCode = 0x01;

// Without both buffers there is nothing to draw into: give back what was taken and end
// while the screen is still in text mode.
[[noreturn]] void endWithoutMemory() {
    if (BackdropBuffer.segment != 0) freeBlock(BackdropBuffer.segment);
    if (WorkBuffer.segment != 0) freeBlock(WorkBuffer.segment);
    BackdropBuffer = {};
    WorkBuffer = {};
    printErrorLine(NoMemoryMessage);
    terminateProgram(ExitNoMemory);
}

} // namespace

void runIntro() {
    shrinkProgramBlock();
    if (!probeFpu()) {
        printDosString(NoFpuMessage);
        printDosString(CreditMessage);
        terminateProgram(ExitNoFpu);
    }

    BackdropBuffer.segment = allocateBlock(FrameBufferParagraphs);
    WorkBuffer.segment = allocateBlock(FrameBufferParagraphs);
    if (BackdropBuffer.segment == 0 || WorkBuffer.segment == 0) endWithoutMemory();
    reachBlocks();

    setIrqMask(KeyboardLineOnly);
    buildSineTable();
    composeBackdrop();
    setVideoMode(GraphicsMode);
    uploadPalette(PaletteTable);
    AnimationState.waterLevel = WaterStartLevel;

    do {
        blockCopy(WorkBuffer, BackdropBuffer, FrameBytes);
        applyWater();
        drawText(ScreenTextLeft, ScreenTextTop, ScreenText, ScreenTextLength);
        waitVerticalRetrace();
        presentFrame();
        advanceAnimation();
    } while (readScanCode() != EscapeMakeCode);

    setIrqMask(AllLinesOpen);
    freeBlock(BackdropBuffer.segment);
    freeBlock(WorkBuffer.segment);
    BackdropBuffer = {};
    WorkBuffer = {};
    setVideoMode(TextMode);
    printDosString(CreditMessage);
    terminateProgram(ExitEscape);
}
