// What the character-cell picture costs at 80 x 25 in each mode: the bytes of the first
// frame, of a settled frame sent after the one before it, and of one sent after every third
// (about 23 a second, as a link of 56 kbit/s may take them), and the time to work one out.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "assets/palette.h"
#include "bench/intro_frames.h"
#include "control/terminal/cells.h"

namespace {

constexpr int Columns = 80, Rows = 25;
constexpr int Settled = 180, Period = 128; // the settled picture repeats every 128 frames

const std::vector<std::vector<uint8_t>>& frames() {
    static const std::vector<std::vector<uint8_t>> frames = introFrames(Settled + Period + 1);
    return frames;
}

// The average bytes a frame when every `step`-th settled frame is sent.
double settledBytes(CellMode mode, int step) {
    CellPicture picture;
    picture.place(mode, fitCellPicture(Columns, Rows));
    std::string out;
    picture.update(frames()[Settled].data(), PaletteTable, out);
    size_t bytes = 0, sent = 0;
    for (int k = Settled + step; k <= Settled + Period; k += step, ++sent) {
        out.clear();
        picture.update(frames()[static_cast<size_t>(k)].data(), PaletteTable, out);
        bytes += out.size();
    }
    return static_cast<double>(bytes) / static_cast<double>(sent);
}

void Cells(benchmark::State& state, CellMode mode) {
    CellPicture picture;
    picture.place(mode, fitCellPicture(Columns, Rows));
    std::string out;
    picture.update(frames()[0].data(), PaletteTable, out);
    state.counters["first_frame_bytes"] = static_cast<double>(out.size());
    size_t k = Settled;
    for (auto _ : state) {
        out.clear();
        picture.update(frames()[k].data(), PaletteTable, out);
        benchmark::DoNotOptimize(out.data());
        k = k == frames().size() - 1 ? Settled : k + 1;
    }
    state.counters["bytes_a_frame"] = settledBytes(mode, 1);
    state.counters["bytes_every_third"] = settledBytes(mode, 3);
}
// While the water rises, more cells change each frame: the encoder's heaviest work.
void CellsRising(benchmark::State& state, CellMode mode) {
    CellPicture picture;
    picture.place(mode, fitCellPicture(Columns, Rows));
    std::string out;
    size_t k = 0, bytes = 0, sent = 0;
    for (auto _ : state) {
        out.clear();
        picture.update(frames()[k].data(), PaletteTable, out);
        bytes += out.size();
        ++sent;
        k = k + 1 == Settled ? 1 : k + 1;
    }
    state.counters["bytes_a_frame"] = static_cast<double>(bytes) / static_cast<double>(sent);
}
BENCHMARK_CAPTURE(CellsRising, UnicodeTrueColour, {CellGlyphs::Unicode, CellColours::TrueColour});
BENCHMARK_CAPTURE(CellsRising, Cp437Standard16, {CellGlyphs::Cp437, CellColours::Standard16});

BENCHMARK_CAPTURE(Cells, UnicodeTrueColour, {CellGlyphs::Unicode, CellColours::TrueColour});
BENCHMARK_CAPTURE(Cells, Unicode256, {CellGlyphs::Unicode, CellColours::Indexed256});
BENCHMARK_CAPTURE(Cells, Cp437Palette16, {CellGlyphs::Cp437, CellColours::Palette16});
BENCHMARK_CAPTURE(Cells, Cp437Standard16, {CellGlyphs::Cp437, CellColours::Standard16});

} // namespace
