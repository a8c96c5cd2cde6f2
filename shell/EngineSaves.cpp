/*
 * Connects the engine core to the interpreter's save routines. TKelSaveLink prepares the save
 * folder and resets the whole engine after a failed load. TKelGameState passes each save, load,
 * existence, delete, scene-return and permission question straight on to the given TKelScript, or
 * to its static file helpers.
 */
#include "shell/EngineSaves.h"

#include "platform/FileRoot.h"
#include "script/KelSaveData.h"
#include "script/KelScriptLib.h"
#include "shell/KelSystemLib.h"

bool TKelSaveLink::CheckSaveDirectory() {
    // This is false when the engine has no file root yet or the folder check fails; in both cases
    // the stale temporaries are left where they are.
    if (!Engine.Files() || !TKelScript::CheckSaveDirectory(*Engine.Files(), KelSaveData::kSaveFolder)) return false;
    // Saves and the system data are replaced through temporary files; a program killed while it
    // wrote one left it here. Those of processes that still run are kept: they may be writing.
    Engine.Files()->RemoveStaleTemporariesOfFolder(KelSaveData::kSaveFolder);
    return true;
}

void TKelSaveLink::ResetAfterFailedLoad(TKelScript&) {
    // The interpreter passed in is not touched: the engine as a whole is reset with two empty
    // strings.
    Engine.Reset("", "");
}

bool TKelGameState::SaveGame(TKelScript& script, const std::string& name, bool flag) {
    return script.SaveGame(name, flag);
}

bool TKelGameState::LoadGame(TKelScript& script, const std::string& name) {
    return script.LoadGame(name);
}

bool TKelGameState::SaveFileExists(TKelScript& script, const std::string& name) {
    // Without a file root on the interpreter's links the answer is false, the same as for a
    // missing file.
    return script.Links.Files && TKelScript::SaveFileExists(*script.Links.Files, name);
}

bool TKelGameState::DeleteSaveFile(TKelScript& script, const std::string& name) {
    // This is false both when there is no file root and when the static delete fails, so callers
    // cannot tell the two apart.
    return script.Links.Files && TKelScript::DeleteSaveFile(*script.Links.Files, name);
}

bool TKelGameState::CanSceneReturn(TKelScript& script) {
    return script.CanSceneReturn();
}

void TKelGameState::SceneReturn(TKelScript& script) {
    script.SceneReturn();
}

bool TKelGameState::IsViewAllowed(TKelScript& script) {
    return script.IsViewAllowed();
}

bool TKelGameState::IsSkipAllowed(TKelScript& script) {
    return script.IsSkipAllowed();
}

bool TKelGameState::IsAutoAllowed(TKelScript& script) {
    return script.IsAutoAllowed();
}

bool TKelGameState::IsSceneLabelSkipAllowed(TKelScript& script) {
    return script.IsSceneLabelSkipAllowed();
}
