// What the system screens in the game window share: the mute time counted down against the clock.
#include <gtest/gtest.h>

#include <climits>

#include "shell/SystemScreen.h"

namespace {

TEST(SystemScreenTest, MuteTimesCountDownInRange) {
    const struct {
        int32_t Left, Elapsed, Rest;
    } cases[] = {
        {100, 30, 70},
        {30, 100, 0},
        {0, 16, 0},
        {100, -5, 100},  // a clock that went back counts no time
        {INT32_MIN, 16, 0},
        {INT32_MIN, INT32_MAX, 0},
        {-1, INT32_MAX, 0},
        {INT32_MAX, 0, INT32_MAX},
        {INT32_MAX, 1, INT32_MAX - 1},
        {INT32_MAX, INT32_MIN, INT32_MAX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemScreen::CountDown(c.Left, c.Elapsed), c.Rest) << c.Left << " - " << c.Elapsed;
}

}  // namespace
