#include <gtest/gtest.h>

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
