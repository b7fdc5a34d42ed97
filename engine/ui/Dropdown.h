#pragma once
// A choice among text options. A click opens a list of the options over everything else on its
// canvas (with a screen-wide blocker behind it: a click outside closes the list); picking an item
// sets the value. The caption text shows the chosen option's text.
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

#include <string>
#include <vector>

namespace engine {

struct DropdownOption {
    std::string text;
    static void Describe(Fields<DropdownOption>& f) { f.field("text", &DropdownOption::text); }
};

class Dropdown final : public Selectable, public PointerClickHandler {
public:
    std::string_view typeName() const override { return "Dropdown"; }

    std::vector<DropdownOption> options;
    Ref<Text> captionText;
    Signal<int> onValueChanged;

    // Look of the opened list.
    float itemHeight = 30.0f; ///< canvas units
    float itemFontSize = 16.0f;
    Color listColor{0.12f, 0.12f, 0.12f, 0.95f};
    Color itemColor{0.2f, 0.2f, 0.2f, 1.0f};
    Color selectedItemColor{0.3f, 0.45f, 0.7f, 1.0f};
    Color itemTextColor = Color::white();

    int value() const { return value_; }
    /// Clamped to the options (0 when there are none); fires onValueChanged when it changes.
    void setValue(int v) { set(v, true); }
    void SetValueWithoutNotify(int v) { set(v, false); }
    /// Writes the current option's text into the caption.
    void RefreshShownValue();
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();

    bool isExpanded() const { return static_cast<bool>(list_); }
    void Show();
    void Hide();
    /// The opened list's object (items are its children), null while closed.
    SceneObject* listObject() const { return list_.get(); }

    void OnPointerClick(PointerEventData& e) override;
    void OnStart() override { RefreshShownValue(); }
    void OnDisable() override;
    void OnDestroy() override { Hide(); }

    static void Describe(Fields<Dropdown>& f);

    void internalPick(int index);

private:
    void set(int v, bool notify);
    int clampIndex(int v) const;
    int value_ = 0;
    Ref<SceneObject> list_, blocker_;
};

} // namespace engine
