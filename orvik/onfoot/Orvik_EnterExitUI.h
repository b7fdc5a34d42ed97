#pragma once
// The prompt that offers getting in or out: the vehicle's name and the action ("Press [Tab] to
// Enter Vehicle", or "Enter Vehicle" with the on-screen button on a touch screen), fading in while
// there is something to enter or leave and out otherwise.
#include "engine/assets/Reflection.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Text.h"

class Orvik_EnterExitUI : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_EnterExitUI"; }

    engine::Ref<engine::CanvasGroup> canvasGroup;
    engine::Ref<engine::Text> vehicleNameText;
    engine::Ref<engine::Text> actionText;
    engine::Ref<engine::Button> interactButton;
    float fadeSpeed = 4.0f; ///< 1/s

    static constexpr const char* defaultEnterText = "Press [Tab] to Enter Vehicle";
    static constexpr const char* defaultExitText = "Press [Tab] to Exit Vehicle";
    static constexpr const char* mobileEnterText = "Enter Vehicle";
    static constexpr const char* mobileExitText = "Exit Vehicle";

    static void Describe(engine::Fields<Orvik_EnterExitUI>& f);

protected:
    void OnLateUpdate() override;

private:
    void ShowButton(bool shown);
};
