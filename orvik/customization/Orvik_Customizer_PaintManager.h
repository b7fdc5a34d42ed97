#pragma once
// Body paint: recolours every paint target and, when a spoiler is shown, the spoilers too; the
// authored colours are captured at initialization so Restore can put them back.
#include "engine/math/Math.h"
#include "orvik/customization/Orvik_Customizer_Component.h"

#include <vector>

namespace engine {
template <class T> class Fields;
}
class Orvik_Customizer_Paint;

class Orvik_Customizer_PaintManager : public Orvik_Customizer_Component {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_PaintManager"; }
    static void Describe(engine::Fields<Orvik_Customizer_PaintManager>& f);

    std::vector<engine::Ref<Orvik_Customizer_Paint>> paints; ///< paint targets
    engine::Color color{1, 1, 1, 1};                         ///< current paint (loadout `paint`)
    std::vector<engine::Color> defaultColors;                ///< authored colours of the targets

    void Initialize();
    void Restore();
    void Paint(const engine::Color& color);
    void PaintWithoutSave(const engine::Color& color);
    void GetAllPainters();
    /// Editor reset: refill `paints`; with none found, a "Paint_1" child with one target.
    void Reset();

private:
    bool AnyPaints() const;
    void Apply(const engine::Color& c);
};
