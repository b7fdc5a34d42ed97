/*
 * Switches groups of a vehicle's extras on and off as the main camera comes nearer or moves away.
 * OnCreate empties the groups and OnStart launches FillGroups, which collects the extras after a
 * physics step. OnUpdate measures the distance, turns it into a level and applies that level when
 * it differs from the last one. The groups nest: level L keeps groups 0 to L on and the higher
 * ones off.
 */
#include "orvik/accessories/Orvik_LOD.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "orvik/accessories/Orvik_Exhaust.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/camera/Orvik_HoodCamera.h"
#include "orvik/camera/Orvik_WheelCamera.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>

// Vehicle content names these types, and some programs load it without the accessories' call.
ORVIK_REGISTER_COMPONENT(Orvik_LOD)

void Orvik_LOD::LODGroup::Describe(engine::Fields<LODGroup>& f) {
    f.field("group", &LODGroup::group);
    f.field("wheelColliderGroup", &LODGroup::wheelColliderGroup);
    f.field("active", &LODGroup::active);
}

void Orvik_LOD::LODGroup::Enable() {
    // The flag makes a repeated call free, and it also means that objects switched by other code
    // are not corrected while the group counts as on.
    if (active) return;
    for (auto& o : group)
        if (engine::SceneObject* obj = o.get()) obj->SetActive(true);
    for (auto& w : wheelColliderGroup)
        if (Orvik_WheelCollider* wheel = w.get()) wheel->alignWheel = wheel->drawSkid = true;
    active = true;
}

void Orvik_LOD::LODGroup::Disable() {
    if (!active) return;
    for (auto& o : group)
        if (engine::SceneObject* obj = o.get()) obj->SetActive(false);
    for (auto& w : wheelColliderGroup)
        if (Orvik_WheelCollider* wheel = w.get()) wheel->alignWheel = wheel->drawSkid = false;
    active = false;
}

// Null and duplicates are ignored, so one object found by two searches is held once. Adding leaves
// the object's own active state untouched.
void Orvik_LOD::LODGroup::Add(engine::SceneObject* object) {
    if (!object) return;
    const engine::Ref<engine::SceneObject> ref(object);
    if (std::find(group.begin(), group.end(), ref) == group.end()) group.push_back(ref);
}

void Orvik_LOD::Describe(engine::Fields<Orvik_LOD>& f) {
    f.field("distanceToCamera", &Orvik_LOD::distanceToCamera);
    f.field("lodBias", &Orvik_LOD::lodBias);
    f.field("lodGroup", &Orvik_LOD::lodGroup);
    f.field("level", &Orvik_LOD::level);
    f.field("oldLevel", &Orvik_LOD::oldLevel);
}

void Orvik_LOD::OnCreate() {
    lodGroup = {};
}

void Orvik_LOD::OnStart() {
    StartRoutine(FillGroups());
}

engine::Routine Orvik_LOD::FillGroups() {
    // The wait lets objects created in the meantime, such as sound sources, be found by the
    // searches below.
    co_await engine::NextPhysicsStep{};
    engine::SceneObject& self = sceneObject();
    engine::Transform& root = transform();
    // Only direct children are looked at, and the name must match exactly.
    for (int i = 0; i < root.childCount(); ++i)
        if (engine::Transform* c = root.GetChild(i); c && c->sceneObject().name() == "All Audio Sources")
            lodGroup[1].Add(&c->sceneObject());
    for (Orvik_Light* l : self.GetComponentsInChildren<Orvik_Light>()) lodGroup[0].Add(&l->sceneObject());
    if (auto* hood = self.GetComponentInChildren<Orvik_HoodCamera>()) lodGroup[1].Add(&hood->sceneObject());
    if (auto* cam = self.GetComponentInChildren<Orvik_WheelCamera>()) lodGroup[1].Add(&cam->sceneObject());
    // Exhaust smoke and flames are lost on a distant car.
    for (Orvik_Exhaust* e : self.GetComponentsInChildren<Orvik_Exhaust>()) lodGroup[1].Add(&e->sceneObject());
    // Wheels are held as components, not objects: the group changes their alignment and skid
    // flags, and the wheel's scene object stays active.
    for (Orvik_WheelCollider* w : self.GetComponentsInChildren<Orvik_WheelCollider>()) {
        const engine::Ref<Orvik_WheelCollider> ref(w);
        auto& wheels = lodGroup[0].wheelColliderGroup;
        if (std::find(wheels.begin(), wheels.end(), ref) == wheels.end()) wheels.push_back(ref);
    }
}

int32_t Orvik_LOD::LevelFor(float d) const {
    // With a lodBias of 2 the bands end at 50, 100 and 200 m, so 120 m gives level 0. At 250 m the
    // current level is returned, so a car that jumps there from 30 m stays at level 2.
    const float b = lodBias;
    if (d < 25.0f * b) return 2;
    if (d < 50.0f * b) return 1;
    if (d < 100.0f * b) return 0;
    return level;
}

void Orvik_LOD::ApplyLevel(int32_t L) {
    // The clamp keeps both loops inside the three groups. Since L is at least 0, group 0 is
    // enabled by each call and never disabled here.
    L = std::clamp<int32_t>(L, 0, 2);
    for (int32_t i = L; i >= 0; --i) lodGroup[static_cast<size_t>(i)].Enable();
    for (int32_t i = L + 1; i <= 2; ++i) lodGroup[static_cast<size_t>(i)].Disable();
}

void Orvik_LOD::OnUpdate() {
    // A scene without a scene manager has no main camera for us: the last distance stays.
    Orvik_SceneManager* scene = Orvik_SceneManager::Existing();
    if (const engine::Camera* cam = scene ? scene->activeMainCamera.get() : nullptr)
        distanceToCamera = (transform().position() - cam->transform().position()).magnitude();
    level = LevelFor(distanceToCamera);
    // oldLevel starts at -1, which matches no level, so the first update applies one even if the
    // distance gives the default level 0.
    if (level != oldLevel) ApplyLevel(level);
    oldLevel = level;
}
