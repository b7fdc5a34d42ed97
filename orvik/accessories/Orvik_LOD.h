#pragma once
// Level of detail of a vehicle's extras by its distance from the main camera. Three groups:
// group 0 (lights, wheel alignment and skid marks) stays on as far as 100 × lodBias metres; group 1
// (sound sources, the hood and wheel camera mounts, the exhausts' smoke and flames) within
// 50 × lodBias; group 2 (empty by default, for content to fill) within 25 × lodBias. Beyond
// 100 × lodBias the level is left as it was.
#include "engine/core/Routine.h"
#include "orvik/foundation/Orvik_Core.h"

#include <array>
#include <cstdint>
#include <vector>

namespace engine {
template <class T> class Fields;
}
class Orvik_WheelCollider;

class Orvik_LOD : public Orvik_Core {
public:
    /// One group of extras switched together.
    struct LODGroup {
        std::vector<engine::Ref<engine::SceneObject>> group;
        std::vector<engine::Ref<Orvik_WheelCollider>> wheelColliderGroup;
        bool active = false; ///< state: switched on
        static void Describe(engine::Fields<LODGroup>& f);
        /// Activates the objects and turns on wheel alignment and skid marks (nothing while on).
        void Enable();
        /// The mirror image (nothing while off).
        void Disable();
        /// Adds an object the group does not hold yet.
        void Add(engine::SceneObject* object);
    };

    std::string_view typeName() const override { return "Orvik_LOD"; }
    static void Describe(engine::Fields<Orvik_LOD>& f);

    float distanceToCamera = 0.0f; ///< m, last measured distance from the vehicle to the main camera
    float lodBias = 2.0f;          ///< scales the three distance bands
    std::array<LODGroup, 3> lodGroup{};
    int32_t level = 0;     ///< 2 near, 1 middle, 0 far
    int32_t oldLevel = -1; ///< level applied last (-1: none yet)

    /// The level for a distance: 2 below 25 × lodBias, 1 below 50 ×, 0 below 100 ×, else `level`.
    int32_t LevelFor(float distance) const;
    /// Enables groups L down to 0, then disables groups above L.
    void ApplyLevel(int32_t L);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;

private:
    engine::Routine FillGroups();
};
