#pragma once
// A run of text inside its rectangle, wrapped at the rectangle's width.
#include "engine/ui/Graphic.h"

#include <string>

namespace engine {

template <> struct EnumNames<TextAnchor> {
    static constexpr const char* names[] = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                            "MiddleLeft", "MiddleCenter", "MiddleRight",
                                            "LowerLeft",  "LowerCenter",  "LowerRight"};
};

class Text final : public Graphic {
public:
    Text() { raycastTarget = false; } // labels let pointers through to their widget by default
    std::string_view typeName() const override { return "Text"; }

    std::string text;
    float fontSize = 14.0f; ///< canvas units (0.5..500)
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true;

    void Emit(UiDrawList& out, const Color& tint) const override;
    static void Describe(Fields<Text>& f);
};

/// Font size clamped to a drawable range; NaN becomes the default.
float SaneFontSize(float size);

} // namespace engine
