// The engine core's side of save games. TKelSaveLink is the save folder of the interpreters: it
// makes "SaveData\" at their set-up (which is what makes the game interpreter read the system data
// then and write it when it goes), clears out the temporary files of saves that a killed program
// left there, and ends the game as a reset request does when a load fails after the game had begun
// to be restored. TKelGameState answers the engine core's questions about save files and
// permissions with the interpreter's own routines (TKelScript::SaveGame, LoadGame, the permission
// tests). The engine core asks it once the save or load screen, a quick save or load, a select
// load or a scene return has settled what to do, and for the run modes' permissions; the headless
// runner loads through it. The system screens never call it: they read and delete save files
// themselves (TKelSaveData, TKelScript::SaveFileExists, the file root). The engine core makes both
// at its set-up.
#pragma once

#include <string>

#include "script/KelScriptSeams.h"
#include "shell/KelSystemSeams.h"

class TKelSystem;

class TKelSaveLink final : public IScriptSaveData {
public:
    explicit TKelSaveLink(TKelSystem& engine) : Engine(engine) {}
    bool CheckSaveDirectory() override;
    // The whole game back to "@@reset" of "startup.s", as after a reset request.
    void ResetAfterFailedLoad(TKelScript& script) override;

private:
    TKelSystem& Engine;
};

class TKelGameState final : public IKelGameState {
public:
    // flag: the body is compressed; the engine core always asks for it.
    bool SaveGame(TKelScript& script, const std::string& name, bool flag) override;
    bool LoadGame(TKelScript& script, const std::string& name) override;
    bool SaveFileExists(TKelScript& script, const std::string& name) override;
    bool DeleteSaveFile(TKelScript& script, const std::string& name) override;
    bool CanSceneReturn(TKelScript& script) override;
    void SceneReturn(TKelScript& script) override;
    bool IsViewAllowed(TKelScript& script) override;
    bool IsSkipAllowed(TKelScript& script) override;
    bool IsAutoAllowed(TKelScript& script) override;
    bool IsSceneLabelSkipAllowed(TKelScript& script) override;
};
