#pragma once
// A paint button: paints the player vehicle in one of nine colours.
#include "engine/assets/Reflection.h"
#include "engine/core/Signal.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
template <class T> class Fields;
}

class Orvik_UI_Color : public Orvik_Core {
public:
    enum class PickedColor : int32_t { Orange, Red, Green, Blue, Black, White, Cyan, Magenta, Pink };

    std::string_view typeName() const override { return "Orvik_UI_Color"; }
    static void Describe(engine::Fields<Orvik_UI_Color>& f);

    PickedColor _pickedColor = PickedColor::Orange;

    void OnClick();
    /// The paint of a member; (0, 0, 0, 0) for any other value. Orange's alpha is 1.5.
    static engine::Color ColorOf(PickedColor picked);
    /// A paint as a widget tint: channels into 0..1, opaque.
    static engine::Color ClampedDisplay(const engine::Color& c) {
        return {engine::Clamp01(c.r), engine::Clamp01(c.g), engine::Clamp01(c.b), 1.0f};
    }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Connection click_ = 0;
};

template <> struct engine::EnumNames<Orvik_UI_Color::PickedColor> {
    static constexpr const char* names[] = {"Orange", "Red",  "Green",   "Blue", "Black",
                                            "White",  "Cyan", "Magenta", "Pink"};
};
