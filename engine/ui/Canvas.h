#pragma once
// A screen-space overlay: the root of a widget tree. Put it on a root object; every descendant
// with a RectTransform is laid out inside it and drawn in hierarchy order (parents before
// children, earlier siblings first), so later widgets are on top and get the pointer first.
// Canvases with a higher sortingOrder draw over lower ones.
//
// Scaling: one canvas unit is `scaleFactor()` screen pixels. ConstantPixelSize uses the authored
// factor; ScaleWithScreenSize compares the screen with referenceResolution and blends the width
// and height ratios geometrically by matchWidthOrHeight (0 = width, 1 = height).
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/ui/RectTransform.h"

#include <string_view>
#include <tuple>
#include <vector>

namespace engine {

class Graphic;
class Selectable;

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize };
template <> struct EnumNames<CanvasScaleMode> {
    static constexpr const char* names[] = {"ConstantPixelSize", "ScaleWithScreenSize"};
};

class Canvas final : public Behaviour {
public:
    using Requires = std::tuple<RectTransform>;
    Canvas() = default;
    ~Canvas() override;
    std::string_view typeName() const override { return "Canvas"; }

    int sortingOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1280.0f, 720.0f}; ///< pixels, ScaleWithScreenSize
    float matchWidthOrHeight = 0.5f;              ///< 0..1, ScaleWithScreenSize
    float constantScaleFactor = 1.0f;             ///< ConstantPixelSize

    /// Screen pixels per canvas unit for a screen of this size (always finite, 0.01..100).
    float ComputeScaleFactor(float screenWidth, float screenHeight) const;
    /// As computed by the last layout pass.
    float scaleFactor() const { return scaleFactor_; }

    /// Descendant object by name ("Dashboard/Speed/Label" as a path, or a bare name anywhere
    /// below the canvas, depth first); null when none.
    SceneObject* FindWidget(std::string_view nameOrPath) const;

    /// Every live root canvas of `world` (canvases nested in another are part of it), in
    /// registration order.
    static std::vector<Canvas*> All(const World& world);

    // --- filled by the layout pass ---
    /// Graphics in draw order (back to front) after the last layout.
    const std::vector<Ref<Graphic>>& drawOrder() const { return drawOrder_; }
    /// The canvas-group alpha of each drawOrder() entry (every group above it multiplied).
    const std::vector<float>& drawAlpha() const { return drawAlpha_; }
    /// A selectable's tint of the graphic it colours, as the last layout found it.
    struct Tint {
        const Graphic* graphic; ///< a key only: it may be gone by the time the tint is read
        Color color;
    };
    /// The tints of the canvas's active, enabled selectables, sorted by graphic; where several
    /// colour one graphic the one latest in hierarchy order comes last and wins.
    const std::vector<Tint>& tints() const { return tints_; }
    /// The tint of `g` (white when no selectable colours it).
    Color TintOf(const Graphic* g) const;
    void internalLayout(float screenWidth, float screenHeight);

    static void Describe(Fields<Canvas>& f);
    void internalActivate() override;
    void internalDeactivate() override;

private:
    struct Pass;
    std::vector<Ref<Graphic>> drawOrder_;
    std::vector<float> drawAlpha_;
    std::vector<Tint> tints_;
    float scaleFactor_ = 1.0f;
};

} // namespace engine
