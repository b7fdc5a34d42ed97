#pragma once
// One decal location (front, back, left or right): a holder object with a decal projector.
#include "engine/render/Material.h"
#include "orvik/foundation/Orvik_Core.h"

#include <memory>

namespace engine {
class DecalProjector;
template <class T> class Fields;
} // namespace engine

class Orvik_Customizer_Decal : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_Decal"; }
    static void Describe(engine::Fields<Orvik_Customizer_Decal>& f);

    engine::Ref<engine::DecalProjector> decalRenderer; ///< first projector on the holder or below, cached

    void SetDecal(const std::shared_ptr<engine::Material>& material);
    engine::DecalProjector* Projector();
};
