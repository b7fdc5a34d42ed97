#pragma once
// Surface properties of colliders: friction and bounce, and how two surfaces combine them.
// Materials are shared assets: colliders compare them by identity (the wheel model picks its
// ground kind by the material of the collider under the tyre).
#include "engine/assets/Reflection.h"

#include <string>

namespace engine {

/// How the values of two touching surfaces combine. When the two materials ask for different
/// modes the one later in this list wins (Maximum over Multiply over Minimum over Average).
enum class PhysicsMaterialCombine { Average, Minimum, Multiply, Maximum };

template <> struct EnumNames<PhysicsMaterialCombine> {
    static constexpr const char* names[] = {"Average", "Minimum", "Multiply", "Maximum"};
};

class PhysicsMaterial : public Asset {
public:
    PhysicsMaterial() = default;
    explicit PhysicsMaterial(std::string materialName, float dynamic = 0.6f, float stat = 0.6f,
                             float bounce = 0.0f) {
        setName(std::move(materialName));
        dynamicFriction = dynamic;
        staticFriction = stat;
        bounciness = bounce;
    }

    float dynamicFriction = 0.6f; ///< 0..; friction while sliding
    float staticFriction = 0.6f;  ///< 0..; friction at rest
    float bounciness = 0.0f;      ///< 0..1; restitution
    PhysicsMaterialCombine frictionCombine = PhysicsMaterialCombine::Average;
    PhysicsMaterialCombine bounceCombine = PhysicsMaterialCombine::Average;

    /// Friction and bounce of a contact between two materials (null = the default material).
    static float CombinedFriction(const PhysicsMaterial* a, const PhysicsMaterial* b);
    static float CombinedBounciness(const PhysicsMaterial* a, const PhysicsMaterial* b);

    static void Describe(Fields<PhysicsMaterial>& f);
};

} // namespace engine
