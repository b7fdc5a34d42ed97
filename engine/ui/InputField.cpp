/*
 * Edits a UTF-8 string held as bytes and mirrors it into a text graphic. Typing and backspace
 * build the new string and pass it to the same setter as code does, so the limit, the display and
 * the signal are handled in one place. Focus is a flag on each field, kept exclusive by clearing
 * it across the world first.
 */
#include "engine/ui/InputField.h"

#include "engine/core/World.h"

namespace engine {

ORVIK_REGISTER_COMPONENT(InputField)

void InputField::Describe(Fields<InputField>& f) {
    f.base<Selectable>();
    f.field("textComponent", &InputField::textComponent);
    f.field("characterLimit", &InputField::characterLimit);
}

void InputField::set(std::string text, bool notify) {
    if (characterLimit > 0 && text.size() > static_cast<size_t>(characterLimit)) {
        // Cut on a character boundary.
        size_t cut = static_cast<size_t>(characterLimit);
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        // With a limit of 4, "abcé" is 5 bytes and byte 4 is the second half of é, so the cut
        // moves back to 3 and leaves "abc".
        text.resize(cut);
    }
    const bool changed = text != text_;
    text_ = std::move(text);
    if (Text* t = textComponent.get()) t->text = text_;
    if (changed && notify) onValueChanged(text_);
}

void InputField::Focus() {
    for (InputField* other : world().FindObjectsOfType<InputField>()) other->focused_ = false;
    focused_ = true;
}

InputField* InputField::Focused(const World& world) {
    // A focused field that is not interactable is passed over but keeps its flag.
    for (InputField* f : world.FindObjectsOfType<InputField>())
        if (f->focused_ && f->IsInteractable()) return f;
    return nullptr;
}

void InputField::HandleText(const std::string& typed) {
    setText(text_ + typed);
}

void InputField::HandleBackspace() {
    if (text_.empty()) return;
    std::string t = text_;
    // Steps back over continuation bytes so that a multi-byte character goes as a whole.
    size_t cut = t.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
    t.resize(cut);
    setText(std::move(t));
}

void InputField::HandleEnter() {
    onEndEdit(text_);
}

void InputField::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) Focus();
}

void InputField::OnDisable() {
    focused_ = false;
    Selectable::OnDisable();
}

} // namespace engine
