/*
 * Moves an on-foot character into and out of vehicles. While it walks, a ray each frame finds the
 * vehicle in front; GetIn and LeaveVehicle then switch the driver link, the character's parent and
 * active state, the cameras, the player vehicle registration and the pointer, and announce the
 * change last. The character's inVehicle and the vehicle's driver are a pair, set and cleared
 * together before any step that can run handlers. Handlers may destroy the vehicle, so it is held
 * through an engine::Ref and tested again along the way.
 */
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/platform/Window.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/foundation/Orvik.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/onfoot/Orvik_EnterExitManager.h"
#include "orvik/onfoot/Orvik_EnterExitSettings.h"
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"
#include "orvik/onfoot/Orvik_FPSCharacterController.h"
#include "orvik/onfoot/Orvik_TPSCharacterController.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <cmath>

using engine::Quaternion;
using engine::Vector3;

namespace {

/// Every layer but "Ignore Raycast" (2): what a plain ray tests.
constexpr engine::LayerMask kDefaultRaycastLayers{~(1u << 2)};

/// The pointer locked and hidden, or free and shown, in the world's window (when it has one).
void SetPointerLocked(engine::World& world, bool locked) {
    if (auto* window = world.GetSubsystem<engine::Window>()) {
        window->SetCursorLock(locked ? engine::CursorLockMode::Locked : engine::CursorLockMode::None);
        window->SetCursorVisible(!locked);
    }
}

} // namespace

void Orvik_EnterExitPlayer::Describe(engine::Fields<Orvik_EnterExitPlayer>& f) {
    using P = Orvik_EnterExitPlayer;
    f.field("isThirdPersonController", &P::isThirdPersonController);
    f.field("detectionRayDistance", &P::detectionRayDistance);
    f.field("detectionRayHeight", &P::detectionRayHeight);
    f.field("canControl", &P::canControl);
    f.field("detectedVehicle", &P::detectedVehicle);
    f.field("inVehicle", &P::inVehicle);
    f.field("playerStartsAsInVehicle", &P::playerStartsAsInVehicle);
    f.field("startVehicle", &P::startVehicle);
    f.field("characterCamera", &P::characterCamera);
}

// The signals are static and not tied to one character, so this drops the connections of every
// listener, the manager and the UI canvas included.
void Orvik_EnterExitPlayer::ResetEvents() {
    OnOrvikPlayerCharacterSpawned.Clear();
    OnOrvikPlayerCharacterDestroyed.Clear();
    OnOrvikPlayerEnteredVehicle.Clear();
    OnOrvikPlayerExitedVehicle.Clear();
}

void Orvik_EnterExitPlayer::OnEnable() {
    // Getting out reactivates the character and raises this again, so listeners must cope with the
    // same character more than once.
    OnOrvikPlayerCharacterSpawned(this);
    if (playerStartsAsInVehicle) StartRoutine(StartInVehicle());
}

void Orvik_EnterExitPlayer::OnDisable() {
    // Getting in disables the character with inVehicle already set: that is no destruction.
    if (!inVehicle) OnOrvikPlayerCharacterDestroyed(this);
}

void Orvik_EnterExitPlayer::OnUpdate() {
    if (!inVehicle) Detect();
}

void Orvik_EnterExitPlayer::Detect() {
    const engine::Transform& t = transform();
    // A first-person character ignores detectionRayHeight and casts from 0.5 above its origin.
    const float h = isThirdPersonController ? detectionRayHeight : 0.5f;
    const Vector3 origin = t.position() + t.up() * h;
    Vector3 direction = t.forward();
    direction = direction.magnitude() > 0.00001f ? direction.normalized() : Vector3{};
    // The ray starts inside the character's own capsule: the nearest hit that is not the
    // character itself is what stands in front of it.
    Orvik_EnterExitVehicle* found = nullptr;
    for (const engine::RaycastHit& hit :
         engine::Physics::RaycastAll(origin, direction, detectionRayDistance, kDefaultRaycastLayers)) {
        engine::Collider* c = hit.collider.get();
        if (!c || c->transform().IsChildOf(t)) continue;
        // The search goes up the hierarchy, so hitting a part of a vehicle finds the vehicle. A
        // hit on anything else gives null and still ends the loop, so a vehicle behind a wall is
        // not offered.
        found = c->GetComponentInParent<Orvik_EnterExitVehicle>();
        break;
    }
    // A vehicle that has a driver counts as nothing in front.
    detectedVehicle = found && !found->driver ? found : nullptr;
}

void Orvik_EnterExitPlayer::GetIn(Orvik_EnterExitVehicle* vehicle) {
    if (!vehicle || vehicle->driver) return;
    // The reference goes empty when the vehicle is destroyed, whereas the raw parameter would
    // dangle; after the character is disabled only keep may be used.
    const engine::Ref<Orvik_EnterExitVehicle> keep(vehicle);
    // Must be set before SetActive(false): OnDisable reads it to tell getting in from destruction,
    // and otherwise the manager would drop the character.
    inVehicle = vehicle;
    vehicle->driver = this;
    detectedVehicle = nullptr;
    canControl = false;

    // The character rides hidden at the vehicle's origin.
    sceneObject().SetActive(false);
    if (!keep) return; // a disable handler destroyed the vehicle
    transform().SetParent(&keep->transform(), true);
    transform().setLocalPosition(Vector3{});
    transform().setLocalRotation(Quaternion::identity());
    transform().setPosition(keep->transform().position());
    if (isThirdPersonController && characterCamera) characterCamera->sceneObject().SetActive(false);

    if (Orvik_CarControllerV4* car = keep->CarController()) Orvik::RegisterPlayerVehicle(car, true, true);
    if (keep && keep->correspondingCamera) keep->correspondingCamera->isRendering = true;

    const Orvik_EnterExitSettings* settings = Orvik_EnterExitSettings::Instance();
    if (settings && settings->lockCursorOnEnter && !Orvik_EnterExitSettings::UseMobileControls())
        SetPointerLocked(world(), true);
    // Interact does nothing while waitTime is above 0, so a second press right after getting in
    // does not get the character straight out again.
    if (Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Existing(); manager && settings)
        manager->waitTime = settings->interactCooldown;

    if (!keep) return;
    // The framework-wide event goes first and the class's own signal second, with the vehicle
    // tested in between because the first handlers may destroy it.
    Orvik_Events::Event_OnPlayerEnteredVehicle(this, keep.get());
    if (keep) OnOrvikPlayerEnteredVehicle(this, keep.get());
}

void Orvik_EnterExitPlayer::GetOut() {
    LeaveVehicle(false);
}

void Orvik_EnterExitPlayer::GetOutImmediately() {
    LeaveVehicle(true);
}

// An immediate exit ignores the speed limit and leaves the engine, the pointer and the cooldown as
// they are; the other steps are the same for both kinds.
void Orvik_EnterExitPlayer::LeaveVehicle(bool immediately) {
    if (!inVehicle) return;
    const engine::Ref<Orvik_EnterExitVehicle> vehicle = inVehicle;
    Orvik_CarControllerV4* car = vehicle->CarController();
    const Orvik_EnterExitSettings* settings = Orvik_EnterExitSettings::Instance();
    // The absolute value makes the limit hold in reverse too: with a limit of 20, speeds of 25 and
    // -25 both refuse the exit, and exactly 20 allows it. Without a car controller or settings
    // there is no limit.
    if (!immediately && car && settings && std::fabs(car->speed) > settings->enterExitSpeedLimit) return;

    // Both links are cleared before the character is reactivated, so listeners to the spawned
    // signal see it on foot and the vehicle free.
    inVehicle = nullptr;
    vehicle->driver = nullptr;
    transform().SetParent(nullptr, true);

    // Beside the vehicle, upright, facing its heading (its pitch and roll dropped).
    const engine::Transform& v = vehicle->transform();
    // Without an exit point the character is put 1.5 units to the vehicle's left and 0.5 up,
    // measured along the vehicle's own axes, so a tilted vehicle tilts the offset too.
    const Vector3 at = vehicle->getOutPosition ? vehicle->getOutPosition->position()
                                               : v.position() - v.right() * 1.5f + v.up() * 0.5f;
    const float yaw = v.eulerAngles().y;
    transform().SetPositionAndRotation(at, Quaternion::Euler(0, yaw, 0));
    // Activated only once detached and placed, so enable handlers find the character at its final
    // position.
    sceneObject().SetActive(true);
    canControl = true;
    if (!vehicle) return;
    FaceCharacterForward(vehicle->transform().forward());
    if (isThirdPersonController && characterCamera) characterCamera->sceneObject().SetActive(true);

    if (car && vehicle) {
        if (!immediately && settings && !settings->keepEnginesAlive) Orvik::SetEngine(car, false);
        Orvik::DeRegisterPlayerVehicle();
    }
    if (vehicle && vehicle->correspondingCamera) vehicle->correspondingCamera->isRendering = false;
    if (!immediately) {
        if (settings && settings->lockCursorOnExit && !Orvik_EnterExitSettings::UseMobileControls())
            SetPointerLocked(world(), false);
        if (Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Existing(); manager && settings)
            manager->waitTime = settings->interactCooldown;
    }
    if (!vehicle) return;
    Orvik_Events::Event_OnPlayerExitedVehicle(this, vehicle.get());
    if (vehicle) OnOrvikPlayerExitedVehicle(this, vehicle.get());
}

void Orvik_EnterExitPlayer::FaceCharacterForward(const Vector3& direction) {
    if (auto* fps = GetComponent<Orvik_FPSCharacterController>())
        fps->FaceTargetForward(direction);
    else if (auto* tps = GetComponent<Orvik_TPSCharacterController>())
        tps->FaceTargetForward(direction);
    else
        sceneObject().SendMessage("FaceTargetForward", direction);
}

engine::Routine Orvik_EnterExitPlayer::StartInVehicle() {
    // Getting in disables this object, so it waits for the next frame instead of happening inside
    // OnEnable.
    co_await engine::NextFrame{};
    // Cleared before getting in, because getting out enables the character again and OnEnable
    // would otherwise start this routine once more and put it back into a vehicle.
    playerStartsAsInVehicle = false;
    if (startVehicle && !startVehicle->driver) {
        GetIn(startVehicle.get());
        co_return;
    }
    Orvik_EnterExitManager* manager = Orvik_EnterExitManager::Existing();
    if (!manager) co_return;
    // Reached when startVehicle is unset or already driven; the first free vehicle in discovery
    // order is taken, and with none free the character stays on foot.
    for (const auto& v : std::vector(manager->cachedVehicles)) // GetIn runs handlers: walk a copy
        if (v && !v->driver) {
            GetIn(v.get());
            co_return;
        }
}
