#pragma once
// A coloured rectangle, optionally textured; Filled images show only `fillAmount` of themselves
// (bars and round gauges).
#include "engine/ui/Graphic.h"

#include <memory>

namespace engine {

enum class ImageType { Simple, Filled };
template <> struct EnumNames<ImageType> { static constexpr const char* names[] = {"Simple", "Filled"}; };
enum class FillMethod { Horizontal, Vertical, Radial360 };
template <> struct EnumNames<FillMethod> {
    static constexpr const char* names[] = {"Horizontal", "Vertical", "Radial360"};
};

/// The outline of a Simple image: its rectangle, or the ellipse inscribed in it (dials, knobs,
/// round lamps; pointers still hit the whole rectangle).
enum class ImageShape { Rectangle, Ellipse };
template <> struct EnumNames<ImageShape> { static constexpr const char* names[] = {"Rectangle", "Ellipse"}; };

class Image final : public Graphic {
public:
    std::string_view typeName() const override { return "Image"; }

    std::shared_ptr<Texture> texture; ///< null: plain colour (not serialized: set in code)
    ImageType type = ImageType::Simple;
    ImageShape shape = ImageShape::Rectangle; ///< Simple images only
    FillMethod fillMethod = FillMethod::Horizontal;
    /// Horizontal: 0 left, 1 right. Vertical: 0 bottom, 1 top.
    /// Radial360: where the sweep starts, 0 bottom, 1 right, 2 top, 3 left.
    int fillOrigin = 0;
    float fillAmount = 1.0f; ///< 0..1, Filled only
    bool fillClockwise = true;

    void Emit(UiDrawList& out, const Color& tint) const override;
    static void Describe(Fields<Image>& f);
};

} // namespace engine
