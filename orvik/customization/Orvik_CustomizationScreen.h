#pragma once
// What the customization screen's controls share: the player vehicle and its customizer, binding
// a control to the widget on its object, and building the whole screen in code (canvas, category
// buttons and panels, item, upgrade and slider controls, the showroom camera and its drag area)
// for programs without an editor.
#include "engine/core/Object.h"
#include "engine/core/Signal.h"

#include <functional>
#include <string>

namespace engine {
class Behaviour;
class Button;
class Camera;
class SceneObject;
} // namespace engine
class Orvik_CarControllerV4;
class Orvik_Customizer;
class Orvik_ShowroomCamera;
class Orvik_UI_Canvas_Customizer;

namespace Orvik_CustomizationScreen {

/// The scene manager's player vehicle, null when none.
Orvik_CarControllerV4* PlayerVehicle();
/// Its customizer, null when there is no player vehicle or it has none.
Orvik_Customizer* PlayerCustomizer();

/// Calls `action` on every click of the Button on `owner`'s object while `owner` lives; returns the
/// connection (0 without a button). Disconnect with Unbind.
engine::Connection BindClick(engine::Behaviour& owner, std::function<void()> action);
void Unbind(engine::Behaviour& owner, engine::Connection connection);

/// The screen built by Build.
struct Screen {
    engine::SceneObject* canvas = nullptr; ///< root, hidden until the showroom opens
    Orvik_UI_Canvas_Customizer* customizer = nullptr;
    Orvik_ShowroomCamera* showroomCamera = nullptr; ///< on its own camera object, hidden
    engine::SceneObject* closeButton = nullptr;     ///< leaves the showroom
};
/// Builds the screen for a 1280×720 reference layout: a column of eight category buttons on the
/// left, their panels beside it, a close button top right and a drag area over the rest. Paint
/// panel: the nine colours; wheels: the vehicle's own and each changeable model; spoilers,
/// sirens: none and each; decals: the four locations and the materials of `decals`; neon: its
/// materials; upgrades: the four areas with level labels; tuning: the ten sliders.
Screen Build(const std::vector<std::string>& decalMaterials, const std::vector<std::string>& neonMaterials,
             int spoilerCount, int sirenCount);

} // namespace Orvik_CustomizationScreen

/// Registers the screen's components by name for content files.
void Orvik_RegisterCustomizationScreenTypes();
