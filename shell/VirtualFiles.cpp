/*
 * Recognizes the engine's virtual file names and serves them. Exists says whether a name stands
 * for a file now, and Open builds a memory stream for it. Both match on a lower-cased copy of the
 * name: snapshot names through SnapshotOf, thumbnail and import names through marker substrings.
 * The file, path or layer is read from the name as written, through ArgumentOf. A snapshot draws
 * the chosen interpreter into its compositor and saves a screenshot, then redraws normally
 * whenever the shot differed from an ordinary frame.
 */
#include "shell/VirtualFiles.h"

#include <string_view>

#include "foundation/FileNames.h"
#include "foundation/PackLib.h"
#include "foundation/SplitString.h"
#include "foundation/SystemConfigLib.h"
#include "foundation/TextValues.h"
#include "objects/KelGraphicLib.h"
#include "platform/FileRoot.h"
#include "script/KelSaveData.h"
#include "script/KelScriptLib.h"

namespace {

// The layer bound of an ordinary full frame. LayerOf falls back to it, and Snapshot redraws after
// any shot that used a lower bound.
constexpr int32_t kTopLayer = 0xFFFF;
constexpr std::string_view kSaveImage = "$$$saveimage";
constexpr std::string_view kFileImport = PackLib::kFileImportMarker;

// None means the name is no snapshot name; Open then goes on to the thumbnail and import rules.
enum class TShot { None, WithCursors, WithoutCursors, UpToLayer };

struct TSnapshotName {
    TShot Shot = TShot::None;
    bool System = false;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Which snapshot a lower-cased name asks for, and of which interpreter.
TSnapshotName SnapshotOf(std::string_view low) {
    // The ",0.bmp" and ",1.bmp" forms must equal the whole name, while the "z" form matches by
    // prefix alone. For example, "$$$systemthreadimagez,5.bmp" gives UpToLayer for the system
    // interpreter.
    for (bool system : {false, true}) {
        const std::string prefix = system ? "$$$systemthreadimage" : "$$$gamethreadimage";
        if (low == prefix + ",0.bmp") return {TShot::WithCursors, system};
        if (low == prefix + ",1.bmp") return {TShot::WithoutCursors, system};
        if (StartsWith(low, prefix + "z")) return {TShot::UpToLayer, system};
    }
    return {};
}

// The second comma-separated item of the name, or of the name without its last extension.
std::string ArgumentOf(const std::string& name, bool withoutExtension) {
    std::string_view text = name;
    // The name is cut by the length of its extension. For example, "$$$saveimage,Save01.bmp"
    // becomes "$$$saveimage,Save01", whose second item is "Save01".
    if (withoutExtension) text.remove_suffix(FileNames::ExtensionOf(name).size());
    return (*SplitString::SplitString(",", text, false, false, 2))[1];
}

// The engine path of an import, or "" for one with a drive letter, which names no file here, and
// for one that may not leave the game's folder and would.
std::string ImportPath(const std::string& name, VirtualFiles::TImportReach reach) {
    std::string path = ArgumentOf(name, false);
    // A drive letter is an ASCII letter followed by ':', as in "C:\x" or "d:foo".
    const bool driveLetter = path.size() >= 2 && path[1] == ':' &&
                             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // GameFolder reach also rejects any path that KelSaveData::StaysInFolder refuses.
    if (driveLetter || (reach == VirtualFiles::TImportReach::GameFolder && !KelSaveData::StaysInFolder(path)))
        return {};
    return path;
}

// "SaveData\FILE" for the thumbnail name; "" for a file name that would leave the save folder.
std::string SaveImagePath(const std::string& name) {
    return KelSaveData::SaveFilePath(ArgumentOf(name, true));
}

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
    return std::make_unique<TMemoryStream>(bytes);
}

std::unique_ptr<TMemoryStream> Snapshot(TKelScript* script, bool cursors, int32_t maxLayer) {
    // No interpreter, or one without a compositor, gives nullptr before anything is drawn.
    TKelGraphic* graphic = script ? KelGraphicLib::GraphicOf(*script) : nullptr;
    if (!graphic) return nullptr;
    script->Draw(0, cursors, maxLayer);
    auto stream = std::make_unique<TMemoryStream>();
    // The screenshot is taken before the restoring redraw, so the stream holds the restricted
    // picture.
    const bool written = graphic->SaveScreenshot(*stream);
    // What the next frame presents is what was drawn last.
    if (!cursors || maxLayer != kTopLayer) script->Draw(0, true, kTopLayer);
    // The redraw above runs even when writing failed, so the screen is restored in either case.
    if (!written) return nullptr;
    // Rewound so that the reader starts at the first byte.
    stream->SetPosition(0);
    return stream;
}

int32_t LayerOf(const std::string& name) {
    int64_t layer = 0;
    // For example, "$$$gamethreadimagez,3.bmp" gives "3" and layer 3, while "z,abc.bmp" or
    // "z,$10.bmp" gives kTopLayer.
    const std::string text = ArgumentOf(name, true);
    // Decimal only: a "$" number is not a layer.
    if (text.find('$') != std::string::npos ||
        !TextValues::TryStrToInt(text, 32, TextValues::THexPrefix::Dollar, layer))
        return kTopLayer;
    return static_cast<int32_t>(layer);
}

}  // namespace

namespace VirtualFiles {

bool Exists(const TFileRoot* root, const std::string& name, TImportReach reach) {
    // The lower-cased copy is used only for matching; the arguments come from name.
    const std::string low = ClassLib::LowerAscii(name);
    // Snapshot and thumbnail names count only with a ".bmp" extension, while import names may have
    // any extension.
    if (FileNames::ExtensionOf(low) == ".bmp") {
        // A snapshot name exists whether or not its interpreter is present; Open may still return
        // nullptr for it.
        if (SnapshotOf(low).Shot != TShot::None) return true;
        if (Contains(low, kSaveImage)) {
            const std::string path = SaveImagePath(name);
            return !path.empty() && root && root->FileExists(path);
        }
    }
    if (Contains(low, kFileImport)) {
        const std::string path = ImportPath(name, reach);
        // A file larger than kImportLimit bytes is reported as absent, and without a root nothing
        // exists.
        return !path.empty() && root && root->FileExists(path) && root->FileSize(path) <= kImportLimit;
    }
    return false;
}

std::unique_ptr<TMemoryStream> Open(const TFileRoot* root, uint32_t codeKey, const std::string& name,
                                    TKelScript* gameScript, TKelScript* systemScript, TImportReach reach) {
    const std::string low = ClassLib::LowerAscii(name);
    const TSnapshotName shot = SnapshotOf(low);
    // For TShot::None the chosen script is never used.
    TKelScript* script = shot.System ? systemScript : gameScript;
    switch (shot.Shot) {
        case TShot::WithCursors:
            return Snapshot(script, true, kTopLayer);
        case TShot::WithoutCursors:
            return Snapshot(script, false, kTopLayer);
        case TShot::UpToLayer:
            // The layer is read from the original name, not the lower-cased copy.
            return Snapshot(script, true, LayerOf(name));
        case TShot::None:
            break;
    }
    // Snapshot names were handled first, so a name that matches both a snapshot and "$$$saveimage"
    // is served as a snapshot.
    if (FileNames::ExtensionOf(low) == ".bmp" && Contains(low, kSaveImage)) {
        const std::string path = SaveImagePath(name);
        TKelSaveData save(codeKey);
        // A save file without a thumbnail is treated like a missing one.
        if (path.empty() || !root || !save.LoadFromFile(*root, path, true, false) || save.Thumbnail.empty())
            return nullptr;
        return StreamOf(save.Thumbnail);
    }
    if (Contains(low, kFileImport)) {
        const std::string path = ImportPath(name, reach);
        std::string bytes;
        // The read is capped at kImportLimit bytes, the same bound Exists checks.
        if (path.empty() || !root || !root->ReadFile(path, bytes, kImportLimit)) return nullptr;
        return StreamOf(bytes);
    }
    return nullptr;
}

}  // namespace VirtualFiles
