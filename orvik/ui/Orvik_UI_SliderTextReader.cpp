/*
 * Rewrites a text widget from a slider's value on every update, using widgets set in content or
 * found once at creation.
 */
#include "orvik/ui/Orvik_UI_SliderTextReader.h"

#include "engine/assets/Reflection.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

#include <cstdio>

ORVIK_REGISTER_COMPONENT(Orvik_UI_SliderTextReader)

void Orvik_UI_SliderTextReader::Describe(engine::Fields<Orvik_UI_SliderTextReader>& f) {
    f.field("slider", &Orvik_UI_SliderTextReader::slider);
    f.field("text", &Orvik_UI_SliderTextReader::text);
}

void Orvik_UI_SliderTextReader::OnCreate() {
    if (!slider) slider = GetComponentInParent<engine::Slider>();
    if (!text) text = GetComponentInChildren<engine::Text>();
}

void Orvik_UI_SliderTextReader::OnUpdate() {
    engine::Slider* s = slider.get();
    engine::Text* t = text.get();
    if (!s || !t) return;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(s->value()));
    // Compares first, so a change too small to show writes nothing: 0.52 and 0.54 both print as
    // "0.5".
    if (t->text != buf) t->text = buf;
}
