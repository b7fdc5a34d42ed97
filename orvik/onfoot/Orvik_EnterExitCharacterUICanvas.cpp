/*
 * Keeps the on-screen controls in step with two things: whether on-screen controls are in use,
 * polled each frame, and whether the player walks or drives, learnt from the player's static enter
 * and exit signals. The first sets the canvas group's alpha and input flags, the second switches
 * the two control groups. The signals are connected only while the component is enabled, so a
 * change made while it is disabled is not picked up afterwards.
 */
#include "orvik/onfoot/Orvik_EnterExitCharacterUICanvas.h"

#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitSettings.h"
#include "orvik/onfoot/Orvik_MobileCharacterController.h"

template <> struct engine::EnumNames<Orvik_EnterExitCharacterUICanvas::DisplayType> {
    static constexpr const char* names[] = {"OnFoot", "InVehicle"};
};

void Orvik_EnterExitCharacterUICanvas::Describe(engine::Fields<Orvik_EnterExitCharacterUICanvas>& f) {
    using C = Orvik_EnterExitCharacterUICanvas;
    f.field("displayType", &C::displayType);
    f.field("onFootUI", &C::onFootUI);
    f.field("inVehicleUI", &C::inVehicleUI);
    f.field("visibilityGroup", &C::visibilityGroup);
}

void Orvik_EnterExitCharacterUICanvas::OnCreate() {
    visibilityGroup = GetComponent<engine::CanvasGroup>();
    if (!visibilityGroup) visibilityGroup = sceneObject().AddComponent<engine::CanvasGroup>();
    UpdateVisibility();
}

void Orvik_EnterExitCharacterUICanvas::OnEnable() {
    entered_ = Orvik_EnterExitPlayer::OnOrvikPlayerEnteredVehicle.Connect(
        this,
        [this](Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*) { SetDisplay(DisplayType::InVehicle); });
    exited_ = Orvik_EnterExitPlayer::OnOrvikPlayerExitedVehicle.Connect(
        this, [this](Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*) { SetDisplay(DisplayType::OnFoot); });
}

void Orvik_EnterExitCharacterUICanvas::OnDisable() {
    Orvik_EnterExitPlayer::OnOrvikPlayerEnteredVehicle.Disconnect(entered_);
    Orvik_EnterExitPlayer::OnOrvikPlayerExitedVehicle.Disconnect(exited_);
}

void Orvik_EnterExitCharacterUICanvas::OnUpdate() {
    UpdateVisibility();
}

void Orvik_EnterExitCharacterUICanvas::UpdateVisibility() {
    const bool mobile = Orvik_EnterExitSettings::UseMobileControls();
    // controlsVisible starts empty, and an empty optional equals neither true nor false, so the
    // first call applies the state whatever it is; later calls return here until the setting
    // flips.
    if (controlsVisible == mobile) return;
    controlsVisible = mobile;
    if (visibilityGroup) {
        visibilityGroup->alpha = mobile ? 1.0f : 0.0f;
        visibilityGroup->interactable = visibilityGroup->blocksRaycasts = mobile;
    }
    // Also runs on the first call when on-screen controls start out unused.
    if (!mobile) Orvik_MobileCharacterController::Reset();
}

void Orvik_EnterExitCharacterUICanvas::SetDisplay(DisplayType type) {
    displayType = type;
    if (onFootUI) onFootUI->SetActive(type == DisplayType::OnFoot);
    if (inVehicleUI) inVehicleUI->SetActive(type == DisplayType::InVehicle);
}
