#include "shell/SystemScreen.h"

#include <algorithm>

namespace SystemScreen {

int32_t CountDown(int32_t left, int32_t elapsed) {
    const int64_t rest = int64_t{left} - std::max(elapsed, 0);
    return static_cast<int32_t>(std::clamp<int64_t>(rest, 0, INT32_MAX));
}

}  // namespace SystemScreen
