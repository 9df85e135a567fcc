// The machine services on the emulated PC.
#include "control/emulated/pc.h"

#include "control/machine.h"
#include "effects/frame.h"

PcState Pc;
uint8_t PcMemory[PcMemoryBytes];

namespace {

PcHost Host;

// Conventional memory as DOS hands it out: the program's block (Pc.programSegment and
// Pc.programParagraphs), then the blocks it asks for, kept here in address order. A handful
// of entries is all this program ever holds.
constexpr uint16_t ProgramSegment = 0x0800; // above DOS, drivers and the shell
constexpr int MaxBlocks = 8;
struct DosBlock {
    uint16_t segment;
    uint16_t paragraphs;
};
DosBlock Blocks[MaxBlocks];
int BlockCount;
uint16_t MemoryTop;
bool FpuPresent;

// The program's image, PSP and stack as the DOS executable lays them out: the block ends at
// the top of the 128-byte stack.
constexpr uint16_t ProgramParagraphs = 0x987;

constexpr int KeyQueueSize = 16;
uint8_t KeyLatch;
bool KeyLatchFull;
uint8_t KeyQueue[KeyQueueSize];
int KeyQueueHead;
int KeyQueueCount;

constexpr uint16_t VideoSegment = 0xA000;

uint8_t* videoMemory() {
    return PcMemory + VideoSegment * 16u;
}

void trace(const char* service) {
    if (Host.trace != nullptr) Host.trace(service);
}

} // namespace

void pcAttachHost(const PcHost& host) {
    Host = host;
}

const uint8_t* pcVideoMemory() {
    return videoMemory();
}

void trueColours(const uint8_t* dac, uint8_t* colours) {
    for (int i = 0; i < 768; ++i)
        colours[i] = eightBitLevel(dac[i]);
}

void pcReset(const PcConfig& config) {
    Pc = {};
    FpuPresent = config.fpuPresent;
    MemoryTop = config.memoryTop;
    Pc.programSegment = ProgramSegment;
    // Started with the largest free block, as the executable's header asks for.
    Pc.programParagraphs = MemoryTop > ProgramSegment ? MemoryTop - ProgramSegment : 0;
    BlockCount = 0;
    Pc.videoMode = 0x03;
    KeyLatch = 0;
    KeyLatchFull = false;
    KeyQueueHead = KeyQueueCount = 0;
    Pc.clockStart = Host.now ? Host.now() : 0;
}

int64_t retraceTime(uint64_t index) {
    // One frame is 800 x 449 dots at 25.175 MHz: 14,368,000,000 / 1,007 ns.
    return static_cast<int64_t>(index * 14'368'000'000u / 1'007u);
}

uint64_t nextRetrace(int64_t time) {
    if (time < 0) return 0;
    // An estimate, then exact against retraceTime's own rounding.
    uint64_t index = static_cast<uint64_t>(time) * 1'007u / 14'368'000'000u;
    while (retraceTime(index) <= time)
        ++index;
    while (index > 0 && retraceTime(index - 1) > time)
        --index;
    return index;
}

// --- Memory -----------------------------------------------------------------------------

void shrinkProgramBlock() {
    trace("shrinkProgramBlock");
    Pc.programParagraphs = ProgramParagraphs;
}

Segment allocateBlock(uint16_t paragraphs) {
    trace("allocateBlock");
    if (BlockCount == MaxBlocks) return 0;
    // First fit between the blocks held, kept in address order.
    uint32_t candidate = Pc.programSegment + Pc.programParagraphs;
    int insertAt = 0;
    for (; insertAt < BlockCount; ++insertAt) {
        if (candidate + paragraphs <= Blocks[insertAt].segment) break;
        candidate = Blocks[insertAt].segment + Blocks[insertAt].paragraphs;
    }
    if (candidate + paragraphs > MemoryTop) return 0;
    for (int i = BlockCount; i > insertAt; --i)
        Blocks[i] = Blocks[i - 1];
    Blocks[insertAt] = {static_cast<uint16_t>(candidate), paragraphs};
    ++BlockCount;
    return static_cast<Segment>(candidate);
}

void freeBlock(Segment segment) {
    trace("freeBlock");
    for (int i = 0; i < BlockCount; ++i) {
        if (Blocks[i].segment != segment) continue;
        for (int j = i; j + 1 < BlockCount; ++j)
            Blocks[j] = Blocks[j + 1];
        --BlockCount;
        return;
    }
}

uint8_t* blockAddress(uint16_t segment) {
    return PcMemory + segment * 16u;
}

void reachBlocks() {
    BackdropBuffer.bytes = blockAddress(BackdropBuffer.segment);
    WorkBuffer.bytes = blockAddress(WorkBuffer.segment);
}

// --- Interrupt controller and coprocessor ----------------------------------------------

void setIrqMask(uint8_t mask) {
    trace("setIrqMask");
    Pc.irqMask = mask;
}

bool probeFpu() {
    trace("probeFpu");
    return FpuPresent;
}

// --- Video ------------------------------------------------------------------------------

void setVideoMode(uint8_t mode) {
    trace("setVideoMode");
    Pc.videoMode = mode;
    __builtin_memset(videoMemory(), 0, FrameBytes);
    if (mode == 0x13) __builtin_memcpy(Pc.dac, BiosDefaultPalette, sizeof Pc.dac);
    Pc.dacIndexWrites = Pc.dacDataWrites = 0;
    Host.videoModeChanged(mode);
}

void pcWritePort(uint16_t port, uint8_t value) {
    if (port == 0x3C8) {
        Pc.dacIndex = value;
        Pc.dacComponent = 0;
        ++Pc.dacIndexWrites;
    } else if (port == 0x3C9) {
        Pc.dac[Pc.dacIndex * 3 + Pc.dacComponent] = value & 0x3F;
        ++Pc.dacDataWrites;
        if (++Pc.dacComponent == 3) {
            Pc.dacComponent = 0;
            ++Pc.dacIndex;
        }
    }
}

void uploadPalette(const uint8_t* palette) {
    trace("uploadPalette");
    for (int entry = 0; entry < 256; ++entry) {
        pcWritePort(0x3C8, static_cast<uint8_t>(entry));
        for (int component = 0; component < 3; ++component)
            pcWritePort(0x3C9, palette[entry * 3 + component]);
    }
}

void waitVerticalRetrace() {
    trace("waitVerticalRetrace");
    Host.sleepUntil(Pc.clockStart + retraceTime(nextRetrace(Host.now() - Pc.clockStart)));
}

void presentFrame() {
    trace("presentFrame");
    __builtin_memcpy(videoMemory(), WorkBuffer.bytes, FrameBytes);
    ++Pc.framesShown;
    Host.frameShown(videoMemory(), Pc.dac);
}

// --- Keyboard controller ----------------------------------------------------------------

void pcKeyboardInput(uint8_t scanCode) {
    if (!KeyLatchFull) {
        KeyLatch = scanCode;
        KeyLatchFull = true;
    } else if (KeyQueueCount < KeyQueueSize) {
        KeyQueue[(KeyQueueHead + KeyQueueCount++) % KeyQueueSize] = scanCode;
    }
}

void pcRequestEscape() {
    KeyQueueCount = 0;
    KeyLatch = 0x01;
    KeyLatchFull = true;
}

uint8_t readScanCode() {
    trace("readScanCode");
    Host.pollInput();
    uint8_t value = KeyLatch;
    KeyLatchFull = false;
    if (KeyQueueCount > 0) {
        KeyLatch = KeyQueue[KeyQueueHead];
        KeyQueueHead = (KeyQueueHead + 1) % KeyQueueSize;
        --KeyQueueCount;
        KeyLatchFull = true;
    }
    return value;
}

// --- Console ----------------------------------------------------------------------------

namespace {
size_t dosStringLength(const char* text) {
    size_t length = 0;
    while (text[length] != '$')
        ++length;
    return length;
}
} // namespace

void printDosString(const char* text) {
    trace("printDosString");
    Host.writeOutput(text, dosStringLength(text));
}

void printErrorLine(const char* text) {
    trace("printErrorLine");
    Host.writeError(text, dosStringLength(text));
    Host.writeError("\n", 1);
}

void terminateProgram(uint8_t code) {
    trace("terminateProgram");
    Host.terminate(code);
}
