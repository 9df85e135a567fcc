// The composed backdrop: the picture above, its mirror image below.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "assets/picture.h"
#include "effects/backdrop.h"
#include "effects/frame.h"
#include "tests/emulated_run.h"

namespace {

TEST(Backdrop, PictureAboveAndItsMirrorImageBelow) {
    std::vector<uint8_t> block(65536, 0xEE);
    BackdropBuffer = {0x1000, block.data()};
    composeBackdrop();

    auto row = [&](int y) { return std::vector<uint8_t>(&block[y * 320], &block[y * 320 + 320]); };
    auto pictureRow = [](int y) {
        return std::vector<uint8_t>(&BackdropPicture[y * 320], &BackdropPicture[y * 320 + 320]);
    };
    for (int y = 0; y < 100; ++y) {
        EXPECT_EQ(row(y), pictureRow(y)) << "row " << y;
        EXPECT_EQ(row(100 + y), pictureRow(99 - y)) << "row " << 100 + y;
    }
    EXPECT_EQ(row(100), row(99));
    EXPECT_EQ(row(199), row(0));

    auto counts = histogram(block.data(), FrameBytes);
    EXPECT_EQ(counts[1] + counts[2], 64000u);
    // The bytes past the frame are never touched.
    for (size_t i = FrameBytes; i < block.size(); ++i)
        ASSERT_EQ(block[i], 0xEE);
}

TEST(Backdrop, PictureIsAnEvenMixOfItsTwoTones) {
    auto counts = histogram(BackdropPicture, PictureWidth * PictureHeight);
    EXPECT_EQ(counts[1] + counts[2], 32000u);
    EXPECT_GT(counts[1], 32000u * 40 / 100);
    EXPECT_LT(counts[1], 32000u * 50 / 100);
    // No plain region: every 20 x 20 tile holds both tones.
    for (int ty = 0; ty < 100; ty += 20) {
        for (int tx = 0; tx < 320; tx += 20) {
            bool seen[3] = {};
            for (int y = ty; y < ty + 20; ++y)
                for (int x = tx; x < tx + 20; ++x)
                    seen[BackdropPicture[y * 320 + x]] = true;
            EXPECT_TRUE(seen[1] && seen[2]) << "tile at " << tx << "," << ty;
        }
    }
}

} // namespace
