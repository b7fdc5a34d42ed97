#pragma once
// The customization canvas: eight category buttons with their panels. Each frame a button is
// interactable exactly when the player vehicle's customizer has that category's manager.
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class Button;
template <class T> class Fields;
} // namespace engine
class Orvik_CarControllerV4;

class Orvik_UI_Canvas_Customizer : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_Canvas_Customizer"; }
    static void Describe(engine::Fields<Orvik_UI_Canvas_Customizer>& f);

    engine::Ref<Orvik_CarControllerV4> currentPlayer;
    engine::Ref<engine::SceneObject> colorClass, wheelClass, modificationClass, upgradesClass, spoilerClass,
        sirenClass, decalsClass, neonsClass;
    engine::Ref<engine::Button> bodyPaintButton, rimButton, customizationButton, upgradeButton,
        spoilersButton, sirensButton, decalsButton, neonsButton;
    engine::Color orgButtonColor{1, 1, 1, 1};

    /// Hides the eight panels, then shows `panel` when given.
    void ChooseClass(engine::SceneObject* panel);
    /// All eight button images take orgButtonColor, then `button`'s turns green.
    void CheckButtonColors(engine::Button* button);
    void ToggleAutoRotation(bool state);
    void SetHorizontal(float hor);
    void SetVertical(float ver);
    void DisableCustomization();

protected:
    void OnCreate() override;
    void OnUpdate() override;
};
