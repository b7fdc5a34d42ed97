#pragma once
// A decal: a textured quad laid onto a surface, e.g. skid marks, puddles, start lines. The quad
// lies at the projector's position, across its forward axis (point forward down onto the ground),
// `size.x` × `size.y` metres, and is drawn with a depth bias so it never fights with the surface
// beneath. Its material's alpha blends it over what is there.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"

#include <memory>
#include <string_view>

namespace engine {

class DecalProjector : public Behaviour {
public:
    DecalProjector() = default;
    ~DecalProjector() override;
    std::string_view typeName() const override { return "DecalProjector"; }

    std::shared_ptr<Material> material;
    AssetRef<Material> materialAsset; ///< content: adopted when `material` is empty
    Vector3 size{1, 1, 1};            ///< metres: width (x), height (y); z is kept for content
    float fadeFactor = 1.0f;          ///< 0..1 alpha multiplier

    static void Describe(Fields<DecalProjector>& f);
    void internalActivate() override;
    void internalDeactivate() override;
};

} // namespace engine
