/*
 * Keeps one cached settings asset, loaded from kPath on request, and decides from it, or from the
 * global settings when it is absent, whether on-screen controls are used.
 */
#include "orvik/onfoot/Orvik_EnterExitSettings.h"

#include "orvik/foundation/Orvik_AssetLoading.h"
#include "orvik/foundation/Orvik_Settings.h"

namespace {
Orvik_AssetCache<Orvik_EnterExitSettings> cache;
}

void Orvik_EnterExitSettings::Describe(engine::Fields<Orvik_EnterExitSettings>& f) {
    using S = Orvik_EnterExitSettings;
    f.field("keepEnginesAlive", &S::keepEnginesAlive);
    f.field("enterExitSpeedLimit", &S::enterExitSpeedLimit);
    f.field("lockCursorOnEnter", &S::lockCursorOnEnter);
    f.field("lockCursorOnExit", &S::lockCursorOnExit);
    f.field("interactCooldown", &S::interactCooldown);
    f.field("mobileController", &S::mobileController);
    f.field("gamepadLookSpeed", &S::gamepadLookSpeed);
}

Orvik_EnterExitSettings* Orvik_EnterExitSettings::Instance() {
    return cache.Get(kPath).get();
}

void Orvik_EnterExitSettings::ResetInstance() {
    cache.Reset();
}

// The asset, when present, decides alone: a false there is returned without asking the global
// settings. With neither of them the answer is false.
bool Orvik_EnterExitSettings::UseMobileControls() {
    if (const Orvik_EnterExitSettings* s = Instance()) return s->mobileController;
    if (const Orvik_Settings* g = Orvik_Settings::Instance()) return g->mobileControllerEnabled;
    return false;
}
