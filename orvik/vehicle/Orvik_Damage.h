#pragma once
// The per-vehicle damage record: dents body meshes, displaces wheels (and tears them off), and
// weakens lights and detachable parts around a hit, then moves the meshes toward the dented
// shape frame by frame; a repair moves everything back to how it was before the first hit.
// Owned by the vehicle controller (its `damage` field); not a scene component.
//
// Units: impulses are the contact's N·s scaled to a dimensionless strength I (|J| / 10000, times
// the other body's mass / 1000; 0..10); distances of meshes are in the mesh's own units (metres
// for an unscaled holder), of wheels, lights and parts in metres.
#include "engine/core/Core.h"
#include "engine/core/Layers.h"
#include "engine/math/Math.h"
#include "orvik/vehicle/Orvik_Octree.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Collision;
class Collider;
class Mesh;
class MeshFilter;
} // namespace engine

class Orvik_CarControllerV4;
class Orvik_DetachablePart;
class Orvik_WheelCollider;

class Orvik_Damage {
public:
    enum class DeformationMode : int32_t { Accurate = 0, Fast = 1 };

    /// One mesh's vertex positions, in the mesh's own space.
    struct OriginalMeshVerts {
        std::vector<engine::Vector3> meshVerts;
    };
    /// One wheel's placement, local to the wheel's parent.
    struct OriginalWheelPos {
        engine::Vector3 wheelPosition{};
        engine::Quaternion wheelRotation{};
    };

    /// How a hit and a repair reach the vehicle's breakable lights. The lights install it; a
    /// vehicle has no breakable lights without it. `collect` lists the lights among the vehicle's
    /// active descendants; `onCollision` takes the scaled amount (a breakable light loses 20 ×
    /// amount of strength); `onRepair` restores a light.
    struct LightCalls {
        std::function<std::vector<engine::Ref<engine::Behaviour>>(Orvik_CarControllerV4&)> collect;
        std::function<void(engine::Behaviour&, float amount)> onCollision;
        std::function<void(engine::Behaviour&)> onRepair;
    };
    static void SetLightCalls(LightCalls calls);

    // ------------------------------------------------------------------ fields (tuning and state)
    engine::Ref<Orvik_CarControllerV4> carController; ///< owner; set by Initialize
    bool automaticInstallation = true; ///< Initialize collects meshes, lights, parts and wheels itself
    bool initialized = false;          ///< set by Initialize
    bool meshDeformation = true;       ///< dent body meshes
    DeformationMode deformationMode = DeformationMode::Fast;
    int32_t damageResolution = 100;       ///< kept for content; not read
    engine::LayerMask damageFilter{};     ///< contacts with other layers are ignored
    float damageRadius = 0.75f;           ///< mesh units around the hit in which vertices move
    float damageMultiplier = 1.0f;        ///< dent strength
    float maximumDamage = 0.5f;           ///< largest vertex (or wheel) displacement; <= 0: no limit
    float minimumCollisionImpulse = 0.5f; ///< scaled impulses below this do nothing
    float minimumVertDistanceForDamagedMesh = 0.002f;           ///< repair is done when everything is closer
    std::vector<OriginalMeshVerts> originalMeshData;            ///< per mesh: vertices before any damage
    std::vector<OriginalMeshVerts> damagedMeshData;             ///< per mesh: dented target positions
    std::vector<OriginalWheelPos> originalWheelData;            ///< per wheel: placement before damage
    std::vector<OriginalWheelPos> damagedWheelData;             ///< per wheel: displaced target position
    std::vector<std::vector<engine::Vector3>> workingMeshVerts; ///< per mesh: positions now in the mesh
    std::vector<std::shared_ptr<engine::Mesh>> instancedMeshes; ///< per-vehicle mesh copies
    std::vector<engine::Ref<engine::MeshFilter>> instancedMeshOwners; ///< holder of each copy
    bool repairNow = false;                                           ///< a repair is requested or running
    bool repaired = true;                                             ///< the last repair finished
    bool deformingNow = false;                                        ///< a dent is being applied
    bool deformed = true;                                             ///< the last dent has been applied
    float deformationTime = 0.0f; ///< seconds spent easing in the current dent (Accurate)
    bool recalculateNormals = true;
    bool recalculateBounds = true;
    bool wheelDamage = true;
    float wheelDamageRadius = 1.0f; ///< metres
    float wheelDamageMultiplier = 1.0f;
    bool wheelDetachment = true; ///< a wheel pushed beyond maximumDamage comes off
    bool lightDamage = true;
    float lightDamageRadius = 0.5f; ///< metres
    float lightDamageMultiplier = 1.0f;
    bool partDamage = true;
    float partDamageRadius = 1.0f; ///< metres
    float partDamageMultiplier = 1.0f;
    std::vector<engine::Ref<engine::MeshFilter>> meshFilters;       ///< the deformable meshes
    std::vector<engine::Ref<Orvik_DetachablePart>> detachableParts; ///< hood, trunk, doors, bumpers
    std::vector<engine::Ref<engine::Behaviour>> lights;             ///< breakable lights
    std::vector<engine::Ref<Orvik_WheelCollider>> wheels;           ///< the vehicle's wheels
    engine::Vector3 contactPoint{};                                 ///< world average of the hit's points
    std::vector<engine::Vector3> contactPoints;                     ///< world points of the hit
    std::vector<std::unique_ptr<Orvik_Octree>> octrees; ///< per mesh, built on the first hit on it

    // ------------------------------------------------------------------ operations
    /// Stores the owner and, with automaticInstallation, collects what it damages.
    void Initialize(Orvik_CarControllerV4& vehicle);
    /// A contact that began on the owner (the controller has already gated it by speed).
    void OnCollision(const engine::Collision& collision);
    /// A hit found by a ray (world point) with a scaled impulse; no layer test or mass scaling.
    void OnCollisionWithRay(const engine::Vector3& hitPoint, float impulse);
    /// Per frame, after UpdateRepair: moves the meshes and wheels toward the dented targets.
    void UpdateDamage();
    /// Per frame: moves everything back toward the state before the first hit while repairNow.
    void UpdateRepair();
    /// Requests a repair; UpdateRepair carries it out.
    void Repair() { repairNow = true; }
    /// Releases data and mesh copies; called on the vehicle's destruction.
    void Cleanup();

    const std::vector<engine::Ref<engine::MeshFilter>>& GetMeshes() const { return meshFilters; }
    const std::vector<engine::Ref<engine::Behaviour>>& GetLights() const { return lights; }
    const std::vector<engine::Ref<Orvik_DetachablePart>>& GetParts() const { return detachableParts; }
    const std::vector<engine::Ref<Orvik_WheelCollider>>& GetWheels() const { return wheels; }

    /// The largest distance of a working vertex from its original, world metres (0 before a hit).
    float MaxVertexDisplacement() const;

    // ------------------------------------------------------------------ steps (public for tests)
    void CollectProperMeshFilters();
    bool MeshDataValid() const;
    void CheckMeshData();
    std::shared_ptr<engine::Mesh> GetMeshInstance(engine::MeshFilter& holder);
    bool WheelDataValid() const;
    void CheckWheelData();
    /// The mean of contactPoints (zero for none).
    engine::Vector3 ContactPointsMagnitude() const;
    /// The vertex of mesh i nearest to a point in that mesh's space (zero without a tree).
    engine::Vector3 NearestVertexWithOctree(int index, const engine::Vector3& point) const;
    void DamageMesh(float impulse);
    void DamageWheel(float impulse);
    void DetachWheel(Orvik_WheelCollider& wheel);
    void DamagePart(float impulse);
    void DamageLight(float impulse);

    /// The scaled impulse of a contact: |J| / 10000, × the other body's mass / 1000 when it has
    /// one; below minimumCollisionImpulse 0; at most 10.
    float ScaledImpulse(const engine::Collision& collision) const;
    float CapImpulse(float impulse) const;

private:
    /// Steps shared by a contact and a ray hit, from the impulse on.
    void ApplyHit(float impulse);
    /// Mesh arrays of mesh i agree with each other and with the mesh's vertex count.
    bool MeshConsistent(size_t i, const engine::Mesh& mesh) const;
    void WriteMesh(engine::Mesh& mesh, const std::vector<engine::Vector3>& verts) const;
};
