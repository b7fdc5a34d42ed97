/*
 * Runs a message on a timer that counts up: ShowInfo zeroes it, and OnUpdate keeps the widget
 * enabled while it is below kShowSeconds.
 */
#include "orvik/ui/Orvik_InfoLabel.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Time.h"
#include "engine/ui/Text.h"

ORVIK_REGISTER_COMPONENT(Orvik_InfoLabel)

void Orvik_InfoLabel::Describe(engine::Fields<Orvik_InfoLabel>& f) {
    f.field("text", &Orvik_InfoLabel::text);
    f.field("timer", &Orvik_InfoLabel::timer);
}

void Orvik_InfoLabel::OnCreate() {
    text = GetComponent<engine::Text>();
    if (engine::Text* t = text.get()) t->setEnabled(false);
}

void Orvik_InfoLabel::Clear() {
    if (engine::Text* t = text.get()) t->text.clear();
    // Starting at the limit counts as expired, so an emptied label stays hidden.
    timer = kShowSeconds;
}

void Orvik_InfoLabel::OnEnable() {
    Clear();
}

void Orvik_InfoLabel::OnDisable() {
    Clear();
}

void Orvik_InfoLabel::ShowInfo(const std::string& info) {
    timer = 0.0f;
    if (engine::Text* t = text.get()) t->text = info;
}

void Orvik_InfoLabel::OnUpdate() {
    if (engine::Text* t = text.get()) {
        // Tested before the frame time is added, so even a long frame cannot skip a new message.
        const bool show = timer < kShowSeconds;
        if (t->enabled() != show) t->setEnabled(show);
    }
    timer += engine::Time::deltaTime();
}
