#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "control/picture/picture.h"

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

TEST(PictureShape, PictureRowsAreTheRowsShowingTheFrameRows) {
    for (PictureShape shape : {PictureShape{1, false}, PictureShape{1, true}, PictureShape{2, true},
                               PictureShape{3, false}, PictureShape{7, true}}) {
        for (int first = 0; first < ScreenHeight; first += 13) {
            for (int last : {first, first + 1, ScreenHeight - 1}) {
                if (last >= ScreenHeight) continue;
                RowSpan rows = shape.pictureRows({first, last});
                std::string name = "scale " + std::to_string(shape.scale) +
                                   (shape.aspect ? " aspect" : "") + ", frame rows " +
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
        EXPECT_EQ(shape.pictureRows({ScreenHeight - 1, ScreenHeight - 1}).last, shape.height() - 1);
    }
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
// and column, at every size.
TEST(PictureShape, FirstPictureRowAndColumnOfEachFrameRowAndColumn) {
    for (int scale = 1; scale <= 10; ++scale) {
        for (bool aspect : {false, true}) {
            PictureShape shape{scale, aspect};
            for (int y = 0; y < shape.height(); ++y) {
                int r = shape.frameRow(y);
                bool first = y == 0 || shape.frameRow(y - 1) != r;
                EXPECT_EQ(shape.pictureRow(r) == y, first) << scale << aspect << " row " << y;
            }
            EXPECT_EQ(shape.pictureRow(ScreenHeight), shape.height());
            for (int x = 0; x < shape.width(); ++x)
                EXPECT_EQ(shape.pictureColumn(shape.frameColumn(x)) == x, x % scale == 0);
        }
    }
}
