/*
 * Shows a chat string in the text widget of its own object.
 */
#include "orvik/multiplayer/Orvik_PhotonUIChatLine.h"

#include "engine/ui/Text.h"

ORVIK_REGISTER_COMPONENT(Orvik_PhotonUIChatLine)

void Orvik_PhotonUIChatLine::Describe(engine::Fields<Orvik_PhotonUIChatLine>&) {}

void Orvik_PhotonUIChatLine::OnCreate() {
    text = engine::Ref<engine::Text>(GetComponent<engine::Text>());
}

void Orvik_PhotonUIChatLine::Line(const std::string& chatText) {
    // Looks the widget up again when Line runs before OnCreate or the reference is empty.
    if (!text) text = engine::Ref<engine::Text>(GetComponent<engine::Text>());
    if (engine::Text* t = text.get()) t->text = chatText;
}
