#pragma once
// A one-line text entry: a click focuses it, typed text (fed by the window's text events through
// HandleText / HandleBackspace) goes into `text`, shown by its text graphic. onValueChanged fires
// on every change made by typing or by setText; SetTextWithoutNotify changes it quietly.
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

#include <string>

namespace engine {

class InputField final : public Selectable, public PointerClickHandler {
public:
    std::string_view typeName() const override { return "InputField"; }

    Ref<Text> textComponent; ///< shows the text; empty: none
    int characterLimit = 0;  ///< bytes, 0 = no limit
    Signal<const std::string&> onValueChanged;
    Signal<const std::string&> onEndEdit; ///< Enter pressed while focused

    const std::string& text() const { return text_; }
    void setText(std::string text) { set(std::move(text), true); }
    void SetTextWithoutNotify(std::string text) { set(std::move(text), false); }

    bool isFocused() const { return focused_; }
    void Focus();
    void Unfocus() { focused_ = false; }
    /// The focused field of a world, null when none.
    static InputField* Focused(const World& world);
    /// Keyboard input for the focused field: UTF-8 text, backspace, enter.
    void HandleText(const std::string& typed);
    void HandleBackspace();
    void HandleEnter();

    void OnPointerClick(PointerEventData& e) override;
    void OnDisable() override;
    static void Describe(Fields<InputField>& f);

private:
    void set(std::string text, bool notify);
    std::string text_;
    bool focused_ = false;
};

} // namespace engine
