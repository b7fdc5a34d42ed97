#pragma once
// Reads the walking character's inputs each frame: movement, look and interact from the devices
// through the on-foot action set, or from the on-screen joysticks and interact button while the
// on-screen controls are in use, and calls the enter/exit manager's Interact when interact fires.
#include "engine/assets/Reflection.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Singleton.h"
#include "orvik/onfoot/Orvik_EnterExitInputActions.h"

#include <memory>

class Orvik_EnterExitInputManager : public Orvik_Singleton<Orvik_EnterExitInputManager> {
public:
    std::string_view typeName() const override { return "Orvik_EnterExitInputManager"; }

    engine::Vector2 moveInput{}; ///< -1..1 per axis: x right, y forward
    engine::Vector2 aimInput{};  ///< look this frame: mouse motion plus the look stick × speed × frame time
    bool interactInput = false;  ///< interact fired this frame (or the on-screen button was pressed)
    std::unique_ptr<Orvik_EnterExitInputActions> inputActions; ///< created when first enabled

    /// The on-screen interact button: acts at the next frame, with on-screen controls in use.
    void InteractButton() { interactInput = true; }

    /// The manager when one exists, without creating one.
    static Orvik_EnterExitInputManager* Existing();

    static void Describe(engine::Fields<Orvik_EnterExitInputManager>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnUpdate() override;

private:
    engine::Connection interactConnection_ = 0;
    int interactPresses_ = 0; ///< presses of the interact action since the last frame
};
