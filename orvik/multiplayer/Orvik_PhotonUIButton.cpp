/*
 * Turns UI events into lobby manager calls and stacks child widgets in rows. On creation the
 * button widget connects to the click and end-edit signals of its own object, and both lead
 * through Invoke to the call chosen by its operation. The list works independently and places its
 * active children anew at each late update.
 */
#include "orvik/multiplayer/Orvik_PhotonUIButton.h"

#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "orvik/multiplayer/Orvik_PhotonManager.h"

template <> struct engine::EnumNames<Orvik_PhotonUIButton::Operation> {
    static constexpr const char* names[] = {"Connect", "CreateRoom", "ExitRoom", "ExitLobby", "Chat"};
};

ORVIK_REGISTER_COMPONENT(Orvik_PhotonUIButton)
ORVIK_REGISTER_COMPONENT(Orvik_PhotonUIList)

void Orvik_PhotonUIButton::Describe(engine::Fields<Orvik_PhotonUIButton>& f) {
    f.field("operation", &Orvik_PhotonUIButton::operation);
    f.field("chatInput", &Orvik_PhotonUIButton::chatInput);
}

void Orvik_PhotonUIButton::Invoke() {
    Orvik_PhotonManager* m = Orvik_PhotonManager::Instance.get();
    if (!m) return;
    switch (operation) {
    case Operation::Connect:
        m->Connect();
        break;
    case Operation::CreateRoom:
        m->CreateRoom();
        break;
    case Operation::ExitRoom:
        m->ExitRoom();
        break;
    case Operation::ExitLobby:
        m->ExitLobby();
        break;
    case Operation::Chat:
        m->Chat(chatInput.get());
        break;
    }
}

void Orvik_PhotonUIButton::OnCreate() {
    // A weak reference, so a signal that fires after this widget is destroyed finds it empty and
    // does nothing.
    const engine::Ref<Orvik_PhotonUIButton> self(this);
    if (engine::Button* b = GetComponent<engine::Button>())
        b->onClick.Connect([self] {
            if (Orvik_PhotonUIButton* w = self.get()) w->Invoke();
        });
    if (engine::InputField* field = GetComponent<engine::InputField>())
        field->onEndEdit.Connect([self](const std::string&) {
            if (Orvik_PhotonUIButton* w = self.get()) w->Invoke();
        });
}

void Orvik_PhotonUIList::Describe(engine::Fields<Orvik_PhotonUIList>& f) {
    f.field("spacing", &Orvik_PhotonUIList::spacing);
}

void Orvik_PhotonUIList::OnLateUpdate() {
    float y = -4;
    for (engine::Transform* child : transform().children()) {
        if (!child->sceneObject().activeSelf()) continue;
        if (auto* r = child->sceneObject().GetComponent<engine::RectTransform>()) {
            // Anchored to the parent's full top edge, so the width of -8 below leaves 4 units free
            // on each side. With spacing 34 the rows start at -4, -38 and -72, each 30 high.
            r->anchorMin = {0, 1};
            r->anchorMax = {1, 1};
            r->pivot = {0.5f, 1};
            r->anchoredPosition = {0, y};
            r->sizeDelta = {-8, spacing - 4};
        }
        // An active child without a RectTransform still uses up a row.
        y -= spacing;
    }
}
