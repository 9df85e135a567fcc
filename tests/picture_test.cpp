#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "control/picture/picture.h"
#include "control/picture/text_screen.h"

TEST(FrameChanges, TellsTheRowsBetweenTheFirstAndLastChange) {
    std::vector<uint8_t> frame(FrameBytes, 1), dac(768, 0);
    FrameChanges changes;
    RowSpan all = changes.take(frame.data(), dac.data());
    EXPECT_EQ(all.first, 0);
    EXPECT_EQ(all.last, ScreenHeight - 1);
    EXPECT_TRUE(changes.take(frame.data(), dac.data()).empty());

    frame[5 * ScreenWidth + 319] = 2;
    frame[100 * ScreenWidth] = 2;
    RowSpan some = changes.take(frame.data(), dac.data());
    EXPECT_EQ(some.first, 5);
    EXPECT_EQ(some.last, 100);
    EXPECT_TRUE(changes.take(frame.data(), dac.data()).empty());

    frame[199 * ScreenWidth + 7] = 3;
    RowSpan last = changes.take(frame.data(), dac.data());
    EXPECT_EQ(last.first, 199);
    EXPECT_EQ(last.last, 199);

    dac[40] = 1; // a palette change redraws everything
    RowSpan palette = changes.take(frame.data(), dac.data());
    EXPECT_EQ(palette.first, 0);
    EXPECT_EQ(palette.last, ScreenHeight - 1);

    changes.reset();
    EXPECT_EQ(changes.take(frame.data(), dac.data()).last, ScreenHeight - 1);
}

namespace {

struct PlaceCase {
    Scaling scaling;
    int outputWidth, outputHeight;
    Placement expected;
    SourceSize source = {};
};

std::string describe(const Placement& p) {
    return std::to_string(p.width) + "x" + std::to_string(p.height) + " at " + std::to_string(p.x) +
           "," + std::to_string(p.y) + " by " + std::to_string(p.factorX) + "x" +
           std::to_string(p.factorY);
}

} // namespace

TEST(PlacePicture, CentresThePictureAsEachScalingSays) {
    const PlaceCase cases[] = {
        // 4:3 as large as fits; sharp's whole factors are what fits in that.
        {Scaling::Sharp, 960, 720, {0, 0, 960, 720, 3, 3}},
        {Scaling::Sharp, 1280, 960, {0, 0, 1280, 960, 4, 4}},
        {Scaling::Sharp, 1920, 1080, {240, 0, 1440, 1080, 4, 5}},
        {Scaling::Sharp, 1000, 1000, {0, 125, 1000, 750, 3, 3}},
        {Scaling::Sharp, 160, 100, {13, 0, 133, 100, 1, 1}},
        {Scaling::Nearest, 1024, 768, {0, 0, 1024, 768, 1, 1}},
        // Whole blocks: a pixel 1 to 1.5 times as tall as wide, as near 1.2 as fits.
        {Scaling::Integer, 960, 720, {0, 60, 960, 600, 3, 3}},
        {Scaling::Integer, 1024, 768, {32, 84, 960, 600, 3, 3}},
        {Scaling::Integer, 1280, 960, {160, 80, 960, 800, 3, 4}},
        {Scaling::Integer, 1920, 1080, {320, 40, 1280, 1000, 4, 5}},
        {Scaling::Integer, 3840, 2160, {640, 80, 2560, 2000, 8, 10}},
        {Scaling::Integer, 800, 600, {80, 0, 640, 600, 2, 3}},
        {Scaling::Integer, 400, 1000, {40, 400, 320, 200, 1, 1}},
        {Scaling::Integer, 320, 200, {0, 0, 320, 200, 1, 1}},
        // Smaller than the frame: as nearest.
        {Scaling::Integer, 300, 200, {17, 0, 266, 200, 1, 1}},
        // The text screen's 720 x 400, whose pixel on a 4:3 screen is 1.35 times as tall as
        // wide: the same 4:3 rectangles, its own whole factors.
        {Scaling::Sharp, 960, 720, {0, 0, 960, 720, 1, 1}, TextScreenSize},
        {Scaling::Sharp, 1920, 1080, {240, 0, 1440, 1080, 2, 2}, TextScreenSize},
        {Scaling::Integer, 800, 600, {40, 100, 720, 400, 1, 1}, TextScreenSize},
        {Scaling::Integer, 1920, 1080, {240, 140, 1440, 800, 2, 2}, TextScreenSize},
        {Scaling::Integer, 2560, 1440, {560, 120, 1440, 1200, 2, 3}, TextScreenSize},
        {Scaling::Integer, 3840, 2160, {480, 80, 2880, 2000, 4, 5}, TextScreenSize},
        {Scaling::Integer, 640, 480, {0, 0, 640, 480, 1, 1}, TextScreenSize},
    };
    for (const PlaceCase& c : cases) {
        Placement place = placePicture(c.scaling, c.outputWidth, c.outputHeight, c.source);
        EXPECT_EQ(describe(place), describe(c.expected))
            << "scaling " << static_cast<int>(c.scaling) << " of " << c.source.width << "x"
            << c.source.height << " in " << c.outputWidth << "x" << c.outputHeight;
        EXPECT_EQ(place.source.width, c.source.width);
        EXPECT_EQ(place.source.height, c.source.height);
    }
}

namespace {

// A frame of small random indices, and colours whose four bytes differ.
std::vector<uint8_t> testFrame(uint32_t seed) {
    std::vector<uint8_t> frame(FrameBytes);
    for (uint8_t& index : frame) {
        seed = seed * 1103515245u + 12345u;
        index = static_cast<uint8_t>((seed >> 16) % 7);
    }
    return frame;
}

std::vector<uint32_t> testColours(uint32_t salt) {
    std::vector<uint32_t> colours(256);
    for (uint32_t i = 0; i < 256; ++i)
        colours[i] = (i * 0x3B1F6D27u) ^ salt;
    return colours;
}

// The whole picture drawn by a fresh scaler.
std::vector<uint32_t> drawWhole(Scaling scaling, int width, int height,
                                const std::vector<uint8_t>& frame,
                                const std::vector<uint32_t>& colours) {
    PictureScaler scaler;
    scaler.setUp(scaling, placePicture(scaling, width, height));
    const Placement& p = scaler.placement();
    std::vector<uint32_t> pixels(static_cast<size_t>(p.width) * p.height, 0xDEADBEEF);
    RowSpan rows = scaler.draw(frame.data(), colours.data(), {0, -1},
                               reinterpret_cast<uint8_t*>(pixels.data()), p.width * 4);
    EXPECT_EQ(rows.first, 0);
    EXPECT_EQ(rows.last, p.height - 1);
    return pixels;
}

} // namespace

TEST(PictureScaler, IntegerScalingMakesExactBlocks) {
    auto frame = testFrame(1);
    auto colours = testColours(0);
    auto pixels = drawWhole(Scaling::Integer, 1280, 960, frame, colours); // 3 x 4 blocks
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 960; ++x)
            ASSERT_EQ(pixels[y * 960 + x], colours[frame[(y / 4) * ScreenWidth + x / 3]])
                << x << "," << y;
    // Where 4:3 is whole factors (5 x 6 in 1600 x 1200), sharp scaling blends nothing.
    EXPECT_EQ(drawWhole(Scaling::Sharp, 1600, 1200, frame, colours),
              drawWhole(Scaling::Integer, 1600, 1200, frame, colours));
}

TEST(PictureScaler, SharpScalingBlendsOnlyTheEdgesBetweenRowsAndColumns) {
    // Two colours whose bytes are each other's complement: a blend of the two has each byte
    // as far between its ends as the others, whatever the weight.
    std::vector<uint32_t> colours(256, 0);
    colours[0] = 0xF0C3A50Fu;
    colours[1] = ~colours[0];
    auto sameWeightInEveryByte = [&](uint32_t pixel) {
        double first = -1;
        for (int shift = 0; shift < 32; shift += 8) {
            int end = static_cast<int>((colours[0] >> shift) & 0xFF);
            int value = static_cast<int>((pixel >> shift) & 0xFF);
            double weight = (value - end) / static_cast<double>(255 - 2 * end);
            if (first < 0) first = weight;
            if (weight < -0.01 || weight > 1.01 || std::abs(weight - first) > 0.02) return false;
        }
        return true;
    };
    // Stripes one frame row (then one frame column) wide, at 1024 x 768: 3.84 picture rows a
    // frame row and 3.2 columns a frame column, from whole blocks of 3 x 3.
    for (bool rows : {true, false}) {
        std::vector<uint8_t> frame(FrameBytes);
        for (int i = 0; i < FrameBytes; ++i)
            frame[i] = static_cast<uint8_t>((rows ? i / ScreenWidth : i % ScreenWidth) % 2);
        auto pixels = drawWhole(Scaling::Sharp, 1024, 768, frame, colours);
        const int length = rows ? 768 : 1024, stripes = rows ? ScreenHeight : ScreenWidth;
        int pure = 0;
        for (int i = 0; i < length; ++i) {
            uint32_t pixel = rows ? pixels[i * 1024] : pixels[i];
            if (pixel == colours[0] || pixel == colours[1])
                ++pure;
            else
                ASSERT_TRUE(sameWeightInEveryByte(pixel)) << std::hex << pixel;
        }
        // Most of each stripe is pure (2.56 of 3.84 rows, 2.13 of 3.2 columns), the rest is
        // the blended edges.
        EXPECT_GE(pure, 2 * stripes) << (rows ? "rows" : "columns");
        EXPECT_LT(pure, length) << (rows ? "rows" : "columns");
    }
}

TEST(PictureScaler, RedrawingTheChangedRowsGivesTheWholePicture) {
    const struct {
        Scaling scaling;
        int width, height;
    } shapes[] = {{Scaling::Sharp, 1024, 768},   {Scaling::Sharp, 960, 720},
                  {Scaling::Sharp, 200, 150},    {Scaling::Integer, 1280, 960},
                  {Scaling::Nearest, 1000, 750}, {Scaling::Nearest, 250, 180}};
    const RowSpan spans[] = {{0, 0}, {50, 60}, {199, 199}, {0, 199}, {120, 121}};
    auto before = testFrame(2);
    auto colours = testColours(0x5A5A5A5Au);
    for (const auto& shape : shapes) {
        PictureScaler scaler;
        scaler.setUp(shape.scaling, placePicture(shape.scaling, shape.width, shape.height));
        const Placement& p = scaler.placement();
        std::vector<uint32_t> pixels(static_cast<size_t>(p.width) * p.height);
        auto* bytes = reinterpret_cast<uint8_t*>(pixels.data());
        scaler.draw(before.data(), colours.data(), {0, -1}, bytes, p.width * 4);
        auto frame = before;
        for (const RowSpan& span : spans) {
            auto changed = testFrame(static_cast<uint32_t>(span.first * 7 + span.last));
            std::copy(changed.begin() + span.first * ScreenWidth,
                      changed.begin() + (span.last + 1) * ScreenWidth,
                      frame.begin() + span.first * ScreenWidth);
            RowSpan rows = scaler.draw(frame.data(), colours.data(), span, bytes, p.width * 4);
            EXPECT_LE(rows.last - rows.first + 1, p.height);
            EXPECT_EQ(pixels, drawWhole(shape.scaling, shape.width, shape.height, frame, colours))
                << "rows " << span.first << " to " << span.last << " in " << shape.width << "x"
                << shape.height;
        }
        // New colours redraw everything, whatever rows are said to have changed.
        auto recoloured = testColours(0x12345678u);
        RowSpan all = scaler.draw(frame.data(), recoloured.data(), {0, -1}, bytes, p.width * 4);
        EXPECT_EQ(all.first, 0);
        EXPECT_EQ(all.last, p.height - 1);
        EXPECT_EQ(pixels, drawWhole(shape.scaling, shape.width, shape.height, frame, recoloured));
        // Nothing changed: nothing drawn.
        EXPECT_TRUE(
            scaler.draw(frame.data(), recoloured.data(), {0, -1}, bytes, p.width * 4).empty());
    }
}

TEST(FrameDue, LeavesFramesOutEvenlyForASlowerDisplay) {
    // Ten seconds of retraces: 701.
    const uint64_t retraces = 701;
    for (int rate : {24, 30, 50, 59, 60, 70}) {
        uint64_t shown = 0, previous = 0, longest = 0, shortest = retraces;
        for (uint64_t k = 1; k <= retraces; ++k) {
            if (!frameDue(k, rate)) continue;
            if (shown > 0) {
                longest = std::max(longest, k - previous);
                shortest = std::min(shortest, k - previous);
            }
            previous = k;
            ++shown;
        }
        // One frame a refresh, and the gaps between them differ by one retrace at most.
        EXPECT_NEAR(static_cast<double>(shown), rate * 10.0, 1.0) << rate << " Hz";
        EXPECT_LE(longest - shortest, 1u) << rate << " Hz";
    }
    // As fast as the clock or faster, or not known: every frame.
    for (int rate : {0, 71, 75, 120, 144, 240})
        for (uint64_t k = 0; k < retraces; ++k)
            ASSERT_TRUE(frameDue(k, rate)) << rate << " Hz, retrace " << k;
}

// The frame's shapes, and the text screen's (720 x 400, 720 x 540 with aspect).
TEST(PictureShape, PictureRowsAreTheRowsShowingTheFrameRows) {
    for (PictureShape shape :
         {PictureShape{1, false}, PictureShape{1, true}, PictureShape{2, true},
          PictureShape{3, false}, PictureShape{7, true}, PictureShape{1, false, TextScreenSize},
          PictureShape{1, true, TextScreenSize}, PictureShape{3, true, TextScreenSize}}) {
        const int sourceRows = shape.source.height;
        for (int first = 0; first < sourceRows; first += 13) {
            for (int last : {first, first + 1, sourceRows - 1}) {
                if (last >= sourceRows) continue;
                RowSpan rows = shape.pictureRows({first, last});
                std::string name = "scale " + std::to_string(shape.scale) +
                                   (shape.aspect ? " aspect" : "") + " of " +
                                   std::to_string(shape.source.width) + ", source rows " +
                                   std::to_string(first) + " to " + std::to_string(last);
                EXPECT_EQ(shape.frameRow(rows.first), first) << name;
                EXPECT_EQ(shape.frameRow(rows.last), last) << name;
                if (rows.first > 0) {
                    EXPECT_LT(shape.frameRow(rows.first - 1), first) << name;
                }
                if (rows.last + 1 < shape.height()) {
                    EXPECT_GT(shape.frameRow(rows.last + 1), last) << name;
                }
            }
        }
        EXPECT_EQ(shape.pictureRows({sourceRows - 1, sourceRows - 1}).last, shape.height() - 1);
    }
    EXPECT_EQ(PictureShape({2, true, TextScreenSize}).width(), 1440);
    EXPECT_EQ(PictureShape({2, true, TextScreenSize}).height(), 1080);
}

TEST(RowSpan, AlignedToWholeBlocks) {
    EXPECT_EQ(RowSpan({13, 27}).alignedTo(10).first, 10);
    EXPECT_EQ(RowSpan({13, 27}).alignedTo(10).last, 29);
    EXPECT_EQ(RowSpan({20, 29}).alignedTo(10).first, 20);
    EXPECT_EQ(RowSpan({20, 29}).alignedTo(10).last, 29);
    EXPECT_EQ(RowSpan({0, 0}).alignedTo(16).last, 15);
}

// The rectangle around every differing pixel, for changes at the frame's edges, inside it,
// and none.
TEST(DifferingArea, IsTheSmallestRectangleAroundTheChangedPixels) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changed; // x, y
        FrameArea area;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"one pixel", {{7, 9}}, {{9, 9}, 7, 7}},
        {"corners", {{0, 0}, {319, 199}}, {{0, 199}, 0, 319}},
        {"widest row inside", {{100, 10}, {5, 50}, {300, 50}, {150, 90}}, {{10, 90}, 5, 300}},
        {"a column", {{319, 3}, {319, 4}}, {{3, 4}, 319, 319}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> before(FrameBytes, 1), after = before;
        for (auto [x, y] : c.changed)
            after[y * ScreenWidth + x] = 2;
        FrameArea area = differingArea(before.data(), after.data());
        EXPECT_EQ(area.empty(), c.changed.empty()) << c.name;
        if (area.empty() || c.changed.empty()) continue;
        EXPECT_EQ(area.rows.first, c.area.rows.first) << c.name;
        EXPECT_EQ(area.rows.last, c.area.rows.last) << c.name;
        EXPECT_EQ(area.left, c.area.left) << c.name;
        EXPECT_EQ(area.right, c.area.right) << c.name;
    }
}

// pictureRow and pictureColumn give the first picture row and column that show a frame row
// and column, at every size, of the frame and of the text screen.
TEST(PictureShape, FirstPictureRowAndColumnOfEachFrameRowAndColumn) {
    for (SourceSize source : {SourceSize{}, TextScreenSize}) {
        for (int scale = 1; scale <= 10; ++scale) {
            for (bool aspect : {false, true}) {
                PictureShape shape{scale, aspect, source};
                for (int y = 0; y < shape.height(); ++y) {
                    int r = shape.frameRow(y);
                    bool first = y == 0 || shape.frameRow(y - 1) != r;
                    EXPECT_EQ(shape.pictureRow(r) == y, first)
                        << source.width << " " << scale << aspect << " row " << y;
                }
                EXPECT_EQ(shape.pictureRow(source.height), shape.height());
                for (int x = 0; x < shape.width(); ++x)
                    EXPECT_EQ(shape.pictureColumn(shape.frameColumn(x)) == x, x % scale == 0);
            }
        }
    }
}

// The common colour of a rectangle: the most frequent, ties to the lower index, the left-out
// colour not counted, and a rectangle of only that colour widened a row above and below at a
// time.
TEST(CommonColour, TheMostFrequentColourLeavingOneOut) {
    struct Case {
        const char* name;
        std::function<uint8_t(int x, int y)> paint; // rows 8 to 15 of columns 20 to 23
        uint8_t colour;
    };
    const Case cases[] = {
        {"most frequent", [](int x, int y) { return uint8_t(y < 12 || x == 20 ? 3 : 1); }, 3},
        {"a tie to the lower index", [](int x, int) { return uint8_t(x < 22 ? 4 : 3); }, 3},
        {"left out", [](int x, int y) { return uint8_t(x == 23 && y < 12 ? 4 : 6); }, 4},
        {"widened to the rows around it",
         [](int x, int y) {
             if (y == 9 && x == 20) return uint8_t{1};
             return uint8_t(y == 14 && x > 20 ? 4 : 6);
         },
         4},
        {"the rows around it tie",
         [](int, int y) {
             if (y == 9) return uint8_t{1};
             return uint8_t(y == 14 ? 4 : 6);
         },
         1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> frame(FrameBytes, 2);
        for (int y = 8; y <= 15; ++y)
            for (int x = 20; x <= 23; ++x)
                frame[static_cast<size_t>(y * ScreenWidth + x)] = c.paint(x, y);
        EXPECT_EQ(commonColour(frame.data(), {{10, 13}, 20, 23}, 6), c.colour) << c.name;
    }
    std::vector<uint8_t> text(FrameBytes, 6);
    EXPECT_EQ(commonColour(text.data(), {{10, 13}, 20, 23}, 6), 6) << "nothing but text";
}

// Blocks of 4 x 4 pixels of one colour each reduce to one pixel each; the full size is the
// frame itself; twice the size repeats every pixel.
TEST(ShrinkFrame, ReducesBlocksToTheirColour) {
    std::vector<uint8_t> frame(FrameBytes);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            frame[static_cast<size_t>(y * ScreenWidth + x)] = uint8_t(1 + (x / 4 + y / 4 * 3) % 5);
    struct Case {
        int width, height;
        std::function<uint8_t(int i, int j)> pixel;
    };
    const Case cases[] = {
        {80, 50, [](int i, int j) { return uint8_t(1 + (i + j * 3) % 5); }},
        {320, 200, [&](int i, int j) { return frame[static_cast<size_t>(j * ScreenWidth + i)]; }},
        {640, 400,
         [&](int i, int j) { return frame[static_cast<size_t>(j / 2 * ScreenWidth + i / 2)]; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(static_cast<size_t>(c.width * c.height));
        shrinkFrame(frame.data(), c.width, c.height, 0, pixels.data());
        int wrong = 0;
        for (int j = 0; j < c.height; ++j)
            for (int i = 0; i < c.width; ++i)
                wrong += pixels[static_cast<size_t>(j * c.width + i)] != c.pixel(i, j);
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height;
    }
}
