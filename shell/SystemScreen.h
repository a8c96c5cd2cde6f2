// What the system screens drawn in the game window (the menu, the back-log, the save and load
// screens) have in common.
#pragma once

#include <cstdint>

namespace SystemScreen {

// The mute time left after a frame of elapsed ms: never below 0, and held in range whatever the
// layout gave (a mute time may be any 32-bit number, the most negative one too).
int32_t CountDown(int32_t left, int32_t elapsed);

}  // namespace SystemScreen
