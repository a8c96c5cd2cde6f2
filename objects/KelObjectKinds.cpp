#include "objects/KelObjectKinds.h"

#include "objects/KelButtonCommands.h"
#include "objects/KelClipboardCommands.h"
#include "objects/KelConfigCommands.h"
#include "objects/KelCursorImage.h"
#include "objects/KelDialogCommands.h"
#include "objects/KelEffectCommands.h"
#include "objects/KelGraphicLib.h"
#include "objects/KelImageCommands.h"
#include "objects/KelInputCommands.h"
#include "objects/KelMessageCommands.h"
#include "objects/KelSaveRecords.h"
#include "objects/KelScreenObjects.h"
#include "objects/KelSoundCommands.h"
#include "objects/KelUtilityCommands.h"
#include "objects/ScriptObjectDLL.h"
#include "script/KelListCommands.h"
#include "script/KelServiceCommands.h"
#include "script/KelSystemCommands.h"

namespace KelObjectKinds {

void RegisterAll(TObjectKindRegistry& registry) {
    // Each interpreter makes its compositor and camera at its set-up; frames reach the display
    // through them. Image objects that the scripts declare are real screen objects.
    KelGraphicLib::Register(registry);
    KelScreenObjects::Register(registry);
    // The words of the effect, back-log, camera, sound and movie objects.
    KelEffectCommands::Register(registry);
    KelSoundCommands::Register(registry);
    // Every interpreter owns its two cursor images; the words of images and cursors reach them.
    KelCursorImage::Register(registry);
    KelImageCommands::Register(registry);
    KelMessageCommands::Register(registry);
    // The words of buttons and scroll bars.
    KelButtonCommands::Register(registry);
    // String lists and text files; the text dialog, search folders, replace rules and label logs;
    // the forms of the dialog words.
    KelListCommands::Register(registry);
    KelServiceCommands::Register(registry);
    KelDialogCommands::Register(registry);
    // The words of the system, save-file and system-data objects, and the records of save games
    // that the screen objects, the sound and the movie keep.
    KelSystemCommands::Register(registry);
    KelSaveRecords::Register(registry);
    // The settings, the small services, the input device, the key bindings and the clipboard.
    KelConfigCommands::Register(registry);
    KelUtilityCommands::Register(registry);
    KelInputCommands::Register(registry);
    KelClipboardCommands::Register(registry);
    // Objects of the plug-in libraries' types, and their words.
    ScriptObjectDLL::Register(registry);
}

}  // namespace KelObjectKinds
