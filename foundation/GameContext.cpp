/*
 * Points the configuration at the context's own log.
 */
#include "foundation/GameContext.h"

#include "foundation/uDllSystemInfo.h"

TGameContext::TGameContext() {
    Config.Log = &Log;
}
TGameContext::~TGameContext() = default;
