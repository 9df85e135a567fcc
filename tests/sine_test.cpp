// The sine table the water's two waves are read from.
#include <gtest/gtest.h>

#include "effects/sine.h"

namespace {

class Sine : public testing::Test {
  protected:
    static void SetUpTestSuite() { buildSineTable(); }
};

TEST_F(Sine, TellingValuesAndTheEntriesNearestARoundingMidpoint) {
    const std::pair<int, int> entries[] = {
        {0, 0},        {1, 402},      {2, 804},      {3, 1205},   {4, 1606},   {5, 2006},
        {16, 6270},    {32, 11585},   {48, 15137},   {64, 16384}, {128, 0},    {160, -11585},
        {192, -16384}, {255, -402},   {319, 16379},  {256, 0},    {43, 14256}, {85, 14256},
        {299, 14256},  {171, -14256}, {213, -14256},
    };
    for (auto [k, value] : entries)
        EXPECT_EQ(SineTable[k], value) << "entry " << k;
}

TEST_F(Sine, IsSymmetricAndRepeatsItsFirstQuarter) {
    for (int k = 0; k <= 128; ++k)
        EXPECT_EQ(SineTable[128 - k], SineTable[k]) << k;
    for (int k = 0; k + 128 < SineEntries; ++k)
        EXPECT_EQ(SineTable[k + 128], -SineTable[k]) << k;
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(SineTable[k + 256], SineTable[k]) << k;
    for (int k = 0; k < SineEntries; ++k) {
        EXPECT_LE(SineTable[k], 16384);
        EXPECT_GE(SineTable[k], -16384);
        EXPECT_EQ(SineTable[k] == 16384, k == 64) << k;
        EXPECT_EQ(SineTable[k] == -16384, k == 192) << k;
    }
}

TEST_F(Sine, ShiftedByElevenGivesMinusEightToEight) {
    for (int k = 0; k < 256; ++k) {
        int sample = SineTable[k] >> 11;
        EXPECT_EQ(sample == 8, k == 64) << k;
        EXPECT_EQ(sample == -8, k >= 172 && k <= 212) << k;
    }
    EXPECT_EQ(SineTable[160] >> 11, -6); // rounds towards minus infinity
    EXPECT_EQ(SineTable[32] >> 11, 5);
}

} // namespace
