/*
 * Each late update finds the manager's active player, picks the vehicle that player drives or has
 * detected, and writes the matching prompt. That choice then sets the fade target, whether the
 * panel takes input and whether the button shows. Without a player the prompt only fades out and
 * hides its button.
 */
#include "orvik/onfoot/Orvik_EnterExitUI.h"

#include "orvik/onfoot/Orvik_EnterExitManager.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitSettings.h"
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

void Orvik_EnterExitUI::Describe(engine::Fields<Orvik_EnterExitUI>& f) {
    using U = Orvik_EnterExitUI;
    f.field("canvasGroup", &U::canvasGroup);
    f.field("vehicleNameText", &U::vehicleNameText);
    f.field("actionText", &U::actionText);
    f.field("interactButton", &U::interactButton);
    f.field("fadeSpeed", &U::fadeSpeed);
}

void Orvik_EnterExitUI::ShowButton(bool shown) {
    // The current state is compared first, so SetActive is not repeated every frame.
    if (interactButton && interactButton->sceneObject().activeSelf() != shown)
        interactButton->sceneObject().SetActive(shown);
}

void Orvik_EnterExitUI::OnLateUpdate() {
    if (!canvasGroup) return;
    // Share of the remaining gap closed this frame: 4 per second over 0.02 s gives 0.08. The clamp
    // keeps a long frame from overshooting the target.
    const float step = engine::Clamp01(engine::Time::deltaTime() * fadeSpeed);
    const Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Existing();
    const Orvik_EnterExitPlayer* player = manager ? manager->activePlayer.get() : nullptr;
    if (!player) {
        canvasGroup->alpha += (0.0f - canvasGroup->alpha) * step;
        ShowButton(false);
        return;
    }
    const bool mobile = Orvik_EnterExitSettings::UseMobileControls();
    Orvik_EnterExitVehicle* vehicle = nullptr;
    // The driven vehicle is tested first, so the exit prompt wins even if a detected vehicle is
    // still set.
    if (player->inVehicle) {
        if (actionText) actionText->text = mobile ? mobileExitText : defaultExitText;
        vehicle = player->inVehicle.get();
    } else if (player->detectedVehicle) {
        if (actionText) actionText->text = mobile ? mobileEnterText : defaultEnterText;
        vehicle = player->detectedVehicle.get();
    }
    float target = 0.0f;
    if (vehicle) {
        // With no vehicle the texts keep their last words, so the prompt stays readable while it
        // fades.
        if (vehicleNameText)
            if (Orvik_CarControllerV4* car = vehicle->CarController())
                vehicleNameText->text = car->sceneObject().name();
        target = 1.0f;
    }
    canvasGroup->interactable = canvasGroup->blocksRaycasts = vehicle != nullptr;
    canvasGroup->alpha += (target - canvasGroup->alpha) * step;
    ShowButton(vehicle && mobile);
}
