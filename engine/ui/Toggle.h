#pragma once
// An on/off switch: a click flips isOn; its checkmark graphic is shown only while on.
#include "engine/ui/Selectable.h"

namespace engine {

class Toggle final : public Selectable, public PointerClickHandler {
public:
    std::string_view typeName() const override { return "Toggle"; }

    /// Shown while on (its enabled flag follows isOn).
    Ref<Graphic> checkmark;
    Signal<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void setIsOn(bool on) { set(on, true); }
    void SetIsOnWithoutNotify(bool on) { set(on, false); }

    void OnPointerClick(PointerEventData& e) override;
    void OnStart() override { refreshCheckmark(); }
    static void Describe(Fields<Toggle>& f);

private:
    void set(bool on, bool notify);
    void refreshCheckmark();
    bool isOn_ = true;
};

} // namespace engine
