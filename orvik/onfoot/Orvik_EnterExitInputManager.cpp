/*
 * Produces the walking character's movement, look and interact values once per frame from one of
 * two sources, chosen anew each frame by the mobile-controls setting. Interact presses on the
 * devices arrive through a callback that only counts them; OnUpdate turns the count into
 * interactInput and calls the enter/exit manager. The action set is kept while the component is
 * disabled, and disposed of on destruction.
 */
#include "orvik/onfoot/Orvik_EnterExitInputManager.h"

#include "engine/core/Log.h"
#include "orvik/onfoot/Orvik_EnterExitManager.h"
#include "orvik/onfoot/Orvik_EnterExitSettings.h"
#include "orvik/onfoot/Orvik_MobileCharacterController.h"

void Orvik_EnterExitInputManager::Describe(engine::Fields<Orvik_EnterExitInputManager>& f) {
    using M = Orvik_EnterExitInputManager;
    f.field("moveInput", &M::moveInput);
    f.field("aimInput", &M::aimInput);
    f.field("interactInput", &M::interactInput);
}

Orvik_EnterExitInputManager* Orvik_EnterExitInputManager::Existing() {
    engine::World* world = engine::World::currentOrNull();
    return world ? world->FindObjectOfType<Orvik_EnterExitInputManager>() : nullptr;
}

void Orvik_EnterExitInputManager::OnEnable() {
    if (!inputActions) {
        try {
            inputActions = std::make_unique<Orvik_EnterExitInputActions>();
        } catch (const std::exception& e) {
            // With inputActions left empty, on-screen input still works, device input is skipped,
            // and the next enable tries again.
            engine::LogError(std::string("Orvik: Failed to initialize InputActions: ") + e.what());
            return;
        }
    }
    // Presses are counted as they happen (while the events are pumped) and read once per frame.
    interactConnection_ = inputActions->Character.Interact->performed.Connect(
        this, [this](const engine::InputCallbackContext&) { ++interactPresses_; });
    inputActions->Character.Enable();
}

void Orvik_EnterExitInputManager::OnDisable() {
    if (!inputActions || !inputActions->asset) return;
    inputActions->Character.Interact->performed.Disconnect(interactConnection_);
    inputActions->Character.Disable();
    // Presses not yet read are dropped, so they cannot fire after the next enable.
    interactPresses_ = 0;
}

void Orvik_EnterExitInputManager::OnDestroy() {
    if (inputActions) inputActions->Dispose();
    inputActions.reset();
    Orvik_Singleton<Orvik_EnterExitInputManager>::OnDestroy();
}

void Orvik_EnterExitInputManager::OnUpdate() {
    if (Orvik_EnterExitSettings::UseMobileControls()) {
        moveInput = Orvik_MobileCharacterController::move;
        aimInput = Orvik_MobileCharacterController::mouse;
        // Device presses are discarded here, or they would fire once on-screen controls are
        // switched off.
        interactPresses_ = 0;
        if (interactInput) {
            interactInput = false;
            if (Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Existing()) manager->Interact();
        }
        return;
    }
    if (!inputActions || !inputActions->asset) return;
    const Orvik_EnterExitSettings* settings = Orvik_EnterExitSettings::Instance();
    const float lookSpeed =
        settings ? settings->gamepadLookSpeed : Orvik_EnterExitSettings::DefaultGamepadLookSpeed;
    moveInput = inputActions->Character.Movement->ReadVector2();
    // Mouse motion is already an amount per frame, while the stick is a held deflection, so only
    // the stick is scaled by time: full deflection at a speed of 100 over a 0.02 s frame adds 2.
    aimInput = inputActions->Character.Aim->ReadVector2() +
               inputActions->Character.AimStick->ReadVector2() * (lookSpeed * engine::Time::deltaTime());
    // The on-screen button's flag is overwritten here: it acts only with on-screen controls.
    interactInput = interactPresses_ > 0;
    // Three presses within one frame still give a single Interact.
    interactPresses_ = 0;
    if (interactInput)
        if (Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Existing()) manager->Interact();
}
