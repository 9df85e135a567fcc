// The pictures written for --screenshot, --gif and --rgb, read back with libpng and giflib:
// sizes, every pixel against the frame through the DAC, and the GIF's timing and loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "assets/palette.h"
#include "control/desktop/output_file.h"
#include "control/desktop/recording.h"
#include "tests/emulated_run.h"
#include "tests/picture_decode.h"

namespace {

// The intro's first frames, shown once for all the checks here.
const IntroRun& introFrames() {
    static const IntroRun run = [] {
        RunSetup setup;
        setup.frames = 200; // the water has settled and the text is drawn over it
        setup.keepFrames = true;
        return runEmulated(setup);
    }();
    return run;
}

class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn-rec.XXXXXX");
        path_ = mkdtemp(pattern.data());
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    std::string file(const char* name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

uint32_t hexColour(const uint8_t* rgb) {
    return static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
}

// The picture a frame should become: picture row y shows frame row y * 200 / height, and
// picture column x frame column x / scale.
std::vector<uint8_t> expectedPicture(const uint8_t* frame, const uint8_t* dac, int scale, int width,
                                     int height) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* level = &dac[frame[(y * 200 / height) * 320 + x / scale] * 3];
            for (int c = 0; c < 3; ++c)
                rgb.push_back(static_cast<uint8_t>(std::lround(level[c] * 255.0 / 63.0)));
        }
    }
    return rgb;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TrueColours, EverySixBitLevelBecomesTheNearestEightBitLevel) {
    for (int level = 0; level < 64; ++level)
        EXPECT_EQ(eightBitLevel(static_cast<uint8_t>(level)), std::lround(level * 255.0 / 63.0))
            << "level " << level;
    uint8_t colours[768];
    trueColours(PaletteTable, colours);
    const uint32_t sceneColours[] = {0x5D6DA6, 0x395582, 0x244569, 0x002D51, 0xFFFFFF, 0xFFFFFF};
    for (int index = 1; index <= 6; ++index)
        EXPECT_EQ(hexColour(&colours[index * 3]), sceneColours[index - 1]) << "index " << index;
}

struct ShapeCase {
    const char* name;
    int scale;
    bool aspect;
    int width;
    int height;
    std::vector<int> firstRows; // the frame rows shown in picture rows 0, 1, 2, ...
};

void PrintTo(const ShapeCase& shape, std::ostream* out) {
    *out << shape.name;
}

class PictureShapes : public testing::TestWithParam<ShapeCase> {};

// A PNG and a frame of the RGB stream: the size asked for, and every pixel the colour of
// its frame pixel through the DAC.
TEST_P(PictureShapes, PngAndRgbFrameShowTheFrameThroughTheDac) {
    const ShapeCase& shape = GetParam();
    const IntroRun& run = introFrames();
    PictureShape picture{shape.scale, shape.aspect};
    ASSERT_EQ(picture.width(), shape.width);
    ASSERT_EQ(picture.height(), shape.height);
    for (size_t y = 0; y < shape.firstRows.size(); ++y)
        EXPECT_EQ(picture.frameRow(static_cast<int>(y)), shape.firstRows[y]) << "row " << y;

    TemporaryDirectory directory;
    OutputFile png, rgb;
    ASSERT_TRUE(png.open(directory.file("frame.png")));
    ASSERT_TRUE(writePng(png, run.lastFrame.data(), run.lastDac.data(), picture));
    ASSERT_TRUE(png.commit()) << png.error();
    ASSERT_TRUE(rgb.open(directory.file("frame.rgb")));
    ASSERT_TRUE(writeRgbFrame(rgb, run.lastFrame.data(), run.lastDac.data(), picture));
    ASSERT_TRUE(rgb.commit()) << rgb.error();

    std::vector<uint8_t> expected = expectedPicture(run.lastFrame.data(), run.lastDac.data(),
                                                    shape.scale, shape.width, shape.height);
    Picture decoded;
    std::string error;
    ASSERT_TRUE(readPng(directory.file("frame.png"), decoded, error)) << error;
    EXPECT_EQ(decoded.width, shape.width);
    EXPECT_EQ(decoded.height, shape.height);
    EXPECT_TRUE(decoded.rgb == expected) << "the PNG's pixels differ from the frame's";
    EXPECT_TRUE(fileBytes(directory.file("frame.rgb")) == expected)
        << "the RGB frame differs from the frame";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PictureShapes,
    testing::Values(ShapeCase{"AsIs", 1, false, 320, 200, {0, 1, 2, 3, 4, 5}},
                    ShapeCase{"Twice", 2, false, 640, 400, {0, 0, 1, 1, 2, 2}},
                    ShapeCase{"FourToThree", 1, true, 320, 240, {0, 0, 1, 2, 3, 4, 5, 5, 6}},
                    ShapeCase{"TwiceFourToThree", 2, true, 640, 480, {0, 0, 0, 1, 1, 2, 2, 2}},
                    ShapeCase{
                        "Largest", 10, true, 3200, 2400, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

// 71 frames make a GIF of frames 1, 3, ..., 71 that loops for ever, with the DAC as its
// colour table, and whose delays add up to the intro's own time, rounded, after every frame.
TEST(Gif, HoldsEverySecondFrameAtTheIntrosSpeedAndLoops) {
    const IntroRun& run = introFrames();
    TemporaryDirectory directory;
    OutputFile file;
    ASSERT_TRUE(file.open(directory.file("intro.gif")));
    GifRecording gif;
    gif.start(file, {});
    for (size_t frame = 0; frame < 71; ++frame)
        ASSERT_TRUE(gif.addFrame(run.frames[frame].data(), run.lastDac.data())) << file.error();
    ASSERT_TRUE(gif.finish()) << file.error();
    ASSERT_TRUE(file.commit()) << file.error();

    Animation animation;
    std::string error;
    ASSERT_TRUE(readGif(directory.file("intro.gif"), animation, error)) << error;
    EXPECT_EQ(animation.width, 320);
    EXPECT_EQ(animation.height, 200);
    EXPECT_EQ(animation.loops, 0);
    ASSERT_EQ(animation.frames.size(), 36u);
    ASSERT_EQ(animation.screenColours.size(), 768u);
    const uint32_t sceneColours[] = {0x5D6DA6, 0x395582, 0x244569, 0x002D51, 0xFFFFFF, 0xFFFFFF};
    for (int index = 1; index <= 6; ++index)
        EXPECT_EQ(hexColour(&animation.screenColours[index * 3]), sceneColours[index - 1]);

    const double framesPerSecond = 25'175'000.0 / (800 * 449);
    int shown = 0; // hundredths of a second
    for (size_t k = 0; k < animation.frames.size(); ++k) {
        EXPECT_GE(animation.delays[k], 2) << "frame " << k;
        shown += animation.delays[k];
        EXPECT_EQ(shown, std::lround(2.0 * (k + 1) * 100 / framesPerSecond)) << "frame " << k;
        EXPECT_TRUE(animation.frames[k].rgb ==
                    expectedPicture(run.frames[2 * k].data(), run.lastDac.data(), 1, 320, 200))
            << "GIF frame " << k << " is not intro frame " << 2 * k + 1;
    }
}

// A frame shown with other colours in the DAC keeps them: it carries a table of its own.
TEST(Gif, FrameWithAnotherDacShowsItsColours) {
    const IntroRun& run = introFrames();
    std::vector<uint8_t> dac = run.lastDac;
    dac[1 * 3] = 63; // index 1 turns from light blue to pink
    TemporaryDirectory directory;
    OutputFile file;
    ASSERT_TRUE(file.open(directory.file("dac.gif")));
    GifRecording gif;
    gif.start(file, {});
    ASSERT_TRUE(gif.addFrame(run.lastFrame.data(), run.lastDac.data()));
    ASSERT_TRUE(gif.addFrame(run.lastFrame.data(), run.lastDac.data()));
    ASSERT_TRUE(gif.addFrame(run.lastFrame.data(), dac.data()));
    ASSERT_TRUE(gif.finish() && file.commit()) << file.error();

    Animation animation;
    std::string error;
    ASSERT_TRUE(readGif(directory.file("dac.gif"), animation, error)) << error;
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_TRUE(animation.frames[0].rgb ==
                expectedPicture(run.lastFrame.data(), run.lastDac.data(), 1, 320, 200));
    EXPECT_TRUE(animation.frames[1].rgb ==
                expectedPicture(run.lastFrame.data(), dac.data(), 1, 320, 200));
}

} // namespace
