#pragma once
// Colliders give an object its collision shape. A collider under a rigid body (on the body's
// object or a descendant, with no other body in between) becomes one part of that body's
// compound shape; any other collider is static geometry that follows its transform when moved.
// Triggers report overlaps and never push anything.
//
// Shape sizes are scaled by the object's lossy scale (|scale|; spheres and capsules by the
// largest relevant component). Setters take effect at once; fields written directly (content
// loading) are picked up at the next physics step.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/core/Mesh.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsMaterial.h"

#include <memory>
#include <string_view>

class btCollisionShape;
class btCollisionObject;

namespace engine {

class RigidBody;
class PhysicsWorld;
class TerrainData;

class Collider : public Component {
public:
    Collider();
    ~Collider() override;
    std::string_view typeName() const override { return "Collider"; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isEnabled() const override { return enabled_; }

    bool isTrigger() const { return isTrigger_; }
    void setIsTrigger(bool trigger);

    /// The shared material (compared by identity), or null for the default material.
    PhysicsMaterial* sharedMaterial() const { return material_.get(); }
    void setSharedMaterial(std::shared_ptr<PhysicsMaterial> material);

    /// The body this collider is part of, or null for static geometry and triggers without one.
    RigidBody* attachedRigidbody() const;
    /// World-space bounding box of the shape (empty bounds while not in a physics world).
    Bounds bounds() const;
    /// Point on (or in) the shape closest to `position`, from its bounds for non-convex shapes.
    Vector3 ClosestPointOnBounds(const Vector3& position) const;

    static void Describe(Fields<Collider>& f);

    void internalActivate() override;
    void internalDeactivate() override;

    // --- used by the physics world ---
    /// Builds a new shape in the collider's own frame (centre offset included in `localOffset`).
    /// Null when the collider has nothing to collide with (no mesh, wheel collider).
    virtual btCollisionShape* internalCreateShape(const Vector3& scale, Vector3& localOffset,
                                                  Quaternion& localRotation);
    /// True when a field changed since the shape was built.
    virtual bool internalShapeChanged() const;
    /// True when internalShapeChanged reads data that can change without this collider's setters
    /// or described fields (a mesh's or terrain's own edits, public fields): polled every step.
    virtual bool internalShapeReadsOutsideData() const { return false; }
    /// Called after the shape was built, to remember the fields it was built from.
    virtual void internalShapeBuilt() {}
    /// Solid volume (m^3) and centre in the collider's frame, for mass properties.
    virtual float internalVolume(const Vector3& scale, Vector3& centre) const;

    PhysicsWorld* internalWorld() const { return world_; }
    void internalSetWorld(PhysicsWorld* w) { world_ = w; }
    struct Binding; ///< physics-world bookkeeping
    Binding* internalBinding() { return binding_.get(); }
    void internalSetBinding(std::unique_ptr<Binding> b);

protected:
    void changed(); ///< a shape field changed: rebuild at once when live
    bool live_ = false;
    bool enabled_ = true;
    bool isTrigger_ = false;
    AssetRef<PhysicsMaterial> material_;
    bool builtTrigger_ = false;
    const PhysicsMaterial* builtMaterial_ = nullptr;

private:
    PhysicsWorld* world_ = nullptr;
    std::unique_ptr<Binding> binding_;
};

class BoxCollider : public Collider {
public:
    std::string_view typeName() const override { return "BoxCollider"; }
    const Vector3& center() const { return center_; }
    void setCenter(const Vector3& c);
    const Vector3& size() const { return size_; }
    void setSize(const Vector3& s); ///< negative components are made positive (one log line)
    static void Describe(Fields<BoxCollider>& f);

    btCollisionShape* internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion& rot) override;
    bool internalShapeChanged() const override;
    void internalShapeBuilt() override;
    float internalVolume(const Vector3& scale, Vector3& centre) const override;

private:
    Vector3 center_{};
    Vector3 size_{1, 1, 1};
    Vector3 builtCenter_{}, builtSize_{};
};

class SphereCollider : public Collider {
public:
    std::string_view typeName() const override { return "SphereCollider"; }
    const Vector3& center() const { return center_; }
    void setCenter(const Vector3& c);
    float radius() const { return radius_; }
    void setRadius(float r); ///< negative or NaN refused with one log line
    static void Describe(Fields<SphereCollider>& f);

    btCollisionShape* internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion& rot) override;
    bool internalShapeChanged() const override;
    void internalShapeBuilt() override;
    float internalVolume(const Vector3& scale, Vector3& centre) const override;

private:
    Vector3 center_{};
    float radius_ = 0.5f;
    Vector3 builtCenter_{};
    float builtRadius_ = -1;
};

/// A capsule along one local axis: `direction` 0 = x, 1 = y, 2 = z. `height` is the total length
/// including the caps (at least 2 × radius).
class CapsuleCollider : public Collider {
public:
    std::string_view typeName() const override { return "CapsuleCollider"; }
    const Vector3& center() const { return center_; }
    void setCenter(const Vector3& c);
    float radius() const { return radius_; }
    void setRadius(float r);
    float height() const { return height_; }
    void setHeight(float h);
    int direction() const { return direction_; }
    void setDirection(int axis); ///< 0, 1 or 2; anything else is refused
    static void Describe(Fields<CapsuleCollider>& f);

    btCollisionShape* internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion& rot) override;
    bool internalShapeChanged() const override;
    void internalShapeBuilt() override;
    float internalVolume(const Vector3& scale, Vector3& centre) const override;

private:
    Vector3 center_{};
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int32_t direction_ = 1;
    Vector3 builtCenter_{};
    float builtRadius_ = -1, builtHeight_ = -1;
    int builtDirection_ = -1;
};

/// A triangle mesh, or its convex hull when `convex` is set. Moving bodies need convex meshes: a
/// non-convex mesh under a dynamic body collides as its hull (one log line).
class MeshCollider : public Collider {
public:
    std::string_view typeName() const override { return "MeshCollider"; }
    const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
    void setSharedMesh(std::shared_ptr<Mesh> mesh);
    bool convex() const { return convex_; }
    void setConvex(bool c);
    static void Describe(Fields<MeshCollider>& f);

    btCollisionShape* internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion& rot) override;
    bool internalShapeChanged() const override;
    bool internalShapeReadsOutsideData() const override { return true; } ///< its data has a version
    void internalShapeBuilt() override;
    float internalVolume(const Vector3& scale, Vector3& centre) const override;

private:
    std::shared_ptr<Mesh> mesh_;
    bool convex_ = false;
    uint32_t builtVersion_ = 0;
    const Mesh* builtMesh_ = nullptr;
    bool builtConvex_ = false;
    bool warnedConcave_ = false;
};

/// Height-field ground built from a TerrainData; the terrain's corner is at the object's position.
class TerrainCollider : public Collider {
public:
    std::string_view typeName() const override { return "TerrainCollider"; }
    const std::shared_ptr<TerrainData>& terrainData() const { return data_; }
    void setTerrainData(std::shared_ptr<TerrainData> data);
    static void Describe(Fields<TerrainCollider>& f);

    btCollisionShape* internalCreateShape(const Vector3& scale, Vector3& offset, Quaternion& rot) override;
    bool internalShapeChanged() const override;
    bool internalShapeReadsOutsideData() const override { return true; } ///< its data has a version
    void internalShapeBuilt() override;
    float internalVolume(const Vector3& scale, Vector3& centre) const override;

private:
    std::shared_ptr<TerrainData> data_;
    const TerrainData* builtData_ = nullptr;
    uint32_t builtVersion_ = 0;
};

} // namespace engine
