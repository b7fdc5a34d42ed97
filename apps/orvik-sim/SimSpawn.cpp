/*
 * Loads vehicle templates, places copies of them on the ground and offers helpers for their wheels
 * and layer. LoadVehicleTemplate supplies the template that SpawnVehicle instantiates, and both
 * return null with a message in error on failure.
 */
#include "apps/orvik-sim/SimSpawn.h"

#include "engine/assets/ContentJson.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Renderer.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/foundation/Orvik_AssetLoading.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>

namespace orvik_sim {

using engine::Vector3;

void RegisterEverything() {
    Orvik_RegisterTypes();
}

std::shared_ptr<engine::Template> LoadVehicleTemplate(const std::string& path, std::string& error) {
    auto loaded = engine::Resources::TryLoad<engine::Template>(path);
    if (!loaded.value) {
        error = "vehicle \"" + path + "\" did not load";
        // Only the first loading error is passed on.
        if (!loaded.errors.empty()) error += ": " + loaded.errors.front().text();
    }
    return loaded.value;
}

Orvik_CarControllerV4* SpawnVehicle(const engine::Template& vehicle, const std::string& path,
                                    const Vector3& at, const engine::Quaternion& heading,
                                    engine::Transform* parent, std::string& error, float roll) {
    Vector3 p = at;
    engine::Quaternion rot = heading;
    engine::RaycastHit hit;
    // The ray starts 2 above the requested point and is 12 long, so it finds ground down to 10
    // below it. Without a hit the car keeps the requested position and heading.
    if (engine::Physics::Raycast(p + Vector3::up() * 2.0f, Vector3::down(), hit, 12.0f)) {
        // A surface tilted 60 degrees or more has a normal with y of at most 0.5 and is treated as
        // level.
        const Vector3 n = hit.normal.y > 0.5f ? hit.normal : Vector3::up();
        rot = engine::Quaternion::FromToRotation(Vector3::up(), n) * heading;
        // The lift follows the normal, and a rolled car starts much higher to give its turned body
        // room.
        p = Vector3{p.x, hit.point.y, p.z} + n * (roll != 0 ? 2.5f : 0.15f);
    }
    // Multiplying on the right rolls the car about its own forward axis, after heading and slope.
    if (roll != 0) rot = rot * engine::Quaternion::Euler(0, 0, roll);
    engine::SceneObject* copy = engine::Instantiate(vehicle, p, rot, parent);
    auto* car = copy ? copy->GetComponent<Orvik_CarControllerV4>() : nullptr;
    if (!car) {
        error = "vehicle \"" + path + "\" has no Orvik_CarControllerV4 on its root";
        // Removes the unusable copy, so a failed spawn does not leave it in the scene.
        if (copy) engine::Object::Destroy(copy);
    }
    return car;
}

/// The wheels in the CSV's order: front-left, front-right, rear-left, rear-right, then extras,
/// then any other wheel of the vehicle.
std::vector<Orvik_WheelCollider*> WheelsOf(Orvik_CarControllerV4& car) {
    std::vector<Orvik_WheelCollider*> out;
    auto add = [&](Orvik_WheelCollider* w) {
        // The first mention of a wheel fixes its place; null and repeated ones are skipped without
        // leaving a gap.
        if (w && std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    };
    add(car.FrontLeftWheelCollider.get());
    add(car.FrontRightWheelCollider.get());
    add(car.RearLeftWheelCollider.get());
    add(car.RearRightWheelCollider.get());
    for (auto& w : car.ExtraRearWheelsCollider) add(w.get());
    for (auto& w : car.AllWheelColliders()) add(w.get());
    return out;
}

/// The layer the copies are put on (the settings' vehicle layer, named when the table lacks it),
/// so ground checks can look past every vehicle.
int VehicleLayer() {
    const Orvik_Settings* s = Orvik_Settings::Instance();
    const std::string name = s && !s->OrvikLayer.empty() ? s->OrvikLayer : "Orvik_Vehicle";
    int layer = engine::Layers::NameToLayer(name);
    // Runs only when the name is unknown, and claims the first unnamed slot from 8 up. The result
    // stays negative if no slot could be named.
    for (int i = 8; layer < 0 && i < engine::Layers::kCount; ++i)
        if (engine::Layers::LayerToName(i).empty() && engine::Layers::SetLayerName(i, name)) layer = i;
    return layer;
}

void SetLayerRecursively(engine::Transform& t, int layer) {
    t.sceneObject().setLayer(layer);
    for (engine::Transform* c : t.children()) SetLayerRecursively(*c, layer);
}

} // namespace orvik_sim
