// What the terminal front end pays to encode a settled frame's band (scale 2, 20-pixel
// cells), and how many bytes it sends, beside libsixel given the same nine colours and
// indices: the reason it has its own encoder.
#include <benchmark/benchmark.h>

#include <sixel.h>
#include <string>
#include <vector>

#include "assets/palette.h"
#include "bench/intro_frames.h"
#include "control/emulated/pc.h"
#include "control/terminal/sixel.h"

namespace {

constexpr int Scale = 2, CellHeight = 20, Frames = 140;

// Settled frames, one after another.
const std::vector<std::vector<uint8_t>>& settledFrames() {
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> all = introFrames(180 + Frames);
        return std::vector<std::vector<uint8_t>>(all.begin() + 180, all.end());
    }();
    return frames;
}

std::vector<uint8_t> dac() {
    return std::vector<uint8_t>(PaletteTable, PaletteTable + 768);
}

void TerminalBand(benchmark::State& state) {
    const auto& frames = settledFrames();
    const std::vector<uint8_t> levels = dac();
    SixelPicture picture;
    picture.place({Scale, false}, {0, 0, CellHeight});
    std::string out;
    picture.update(frames.back().data(), levels.data(), out);
    size_t k = 0, bytes = 0, bands = 0;
    for (auto _ : state) {
        out.clear();
        picture.update(frames[k].data(), levels.data(), out);
        bytes += out.size();
        ++bands;
        k = (k + 1) % frames.size();
    }
    state.counters["bytes_a_frame"] = static_cast<double>(bytes) / static_cast<double>(bands);
}
BENCHMARK(TerminalBand);

// The same bands through libsixel: the changed rows aligned to cells, palette indices.
void TerminalBandLibsixel(benchmark::State& state) {
    const auto& frames = settledFrames();
    const std::vector<uint8_t> levels = dac();
    uint8_t colours[SixelColours * 3];
    for (int i = 0; i < SixelColours * 3; ++i)
        colours[i] = eightBitLevel(levels[static_cast<size_t>(i)]);
    std::string out;
    sixel_dither_t* dither = nullptr;
    sixel_output_t* output = nullptr;
    sixel_dither_new(&dither, SixelColours, nullptr);
    sixel_dither_set_palette(dither, colours);
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
    sixel_dither_set_body_only(dither, 1);
    sixel_output_new(
        &output,
        [](char* data, int size, void* text) {
            static_cast<std::string*>(text)->append(data, static_cast<size_t>(size));
            return 0;
        },
        &out, nullptr);
    const PictureShape shape{Scale, false};
    FrameChanges changes;
    changes.take(frames.back().data(), levels.data());
    std::vector<uint8_t> band(static_cast<size_t>(shape.width() * shape.height()));
    size_t k = 0, bytes = 0, bands = 0;
    for (auto _ : state) {
        RowSpan rows =
            shape.pictureRows(changes.take(frames[k].data(), levels.data())).alignedTo(CellHeight);
        const int height = rows.last - rows.first + 1;
        for (int y = 0; y < height; ++y)
            shape.row(frames[k].data(), rows.first + y,
                      &band[static_cast<size_t>(y * shape.width())]);
        out.clear();
        sixel_encode(band.data(), shape.width(), height, 8, dither, output);
        bytes += out.size();
        ++bands;
        k = (k + 1) % frames.size();
    }
    state.counters["bytes_a_frame"] = static_cast<double>(bytes) / static_cast<double>(bands);
    sixel_output_unref(output);
    sixel_dither_unref(dither);
}
BENCHMARK(TerminalBandLibsixel);

} // namespace
