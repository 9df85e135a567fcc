// The pictures written for --screenshot, --gif, --webp and --rgb, read back with libpng, giflib
// and libwebp: sizes, every pixel of every frame against the intro's frames through the DAC,
// and the animations' timing and loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "assets/palette.h"
#include "assets/texts.h"
#include "control/picture/text_screen.h"
#include "control/recordings/gif.h"
#include "control/recordings/output_file.h"
#include "control/recordings/png.h"
#include "control/recordings/raw_rgb.h"
#include "control/recordings/webp.h"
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
// its frame pixel through the DAC. The PNG's palette holds just the colours the frame shows.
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
    std::set<uint32_t> colours; // the frame's: indices 1 to 4 and 6
    for (size_t i = 0; i < expected.size(); i += 3)
        colours.insert(hexColour(&expected[i]));
    EXPECT_EQ(decoded.paletteEntries, static_cast<int>(colours.size()))
        << "the PNG's palette is not the colours the frame shows";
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

// The text screen the window ends on, saved by F12 as the frame is: 720 x 400, enlarged by
// the scale and stretched to 4:3 by repeating rows, every pixel its colour of mode 03h, the
// palette the two it shows (light grey on black), one bit a pixel.
TEST(Png, TextScreenAtItsOwnSizeInItsOwnColours) {
    TextScreen screen;
    const std::string credit(CreditMessage, std::strchr(CreditMessage, '$'));
    screen.write(credit.data(), credit.size());
    std::vector<uint8_t> pixels(static_cast<size_t>(TextScreenSize.width) * TextScreenSize.height);
    screen.render(true, pixels.data());
    uint8_t dac[768];
    textDac(dac);
    const struct {
        PictureShape shape;
        int width, height;
    } cases[] = {{{1, false, TextScreenSize}, 720, 400}, {{2, true, TextScreenSize}, 1440, 1080}};
    for (const auto& c : cases) {
        TemporaryDirectory directory;
        OutputFile png;
        ASSERT_TRUE(png.open(directory.file("text.png")));
        ASSERT_TRUE(writePng(png, pixels.data(), dac, c.shape));
        ASSERT_TRUE(png.commit()) << png.error();
        Picture decoded;
        std::string error;
        ASSERT_TRUE(readPng(directory.file("text.png"), decoded, error)) << error;
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        EXPECT_EQ(decoded.paletteEntries, 2);
        size_t faults = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t index = pixels[static_cast<size_t>(y * 400 / c.height) * 720 +
                                             static_cast<size_t>(x / c.shape.scale)];
                const uint8_t* rgb = &decoded.rgb[(static_cast<size_t>(y) * c.width + x) * 3];
                faults += !std::equal(rgb, rgb + 3, TextColours[index]);
            }
        EXPECT_EQ(faults, 0u) << c.width << " x " << c.height;
    }
}

// The shapes the animations are checked at: as is, 4:3 at scale 1 (where frame rows are
// shown once or twice) and 4:3 at scale 2.
struct AnimationShape {
    const char* name;
    int scale;
    bool aspect;
};

void PrintTo(const AnimationShape& shape, std::ostream* out) {
    *out << shape.name;
}

const AnimationShape AnimationShapes[] = {
    {"AsIs", 1, false}, {"FourToThree", 1, true}, {"TwiceFourToThree", 2, true}};

std::string shapeName(const testing::TestParamInfo<AnimationShape>& info) {
    return info.param.name;
}

// The intro's frames 0, step, 2 step, ... below `count`, each shown from time
// round(n * unitsPerSecond / 70.086) until the next one's: the animation's frames must start
// at such times, each one show the intro frame of every time it covers, and the last one end
// at the next taken frame's time. Consecutive frames differ: one that changes nothing only
// makes the one before it last longer.
void expectIntroTimeline(const Animation& animation, const IntroRun& run, size_t count, size_t step,
                         double unitsPerSecond, const PictureShape& shape) {
    const double framesPerSecond = 25'175'000.0 / (800 * 449);
    auto time = [&](size_t n) { return std::lround(n * unitsPerSecond / framesPerSecond); };
    ASSERT_FALSE(animation.frames.empty());
    size_t k = 0;   // the animation's frame shown at the intro frame's time
    long start = 0; // when frame k starts
    for (size_t n = 0; n < count; n += step) {
        while (k + 1 < animation.frames.size() && start + animation.delays[k] <= time(n))
            start += animation.delays[k++];
        ASSERT_TRUE(start <= time(n) && time(n) < start + animation.delays[k])
            << "no frame is shown at the time of intro frame " << n + 1;
        if (start == time(n) && k > 0) {
            EXPECT_FALSE(animation.frames[k].rgb == animation.frames[k - 1].rgb)
                << "frame " << k << " repeats the one before";
        }
        EXPECT_TRUE(animation.frames[k].rgb == expectedPicture(run.frames[n].data(),
                                                               run.lastDac.data(), shape.scale,
                                                               shape.width(), shape.height()))
            << "at the time of intro frame " << n + 1 << " frame " << k << " shows another";
    }
    EXPECT_EQ(k + 1, animation.frames.size()) << "frames after the last intro frame";
    size_t end = (count + step - 1) / step * step;
    EXPECT_EQ(start + animation.delays[k], time(end)) << "the last frame ends off the clock";
}

class GifAnimation : public testing::TestWithParam<AnimationShape> {};

// 71 frames make a GIF of frames 1, 3, ..., 71 at the intro's own times, rounded to 1/100 s,
// that loops for ever. Its colour table holds the DAC's distinct colours in 8 entries; every
// image after the first covers just the rectangle that changed.
TEST_P(GifAnimation, HoldsEverySecondFrameAtTheIntrosTimesInChangedRectangles) {
    const IntroRun& run = introFrames();
    PictureShape shape{GetParam().scale, GetParam().aspect};
    TemporaryDirectory directory;
    OutputFile file;
    ASSERT_TRUE(file.open(directory.file("intro.gif")));
    GifRecording gif;
    gif.start(file, shape);
    for (size_t frame = 0; frame < 71; ++frame)
        ASSERT_TRUE(gif.addFrame(run.frames[frame].data(), run.lastDac.data())) << file.error();
    ASSERT_TRUE(gif.finish()) << file.error();
    ASSERT_TRUE(file.commit()) << file.error();

    Animation animation;
    std::string error;
    ASSERT_TRUE(readGif(directory.file("intro.gif"), animation, error)) << error;
    EXPECT_EQ(animation.width, shape.width());
    EXPECT_EQ(animation.height, shape.height());
    EXPECT_EQ(animation.loops, 0);
    // Black, the four blues, white, and the magenta of the entries never drawn with.
    ASSERT_EQ(animation.screenColours.size(), 8u * 3);
    std::set<uint32_t> table;
    for (size_t i = 0; i < 7; ++i)
        table.insert(hexColour(&animation.screenColours[i * 3]));
    EXPECT_EQ(table, (std::set<uint32_t>{0x000000, 0x5D6DA6, 0x395582, 0x244569, 0x002D51, 0xFFFFFF,
                                         0xFF00FF}));
    for (int delay : animation.delays)
        EXPECT_GE(delay, 2) << "browsers would show this delay as 1/10 s";
    expectIntroTimeline(animation, run, 71, 2, 100, shape);

    ASSERT_EQ(animation.areas.size(), animation.frames.size());
    EXPECT_EQ(animation.areas[0], (std::array<int, 4>{0, 0, shape.width(), shape.height()}));
    for (size_t k = 1; k < animation.frames.size(); ++k) {
        const std::vector<uint8_t>& before = animation.frames[k - 1].rgb;
        const std::vector<uint8_t>& after = animation.frames[k].rgb;
        int left = shape.width(), top = shape.height(), right = -1, bottom = -1;
        for (int y = 0; y < shape.height(); ++y)
            for (int x = 0; x < shape.width(); ++x) {
                size_t at = (static_cast<size_t>(y) * shape.width() + x) * 3;
                if (std::equal(&before[at], &before[at + 3], &after[at])) continue;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        EXPECT_EQ(animation.areas[k],
                  (std::array<int, 4>{left, top, right - left + 1, bottom - top + 1}))
            << "image " << k << " is not the rectangle that changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GifAnimation, testing::ValuesIn(AnimationShapes), shapeName);

// Frames shown with other colours in the DAC keep them, whether the colours are in the
// screen's table (two entries swapped) or not (a pink one, which needs a table of its own),
// and the frames after them are drawn right over them.
TEST(Gif, FramesWithAnotherDacShowTheirColours) {
    const IntroRun& run = introFrames();
    const std::vector<uint8_t>& dac = run.lastDac;
    std::vector<uint8_t> pink = dac, swapped = dac;
    pink[1 * 3] = 63; // index 1 turns from light blue to pink
    std::copy(&dac[2 * 3], &dac[3 * 3], &swapped[1 * 3]);
    std::copy(&dac[1 * 3], &dac[2 * 3], &swapped[2 * 3]);
    const uint8_t* settled = run.lastFrame.data();
    const uint8_t* rising = run.frames[100].data();
    const struct {
        const uint8_t* frame;
        const uint8_t* dac;
    } shown[] = {{settled, dac.data()},   {settled, pink.data()}, {rising, pink.data()},
                 {rising, dac.data()},    {settled, dac.data()},  {settled, swapped.data()},
                 {rising, swapped.data()}};
    TemporaryDirectory directory;
    OutputFile file;
    ASSERT_TRUE(file.open(directory.file("dac.gif")));
    GifRecording gif;
    gif.start(file, {});
    for (const auto& [frame, colours] : shown) {
        ASSERT_TRUE(gif.addFrame(frame, colours));
        ASSERT_TRUE(gif.addFrame(frame, colours)); // the GIF takes every second frame
    }
    ASSERT_TRUE(gif.finish() && file.commit()) << file.error();

    Animation animation;
    std::string error;
    ASSERT_TRUE(readGif(directory.file("dac.gif"), animation, error)) << error;
    ASSERT_EQ(animation.frames.size(), std::size(shown));
    for (size_t k = 0; k < std::size(shown); ++k)
        EXPECT_TRUE(animation.frames[k].rgb ==
                    expectedPicture(shown[k].frame, shown[k].dac, 1, 320, 200))
            << "frame " << k;
}

// A picture that stays the same for longer than a GIF delay can hold (655.35 s) goes on in a
// second image of one transparent pixel.
TEST(Gif, StillPictureOutlastingTheLongestDelay) {
    const IntroRun& run = introFrames();
    TemporaryDirectory directory;
    OutputFile file;
    ASSERT_TRUE(file.open(directory.file("still.gif")));
    GifRecording gif;
    gif.start(file, {});
    const uint64_t frames = 70 * 700; // about 700 s
    for (uint64_t frame = 0; frame < frames; ++frame)
        ASSERT_TRUE(gif.addFrame(run.lastFrame.data(), run.lastDac.data()));
    ASSERT_TRUE(gif.finish() && file.commit()) << file.error();

    Animation animation;
    std::string error;
    ASSERT_TRUE(readGif(directory.file("still.gif"), animation, error)) << error;
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_EQ(animation.areas[1], (std::array<int, 4>{0, 0, 1, 1}));
    EXPECT_TRUE(animation.frames[1].rgb == animation.frames[0].rgb);
    const double framesPerSecond = 25'175'000.0 / (800 * 449);
    EXPECT_LE(animation.delays[0], 0xFFFF);
    EXPECT_EQ(animation.delays[0] + animation.delays[1],
              std::lround(frames * 100 / framesPerSecond));
}

class WebpAnimation : public testing::TestWithParam<AnimationShape> {};

// 71 frames make a WebP of every one of them at the intro's own times, rounded to the
// millisecond, that loops for ever.
TEST_P(WebpAnimation, HoldsEveryFrameAtTheIntrosTimes) {
    const IntroRun& run = introFrames();
    PictureShape shape{GetParam().scale, GetParam().aspect};
    TemporaryDirectory directory;
    OutputFile file;
    ASSERT_TRUE(file.open(directory.file("intro.webp")));
    WebpRecording webp;
    webp.start(file, shape);
    for (size_t frame = 0; frame < 71; ++frame)
        ASSERT_TRUE(webp.addFrame(run.frames[frame].data(), run.lastDac.data())) << file.error();
    ASSERT_TRUE(webp.finish()) << file.error();
    ASSERT_TRUE(file.commit()) << file.error();

    Animation animation;
    std::string error;
    ASSERT_TRUE(readWebp(directory.file("intro.webp"), animation, error)) << error;
    EXPECT_EQ(animation.width, shape.width());
    EXPECT_EQ(animation.height, shape.height());
    EXPECT_EQ(animation.loops, 0);
    expectIntroTimeline(animation, run, 71, 1, 1000, shape);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WebpAnimation, testing::ValuesIn(AnimationShapes), shapeName);

// Frames k start at k * 14.268 ms rounded: delays of 14 and 15 ms, and never more than half
// a millisecond off the clock, however long the recording.
TEST(Webp, FrameTimesStayWithinHalfAMillisecondOfTheClock) {
    const long double framesPerSecond = 25'175'000.0L / (800 * 449);
    for (uint64_t n : {0ull, 1ull, 2ull, 7ull, 700ull, 70'086ull, 10'000'000ull}) {
        long double exact = n * 1000 / framesPerSecond;
        EXPECT_LE(std::fabs(WebpRecording::frameMilliseconds(n) - exact), 0.5L) << n;
        int64_t delay =
            WebpRecording::frameMilliseconds(n + 1) - WebpRecording::frameMilliseconds(n);
        EXPECT_TRUE(delay == 14 || delay == 15) << n;
    }
}

// A frame shown with other colours in the DAC keeps them.
TEST(Webp, FramesWithAnotherDacShowTheirColours) {
    const IntroRun& run = introFrames();
    std::vector<uint8_t> pink = run.lastDac;
    pink[1 * 3] = 63;
    TemporaryDirectory directory;
    OutputFile file;
    ASSERT_TRUE(file.open(directory.file("dac.webp")));
    WebpRecording webp;
    webp.start(file, {});
    ASSERT_TRUE(webp.addFrame(run.lastFrame.data(), run.lastDac.data()));
    ASSERT_TRUE(webp.addFrame(run.lastFrame.data(), pink.data()));
    ASSERT_TRUE(webp.finish() && file.commit()) << file.error();

    Animation animation;
    std::string error;
    ASSERT_TRUE(readWebp(directory.file("dac.webp"), animation, error)) << error;
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_TRUE(animation.frames[0].rgb ==
                expectedPicture(run.lastFrame.data(), run.lastDac.data(), 1, 320, 200));
    EXPECT_TRUE(animation.frames[1].rgb ==
                expectedPicture(run.lastFrame.data(), pink.data(), 1, 320, 200));
}

} // namespace
