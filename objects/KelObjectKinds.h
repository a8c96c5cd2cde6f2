// Every family of objects and words the interpreters know, registered in one call: the engine
// core fills its registry with it before it sets up its interpreters, and both of them share it.
#pragma once

#include "script/KelScriptSeams.h"

namespace KelObjectKinds {

// Registers the compositor and camera, the screen objects, the cursor images, the words of every
// object kind (images, message windows, buttons and scroll bars, effects, sounds and movies, lists
// and files, dialogs, services, the system and save-file objects, settings, input, clipboard, the
// small utilities), the records save games keep, and the plug-in libraries' objects.
void RegisterAll(TObjectKindRegistry& registry);

}  // namespace KelObjectKinds
