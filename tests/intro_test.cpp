// The intro's flow on the emulated PC: start-up, the frame loop and shutdown.
#include <gtest/gtest.h>

#include "assets/texts.h"
#include "control/emulated/pc.h"
#include "control/exit_codes.h"
#include "tests/emulated_run.h"

namespace {

const std::string Credit = "Intro coded by KiRBoNaX / QuB & PoLMuSKaDi\r\n"
                           "VorN QuELtA - +46-031-39-06-55 - The ultimate underground BBS !";

TEST(Intro, StartsUpRunsAndShutsDownInOrder) {
    RunSetup setup;
    setup.frames = 2;
    IntroRun run = runEmulated(setup);

    // clang-format off
    std::vector<std::string> expected = {
        "shrinkProgramBlock", "probeFpu", "allocateBlock", "allocateBlock", "setIrqMask",
        "setVideoMode", "uploadPalette",
        "waitVerticalRetrace", "presentFrame", "readScanCode",
        "waitVerticalRetrace", "presentFrame", "readScanCode",
        "setIrqMask", "freeBlock", "freeBlock", "setVideoMode", "printDosString",
        "terminateProgram"};
    // clang-format on
    EXPECT_EQ(run.calls, expected);
    EXPECT_EQ(run.exitCode, ExitEscape);
    EXPECT_EQ(run.framesShown, 2u);
    EXPECT_EQ(run.output, Credit);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(Pc.videoMode, 0x03);
    EXPECT_EQ(Pc.irqMask, 0x00);
}

TEST(Intro, CreditMessageIsTwoLinesWithANumberOfSixteenCharacters) {
    std::string credit = CreditMessage;
    ASSERT_EQ(credit.back(), '$');
    EXPECT_EQ(credit.find('$'), credit.size() - 1);
    size_t lineEnd = credit.find("\r\n");
    ASSERT_NE(lineEnd, std::string::npos);
    std::string second = credit.substr(lineEnd + 2, credit.size() - lineEnd - 3);
    const std::string head = "VorN QuELtA - ", tail = " - The ultimate underground BBS !";
    ASSERT_EQ(second.substr(0, head.size()), head);
    ASSERT_EQ(second.substr(second.size() - tail.size()), tail);
    std::string number = second.substr(head.size(), second.size() - head.size() - tail.size());
    EXPECT_EQ(number.size(), 16u);
    EXPECT_EQ(number[0], '+');
    EXPECT_EQ(number.find_first_not_of("0123456789-", 1), std::string::npos);
}

TEST(Intro, WithoutCoprocessorPrintsComplaintAndCreditOnly) {
    RunSetup setup;
    setup.config.fpuPresent = false;
    IntroRun run = runEmulated(setup);

    std::vector<std::string> expected = {"shrinkProgramBlock", "probeFpu", "printDosString",
                                         "printDosString", "terminateProgram"};
    EXPECT_EQ(run.calls, expected);
    EXPECT_EQ(run.output, "FPU not found..." + Credit);
    EXPECT_EQ(run.exitCode, ExitNoFpu);
    EXPECT_EQ(run.framesShown, 0u);
}

TEST(Intro, EscapeIsReadOnlyAfterAFrameWasShown) {
    RunSetup setup;
    setup.frames = 0;
    setup.keysBeforeStart = {0x01};
    IntroRun run = runEmulated(setup);
    EXPECT_EQ(run.framesShown, 1u);
    EXPECT_EQ(run.exitCode, ExitEscape);
}

TEST(Intro, OnlyEscapesMakeCodeEndsTheLoop) {
    // Frame after which each key arrives; Escape's make code comes last, after frame 6.
    const std::vector<std::pair<uint64_t, uint8_t>> keys = {{1, 0x1C}, {2, 0x81}, {3, 0x9C},
                                                            {4, 0x39}, {5, 0xB9}, {6, 0x01}};
    RunSetup setup;
    setup.frames = 0;
    setup.afterFrame = [&](uint64_t frame) {
        for (auto [after, code] : keys)
            if (after == frame) pcKeyboardInput(code);
    };
    IntroRun run = runEmulated(setup);
    EXPECT_EQ(run.framesShown, 6u);
}

TEST(Intro, KeysArrivingWithinOneFrameAreReadOnePerFrame) {
    // Escape pressed and released between two reads: the controller keeps the release until
    // the make code has been read, so the press is not lost.
    RunSetup setup;
    setup.frames = 0;
    setup.afterFrame = [](uint64_t frame) {
        if (frame == 3) {
            pcKeyboardInput(0x01);
            pcKeyboardInput(0x81);
        }
    };
    IntroRun run = runEmulated(setup);
    EXPECT_EQ(run.framesShown, 3u);
}

TEST(Intro, WaitsForTheStartOfEachRetrace) {
    // Frames are shown at consecutive retraces; a wait entered during a retrace (or exactly
    // at its start) waits for the following one.
    std::vector<int64_t> shownAt;
    RunSetup setup;
    setup.frames = 5;
    setup.afterFrame = [&](uint64_t frame) {
        shownAt.push_back(virtualClockNow());
        if (frame == 2) setVirtualClock(retraceTime(2) + 20'000); // within retrace 2
        if (frame == 3) setVirtualClock(retraceTime(4));          // at retrace 4's start
    };
    runEmulated(setup);
    std::vector<int64_t> expected = {retraceTime(1), retraceTime(2), retraceTime(3), retraceTime(5),
                                     retraceTime(6)};
    EXPECT_EQ(shownAt, expected);
    EXPECT_EQ(retraceTime(70'086), 999'995'678'252); // 70.086 retraces a second
}

struct MemoryCase {
    const char* name;
    uint16_t memoryTop;
    int blocksFreed;
};

class IntroMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(IntroMemory, EndsWithOneLineWhenABufferCannotBeHad) {
    RunSetup setup;
    setup.config.memoryTop = GetParam().memoryTop;
    IntroRun run = runEmulated(setup);
    EXPECT_EQ(run.exitCode, ExitNoMemory);
    EXPECT_EQ(run.framesShown, 0u);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors,
              std::string(NoMemoryMessage, std::string(NoMemoryMessage).find('$')) + "\n");
    int freed = 0;
    for (const auto& call : run.calls) {
        EXPECT_NE(call, "setVideoMode");
        EXPECT_NE(call, "setIrqMask");
        freed += call == "freeBlock";
    }
    EXPECT_EQ(freed, GetParam().blocksFreed);
    EXPECT_EQ(Pc.videoMode, 0x03);
}

// The program's block is 800h + 987h paragraphs; each buffer needs 1000h more.
INSTANTIATE_TEST_SUITE_P(Cases, IntroMemory,
                         testing::Values(MemoryCase{"RoomForNone", 0x0800 + 0x987 + 0x0FFF, 0},
                                         MemoryCase{"RoomForOne", 0x0800 + 0x987 + 0x1FFF, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Intro, BuffersAreDistinctBlocksAboveTheShrunkenProgram) {
    RunSetup setup;
    setup.config.memoryTop = 0x0800 + 0x987 + 0x2000; // exactly enough
    IntroRun run = runEmulated(setup);
    EXPECT_EQ(run.exitCode, ExitEscape);
    EXPECT_EQ(Pc.programParagraphs, 0x987);
}

} // namespace
