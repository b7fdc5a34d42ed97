#pragma once
// The on-foot action set: one map "Character" with "Movement" (WASD, arrow keys, gamepad left
// stick), "Aim" (mouse motion), "AimStick" (gamepad right stick) and "Interact" (Tab, gamepad
// start), compiled in as text and parsed on construction.
#include "engine/input/InputActions.h"

#include <memory>
#include <string_view>

class Orvik_EnterExitInputActions {
public:
    /// The definition compiled into the program (name "Orvik_EnterExitInputActions").
    static std::string_view EmbeddedDefinition();

    /// Parses the embedded definition; throws engine::InputActionsError when a map or action
    /// the accessors need is missing.
    Orvik_EnterExitInputActions();
    ~Orvik_EnterExitInputActions();
    Orvik_EnterExitInputActions(const Orvik_EnterExitInputActions&) = delete;
    Orvik_EnterExitInputActions& operator=(const Orvik_EnterExitInputActions&) = delete;

    std::unique_ptr<engine::InputActionAsset> asset; ///< owned; empty after Dispose

    struct CharacterActions {
        engine::InputActionMap* actionMap = nullptr;
        engine::InputAction* Movement = nullptr;
        engine::InputAction* Aim = nullptr;
        engine::InputAction* AimStick = nullptr;
        engine::InputAction* Interact = nullptr;
        void Enable() {
            if (actionMap) actionMap->Enable();
        }
        void Disable() {
            if (actionMap) actionMap->Disable();
        }
    };
    CharacterActions Character;

    /// Disables and destroys the asset when it exists, and forgets it.
    void Dispose();
};
