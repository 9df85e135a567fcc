// The machine services on the emulated PC.
#include "control/emulated/pc.h"

#include <numeric>

#include "control/machine.h"
#include "effects/frame.h"

PcState Pc;
uint8_t PcMemory[PcMemoryBytes];

namespace {

PcHost Host;

// Conventional memory as DOS hands it out: the program's block (Pc.programSegment and
// Pc.programParagraphs), then the blocks it asks for, kept here in address order. A handful
// of entries is all this program ever holds.
constexpr int MaxBlocks = 8;
struct DosBlock {
    uint16_t segment;
    uint16_t paragraphs;
};
DosBlock Blocks[MaxBlocks];
int BlockCount;
uint16_t MemoryTop;
bool FpuPresent;

constexpr int KeyQueueSize = 16;
constexpr uint8_t EscapeMakeCode = 0x01;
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
    Pc.programSegment = PcProgramSegment;
    // Started with the largest free block, as the executable's header asks for.
    Pc.programParagraphs = MemoryTop > PcProgramSegment ? MemoryTop - PcProgramSegment : 0;
    BlockCount = 0;
    Pc.videoMode = 0x03;
    KeyLatch = 0;
    KeyLatchFull = false;
    KeyQueueHead = KeyQueueCount = 0;
    Pc.clockStart = Host.now ? Host.now() : 0;
}

namespace {

// One retrace period in nanoseconds, as a fraction in lowest terms: 14,368,000,000 / 1,007.
constexpr int64_t PeriodGcd =
    std::gcd(1'000'000'000 * RetraceRateDenominator, RetraceRateNumerator);
constexpr uint64_t PeriodNumerator = 1'000'000'000 * RetraceRateDenominator / PeriodGcd;
constexpr uint64_t PeriodDenominator = RetraceRateNumerator / PeriodGcd;

// The number of the first retrace that starts after `time`: the least k with
// floor(k * N / D) > time, which is ceil((time + 1) * D / N). The product would overflow
// after about 212 days, so time + 1 is split into whole periods' numerators and a rest.
constexpr uint64_t firstRetraceAfter(uint64_t time) {
    const uint64_t next = time + 1;
    const uint64_t whole = next / PeriodNumerator;
    const uint64_t rest = next % PeriodNumerator; // rest * D < N * D, about 1.4e13
    return whole * PeriodDenominator +
           (rest * PeriodDenominator + PeriodNumerator - 1) / PeriodNumerator;
}

// The last retrace whose start the nanosecond clock can hold, after about 292 years.
constexpr uint64_t LastRetrace = firstRetraceAfter(INT64_MAX) - 1;

} // namespace

int64_t retraceTime(uint64_t index) {
    if (index > LastRetrace) return INT64_MAX;
    // floor(index * N / D) with index split as whole * D + rest: every product stays within
    // 64 bits, where index * N itself would overflow after 1.28e9 retraces (212 days).
    const uint64_t whole = index / PeriodDenominator;
    const uint64_t rest = index % PeriodDenominator;
    return static_cast<int64_t>(whole * PeriodNumerator +
                                rest * PeriodNumerator / PeriodDenominator);
}

uint64_t nextRetrace(int64_t time) {
    return time < 0 ? 0 : firstRetraceAfter(static_cast<uint64_t>(time));
}

// --- Memory -----------------------------------------------------------------------------

void shrinkProgramBlock() {
    trace("shrinkProgramBlock");
    Pc.programParagraphs = PcProgramParagraphs;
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
    const int64_t start = retraceTime(nextRetrace(Host.now() - Pc.clockStart));
    Host.sleepUntil(start > INT64_MAX - Pc.clockStart ? INT64_MAX : Pc.clockStart + start);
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
    } else if (scanCode == EscapeMakeCode) {
        // A full queue drops keys, but Escape takes the newest byte's place: whatever else
        // arrives, it reaches the port within 17 reads.
        KeyQueue[(KeyQueueHead + KeyQueueCount - 1) % KeyQueueSize] = scanCode;
    }
}

void pcRequestEscape() {
    KeyQueueCount = 0;
    KeyLatch = EscapeMakeCode;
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
