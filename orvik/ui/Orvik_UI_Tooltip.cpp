/*
 * Fills and shows one text widget on request, and empties and hides it again on Hide() or disable.
 */
#include "orvik/ui/Orvik_UI_Tooltip.h"

#include "engine/assets/Reflection.h"
#include "engine/ui/Text.h"

ORVIK_REGISTER_COMPONENT(Orvik_UI_Tooltip)

void Orvik_UI_Tooltip::Describe(engine::Fields<Orvik_UI_Tooltip>& f) {
    f.field("text", &Orvik_UI_Tooltip::text);
}

void Orvik_UI_Tooltip::OnCreate() {
    // Without a text widget on this object, a reference set in content is kept and not hidden
    // here.
    if (engine::Text* t = GetComponent<engine::Text>()) {
        text = t;
        t->setEnabled(false);
    }
}

void Orvik_UI_Tooltip::Show(const std::string& description) {
    if (engine::Text* t = text.get()) {
        t->text = description;
        t->setEnabled(true);
    }
}

void Orvik_UI_Tooltip::Hide() {
    if (engine::Text* t = text.get()) {
        t->text.clear();
        t->setEnabled(false);
    }
}
