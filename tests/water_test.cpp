// The water: rising one row a frame under its two-wave surface, then resting at row 50.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effects/backdrop.h"
#include "effects/frame.h"
#include "effects/sine.h"
#include "effects/water.h"

namespace {

// The effects on two blocks of their own: compose(f) gives the f-th frame before the text.
class Water : public testing::Test {
  protected:
    void SetUp() override {
        backdrop_.assign(65536, 0);
        work_.assign(65536, 0);
        BackdropBuffer = {0x1000, backdrop_.data()};
        WorkBuffer = {0x2000, work_.data()};
        buildSineTable();
        composeBackdrop();
        picture_.assign(backdrop_.begin(), backdrop_.begin() + FrameBytes);
        AnimationState = {0, 0, WaterStartLevel};
        frame_ = 0;
    }

    // Runs the loop's water steps up to frame f (counting from 1) and leaves it in work_.
    void compose(int f) {
        while (frame_ < f) {
            if (frame_ > 0) advanceAnimation();
            std::memcpy(work_.data(), backdrop_.data(), FrameBytes);
            applyWater();
            ++frame_;
        }
    }

    bool isWater(int x, int y) const { return work_[y * 320 + x] != picture_[y * 320 + x]; }
    int waterPixels() const {
        int count = 0;
        for (int i = 0; i < FrameBytes; ++i)
            count += work_[i] != picture_[i];
        return count;
    }
    int bandPixels() const { // water drawn this frame on top of the backdrop
        int count = 0;
        for (int i = 0; i < FrameBytes; ++i)
            count += work_[i] != backdrop_[i];
        return count;
    }
    std::vector<uint8_t> frame() const { return {work_.begin(), work_.begin() + FrameBytes}; }

    std::vector<uint8_t> backdrop_, work_, picture_;
    int frame_ = 0;
};

TEST_F(Water, NothingChangesInTheFirstNineFrames) {
    for (int f = 1; f <= 9; ++f) {
        compose(f);
        ASSERT_EQ(waterPixels(), 0) << "frame " << f;
    }
    EXPECT_EQ(std::vector<uint8_t>(backdrop_.begin(), backdrop_.begin() + FrameBytes), picture_);
}

TEST_F(Water, FirstWaterShowsInRow199WhereBothWavesAreLowest) {
    compose(10);
    EXPECT_EQ(waterPixels(), 30);
    for (int x = 0; x < 320; ++x) {
        bool expected = (x >= 15 && x <= 24) || (x >= 143 && x <= 152) || (x >= 271 && x <= 280);
        EXPECT_EQ(isWater(x, 199), expected) << "column " << x;
    }
    compose(11);
    EXPECT_EQ(waterPixels(), 78);
    compose(12);
    EXPECT_EQ(waterPixels(), 126);
}

TEST_F(Water, EveryColumnHasWaterFromFrame40) {
    compose(39);
    int dry = 0;
    for (int x = 0; x < 320; ++x)
        dry += !isWater(x, 199);
    EXPECT_GT(dry, 0);
    for (int f = 40; f <= 300; ++f) {
        compose(f);
        for (int x = 0; x < 320; ++x)
            ASSERT_TRUE(isWater(x, 199)) << "frame " << f << " column " << x;
    }
}

TEST_F(Water, SettlesInFrame175AndTheBackdropStopsChanging) {
    compose(174);
    std::vector<uint8_t> settled(backdrop_.begin(), backdrop_.begin() + FrameBytes);
    compose(175);
    EXPECT_EQ(AnimationState.waterLevel, 50);
    EXPECT_EQ(waterPixels(), 47990);
    EXPECT_EQ(bandPixels(), 5430);
    // Rows 67 to 199 of the backdrop are water, the rows above are the picture.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(backdrop_[y * 320 + x], picture_[y * 320 + x] + (y >= 67 ? 2 : 0));
    compose(600);
    EXPECT_EQ(AnimationState.waterLevel, 50);
    EXPECT_EQ(std::vector<uint8_t>(backdrop_.begin(), backdrop_.begin() + FrameBytes), settled);
}

TEST_F(Water, EachPixelIsDarkenedOnceAndTheWaterHasNoGaps) {
    for (int f = 1; f <= 400; ++f) {
        compose(f);
        for (int x = 0; x < 320; ++x) {
            bool below = false;
            for (int y = 0; y < 200; ++y) {
                uint8_t value = work_[y * 320 + x];
                bool water = isWater(x, y);
                ASSERT_EQ(value, picture_[y * 320 + x] + (water ? 2 : 0));
                ASSERT_TRUE(!below || water) << "gap at frame " << f << " " << x << "," << y;
                below = water;
            }
        }
    }
}

TEST_F(Water, SettledFramesRepeatEvery128FramesAndNoSooner) {
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 175; f <= 175 + 128; ++f) {
        compose(f);
        frames.push_back(frame());
    }
    EXPECT_EQ(frames[128], frames[0]);
    for (int k = 1; k < 128; ++k)
        EXPECT_NE(frames[k], frames[0]) << "period " << k;
}

TEST_F(Water, WhereBothWavesPeakTheBandIsOneRow) {
    compose(289);
    for (int x : {127, 255}) {
        EXPECT_FALSE(isWater(x, 65)) << x;
        EXPECT_TRUE(isWater(x, 66)) << x;
        EXPECT_EQ(work_[66 * 320 + x], picture_[66 * 320 + x] + 2);
    }
    // The surface elsewhere lies between rows 34 and 66.
    for (int x = 0; x < 320; ++x) {
        EXPECT_TRUE(isWater(x, 66)) << x;
        EXPECT_FALSE(isWater(x, 33)) << x;
    }
}

} // namespace
