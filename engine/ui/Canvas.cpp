#include "engine/ui/Canvas.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/math/MathUtil.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <typeinfo>
#include <unordered_map>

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

// What the layout pass needs to know of a component: whether it is a graphic, a canvas group or
// a selectable, and where that part of it sits. The pass asks this of every component of every
// widget each frame; a dynamic_cast that fails walks the class tree comparing type names, so the
// answer is kept per dynamic type (a given complete type always has its bases at the same offsets).
struct UiRoles {
    std::ptrdiff_t graphic = -1, group = -1, selectable = -1; ///< byte offsets from the component
};

template <class T> std::ptrdiff_t OffsetOf(Component* c) {
    T* t = dynamic_cast<T*>(c);
    return t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : -1;
}

const UiRoles& RolesOf(Component* c) {
    thread_local std::unordered_map<const std::type_info*, UiRoles> known;
    const std::type_info* type = &typeid(*c);
    auto it = known.find(type);
    if (it == known.end())
        it = known
                 .emplace(type,
                          UiRoles{OffsetOf<Graphic>(c), OffsetOf<CanvasGroup>(c), OffsetOf<Selectable>(c)})
                 .first;
    return it->second;
}

template <class T> T* At(Component* c, std::ptrdiff_t offset) {
    return offset < 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
}

} // namespace

/// One walk of the canvas's active hierarchy: places the widgets, lists the graphics in draw
/// order with their group alpha, and the selectables' tints. Canvas groups combine from the top
/// down (an object's state is its own groups' times its parent's unless one of its groups ignores
/// the parents), so no widget walks its ancestors again.
struct Canvas::Pass {
    Canvas& canvas;

    void visit(SceneObject& o, const GroupState& parent, const RectTransform* parentRt, bool laidOut) {
        RectTransform* rt = laidOut ? o.GetComponent<RectTransform>() : nullptr;
        // Below an object without a placement nothing is laid out or drawn, but its selectables
        // still tint (their graphic may be drawn elsewhere) and its groups still count.
        laidOut = rt != nullptr;
        if (rt && parentRt) rt->internalLayout(parentRt->rect(), parentRt->localToScreen());

        GroupState own;
        bool ignoreParents = false;
        Graphic* firstGraphic = nullptr;
        for (Component* c : o.componentList()) {
            if (!c->alive()) continue;
            const UiRoles& roles = RolesOf(c);
            if (auto* g = At<Graphic>(c, roles.graphic)) {
                if (!firstGraphic) firstGraphic = g;
                if (laidOut && g->enabled()) canvas.drawOrder_.emplace_back(g);
            }
            if (auto* g = At<CanvasGroup>(c, roles.group); g && g->enabled()) {
                own.alpha *= std::isfinite(g->alpha) ? Clamp01(g->alpha) : 1.0f;
                own.interactable = own.interactable && g->interactable;
                own.blocksRaycasts = own.blocksRaycasts && g->blocksRaycasts;
                ignoreParents = ignoreParents || g->ignoreParentGroups;
            }
        }
        const GroupState state =
            ignoreParents ? own
                          : GroupState{own.alpha * parent.alpha, own.interactable && parent.interactable,
                                       own.blocksRaycasts && parent.blocksRaycasts};
        canvas.drawAlpha_.resize(canvas.drawOrder_.size(), state.alpha);
        for (Component* c : o.componentList()) {
            if (!c->alive()) continue;
            auto* s = At<Selectable>(c, RolesOf(c).selectable);
            if (!s || !s->isActiveAndEnabled()) continue;
            const Graphic* g = s->targetGraphic ? s->targetGraphic.get() : firstGraphic;
            if (g) canvas.tints_.push_back({g, s->StateColorWithin(state.interactable)});
        }
        for (Transform* child : o.transform().children()) {
            SceneObject& k = child->sceneObject();
            if (k.activeInHierarchy()) visit(k, state, rt, laidOut);
        }
    }
};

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
    drawOrder_.clear();
    drawAlpha_.clear();
    tints_.clear();
    scaleFactor_ = ComputeScaleFactor(screenWidth, screenHeight);
    RectTransform* root = GetComponent<RectTransform>();
    if (!root) return;
    root->internalLayoutRoot(screenWidth, screenHeight, scaleFactor_);
    // The groups above the canvas object, then the walk down from it.
    GroupState above;
    if (const Transform* p = transform().parent()) above = EffectiveGroupState(p->sceneObject());
    Pass{*this}.visit(sceneObject(), above, nullptr, true);
    // Later selectables of one graphic win: a stable sort keeps them last among their equals.
    std::stable_sort(tints_.begin(), tints_.end(), [](const Tint& a, const Tint& b) {
        return std::less<const Graphic*>()(a.graphic, b.graphic);
    });
}

Color Canvas::TintOf(const Graphic* g) const {
    auto it = std::upper_bound(tints_.begin(), tints_.end(), g, [](const Graphic* key, const Tint& t) {
        return std::less<const Graphic*>()(key, t.graphic);
    });
    if (it == tints_.begin() || std::prev(it)->graphic != g) return Color::white();
    return std::prev(it)->color;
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
