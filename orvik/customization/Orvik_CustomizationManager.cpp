/*
 * Passes each choice on to the matching manager of the customizer held in vehicle, the one piece
 * of state the forwarding calls share. FollowPlayer fills it from the current player vehicle, at
 * the start and on each vehicle change while the component is enabled; SetTarget sets it directly.
 * A choice is dropped silently when there is no customizer or it lacks the manager concerned.
 */
#include "orvik/customization/Orvik_CustomizationManager.h"

#include "engine/assets/Reflection.h"
#include "orvik/customization/Orvik_CustomizationScreen.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_PaintManager.h"
#include "orvik/customization/Orvik_Customizer_SirenManager.h"
#include "orvik/customization/Orvik_Customizer_SpoilerManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"
#include "orvik/customization/Orvik_Customizer_WheelManager.h"
#include "orvik/foundation/Orvik_Events.h"

void Orvik_CustomizationManager::Describe(engine::Fields<Orvik_CustomizationManager>& f) {
    f.field("vehicle", &Orvik_CustomizationManager::vehicle);
}

void Orvik_CustomizationManager::SetTarget(Orvik_Customizer* customizer) {
    vehicle = customizer;
}

// Without a player vehicle the old target stays. A player vehicle without a customizer clears it,
// so later choices do nothing instead of reaching the previous vehicle.
void Orvik_CustomizationManager::FollowPlayer() {
    if (Orvik_CustomizationScreen::PlayerVehicle()) vehicle = Orvik_CustomizationScreen::PlayerCustomizer();
}

void Orvik_CustomizationManager::OnStart() {
    FollowPlayer();
}

void Orvik_CustomizationManager::OnEnable() {
    // Captured as a Ref instead of this, so the handler can tell whether the component still
    // exists when the event fires.
    engine::Ref<Orvik_CustomizationManager> self(this);
    vehicleChanged_ = Orvik_Events::OnVehicleChanged.Connect([self] {
        if (Orvik_CustomizationManager* m = self.get()) m->FollowPlayer();
    });
}

void Orvik_CustomizationManager::OnDisable() {
    Orvik_Events::OnVehicleChanged.Disconnect(vehicleChanged_);
    vehicleChanged_ = 0;
}

void Orvik_CustomizationManager::Paint(const engine::Color& color) {
    Orvik_Customizer* c = vehicle.get();
    Orvik_Customizer_PaintManager* paint = c ? c->PaintManager() : nullptr;
    if (!paint) return;
    paint->Paint(color);
    // Reached only when the customizer has a paint manager; without one the spoilers stay
    // unpainted too, whatever paintSpoilers says.
    if (Orvik_Customizer_SpoilerManager* s = c->SpoilerManager(); s && s->paintSpoilers) s->Paint(color);
}

void Orvik_CustomizationManager::ChangeWheels(int index) {
    if (Orvik_Customizer* c = vehicle.get())
        if (auto* m = c->WheelManager()) m->UpdateWheel(index);
}

void Orvik_CustomizationManager::UpgradeEngine() {
    if (Orvik_Customizer* c = vehicle.get())
        if (auto* m = c->UpgradeManager()) m->UpgradeEngine();
}

void Orvik_CustomizationManager::UpgradeSpeed() {
    if (Orvik_Customizer* c = vehicle.get())
        if (auto* m = c->UpgradeManager()) m->UpgradeSpeed();
}

void Orvik_CustomizationManager::UpgradeHandling() {
    if (Orvik_Customizer* c = vehicle.get())
        if (auto* m = c->UpgradeManager()) m->UpgradeHandling();
}

void Orvik_CustomizationManager::UpgradeBrake() {
    if (Orvik_Customizer* c = vehicle.get())
        if (auto* m = c->UpgradeManager()) m->UpgradeBrake();
}

void Orvik_CustomizationManager::Spoiler(int index) {
    if (Orvik_Customizer* c = vehicle.get())
        if (auto* m = c->SpoilerManager()) m->Upgrade(index);
}

void Orvik_CustomizationManager::Siren(int index) {
    if (Orvik_Customizer* c = vehicle.get())
        if (auto* m = c->SirenManager()) m->Upgrade(index);
}
