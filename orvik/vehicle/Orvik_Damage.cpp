/*
 * Turns collisions into damage on a vehicle (dented meshes, shifted or detached wheels, hurt parts
 * and lights) and eases it back out on repair. A hit sets contactPoint, and ApplyHit moves the
 * targets in damagedMeshData and damagedWheelData; UpdateDamage later brings the visible meshes
 * and wheels to those targets, while UpdateRepair brings both back to the recorded originals. The
 * mesh arrays run parallel to meshFilters and the wheel arrays to wheels, so one index must mean
 * the same object in all of them. Initialize has to run before hits or updates have any effect,
 * and Cleanup ends that state.
 */
#include "orvik/vehicle/Orvik_Damage.h"

#include "engine/assets/Template.h"
#include "engine/core/Mesh.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/MeshRenderer.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_DetachablePart.h"
#include "orvik/vehicle/Orvik_GetBounds.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>
#include <cmath>

using engine::Bounds;
using engine::MeshFilter;
using engine::Quaternion;
using engine::Vector3;

namespace {

// One set of light callbacks shared by all instances. The static sits inside the function, so it
// is constructed on first use, and light code is reached through these hooks without this file
// knowing a light type.
Orvik_Damage::LightCalls& LightHooks() {
    static Orvik_Damage::LightCalls calls;
    return calls;
}

/// Unit vector, or zero when the vector is too short to have a direction.
Vector3 UnitOrZero(const Vector3& v) {
    const float m = v.magnitude();
    // A NaN length fails the first comparison and an infinite one the second, so both give zero.
    // Callers multiply the result by a push, so a hit with no usable direction moves nothing.
    return (m > 1e-5f && std::isfinite(m)) ? v / m : Vector3::zero();
}

/// Moves `from` toward `to` by the fraction t (0..1).
Vector3 Toward(const Vector3& from, const Vector3& to, float t) {
    return from + (to - from) * t;
}

/// The wheel's box for distance tests: the tyre's sphere around the wheel centre (the engine's
/// wheel collider is a ray, not a shape, so it has no box of its own).
Bounds WheelBounds(Orvik_WheelCollider& wheel) {
    engine::WheelCollider* wc = wheel.WheelCollider();
    // Without a wheel collider there is no radius, so the box shrinks to the wheel's own position.
    // Otherwise its sides are the tyre's diameter: a radius of 0.35 gives 0.7.
    if (!wc) return Bounds(wheel.transform().position(), Vector3::zero());
    Vector3 p;
    Quaternion q;
    wc->GetWorldPose(p, q);
    const float r = std::max(0.0f, wc->radius());
    return Bounds(p, Vector3{2 * r, 2 * r, 2 * r});
}

/// The world box of a part's collider. A collider switched off (as a part's is while it hangs on
/// the vehicle) is out of the physics world and has no box there, so its shape is measured where
/// it stands: boxes and spheres from their own sizes, anything else from the renderers under it.
Bounds ColliderBounds(engine::Collider& c) {
    const Bounds live = c.bounds();
    if (live.extents != Vector3::zero()) return live;
    const engine::Transform& t = c.transform();
    if (auto* box = dynamic_cast<engine::BoxCollider*>(&c)) {
        // Starts as a point at the centre and grows over the eight corners, whose signs come from
        // the bits of i: i = 5 (binary 101) is +x, -y, +z. Transforming each corner separately
        // makes the world box enclose a rotated or scaled collider.
        Bounds b(t.TransformPoint(box->center()), Vector3::zero());
        const Vector3 h = box->size() * 0.5f;
        for (int i = 0; i < 8; ++i)
            b.Encapsulate(t.TransformPoint(
                box->center() + Vector3{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z}));
        return b;
    }
    if (auto* sphere = dynamic_cast<engine::SphereCollider*>(&c)) {
        const Vector3 s = t.lossyScale();
        // The largest axis scale keeps the box from being too small under uneven scaling: radius
        // 0.5 with scale (1, 2, 1) gives r = 1 and sides of 2.
        const float r = sphere->radius() * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
        return Bounds(t.TransformPoint(sphere->center()), Vector3{2 * r, 2 * r, 2 * r});
    }
    return Orvik_GetBounds::GetBounds(t);
}

} // namespace

void Orvik_Damage::SetLightCalls(LightCalls calls) {
    // Replaces the whole set for every vehicle at once. Initialize uses collect only at the moment
    // it runs, so the hooks have to be set before it for lights to be gathered automatically.
    LightHooks() = std::move(calls);
}

// ------------------------------------------------------------------------------------ set-up

void Orvik_Damage::Initialize(Orvik_CarControllerV4& vehicle) {
    carController = &vehicle;
    // A list is rebuilt only when automatic installation and its own damage switch are both on;
    // otherwise whatever the list already holds is kept.
    if (automaticInstallation) {
        if (meshDeformation) CollectProperMeshFilters();
        const engine::SceneObject& so = vehicle.sceneObject();
        if (lightDamage) {
            lights.clear();
            if (LightHooks().collect) lights = LightHooks().collect(vehicle);
        }
        if (partDamage) {
            detachableParts.clear();
            for (Orvik_DetachablePart* p : so.GetComponentsInChildren<Orvik_DetachablePart>(false))
                detachableParts.emplace_back(p);
        }
        if (wheelDamage) {
            wheels.clear();
            for (Orvik_WheelCollider* w : so.GetComponentsInChildren<Orvik_WheelCollider>(false))
                wheels.emplace_back(w);
        }
    }
    initialized = true;
}

// Gathers the meshes that may be dented. Filters with no mesh, primitive or mesh asset are
// dropped, and so is anything under the four wheel models, because wheels are damaged by moving or
// detaching them in DamageWheel.
void Orvik_Damage::CollectProperMeshFilters() {
    meshFilters.clear();
    Orvik_CarControllerV4* car = carController.get();
    if (!car) return;
    const engine::Transform* models[] = {
        car->FrontLeftWheelTransform.get(), car->FrontRightWheelTransform.get(),
        car->RearLeftWheelTransform.get(), car->RearRightWheelTransform.get()};
    for (MeshFilter* f : car->sceneObject().GetComponentsInChildren<MeshFilter>(true)) {
        if (!f->sharedMesh() && f->primitive.empty() && !f->meshAsset.asset) continue;
        bool underWheel = false;
        for (const engine::Transform* m : models)
            if (m && f->transform().IsChildOf(*m)) underWheel = true;
        if (underWheel) continue;
        meshFilters.emplace_back(f);
    }
}

// Compares list lengths only, so it notices a changed number of filters but not a changed vertex
// count inside one mesh; MeshConsistent checks that before vertices are written.
bool Orvik_Damage::MeshDataValid() const {
    const size_t n = meshFilters.size();
    return originalMeshData.size() == n && damagedMeshData.size() == n && workingMeshVerts.size() == n;
}

std::shared_ptr<engine::Mesh> Orvik_Damage::GetMeshInstance(MeshFilter& holder) {
    // Has to be read before mesh() is called, since that call, made for its effect and not its
    // result, is what gives the filter its own copy. Only copies that came into being here are
    // recorded, so a second pass over the same filter adds no duplicate.
    const bool wasInstance = holder.hasInstanceMesh();
    holder.mesh();
    std::shared_ptr<engine::Mesh> mesh = holder.sharedMesh();
    if (mesh) mesh->dynamic = true; // streamed: its vertices change while dents and repairs run
    if (!wasInstance && mesh) {
        instancedMeshes.push_back(mesh);
        instancedMeshOwners.emplace_back(&holder);
    }
    return mesh;
}

// Takes the shape the meshes have right now as the original that repairs return to, so it should
// run while they are undamaged. Three copies start out equal: the original, the damaged target
// that hits push, and the working vertices that are written to the mesh. A filter without a mesh
// keeps empty entries, which the later size checks skip.
void Orvik_Damage::CheckMeshData() {
    const size_t n = meshFilters.size();
    originalMeshData.assign(n, {});
    damagedMeshData.assign(n, {});
    workingMeshVerts.assign(n, {});
    for (size_t i = 0; i < n; ++i) {
        MeshFilter* holder = meshFilters[i].get();
        if (!holder) continue;
        std::shared_ptr<engine::Mesh> mesh = GetMeshInstance(*holder);
        if (!mesh) continue;
        originalMeshData[i].meshVerts = mesh->vertices();
        damagedMeshData[i].meshVerts = mesh->vertices();
        workingMeshVerts[i] = mesh->vertices();
    }
    // Octrees index the vertices recorded here; new data means new trees on the next hit.
    octrees.clear();
}

bool Orvik_Damage::WheelDataValid() const {
    return originalWheelData.size() == wheels.size() && damagedWheelData.size() == wheels.size();
}

void Orvik_Damage::CheckWheelData() {
    originalWheelData.assign(wheels.size(), {});
    damagedWheelData.assign(wheels.size(), {});
    for (size_t i = 0; i < wheels.size(); ++i) {
        Orvik_WheelCollider* w = wheels[i].get();
        if (!w) continue;
        // The position is in the space of the wheel's parent, while DamageWheel converts it with
        // the car's transform, so the wheel's parent frame has to coincide with the car's.
        const OriginalWheelPos pos{w->transform().localPosition(), w->transform().localRotation()};
        originalWheelData[i] = pos;
        damagedWheelData[i] = pos;
    }
}

// Guards the loops that walk several vertex arrays with one index: all three records must match
// the mesh's current vertex count, and an empty mesh is refused.
bool Orvik_Damage::MeshConsistent(size_t i, const engine::Mesh& mesh) const {
    if (i >= originalMeshData.size() || i >= damagedMeshData.size() || i >= workingMeshVerts.size())
        return false;
    const size_t n = mesh.vertices().size();
    return n > 0 && workingMeshVerts[i].size() == n && damagedMeshData[i].meshVerts.size() == n &&
           originalMeshData[i].meshVerts.size() == n;
}

void Orvik_Damage::WriteMesh(engine::Mesh& mesh, const std::vector<Vector3>& verts) const {
    // Copies into the mesh's existing storage without resizing it, so verts must not be longer
    // than the mesh. Both callers have passed MeshConsistent first. Normals and bounds come after
    // the copy because they are derived from the new vertices.
    std::copy(verts.begin(), verts.end(), mesh.mutableVertices().begin());
    mesh.MarkChanged();
    if (recalculateNormals) mesh.RecalculateNormals();
    if (recalculateBounds) mesh.RecalculateBounds();
}

// ------------------------------------------------------------------------------------ a hit

float Orvik_Damage::CapImpulse(float impulse) const {
    if (!std::isfinite(impulse)) return 0.0f;
    // Weak hits become 0, which the callers treat as no hit, and strong ones stop at 10. With a
    // minimum of 0.5, an impulse of 0.3 gives 0, 4 stays 4 and 25 gives 10.
    if (impulse < minimumCollisionImpulse) impulse = 0.0f;
    return std::min(impulse, 10.0f);
}

float Orvik_Damage::ScaledImpulse(const engine::Collision& collision) const {
    // The other body's mass weighs the hit, with 1000 as the neutral mass. An impulse of 20000
    // gives 2; against a body of mass 1500 it becomes 3, against one of 500 it becomes 1, and
    // against something without a rigid body it stays 2.
    float impulse = collision.impulse.magnitude() / 10000.0f;
    if (engine::RigidBody* other = collision.rigidbody.get()) impulse *= other->mass() / 1000.0f;
    return CapImpulse(impulse);
}

// Returns the mean of the contact points, not a length. The empty case is handled first to avoid
// dividing by zero.
Vector3 Orvik_Damage::ContactPointsMagnitude() const {
    if (contactPoints.empty()) return Vector3::zero();
    Vector3 sum{};
    for (const Vector3& p : contactPoints) sum += p;
    return sum / static_cast<float>(contactPoints.size());
}

void Orvik_Damage::OnCollision(const engine::Collision& collision) {
    Orvik_CarControllerV4* car = carController.get();
    // The layer filter below applies only when the other scene object still exists; without one
    // the hit goes on to the impulse test.
    if (!car || !initialized || !car->useDamage) return;
    if (engine::SceneObject* other = collision.sceneObject.get();
        other && !damageFilter.contains(other->layer()))
        return;
    const float impulse = ScaledImpulse(collision);
    if (!(impulse > 0.0f)) return;
    contactPoints.clear();
    for (const engine::ContactPoint& c : collision.contacts) contactPoints.push_back(c.point);
    contactPoint = ContactPointsMagnitude();
    ApplyHit(impulse);
}

void Orvik_Damage::OnCollisionWithRay(const Vector3& hitPoint, float impulse) {
    Orvik_CarControllerV4* car = carController.get();
    if (!car || !initialized || !car->useDamage) return;
    // The given impulse is only capped: the mass scaling and layer filter of OnCollision do not
    // apply here. The contactPoints list is left alone, as the damage steps read the single
    // contactPoint.
    impulse = CapImpulse(impulse);
    if (!(impulse > 0.0f) || !engine::IsFinite(hitPoint)) return;
    contactPoint = hitPoint;
    ApplyHit(impulse);
}

void Orvik_Damage::ApplyHit(float impulse) {
    // A hit interrupts a running repair.
    repairNow = false;
    // UpdateRepair runs only while repaired is clear, so clearing it here lets a later repair
    // request take effect. In the same way UpdateDamage needs deformingNow set and deformed clear
    // before it moves anything toward the new targets.
    repaired = false;
    deformingNow = true;
    deformed = false;
    if (!meshFilters.empty() && meshDeformation) DamageMesh(impulse);
    if (!wheels.empty() && wheelDamage) DamageWheel(impulse);
    if (!detachableParts.empty() && partDamage) DamagePart(impulse);
    if (!lights.empty() && lightDamage) DamageLight(impulse);
}

Vector3 Orvik_Damage::NearestVertexWithOctree(int index, const Vector3& point) const {
    if (index < 0 || index >= static_cast<int>(octrees.size()) || !octrees[size_t(index)])
        return Vector3::zero();
    return octrees[size_t(index)]->FindNearestVertex(point);
}

void Orvik_Damage::DamageMesh(float impulse) {
    Orvik_CarControllerV4* car = carController.get();
    if (!car || !initialized || meshFilters.empty()) return;
    if (!MeshDataValid()) CheckMeshData();

    // Dents push toward the vehicle's origin: along -d, d the hit's direction from the origin.
    const engine::Transform& owner = car->transform();
    const Vector3 d = UnitOrZero(owner.InverseTransformPoint(contactPoint));
    const Vector3 dWorld = owner.TransformDirection(d);

    if (octrees.size() != meshFilters.size()) {
        // A changed number of filters breaks the pairing between trees and meshes, so all trees
        // go. The slots stay empty until their mesh is first tested against a hit.
        octrees.clear();
        octrees.resize(meshFilters.size());
    }

    const float radius = damageRadius;
    const float strength = impulse * (damageMultiplier / 10.0f);
    for (size_t i = 0; i < meshFilters.size(); ++i) {
        MeshFilter* holder = meshFilters[i].get();
        if (!holder || !holder->sharedMesh() || !holder->sceneObject().activeSelf()) continue;
        const engine::Transform& ht = holder->transform();

        // The tree keeps the vertices as they stood when it was built; dents made afterwards do
        // not move the points in it. It serves only to skip meshes too far from the hit, and the
        // loop below measures the real distances.
        if (!octrees[i]) {
            octrees[i] = std::make_unique<Orvik_Octree>(holder);
            const std::vector<Vector3>& source =
                workingMeshVerts[i].empty() ? holder->sharedMesh()->vertices() : workingMeshVerts[i];
            for (const Vector3& v : source) octrees[i]->Insert(v);
        }

        // The test runs in the mesh's own space, so damageRadius counts in local units: on a
        // holder scaled by 0.5, a radius of 0.5 reaches 0.25 in the world.
        const Vector3 p = ht.InverseTransformPoint(contactPoint);
        const Vector3 nearest = NearestVertexWithOctree(static_cast<int>(i), p);
        if ((nearest - p).magnitude() > radius) continue;

        std::vector<Vector3>& damaged = damagedMeshData[i].meshVerts;
        const std::vector<Vector3>& original = originalMeshData[i].meshVerts;
        if (damaged.empty() || damaged.size() != original.size()) continue;

        // The push direction in the mesh's own space: the holder may be rotated or scaled
        // differently from the vehicle.
        const Vector3 push = UnitOrZero(ht.InverseTransformVector(dWorld));
        const float radiusSq = radius * radius;
        for (size_t k = 0; k < damaged.size(); ++k) {
            // Only the target moves here, not the drawn mesh, so several hits before the next
            // UpdateDamage add up.
            Vector3& v = damaged[k];
            const float distSq = (p - v).sqrMagnitude();
            if (distSq > radiusSq) continue;
            const float f = engine::Clamp01(std::sqrt(distSq) / radius);
            // The push fades linearly to zero at the radius, so a dent has no step at its rim.
            // With impulse 2 and damageMultiplier 1 the strength is 0.2; a vertex at half the
            // radius moves 0.1.
            const float a = (1.0f - f) * strength;
            v -= push * a;
            // Limits the total offset from the original, not the push of one hit, so repeated hits
            // cannot go past it. With a limit of 0.5, an offset of 0.8 is shortened to 0.5 in the
            // same direction. Zero or less turns the limit off.
            if (maximumDamage > 0.0f) {
                const Vector3 o = original[k];
                const Vector3 off = v - o;
                if (off.sqrMagnitude() > maximumDamage * maximumDamage)
                    v = o + UnitOrZero(off) * maximumDamage;
            }
        }
    }
}

void Orvik_Damage::DamageWheel(float impulse) {
    Orvik_CarControllerV4* car = carController.get();
    if (!car || !initialized || wheels.empty()) return;
    if (!WheelDataValid()) CheckWheelData();

    const engine::Transform& owner = car->transform();
    const Vector3 d = UnitOrZero(contactPoint - owner.position());
    const float radiusSq = wheelDamageRadius * wheelDamageRadius;
    for (size_t i = 0; i < wheels.size(); ++i) {
        Orvik_WheelCollider* wheel = wheels[i].get();
        if (!wheel || !wheel->sceneObject().activeInHierarchy()) continue;
        const Vector3 c = WheelBounds(*wheel).ClosestPoint(contactPoint);
        const float q = (c - contactPoint).sqrMagnitude();
        // The strict comparison also rejects every wheel when the radius is 0, which keeps the
        // division below from dividing by zero.
        if (!(q < radiusSq)) continue;
        const float r = std::min(q / radiusSq, 1.0f);
        // Falls from full strength at the contact to half at the rim, by squared distance. With
        // multiplier 1 and impulse 3 the base is 0.1; at half the radius r is 0.25 and the wheel
        // moves 0.0875.
        const float a = (wheelDamageMultiplier * impulse / 30.0f) * (1.0f - 0.5f * r);

        // Starts from the damaged position, so hits accumulate even if the visible wheel has not
        // caught up yet. The shift is made in world space because d is a world direction.
        const Vector3 world = owner.TransformPoint(damagedWheelData[i].wheelPosition) - d * a;
        const Vector3 moved = owner.InverseTransformPoint(world);
        // A wheel pushed beyond maximumDamage from its original place comes off and the new target
        // is not stored. With detachment off or the limit at zero, the wheel stays on and its
        // offset is not bounded.
        if (maximumDamage > 0.0f && wheelDetachment &&
            (moved - originalWheelData[i].wheelPosition).magnitude() > maximumDamage) {
            DetachWheel(*wheel);
            continue;
        }
        damagedWheelData[i].wheelPosition = moved;
    }
}

void Orvik_Damage::DetachWheel(Orvik_WheelCollider& wheel) {
    Orvik_CarControllerV4* car = carController.get();
    // A wheel that is already inactive is refused, so a second call for the same wheel makes no
    // second loose copy.
    if (!car || !initialized || !wheel.alive() || !wheel.sceneObject().activeInHierarchy()) return;
    wheel.sceneObject().SetActive(false);
    if (engine::Transform* model = wheel.wheelModel.get()) {
        // The loose wheel: a free copy of the visible wheel with a body of its own; the wheel on
        // the vehicle is hidden until a repair puts it back.
        engine::SceneObject* copy =
            engine::Instantiate(model->sceneObject(), model->position(), model->rotation());
        model->sceneObject().SetActive(false);
        if (copy) {
            copy->setName(model->sceneObject().name() + " (detached)");
            copy->SetActive(true);
            auto* body = copy->AddComponent<engine::RigidBody>();
            body->setMass(20.0f);
            body->setDrag(0.01f);
            body->setAngularDrag(0.1f);
            body->interpolation = engine::RigidbodyInterpolation::Interpolate;

            // The collider sits on a child placed at the centre of the visible bounds, so a
            // fallback sphere surrounds the wheel even if the model's pivot lies elsewhere.
            engine::SceneObject* holder = engine::SceneObject::Create("Mesh Collider");
            holder->transform().SetParent(&copy->transform(), true);
            holder->transform().setPosition(Orvik_GetBounds::GetBoundsCenter(copy->transform()));
            MeshFilter* biggest = Orvik_GetBounds::GetBiggestMesh(copy->transform());
            if (biggest && biggest->sharedMesh() && !biggest->sharedMesh()->vertices().empty()) {
                auto* mc = holder->AddComponent<engine::MeshCollider>();
                mc->setConvex(true);
                mc->setSharedMesh(biggest->sharedMesh());
            } else {
                auto* sc = holder->AddComponent<engine::SphereCollider>();
                const float extent = Orvik_GetBounds::MaxBoundsExtent(copy->transform());
                const Vector3 s = holder->transform().lossyScale();
                const float scale = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
                // The radius is in local units and gets multiplied by the scale, so the scale is
                // divided out first: an extent of 0.35 at scale 0.5 needs 0.7. If either is zero
                // the collider keeps its own default.
                if (extent > 0.0f && scale > 0.0f) sc->setRadius(extent / scale);
            }
            // Leaves at the speed the wheel had on the vehicle.
            if (engine::RigidBody* carBody = car->Rigid())
                body->setVelocity(carBody->GetPointVelocity(model->position()));
        }
    }
    // Makes the controller's ESPCheck switch stability control off until UpdateRepair clears the
    // flag. It is set even when the wheel has no visible model.
    car->ESPBroken = true;
}

void Orvik_Damage::DamagePart(float impulse) {
    const float radiusSq = partDamageRadius * partDamageRadius;
    for (auto& ref : detachableParts) {
        Orvik_DetachablePart* part = ref.get();
        if (!part || !part->sceneObject().activeInHierarchy()) continue;
        if (engine::Collider* c = part->partCollider.get()) {
            // The distance is to the collider's box, so a contact inside it counts as 0 and gets
            // the full impulse, fading to half at the rim. The floor of 1e-12 is needed because a
            // zero radius still lets a distance of 0 through.
            const float q = ColliderBounds(*c).SqrDistance(contactPoint);
            if (q <= radiusSq)
                part->OnCollision(partDamageMultiplier * impulse *
                                  (1.0f - 0.5f * std::min(q / std::max(radiusSq, 1e-12f), 1.0f)));
        } else if ((part->transform().position() - contactPoint).magnitude() < partDamageRadius) {
            // Without a collider only the part's pivot can be measured, and the impulse goes in as
            // it is, without the multiplier or the fading.
            part->OnCollision(impulse);
        }
    }
}

void Orvik_Damage::DamageLight(float impulse) {
    const LightCalls& hooks = LightHooks();
    if (!hooks.onCollision) return;
    const float radiusSq = lightDamageRadius * lightDamageRadius;
    for (auto& ref : lights) {
        engine::Behaviour* light = ref.get();
        if (!light || !light->sceneObject().activeInHierarchy()) continue;
        const float q = (light->transform().position() - contactPoint).sqrMagnitude();
        // As with wheels, a zero radius rejects every light before the division by radiusSq, and
        // the impulse fades to half at the rim.
        if (!(q < radiusSq)) continue;
        hooks.onCollision(*light,
                          lightDamageMultiplier * impulse * (1.0f - 0.5f * std::min(q / radiusSq, 1.0f)));
    }
}

// ------------------------------------------------------------------------------------ per frame

void Orvik_Damage::UpdateDamage() {
    Orvik_CarControllerV4* car = carController.get();
    if (!car || !initialized) return;
    // Stands before the early return so that the undamaged shape is recorded on an ordinary frame
    // rather than at the first hit.
    if (!MeshDataValid()) CheckMeshData();
    if (deformed || !deformingNow) return;

    const float dt = engine::Time::deltaTime();
    // Assumed finished for now; the end of the method clears it again if the easing has to go on
    // next frame.
    deformed = true;
    deformationTime += dt;
    const bool fast = deformationMode == DeformationMode::Fast;
    // The eased step moves a fraction dt × 5 of the way; a long frame reaches the target and stops
    // there rather than overshooting it.
    const float t = fast ? 1.0f : engine::Clamp01(dt * 5.0f);

    for (size_t i = 0; i < meshFilters.size(); ++i) {
        MeshFilter* holder = meshFilters[i].get();
        if (!holder || !holder->sharedMesh()) continue;
        engine::Mesh& mesh = *holder->sharedMesh();
        if (!MeshConsistent(i, mesh)) continue;
        std::vector<Vector3>& working = workingMeshVerts[i];
        const std::vector<Vector3>& target = damagedMeshData[i].meshVerts;
        if (fast)
            working = target;
        else
            for (size_t k = 0; k < working.size(); ++k) working[k] = Toward(working[k], target[k], t);
        WriteMesh(mesh, working);
    }

    if (!WheelDataValid()) CheckWheelData();
    for (size_t i = 0; i < wheels.size(); ++i) {
        Orvik_WheelCollider* wheel = wheels[i].get();
        if (!wheel) continue;
        engine::Transform& wt = wheel->transform();
        // Wheels have no working copy: the step starts from the transform's current position,
        // which takes that role.
        wt.setLocalPosition(Toward(wt.localPosition(), damagedWheelData[i].wheelPosition, t));
    }

    // Easing ends by time, not by distance. At 0.02 s per frame t is 0.1, so each frame leaves 0.9
    // of the gap, and after one second about 0.5 % of it remains.
    if (fast || deformationTime > 1.0f) {
        deformingNow = false;
        deformationTime = 0.0f;
    } else {
        deformed = false;
    }
}

void Orvik_Damage::UpdateRepair() {
    Orvik_CarControllerV4* car = carController.get();
    if (!car || !initialized) return;
    if (repaired || !repairNow) return;
    if (!MeshDataValid()) CheckMeshData();
    // Starts as true, and any vertex or wheel still at or beyond the threshold clears it. The
    // threshold must be above zero: with 0, the >= test holds even for a vertex exactly at its
    // original.
    repaired = true;

    const float dt = engine::Time::deltaTime();
    const bool fast = deformationMode == DeformationMode::Fast;
    const float t = fast ? 1.0f : engine::Clamp01(dt * 5.0f);
    const float doneSq = minimumVertDistanceForDamagedMesh * minimumVertDistanceForDamagedMesh;

    // Move everything one step back, then, once all of it is close enough to count as repaired,
    // the rest of the way: a finished repair leaves no trace of the dents.
    std::vector<engine::Mesh*> moved(meshFilters.size(), nullptr);
    for (size_t i = 0; i < meshFilters.size(); ++i) {
        MeshFilter* holder = meshFilters[i].get();
        if (!holder || !holder->sharedMesh()) continue;
        engine::Mesh& mesh = *holder->sharedMesh();
        if (!MeshConsistent(i, mesh)) continue;
        std::vector<Vector3>& working = workingMeshVerts[i];
        const std::vector<Vector3>& original = originalMeshData[i].meshVerts;
        for (size_t k = 0; k < working.size(); ++k) {
            working[k] = fast ? original[k] : Toward(working[k], original[k], t);
            if ((working[k] - original[k]).sqrMagnitude() >= doneSq) repaired = false;
        }
        moved[i] = &mesh;
    }

    if (!WheelDataValid()) CheckWheelData();
    std::vector<Vector3> wheelPos(wheels.size());
    for (size_t i = 0; i < wheels.size(); ++i) {
        Orvik_WheelCollider* wheel = wheels[i].get();
        if (!wheel) continue;
        const Vector3 o = originalWheelData[i].wheelPosition;
        wheelPos[i] = fast ? o : Toward(wheel->transform().localPosition(), o, t);
        if ((wheelPos[i] - o).sqrMagnitude() >= doneSq) repaired = false;
    }

    // Nothing is written until all meshes and wheels have been measured, because only then is it
    // known whether to take the last step straight to the originals.
    for (size_t i = 0; i < meshFilters.size(); ++i) {
        if (!moved[i]) continue;
        if (repaired) workingMeshVerts[i] = originalMeshData[i].meshVerts;
        // The damaged target follows the repair; otherwise the next hit would make UpdateDamage
        // bring back the old dents.
        damagedMeshData[i].meshVerts = workingMeshVerts[i];
        WriteMesh(*moved[i], workingMeshVerts[i]);
    }
    for (size_t i = 0; i < wheels.size(); ++i) {
        Orvik_WheelCollider* wheel = wheels[i].get();
        if (!wheel) continue;
        engine::Transform& wt = wheel->transform();
        const Vector3 pos = repaired ? originalWheelData[i].wheelPosition : wheelPos[i];
        wt.setLocalPosition(pos);
        damagedWheelData[i].wheelPosition = pos;
        wt.setLocalRotation(Quaternion::identity());
        // Detached wheels and their models reappear on the first repair step, not the last, and
        // then move the rest of the way in view.
        if (!wheel->sceneObject().activeSelf()) wheel->sceneObject().SetActive(true);
        if (engine::Transform* model = wheel->wheelModel.get(); model && !model->sceneObject().activeSelf())
            model->sceneObject().SetActive(true);
        car->ESPBroken = false;
        wheel->Inflate();
    }

    // Parts and lights are told on every repair step, not once at the end, so their handlers must
    // tolerate repeated calls.
    for (auto& part : detachableParts)
        if (part) part->OnRepair();
    if (const LightCalls& hooks = LightHooks(); hooks.onRepair)
        for (auto& light : lights)
            if (light) hooks.onRepair(*light);

    if (repaired) repairNow = false;
}

float Orvik_Damage::MaxVertexDisplacement() const {
    float best = 0.0f;
    for (size_t i = 0; i < workingMeshVerts.size() && i < originalMeshData.size() && i < meshFilters.size();
         ++i) {
        const auto& w = workingMeshVerts[i];
        const auto& o = originalMeshData[i].meshVerts;
        const MeshFilter* holder = meshFilters[i].get();
        if (!holder || w.size() != o.size()) continue;
        const engine::Transform& ht = holder->transform();
        // Measures the working vertices, so it shows the dents as they are now rather than their
        // targets. TransformVector brings in the holder's scale, giving a world length, and
        // comparing squares leaves a single square root for the end.
        for (size_t k = 0; k < w.size(); ++k)
            if (w[k] != o[k]) best = std::max(best, ht.TransformVector(w[k] - o[k]).sqrMagnitude());
    }
    return std::sqrt(best);
}

// ------------------------------------------------------------------------------------ teardown

void Orvik_Damage::Cleanup() {
    // Drops the records without restoring any mesh or wheel. The originals go with them, so a
    // wanted repair has to finish first. The flags are left so that both update methods would do
    // nothing, and Initialize is needed before the object works again.
    deformationTime = 0.0f;
    repairNow = false;
    deformingNow = false;
    repaired = true;
    deformed = true;
    contactPoints.clear();
    contactPoint = Vector3::zero();
    for (auto& tree : octrees)
        if (tree) tree->Clear();
    octrees.clear();
    // The copies are shared pointers held by their holders: dropping ours releases each copy with
    // its holder (a holder still in use keeps drawing it).
    instancedMeshes.clear();
    instancedMeshOwners.clear();
    originalMeshData.clear();
    damagedMeshData.clear();
    originalWheelData.clear();
    damagedWheelData.clear();
    workingMeshVerts.clear();
    meshFilters.clear();
    detachableParts.clear();
    lights.clear();
    wheels.clear();
    carController = nullptr;
    initialized = false;
}
