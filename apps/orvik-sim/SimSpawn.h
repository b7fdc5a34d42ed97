#pragma once
// Vehicle spawning shared by orvik-sim and the demo: type registration, loading a vehicle template,
// placing a copy on the ground below a point, the vehicle layer and the wheels in a fixed order.
#include "engine/math/Math.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class Template;
class Transform;
} // namespace engine
class Orvik_CarControllerV4;
class Orvik_WheelCollider;

namespace orvik_sim {

/// Registers every content type a scene or vehicle template may name (assets, physics, render,
/// foundation, vehicle) and the start-up hooks. Safe to call more than once.
void RegisterEverything();

/// Loads a vehicle template; null with `error` naming the path and the first content error.
std::shared_ptr<engine::Template> LoadVehicleTemplate(const std::string& path, std::string& error);

/// Instantiates `vehicle` standing on the static ground below `at` (looked for from 2 m above, 12 m
/// down; none found: at `at` as given), upright to the ground, facing `heading`; an edge or wall hit
/// (steep normal) keeps it level. `roll` (degrees) tips it over about its forward axis, lifted clear
/// of the ground. Null with `error` set when the template has no Orvik_CarControllerV4 on its root.
Orvik_CarControllerV4* SpawnVehicle(const engine::Template& vehicle, const std::string& path,
                                    const engine::Vector3& at, const engine::Quaternion& heading,
                                    engine::Transform* parent, std::string& error, float roll = 0);

/// The wheels in a fixed order: front-left, front-right, rear-left, rear-right, then extras, then
/// any other wheel of the vehicle.
std::vector<Orvik_WheelCollider*> WheelsOf(Orvik_CarControllerV4& car);

/// The layer vehicles are put on (the settings' vehicle layer, named when the table lacks it), so
/// ground checks can look past every vehicle; -1 when no layer is free.
int VehicleLayer();

/// Puts `t` and everything below it on `layer`.
void SetLayerRecursively(engine::Transform& t, int layer);

} // namespace orvik_sim
