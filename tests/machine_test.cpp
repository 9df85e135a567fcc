// The emulated PC's services that the intro relies on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "control/machine.h"
#include "tests/emulated_run.h"

namespace {

TEST(EmulatedPc, PaletteUploadProgramsAll256EntriesOneIndexWriteEach) {
    attachQuietHost();
    pcReset({});
    setVideoMode(0x13);
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>((i * 7) % 64);
    uploadPalette(palette.data());
    EXPECT_EQ(Pc.dacIndexWrites, 256u);
    EXPECT_EQ(Pc.dacDataWrites, 768u);
    EXPECT_EQ(std::vector<uint8_t>(Pc.dac, Pc.dac + 768), palette);
}

TEST(EmulatedPc, ModeSwitchLoadsTheBiosColours) {
    attachQuietHost();
    pcReset({});
    setVideoMode(0x13);
    struct Entry {
        int index;
        uint8_t red, green, blue;
    };
    // Text colours, a grey, the first hue runs, and the black tail.
    for (Entry e :
         {Entry{1, 0, 0, 42}, Entry{2, 0, 42, 0}, Entry{6, 42, 21, 0}, Entry{15, 63, 63, 63},
          Entry{16, 0, 0, 0}, Entry{31, 63, 63, 63}, Entry{32, 0, 0, 63}, Entry{40, 63, 0, 0},
          Entry{48, 0, 63, 0}, Entry{104, 0, 0, 28}, Entry{176, 0, 0, 16}, Entry{255, 0, 0, 0}}) {
        EXPECT_EQ(Pc.dac[e.index * 3 + 0], e.red) << e.index;
        EXPECT_EQ(Pc.dac[e.index * 3 + 1], e.green) << e.index;
        EXPECT_EQ(Pc.dac[e.index * 3 + 2], e.blue) << e.index;
    }
}

TEST(EmulatedPc, AllocatesFirstFitAndReusesFreedBlocks) {
    attachQuietHost();
    pcReset({});
    shrinkProgramBlock();
    Segment first = allocateBlock(0x1000);
    Segment second = allocateBlock(0x1000);
    EXPECT_EQ(first, 0x0800 + 0x987);
    EXPECT_EQ(second, first + 0x1000);
    freeBlock(first);
    EXPECT_EQ(allocateBlock(0x0800), first);           // the hole is reused
    EXPECT_EQ(allocateBlock(0x1000), second + 0x1000); // too big for what is left of it
    EXPECT_EQ(blockAddress(second) - blockAddress(first), 0x10000);
}

TEST(EmulatedPc, RetraceClockIsExactToTheEndOfItsRange) {
    // Retrace k starts at floor(k * 14,368,000,000 / 1,007) ns. The indices are the first
    // retraces, the last before k * 14,368,000,000 leaves 64 bits (212 days) and the first
    // after, 1e11 (45 years), and the last two whose start a signed 64-bit count of
    // nanoseconds holds (292 years).
    struct Retrace {
        uint64_t index;
        int64_t start;
    };
    constexpr uint64_t Last = 646'432'046'291;
    for (Retrace r :
         {Retrace{0, 0}, Retrace{1, 14'268'123}, Retrace{70'086, 999'995'678'252},
          Retrace{1'283'876'953, 18'318'514'459'487'586},
          Retrace{1'283'876'954, 18'318'514'473'755'710},
          Retrace{100'000'000'000, 1'426'812'313'803'376'365},
          Retrace{Last - 1, 9'223'372'036'836'861'966}, Retrace{Last, 9'223'372'036'851'130'089}}) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(retraceTime(r.index), r.start);
        // A wait at any time finds the retrace after it: at a start, just before it, and
        // just after it.
        EXPECT_EQ(nextRetrace(r.start), r.index + 1);
        EXPECT_EQ(nextRetrace(r.start + 1), r.index + 1);
        if (r.index > 0) {
            EXPECT_EQ(nextRetrace(r.start - 1), r.index);
            EXPECT_EQ(nextRetrace(retraceTime(r.index - 1)), r.index);
        }
        for (int64_t offset : {-2, 7'000'000, 14'268'122}) {
            if (offset < 0 ? r.start < -offset : r.start > INT64_MAX - offset) continue;
            const int64_t time = r.start + offset;
            const uint64_t next = nextRetrace(time);
            EXPECT_LE(retraceTime(next - 1), time) << time;
            EXPECT_LT(time, retraceTime(next)) << time;
        }
    }
    // Past the last start the clock can hold, later retraces stay at its end.
    EXPECT_EQ(nextRetrace(INT64_MAX - 1), Last + 1);
    EXPECT_EQ(nextRetrace(INT64_MAX), Last + 1);
    EXPECT_EQ(retraceTime(Last + 1), INT64_MAX);
    EXPECT_EQ(retraceTime(UINT64_MAX), INT64_MAX);
    EXPECT_EQ(nextRetrace(-1), 0u);
}

struct KeyFlood {
    const char* name;
    int pressesBefore;    // key presses (make and break) before Escape's make and break
    int pressesAfter;     // and after it, within the same frame
    int pressesEachFrame; // and in every later frame
    uint64_t lastFrame;   // the frame after which the loop reads Escape
};

class EmulatedPcKeyFlood : public testing::TestWithParam<KeyFlood> {};

// A burst of keys within one frame fills the controller's queue. Other keys may be dropped,
// but Escape reaches the port: the latch and the 16 queued bytes before it are read first.
TEST_P(EmulatedPcKeyFlood, EscapeIsNeverDropped) {
    const KeyFlood flood = GetParam();
    auto press = [](uint8_t make, int times) {
        for (int i = 0; i < times; ++i) {
            pcKeyboardInput(make);
            pcKeyboardInput(static_cast<uint8_t>(make | 0x80));
        }
    };
    RunSetup setup;
    setup.frames = 0;
    setup.afterFrame = [&](uint64_t frame) {
        if (frame == 100) pcRequestEscape(); // Escape was lost: end the run all the same
        if (frame == 2) {
            press(0x1E, flood.pressesBefore); // A
            press(0x01, 1);                   // Escape
            press(0x30, flood.pressesAfter);  // B
        } else if (frame > 2) {
            press(0x2E, flood.pressesEachFrame); // C
        }
    };
    IntroRun run = runEmulated(setup);
    EXPECT_EQ(run.exitCode, ExitEscape);
    EXPECT_EQ(run.framesShown, flood.lastFrame);
}

INSTANTIATE_TEST_SUITE_P(Cases, EmulatedPcKeyFlood,
                         testing::Values(KeyFlood{"HundredsOfKeysThenEscape", 300, 0, 0, 2 + 16},
                                         KeyFlood{"EscapeAmidHundredsOfKeys", 300, 300, 0, 2 + 16},
                                         KeyFlood{"KeysEveryFrameAfterEscape", 300, 300, 5, 2 + 16},
                                         KeyFlood{"EscapeWithRoomInTheQueue", 3, 300, 5, 2 + 6}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
