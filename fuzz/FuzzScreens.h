// What the fuzz targets over the system screens share: a game interpreter on a 64 x 48 screen with
// its compositor and back-log, input on a fake clock, pictures served from memory, and a game
// folder of its own in the scratch folder where the save files lie.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "foundation/PackLib.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/uInputDevice.h"
#include "fuzz/FuzzObjects.h"
#include "fuzz/FuzzSupport.h"
#include "media/MediaContext.h"
#include "objects/KelGraphicLib.h"
#include "objects/KelLogdataLib.h"
#include "platform/Clock.h"
#include "platform/FileRoot.h"
#include "platform/headless/HeadlessInput.h"
#include "script/KelSaveData.h"
#include "script/KelScriptLib.h"

namespace FuzzScreens {

constexpr int32_t kQuickSaveCount = 3;

struct TScreenWorld {
    TScreenWorld() {
        std::error_code ec;
        Folder = std::filesystem::temp_directory_path(ec) / ("kel-fuzz-screens-" + std::to_string(::getpid()));
        std::filesystem::remove_all(Folder, ec);
        std::filesystem::create_directories(Folder / "SaveData", ec);
        Root.SetFolder(Folder.string());

        TSystemData& settings = Game.Settings;
        settings.ScreenWidth = 64;
        settings.ScreenHeight = 48;
        settings.ThumWidth = 8;
        settings.ThumHeight = 6;
        settings.QuickSaveCount = kQuickSaveCount;
        // Every picture a layout may name, in the folders of the screens.
        const std::string picture = FuzzObjects::Bmp(16, 16, 0xFFFFFFFF);
        for (const char* folder : {"system\\menu\\", "system\\fileselect\\"})
            for (const char* name : {"b.bmp", "c.bmp"})
                Files[std::string(folder) + name] = picture;
        Game.Packs.FileExistsHook = [this](const std::string& name) { return Files.count(Key(name)) > 0; };
        Game.Packs.LoadFileHook = [this](const std::string& name) -> std::unique_ptr<TMemoryStream> {
            auto it = Files.find(Key(name));
            return it == Files.end() ? nullptr : std::make_unique<TMemoryStream>(it->second);
        };

        KelGraphicLib::Register(Kinds);
        Script.Kinds = &Kinds;
        TScriptLinks links;
        links.Context = &Game.Context;
        links.Media = &Media;
        links.Input = &Input;
        links.BackLog = &BackLog;
        links.Files = &Root;
        links.Clock = &Clock;
        if (!Script.Setup(links)) std::abort();
        Clock.SleepMs(301);  // past the input device's lock after it was made
        Input.Update();
    }
    ~TScreenWorld() {
        Game.Packs.FileExistsHook = nullptr;
        Game.Packs.LoadFileHook = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    TScreenWorld(const TScreenWorld&) = delete;
    TScreenWorld& operator=(const TScreenWorld&) = delete;

    static std::string Key(const std::string& name) { return ClassLib::LowerAscii(PackLib::NormalizePath(name)); }

    // A file of the game's folder below "SaveData", replaced or, for empty bytes, removed.
    void PutSave(const std::string& name, const std::string& bytes) const {
        const std::filesystem::path path = Folder / "SaveData" / name;
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (bytes.empty()) return;
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // Every save file gone, and the folder there again.
    void ClearSaves() const {
        std::error_code ec;
        std::filesystem::remove_all(Folder / "SaveData", ec);
        std::filesystem::create_directories(Folder / "SaveData", ec);
    }
    // What the last input left in the error log goes; a failure of it is no fault of this one.
    void ClearLog() {
        Game.Log.ClearErrorLog();
        Game.Log.ErrorFlag = false;
    }

    std::filesystem::path Folder;
    TFileRoot Root;
    std::map<std::string, std::string> Files;  // by Key
    FuzzSupport::TFuzzContext Game;
    TFakeClock Clock;
    THeadlessInputSource Source;
    TInput Input{Source, Clock};
    TMediaContext Media;
    TObjectKindRegistry Kinds;
    TKelLogData BackLog;
    TKelScript Script;
};

// A save file made around a header, a thumbnail and a small body under the key, whole and with its
// checksum right, so that what the screens read of it is reached.
inline std::string SaveFile(uint32_t key, double date, const std::array<std::string, 4>& descriptions,
                            const std::string& excerpt, const std::string& thumbnail, bool scrambled, bool compressed) {
    TKelSaveData save(key);
    save.SetHeader(descriptions, excerpt);
    save.Header.Date = date;
    save.SetThumbnail(thumbnail);
    save.SetBody(TMemoryStream(std::string("body")));
    TMemoryStream out;
    if (!save.SaveToStream(out, scrambled, compressed)) std::abort();
    return out.AsString();
}

}  // namespace FuzzScreens
