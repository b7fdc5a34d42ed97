#pragma once
// Shows the walking or the driving control group of the on-screen controls, and hides the whole
// canvas while on-screen controls are not in use (the joysticks' values reset then).
#include "engine/assets/Reflection.h"
#include "engine/core/Signal.h"
#include "engine/ui/CanvasGroup.h"

#include <optional>

class Orvik_EnterExitPlayer;
class Orvik_EnterExitVehicle;

class Orvik_EnterExitCharacterUICanvas : public engine::Behaviour {
public:
    enum class DisplayType { OnFoot = 0, InVehicle = 1 };

    std::string_view typeName() const override { return "Orvik_EnterExitCharacterUICanvas"; }

    DisplayType displayType = DisplayType::OnFoot;
    engine::Ref<engine::SceneObject> onFootUI;
    engine::Ref<engine::SceneObject> inVehicleUI;
    engine::Ref<engine::CanvasGroup> visibilityGroup;
    std::optional<bool> controlsVisible; ///< the visibility last applied; none until the first step

    void SetDisplay(DisplayType type);

    static void Describe(engine::Fields<Orvik_EnterExitCharacterUICanvas>& f);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    void UpdateVisibility();
    engine::Connection entered_ = 0, exited_ = 0;
};
