// The layouts of the system menu, the save and load screens and the quick-load window read from
// any bytes, and what each screen then does with them: opening over the game screen, a few frames,
// clicks and a cancel. The input:
//   byte 0       the screen: low two bits 0 the menu, 1 the save screen, 2 the load screen, 3 the
//                quick-load window
//   bytes 1..4   two points clicked (x and y, each byte times 4)
//   the rest     the layout file
// The save folder holds a readable save in slot 0 and quick slot 0, a damaged one in slot 1 and
// quick slot 1, so that the texts and thumbnails of both kinds are made. The pictures "b.bmp" and
// "c.bmp" exist in the screens' folders.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/FuzzScreens.h"
#include "shell/KelFileSelect.h"
#include "shell/KelMenuLib.h"
#include "shell/KelQuickLoad.h"

namespace {

struct TWorld : FuzzScreens::TScreenWorld {
    TWorld() {
        Save = FuzzScreens::SaveFile(Game.Settings.CodeKey, KelSaveData::EncodeDate(2024, 5, 6, 7, 8, 9),
                                     {"one", "two", "", "four"}, "excerpt", FuzzObjects::Bmp(8, 6, 0xFF336699), true,
                                     true);
    }
    void PutSaves() const {
        PutSave("SaveData0.svd", Save);
        PutSave("SaveData1.svd", Save.substr(0, Save.size() / 2));
        PutSave(KelQuickLoad::QuickSaveName(0), Save);
        PutSave(KelQuickLoad::QuickSaveName(1), Save.substr(0, Save.size() / 2));
    }
    std::string Save;
    TKelQuickSaves QuickSaves{Root, Game.Settings, Game.Packs, nullptr, nullptr};
};

// Opens a screen of the engine core's kind, runs it through a few frames with the clicks and a
// cancel, and closes it.
void RunScreen(IKelScreen& screen, int32_t kind, const int32_t (&points)[4],
               void (*input)(IKelScreen&, int32_t, int32_t, int32_t)) {
    screen.Open(kind);
    screen.Update(16);
    screen.Draw();
    for (int k = 0; k < 2; ++k) {
        input(screen, 0, points[2 * k], points[2 * k + 1]);
        screen.Update(16);
        screen.Draw();
    }
    input(screen, 1, 0, 0);
    screen.Update(100000);
    screen.Draw();
    (void)screen.FileName();
    screen.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWorld world;
    if (size < 5) return 0;
    const int32_t which = data[0] & 3;
    const int32_t points[4] = {data[1] * 4, data[2] * 4, data[3] * 4, data[4] * 4};
    const std::string layout(reinterpret_cast<const char*>(data + 5), size - 5);
    world.PutSaves();
    world.Script.Reset();

    if (which == 0) {
        world.Files[world.Key(KelMenuLib::kDefaultLayout)] = layout;
        TKelMenu menu(world.Script);
        RunScreen(menu, 0, points, [](IKelScreen& s, int32_t kind, int32_t x, int32_t y) {
            static_cast<TKelMenu&>(s).Input(kind, x, y);
        });
    } else if (which == 1 || which == 2) {
        world.Files[world.Key(which == 1 ? KelFileSelect::kSaveLayout : KelFileSelect::kLoadLayout)] = layout;
        TKelFileselect screen(world.Script, [] { return &world.QuickSaves; });
        RunScreen(screen, which - 1, points, [](IKelScreen& s, int32_t kind, int32_t x, int32_t y) {
            static_cast<TKelFileselect&>(s).Input(kind, x, y);
        });
    } else {
        world.Files[world.Key(KelQuickLoad::kLayout)] = layout;
        TQuickLoadForm form(world.Root, world.Game.Settings, world.Game.Packs, nullptr, nullptr);
        form.ShowModal();
        // The player picks each line in turn and then loads the last.
        for (int32_t line = -1; line <= form.SlotCount; ++line) {
            form.Form[form.FileListBox].Value = line;
            form.FileListBoxClick();
        }
        form.OkButtonClick();
        form.CancelButtonClick();
    }
    world.ClearLog();
    return 0;
}
