/*
 * Keeps a chosen index into a list of option texts and builds the opened list out of ordinary
 * widgets on demand. Show places a blocker and then the list under the canvas root, and clicks on
 * either come back through a reference to the dropdown, as Hide or internalPick. Value changes
 * requested by callers or by a pick go through one setter that clamps, updates the caption and
 * then signals. Closing removes both objects, so each opening reflects the options and colours of
 * that moment.
 */
#include "engine/ui/Dropdown.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

#include <algorithm>

namespace engine {

ORVIK_REGISTER_COMPONENT(Dropdown)

namespace {

// Closes its dropdown when a click lands outside the list.
class DropdownBlocker final : public Behaviour, public PointerClickHandler {
public:
    std::string_view typeName() const override { return "DropdownBlocker"; }
    Ref<Dropdown> owner;
    void OnPointerClick(PointerEventData&) override {
        if (Dropdown* d = owner.get()) d->Hide();
    }
};

// One row of the opened list.
class DropdownItem final : public Behaviour, public PointerClickHandler {
public:
    std::string_view typeName() const override { return "DropdownItem"; }
    Ref<Dropdown> owner;
    int index = 0;
    void OnPointerClick(PointerEventData&) override {
        // The reference yields null once the dropdown is gone, and the click is then ignored.
        if (Dropdown* d = owner.get()) d->internalPick(index);
    }
};

SceneObject* MakeChild(const std::string& name, Transform& parent) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetParent(&parent, false);
    o->AddComponent<RectTransform>();
    return o;
}

// Hide can run inside the click handler of the very row or blocker being removed, so the object
// has to outlive this call. Resetting the reference marks the dropdown closed at once, and a
// repeated call finds nothing to do.
void Remove(Ref<SceneObject>& o) {
    if (SceneObject* obj = o.get()) {
        obj->SetActive(false); // leaves layout and hit testing now; destroyed at the end of the frame
        Object::Destroy(obj);
    }
    o.reset();
}

} // namespace

void Dropdown::Describe(Fields<Dropdown>& f) {
    f.base<Selectable>();
    f.field("options", &Dropdown::options);
    f.field("value", &Dropdown::value_);
    f.field("captionText", &Dropdown::captionText);
    f.field("itemHeight", &Dropdown::itemHeight);
    f.field("itemFontSize", &Dropdown::itemFontSize);
    f.field("listColor", &Dropdown::listColor);
    f.field("itemColor", &Dropdown::itemColor);
    f.field("selectedItemColor", &Dropdown::selectedItemColor);
    f.field("itemTextColor", &Dropdown::itemTextColor);
}

// With three options, 7 becomes 2 and -1 becomes 0. The empty case returns early because the upper
// bound would be -1, below the lower one, which std::clamp does not allow.
int Dropdown::clampIndex(int v) const {
    if (options.empty()) return 0;
    return std::clamp(v, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::set(int v, bool notify) {
    v = clampIndex(v);
    // Compared after clamping, so asking for 7 while the last of three options is chosen neither
    // touches the caption nor signals.
    if (v == value_) return;
    value_ = v;
    // The caption is written before the signal, so listeners already see the new text.
    RefreshShownValue();
    if (notify) onValueChanged(v);
}

void Dropdown::RefreshShownValue() {
    // The options are public and may have shrunk since the value was set, so the index is clamped
    // again before it is used. This correction does not signal.
    value_ = clampIndex(value_);
    if (Text* caption = captionText.get())
        caption->text = options.empty() ? std::string() : options[static_cast<size_t>(value_)].text;
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) options.push_back({t});
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options.clear();
    // Resets the choice without firing onValueChanged.
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) Show();
}

void Dropdown::OnDisable() {
    Selectable::OnDisable();
    // The list hangs under the canvas root, not under this object, so it would stay on screen if
    // it were not closed here.
    Hide();
}

void Dropdown::internalPick(int index) {
    // Picking the row already chosen fires nothing, but the list still closes.
    setValue(index);
    Hide();
}

void Dropdown::Show() {
    if (isExpanded() || !IsInteractable() || options.empty()) return;
    RectTransform* self = GetComponent<RectTransform>();
    Canvas* canvas = self ? self->canvas() : nullptr;
    RectTransform* root = canvas ? canvas->GetComponent<RectTransform>() : nullptr;
    // The corners read below come from the last layout, so before the first one there is no
    // position to open at.
    if (!root || !self->laidOut()) return;

    // Where the dropdown is, in the canvas root's space (the list lives at the root so it draws
    // over every sibling of the dropdown).
    const auto corners = self->screenCorners();
    Vector2 bottomLeft, bottomRight, topLeft;
    if (!root->ScreenPointToLocal(corners[0], bottomLeft) ||
        !root->ScreenPointToLocal(corners[3], bottomRight) || !root->ScreenPointToLocal(corners[1], topLeft))
        return;
    // Keeps rows between 1 and 1000 units high; a NaN or infinite height falls back to 30.
    const float h = std::isfinite(itemHeight) ? std::clamp(itemHeight, 1.0f, 1000.0f) : 30.0f;
    const float width = Vector2::Distance(bottomLeft, bottomRight);
    const float listHeight = h * static_cast<float>(options.size());
    // Opens upward only if the list would overrun the bottom and fits above. In a root spanning
    // -360 to 360, five rows of 30 need 150: from a bottom edge at -300 they would reach -450, and
    // from a top edge at -270 they end at -120, so the list goes above. If neither side fits, it
    // opens downward.
    const bool above =
        bottomLeft.y - listHeight < root->rect().y && topLeft.y + listHeight <= root->rect().max().y;

    // Created before the list, so the list is the later sibling, draws over it and gets the
    // pointer first.
    SceneObject* blocker = MakeChild("Blocker", canvas->transform());
    blocker->GetComponent<RectTransform>()->StretchToParent();
    // Invisible, but still a graphic, which is what lets it catch the pointer.
    blocker->AddComponent<Image>()->color = Color::clear();
    blocker->AddComponent<DropdownBlocker>()->owner = this;
    blocker_ = blocker;

    SceneObject* list = MakeChild("Dropdown List", canvas->transform());
    auto* lrt = list->GetComponent<RectTransform>();
    lrt->anchorMin = lrt->anchorMax = {0.5f, 0.5f}; // the root's pivot: local coordinates apply as they are
    lrt->pivot = above ? Vector2{0, 0} : Vector2{0, 1};
    lrt->anchoredPosition = above ? topLeft : bottomLeft;
    lrt->sizeDelta = {width, listHeight};
    list->AddComponent<Image>()->color = listColor;
    list_ = list;

    for (size_t i = 0; i < options.size(); ++i) {
        SceneObject* item =
            MakeChild("Item " + std::to_string(i) + ": " + options[i].text, list->transform());
        auto* irt = item->GetComponent<RectTransform>();
        irt->anchorMin = {0, 1};
        irt->anchorMax = {1, 1};
        irt->pivot = {0.5f, 1};
        // Rows hang from the list's top edge: with a height of 30, row 2 has its top at -60.
        irt->anchoredPosition = {0, -h * static_cast<float>(i)};
        irt->sizeDelta = {0, h};
        item->AddComponent<Image>()->color = static_cast<int>(i) == value_ ? selectedItemColor : itemColor;
        auto* handler = item->AddComponent<DropdownItem>();
        handler->owner = this;
        handler->index = static_cast<int>(i);

        SceneObject* label = MakeChild("Label", item->transform());
        auto* trt = label->GetComponent<RectTransform>();
        trt->StretchToParent();
        trt->sizeDelta = {-12, 0}; // a little margin either side
        auto* text = label->AddComponent<Text>();
        text->text = options[i].text;
        text->fontSize = itemFontSize;
        text->color = itemTextColor;
        text->alignment = TextAnchor::MiddleLeft;
        text->wrap = false;
    }
}

void Dropdown::Hide() {
    Remove(list_);
    Remove(blocker_);
}

} // namespace engine
