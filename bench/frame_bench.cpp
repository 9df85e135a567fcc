// What one frame costs to compose, beside the floor every frame pays: copying 64,000 bytes
// twice (backdrop to work buffer, work buffer to the screen).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "assets/texts.h"
#include "effects/backdrop.h"
#include "effects/frame.h"
#include "effects/sine.h"
#include "effects/text.h"
#include "effects/water.h"

namespace {

std::vector<uint8_t> Backdrop(65536), Work(65536), Screen(65536);

void setUpScene(uint16_t waterLevel) {
    BackdropBuffer = {0x1000, Backdrop.data()};
    WorkBuffer = {0x2000, Work.data()};
    buildSineTable();
    composeBackdrop();
    AnimationState = {0, 0, WaterStartLevel};
    while (AnimationState.waterLevel > waterLevel) {
        applyWater();
        advanceAnimation();
    }
}

// The frame loop's drawing steps, and the copy to the screen.
void composeFrame() {
    std::memcpy(Work.data(), Backdrop.data(), FrameBytes);
    applyWater();
    drawText(0, 26, ScreenText, ScreenTextLength);
    std::memcpy(Screen.data(), Work.data(), FrameBytes);
    benchmark::DoNotOptimize(Screen.data());
    // The phases move on, but the level stays: every frame costs the same.
    AnimationState.longWavePhase += 4;
    AnimationState.shortWavePhase += 2;
}

void FrameRising(benchmark::State& state) {
    setUpScene(120);
    for (auto _ : state)
        composeFrame();
}
BENCHMARK(FrameRising);

void FrameSettled(benchmark::State& state) {
    setUpScene(WaterRestLevel);
    for (auto _ : state)
        composeFrame();
}
BENCHMARK(FrameSettled);

void CopyFloor(benchmark::State& state) {
    for (auto _ : state) {
        std::memcpy(Work.data(), Backdrop.data(), FrameBytes);
        benchmark::DoNotOptimize(Work.data());
        std::memcpy(Screen.data(), Work.data(), FrameBytes);
        benchmark::DoNotOptimize(Screen.data());
    }
}
BENCHMARK(CopyFloor);

void TextOnly(benchmark::State& state) {
    setUpScene(WaterRestLevel);
    for (auto _ : state) {
        drawText(0, 26, ScreenText, ScreenTextLength);
        benchmark::DoNotOptimize(Work.data());
    }
}
BENCHMARK(TextOnly);

// Keeps each benchmark's time per iteration, for the ratios printed at the end.
class Reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                nanoseconds[run.benchmark_name()] =
                    run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double floor = reporter.nanoseconds["CopyFloor"];
    if (floor > 0) {
        std::printf("\nfloor (2 x 64,000-byte memcpy): %.0f ns\n", floor);
        for (const char* name : {"FrameRising", "FrameSettled"})
            if (reporter.nanoseconds.count(name))
                std::printf("%-13s %8.0f ns = %.2f x the floor\n", name, reporter.nanoseconds[name],
                            reporter.nanoseconds[name] / floor);
    }
    benchmark::Shutdown();
}
