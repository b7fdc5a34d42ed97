#pragma once
// The underglow: a holder object with a decal projector under the car.
#include "engine/render/Material.h"
#include "orvik/foundation/Orvik_Core.h"

#include <memory>

namespace engine {
class DecalProjector;
template <class T> class Fields;
} // namespace engine

class Orvik_Customizer_Neon : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_Neon"; }
    static void Describe(engine::Fields<Orvik_Customizer_Neon>& f);

    engine::Ref<engine::DecalProjector> neonRenderer; ///< first projector on the holder or below, cached

    void SetNeonMaterial(const std::shared_ptr<engine::Material>& material);
    engine::DecalProjector* Projector();
};
