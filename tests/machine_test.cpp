// The emulated PC's services that the intro relies on.
#include <gtest/gtest.h>

#include <vector>

#include "control/emulated/pc.h"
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

} // namespace
