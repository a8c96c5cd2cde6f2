/*
 * Puts the display into the configured mode. ScreenSize clamps each side on its own; StartDisplay
 * writes the clamped sides back, then opens a window or tries the full-screen depths in order.
 * ChangeDisplayMode wraps StartDisplay in the two hooks and then records the settings it left
 * behind. A failed full-screen start shows a message, clears FullScreen and runs StartDisplay
 * again, which then takes the window branch.
 */
#include "foundation/DisplayStarter.h"

#include "foundation/DisplayComponent.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uDialogMisc.h"

namespace DisplayStarter {

Viewport::TSize ScreenSize(int32_t screenWidth, int32_t screenHeight) {
    // For example, side(0, 800) gives 800, side(5000, 800) gives 800, and side(1024, 800) gives
    // 1024.
    auto side = [](int32_t value, int32_t replacement) { return value >= 1 && value <= 4096 ? value : replacement; };
    return {side(screenWidth, 800), side(screenHeight, 600)};
}

}  // namespace DisplayStarter

TDirectXPack::TDirectXPack(TSystemConfig& config, const TDialogHost& dialogs, const IDialogOwner* owner, TDDDD7* dddd,
                           TDDSD7* ddsd)
    : DDDD(dddd), DDSD(ddsd), Dialogs(dialogs), Owner(owner), Config(config) {}

bool TDirectXPack::ChangeDisplayMode() {
    Started = false;
    if (OnBeforeChange) OnBeforeChange();
    StartDisplay();
    Started = true;
    // Read after StartDisplay, so these hold the values it wrote back, such as FullScreen 0 after
    // a fallback to a window.
    RememberedFullScreen = Config.Config.FullScreen;
    RememberedColorMode = Config.Config.ColorMode;
    if (OnAfterChange) OnAfterChange();
    return true;
}

bool TDirectXPack::ToggleFullScreen() {
    // The XOR flips bit 0 only, so a stored 2 becomes 3; StartDisplay then turns any non-zero
    // value into 1.
    Config.Config.FullScreen ^= 1;
    return ChangeDisplayMode();
}

void TDirectXPack::StartDisplay() {
    TSystemData& config = Config.Config;
    const Viewport::TSize size = DisplayStarter::ScreenSize(config.ScreenWidth, config.ScreenHeight);
    config.ScreenWidth = size.W;
    config.ScreenHeight = size.H;
    if (config.FullScreen != 0) config.FullScreen = 1;
    // Without the component, only the sizes and the FullScreen value are put right.
    if (!DDDD) return;
    const int32_t w = config.ScreenWidth, h = config.ScreenHeight;
    if (config.FullScreen == 0) {
        DDDD->InitializeWindowed(w, h);
    } else {
        // The preferred depth first, then the one the display is more likely to offer.
        const int32_t depths[2] = {config.ColorMode == 1 ? 32 : 16, config.ColorMode == 1 ? 24 : 15};
        bool done = false;
        for (int32_t depth : depths)
            if (DDDD->HasDisplayMode(w, h, depth, 0)) {
                DDDD->InitializeFullScreen(w, h, depth, 0, "");
                // The desktop may still refuse it; the display then shows a window.
                done = !DDDD->Device->FullScreenRefused();
                // The search stops at the first depth the display offers, so a refusal at 32 bits
                // does not go on to try 24.
                break;
            }
        if (!done) {
            uDialogMisc::ShowDialog1(Dialogs, "", Config.MessageTable.Values("FullScreenError"),
                                     Config.MessageTable.Values("OK"), Owner);
            config.FullScreen = 0;
            // This recursion ends because FullScreen is now 0 and the window branch is taken.
            StartDisplay();
        }
    }
    // Taken from the mode the component actually reached, so a refused full screen is recorded as
    // 0.
    config.FullScreen = DDDD->Mode.FullScreen ? 1 : 0;
}
