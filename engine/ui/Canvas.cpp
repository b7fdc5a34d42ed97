/*
 * Keeps one process-wide list of activated canvases and lays a canvas out from the screen size.
 * Layout computes a scale factor, sizes the canvas's own RectTransform with it, then walks down
 * the tree, each widget taking its rectangle from its parent's, while enabled graphics are
 * gathered into the draw list.
 */
#include "engine/ui/Canvas.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(Canvas)

namespace {
std::vector<Canvas*>& Registry() {
    static std::vector<Canvas*> list;
    return list;
}

// A canvas below another canvas is laid out as part of the outer one.
bool HasCanvasAbove(const Canvas& c) {
    for (const Transform* t = c.transform().parent(); t; t = t->parent())
        if (t->sceneObject().GetComponent<Canvas>()) return true;
    return false;
}

// Depth-first, parent before children: the parent's rectangle is ready when they need it, and its
// graphics precede theirs in `order`. Nested canvases are walked like any other widget.
void LayoutChildren(const Transform& parent, const RectTransform& parentRt,
                    std::vector<Ref<Graphic>>& order) {
    for (Transform* child : parent.children()) {
        SceneObject& o = child->sceneObject();
        if (!o.activeInHierarchy()) continue;
        RectTransform* rt = o.GetComponent<RectTransform>();
        if (!rt) continue; // not a widget: neither it nor its children are laid out
        rt->internalLayout(parentRt.rect(), parentRt.localToScreen());
        for (Component* c : o.componentList())
            if (auto* g = dynamic_cast<Graphic*>(c); g && g->alive() && g->enabled()) order.emplace_back(g);
        LayoutChildren(*child, *rt, order);
    }
}
} // namespace

// Covers a canvas destroyed while still listed, which would leave a dangling pointer behind.
Canvas::~Canvas() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void Canvas::Describe(Fields<Canvas>& f) {
    f.field("sortingOrder", &Canvas::sortingOrder);
    f.field("scaleMode", &Canvas::scaleMode);
    f.field("referenceResolution", &Canvas::referenceResolution);
    f.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    f.field("constantScaleFactor", &Canvas::constantScaleFactor);
}

void Canvas::internalActivate() {
    auto& r = Registry();
    if (std::find(r.begin(), r.end(), this) == r.end()) r.push_back(this);
}

void Canvas::internalDeactivate() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// The list spans all worlds, hence the filter; results come in activation order, not by
// sortingOrder.
std::vector<Canvas*> Canvas::All(const World& world) {
    std::vector<Canvas*> out;
    for (Canvas* c : Registry())
        if (&c->world() == &world && c->alive() && !HasCanvasAbove(*c)) out.push_back(c);
    return out;
}

float Canvas::ComputeScaleFactor(float screenWidth, float screenHeight) const {
    float s = 1.0f;
    if (scaleMode == CanvasScaleMode::ConstantPixelSize) {
        s = constantScaleFactor;
    } else if (referenceResolution.x > 0 && referenceResolution.y > 0 && screenWidth > 0 &&
               screenHeight > 0) {
        // Blending logarithms lets opposite changes cancel: at twice the reference width and half
        // its height, logW is 1 and logH is -1, so a match of 0.5 gives 2^0 = 1, where averaging
        // the ratios would give 1.25.
        const float match = std::isfinite(matchWidthOrHeight) ? Clamp01(matchWidthOrHeight) : 0.5f;
        const float logW = std::log2(screenWidth / referenceResolution.x);
        const float logH = std::log2(screenHeight / referenceResolution.y);
        s = std::exp2(logW + (logH - logW) * match);
    }
    // Tested before clamping because std::clamp would let NaN through.
    if (!std::isfinite(s)) return 1.0f;
    return std::clamp(s, 0.01f, 100.0f);
}

void Canvas::internalLayout(float screenWidth, float screenHeight) {
    // Cleared first, so a canvas without a RectTransform ends with an empty list, not the previous
    // pass's.
    drawOrder_.clear();
    scaleFactor_ = ComputeScaleFactor(screenWidth, screenHeight);
    RectTransform* root = GetComponent<RectTransform>();
    if (!root) return;
    root->internalLayoutRoot(screenWidth, screenHeight, scaleFactor_);
    for (Component* c : sceneObject().componentList())
        if (auto* g = dynamic_cast<Graphic*>(c); g && g->alive() && g->enabled()) drawOrder_.emplace_back(g);
    LayoutChildren(transform(), *root, drawOrder_);
}

SceneObject* Canvas::FindWidget(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        Transform* t = transform().Find(nameOrPath);
        return t ? &t->sceneObject() : nullptr;
    }
    // Children are pushed last to first so that the first is popped first: among duplicate names,
    // the earliest in depth-first order wins. The canvas itself is skipped; inactive objects are
    // not.
    std::vector<const Transform*> stack{&transform()};
    while (!stack.empty()) {
        const Transform* t = stack.back();
        stack.pop_back();
        if (t != &transform() && t->sceneObject().name() == nameOrPath) return &t->sceneObject();
        const auto& kids = t->children();
        for (size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i]);
    }
    return nullptr;
}

} // namespace engine
