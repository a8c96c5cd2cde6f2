// A save slot read from any bytes as the screens read it: its header for the slot texts of the save
// and load screens and the lines of the quick-load window, its thumbnail for the slot's picture on
// the load screen. The first byte chooses how the rest is taken:
//   bit 0 clear  the rest is the whole save file;
//   bit 0 set    a save file is made around the rest under the game's key, its checksum right:
//                8 bytes of the date, a line of the first description (the excerpt is the same
//                text), and the thumbnail's bytes after it; bits 1 and 2 scramble and compress
//                its body.
// The file lies in slot 0 and quick slot 0. The load screen shows the page, selects the slot and
// draws; the quick-load window fills its list and picks the line.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzScreens.h"
#include "shell/KelFileSelect.h"
#include "shell/KelQuickLoad.h"

namespace {

// One slot with its thumbnail and the "select" button and picture that show the selection, with
// every placeholder of the texts.
const char* kLayout =
    "PageDataCount=2\r\nButtonCount=2\r\nImageCount=2\r\nBlendColor=$80000000\r\n"
    "FileExistsText=%%%no %%%yy %%%4y/%%%mm/%%%dd %%%hh:%%%nn:%%%ss %%%name0 %%%name1 %%%name2 %%%name3 %%%text\r\n"
    "FileEmptyExistsText=%%%no empty\r\nFileSelectText=sel %%%no %%%text\r\nFileEmptySelectText=sel empty\r\n"
    "NoData=c.bmp\r\nnewimg.filename=c.bmp\r\n"
    "btn[0].Action=data0\r\nbtn[0].Filename=b.bmp\r\nbtn[0].Position=0,0,10\r\nbtn[0].TextSize=0,0,16,16\r\n"
    "btn[1].Action=select\r\nbtn[1].Filename=b.bmp\r\nbtn[1].Position=20,0,10\r\nbtn[1].TextSize=0,0,16,16\r\n"
    "img[0].Action=data0\r\nimg[0].Filename=b.bmp\r\nimg[0].Position=0,20,20\r\n"
    "img[1].Action=select\r\nimg[1].Filename=b.bmp\r\nimg[1].Position=20,20,20\r\n";

const char* kQuickLayout = "FileExistsText=%%%no %%%4y/%%%mm/%%%dd %%%name0 %%%text\r\nFileEmptyText=%%%no -\r\n";

constexpr uint8_t kMade = 1, kScrambled = 2, kCompressed = 4;

struct TWorld : FuzzScreens::TScreenWorld {
    TWorld() {
        Files[Key(KelFileSelect::kLoadLayout)] = kLayout;
        Files[Key(KelQuickLoad::kLayout)] = kQuickLayout;
    }
    TKelQuickSaves QuickSaves{Root, Game.Settings, Game.Packs, nullptr, nullptr};
};

std::string MadeFile(uint32_t key, const std::string& rest, uint8_t mode) {
    double date = 0;
    std::memcpy(&date, rest.data(), std::min(rest.size(), sizeof date));
    const std::string after = rest.size() > sizeof date ? rest.substr(sizeof date) : std::string();
    const size_t end = std::min(after.find('\n'), after.size());
    const std::string text = after.substr(0, end);
    const std::string thumbnail = end < after.size() ? after.substr(end + 1) : std::string();
    return FuzzScreens::SaveFile(key, date, {text, "", "", ""}, text, thumbnail, (mode & kScrambled) != 0,
                                 (mode & kCompressed) != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWorld world;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string file = (mode & kMade) ? MadeFile(world.Game.Settings.CodeKey, rest, mode) : rest;
    world.ClearSaves();
    world.PutSave(KelFileSelect::SlotFile(0).substr(std::strlen(KelSaveData::kSaveFolder)), file);
    world.PutSave(KelQuickLoad::QuickSaveName(0), file);
    world.Script.Reset();

    {
        TKelFileselect screen(world.Script, [] { return &world.QuickSaves; });
        screen.Open(1);
        screen.Update(16);
        screen.Draw();
        screen.Input(TKelFileselect::kClick, 4, 4);  // selects the slot
        screen.Update(16);
        screen.Draw();
        screen.Close();
    }
    {
        TQuickLoadForm form(world.Root, world.Game.Settings, world.Game.Packs, nullptr, nullptr);
        form.ShowModal();
        form.Form[form.FileListBox].Value = 0;
        form.FileListBoxClick();
        form.OkButtonClick();
    }
    (void)KelQuickLoad::NextQuickSaveFile(world.Root, world.Game.Settings);
    world.ClearLog();
    return 0;
}
