/*
 * Reads suspension, camber, smoke and headlight tuning from the car and writes it back through
 * setters. Initialize starts a routine that captures the default record, adopts the loadout's
 * record and replays it through ApplyRecord; Restore replays the defaults the same way. A setter
 * refuses unusable numbers, changes the wheels or lights, stores the value in customizationData
 * and ends with RecordAndSave. The setters dereference customizationData without testing it, so it
 * must point to a record before they run.
 */
#include "orvik/customization/Orvik_Customizer_CustomizationManager.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/ParticleSystem.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <cmath>

void Orvik_Customizer_CustomizationManager::Describe(engine::Fields<Orvik_Customizer_CustomizationManager>&) {
}

namespace {

using Wheel = Orvik_WheelCollider;

// Accepts a null wheel, so the helpers below can be handed an empty wheel reference and simply do
// nothing.
engine::WheelCollider* Engine(Wheel* w) {
    return w ? w->WheelCollider() : nullptr;
}

/// The spring of a wheel with one member replaced.
void SetSpring(Wheel* w, float spring, float damper, float target) {
    if (engine::WheelCollider* wc = Engine(w))
        wc->setSuspensionSpring(engine::JointSpring{spring, damper, target});
}

// One wheel's tuning in the units of the record, so two readings can be averaged or one copied
// straight across.
struct AxleReading {
    float camber = 0, target = 0, distance = 0, spring = 0, damper = 0;
};
// The wheel must not be null here. Without an engine collider the four suspension members stay 0
// and just the camber is read. A spring target of 0.4 reads as 0.6, which TargetOn later turns
// back into 0.4.
AxleReading Read(Wheel* w) {
    AxleReading r;
    r.camber = w->camber;
    if (engine::WheelCollider* wc = Engine(w)) {
        // The tuning value is the complement of the spring's target (the setters write 1 − value).
        r.target = 1.0f - wc->suspensionSpring().targetPosition;
        r.distance = wc->suspensionDistance();
        r.spring = wc->suspensionSpring().spring;
        r.damper = wc->suspensionSpring().damper;
    }
    return r;
}

} // namespace

// Returns true when the caller must drop the value. Negative numbers pass unless negativeToo is
// set, so a camber of -2 is accepted while a spring force of -2 is logged and refused.
bool Orvik_Customizer_CustomizationManager::Refuse(float value, const char* what, bool negativeToo) {
    if (std::isfinite(value) && !(negativeToo && value < 0.0f)) return false;
    engine::LogWarning(std::string("Orvik: refused ") +
                       (std::isfinite(value) ? "a negative " : "a non-finite ") + what +
                       " for the tuning of \"" + sceneObject().name() + "\"");
    return true;
}

// Each axle is averaged only when both of its wheels exist; otherwise its members keep what the
// record held before. Cambers of -2 and -1, for example, are recorded as -1.5.
void Orvik_Customizer_CustomizationManager::Capture(Orvik_CustomizationData& d) {
    Orvik_CarControllerV4* car = CarController();
    if (car) {
        Wheel* fl = car->FrontLeftWheelCollider.get();
        Wheel* fr = car->FrontRightWheelCollider.get();
        Wheel* rl = car->RearLeftWheelCollider.get();
        Wheel* rr = car->RearRightWheelCollider.get();
        if (fl && fr) {
            const AxleReading a = Read(fl), b = Read(fr);
            d.cambersFront = (a.camber + b.camber) * 0.5f;
            d.suspensionTargetFront = (a.target + b.target) * 0.5f;
            d.suspensionDistanceFront = (a.distance + b.distance) * 0.5f;
            d.suspensionSpringForceFront = (a.spring + b.spring) * 0.5f;
            d.suspensionDamperFront = (a.damper + b.damper) * 0.5f;
        }
        if (rl && rr) {
            const AxleReading a = Read(rl), b = Read(rr);
            d.cambersRear = (a.camber + b.camber) * 0.5f;
            d.suspensionTargetRear = (a.target + b.target) * 0.5f;
            d.suspensionDistanceRear = (a.distance + b.distance) * 0.5f;
            d.suspensionSpringForceRear = (a.spring + b.spring) * 0.5f;
            d.suspensionDamperRear = (a.damper + b.damper) * 0.5f;
        }
        // Each particle system overwrites the one before, so the last one visited decides the
        // recorded smoke colour.
        for (const auto& w : car->AllWheelColliders()) {
            if (!w) continue;
            for (engine::ParticleSystem* p :
                 w->sceneObject().GetComponentsInChildren<engine::ParticleSystem>(true))
                d.wheelSmokeColor = p->startColor;
        }
        // The first headlight that has a light source decides the colour, hence the break.
        for (const auto& l : car->AllLights())
            if (l && l->lightType == Orvik_Light::LightType::HeadLight && l->LightSource()) {
                d.headlightColor = l->LightSource()->color;
                break;
            }
    }
    d.initialized = true;
}

// Waits for the end of the frame, then captures the defaults before the loadout's record is
// applied; in the other order the defaults would hold the customized values. Without a loadout
// record the routine stops after that capture.
engine::Routine Orvik_Customizer_CustomizationManager::InitializeDelayed() {
    co_await engine::EndOfFrame{};
    if (!customizationData) customizationData = std::make_shared<Orvik_CustomizationData>();
    if (!customizationDataDefault) customizationDataDefault = std::make_shared<Orvik_CustomizationData>();
    if (!customizationDataDefault->initialized) Capture(*customizationDataDefault);
    Orvik_Customizer* customizer = ModApplier();
    if (!customizer || !customizer->loadout || !customizer->loadout->customizationData) co_return;
    // Shares the loadout's record instead of copying it, so later setter calls write directly into
    // the loadout's data.
    customizationData = customizer->loadout->customizationData;
    // A record that was not yet filled takes the car's present values, so the replay below does
    // not push the struct's initial values onto the wheels.
    if (!customizationData->initialized) Capture(*customizationData);
    // Lives until the routine ends and so spans all the setter calls made by ApplyRecord.
    Orvik_Customizer::ApplyingScope applying(customizer);
    // Copied by value because the setters write to customizationData while the replay is still
    // reading its source.
    const Orvik_CustomizationData record = *customizationData;
    ApplyRecord(record);
}

// Goes through the public setters, so stored values get the same checks and clamping as new ones,
// and each accepted value reaches RecordAndSave. Targets are written before springs and dampers,
// whose writes carry the left wheel's current target over to both wheels.
void Orvik_Customizer_CustomizationManager::ApplyRecord(const Orvik_CustomizationData& d) {
    SetHeadlightsColor(d.headlightColor);
    SetSmokeColor(d.wheelSmokeColor);
    SetFrontCambers(d.cambersFront);
    SetRearCambers(d.cambersRear);
    SetFrontSuspensionsTargetPos(d.suspensionTargetFront);
    SetRearSuspensionsTargetPos(d.suspensionTargetRear);
    SetFrontSuspensionsDistances(d.suspensionDistanceFront);
    SetRearSuspensionsDistances(d.suspensionDistanceRear);
    SetFrontSuspensionsSpringForce(d.suspensionSpringForceFront);
    SetRearSuspensionsSpringForce(d.suspensionSpringForceRear);
    SetFrontSuspensionsSpringDamper(d.suspensionDamperFront);
    SetRearSuspensionsSpringDamper(d.suspensionDamperRear);
}

void Orvik_Customizer_CustomizationManager::Initialize() {
    StartRoutine(InitializeDelayed());
}

// Replays the defaults, then points customizationData at the loadout's record again if there is
// one. An initialized record needs nothing more; a fresh one is filled from the wheels as they
// stand after the replay.
void Orvik_Customizer_CustomizationManager::Restore() {
    if (!customizationDataDefault) return;
    const Orvik_CustomizationData defaults = *customizationDataDefault;
    ApplyRecord(defaults);
    Orvik_Customizer* customizer = ModApplier();
    if (customizer && customizer->loadout) customizationData = customizer->loadout->customizationData;
    if (!customizationData) customizationData = std::make_shared<Orvik_CustomizationData>();
    if (customizationData->initialized) return;
    // Wheel by wheel: the right-hand wheel of an axle has the last word.
    Orvik_CustomizationData& d = *customizationData;
    if (Orvik_CarControllerV4* car = CarController()) {
        auto front = [&](Wheel* w) {
            if (!w) return;
            const AxleReading r = Read(w);
            d.cambersFront = r.camber, d.suspensionTargetFront = r.target,
            d.suspensionDistanceFront = r.distance;
            d.suspensionSpringForceFront = r.spring, d.suspensionDamperFront = r.damper;
        };
        auto rear = [&](Wheel* w) {
            if (!w) return;
            const AxleReading r = Read(w);
            d.cambersRear = r.camber, d.suspensionTargetRear = r.target,
            d.suspensionDistanceRear = r.distance;
            d.suspensionSpringForceRear = r.spring, d.suspensionDamperRear = r.damper;
        };
        front(car->FrontLeftWheelCollider.get());
        front(car->FrontRightWheelCollider.get());
        rear(car->RearLeftWheelCollider.get());
        rear(car->RearRightWheelCollider.get());
    }
    // The scratch record keeps Capture's axle averages out of d, which already holds the
    // wheel-by-wheel readings.
    Orvik_CustomizationData colours;
    Capture(colours);
    d.wheelSmokeColor = colours.wheelSmokeColor;
    d.initialized = true;
}

// ------------------------------------------------------------------------------------------ setters

void Orvik_Customizer_CustomizationManager::SetHeadlightsColor(const engine::Color& color) {
    // One test covers four channels: a NaN or infinity in any of them makes the sum non-finite.
    if (Refuse(color.r + color.g + color.b + color.a, "headlight colour")) return;
    if (Orvik_CarControllerV4* car = CarController())
        for (const auto& l : car->AllLights())
            if (l && l->lightType == Orvik_Light::LightType::HeadLight)
                if (engine::Light* source = l->LightSource()) source->color = color;
    // Stored even when there is no car or no headlight to paint.
    customizationData->headlightColor = color;
    RecordAndSave();
}

// Unlike the headlight colour, smoke is neither stored nor saved when the car or its wheel list is
// missing.
void Orvik_Customizer_CustomizationManager::SetSmokeColor(const engine::Color& color) {
    if (Refuse(color.r + color.g + color.b + color.a, "smoke colour")) return;
    Orvik_CarControllerV4* car = CarController();
    if (!car || car->AllWheelColliders().empty()) return;
    engine::Color stored = color;
    for (const auto& w : car->AllWheelColliders()) {
        if (!w) continue;
        for (engine::ParticleSystem* p :
             w->sceneObject().GetComponentsInChildren<engine::ParticleSystem>(true)) {
            // Paints just the particle systems that come first among their siblings, and leaves
            // the others as they are.
            if (p->transform().GetSiblingIndex() != 0) continue;
            p->startColor = engine::Color{color.r, color.g, color.b, 0.2f};
            // The record follows the fixed alpha put on the particles: a request of (1, 0, 0, 1)
            // is stored as (1, 0, 0, 0.2). If nothing was painted, the caller's alpha stays.
            stored.a = 0.2f;
        }
    }
    customizationData->wheelSmokeColor = stored;
    RecordAndSave();
}

// Both wheels get the same signed angle, and a missing wheel is skipped. The angle is recorded
// even if no wheel took it.
void Orvik_Customizer_CustomizationManager::SetFrontCambers(float angle) {
    if (Refuse(angle, "front camber")) return;
    if (Orvik_CarControllerV4* car = CarController()) {
        if (Wheel* w = car->FrontLeftWheelCollider.get()) w->camber = angle;
        if (Wheel* w = car->FrontRightWheelCollider.get()) w->camber = angle;
    }
    customizationData->cambersFront = angle;
    RecordAndSave();
}

void Orvik_Customizer_CustomizationManager::SetRearCambers(float angle) {
    if (Refuse(angle, "rear camber")) return;
    if (Orvik_CarControllerV4* car = CarController()) {
        if (Wheel* w = car->RearLeftWheelCollider.get()) w->camber = angle;
        if (Wheel* w = car->RearRightWheelCollider.get()) w->camber = angle;
    }
    customizationData->cambersRear = angle;
    RecordAndSave();
}

namespace {
// The engine takes the spring as a whole, so the current spring and damper are read first and
// written back beside the new target.
void TargetOn(Wheel* w, float value) {
    if (engine::WheelCollider* wc = Engine(w)) {
        const engine::JointSpring s = wc->suspensionSpring();
        SetSpring(w, s.spring, s.damper, 1.0f - value);
    }
}
} // namespace

void Orvik_Customizer_CustomizationManager::SetFrontSuspensionsTargetPos(float value) {
    if (Refuse(value, "front suspension target")) return;
    // The clamped value is both applied and stored: 1.4 becomes 1, which puts a target of 0 on the
    // wheels.
    value = engine::Clamp01(value);
    if (Orvik_CarControllerV4* car = CarController()) {
        TargetOn(car->FrontLeftWheelCollider.get(), value);
        TargetOn(car->FrontRightWheelCollider.get(), value);
    }
    customizationData->suspensionTargetFront = value;
    RecordAndSave();
}

void Orvik_Customizer_CustomizationManager::SetRearSuspensionsTargetPos(float value) {
    if (Refuse(value, "rear suspension target")) return;
    value = engine::Clamp01(value);
    if (Orvik_CarControllerV4* car = CarController()) {
        TargetOn(car->RearLeftWheelCollider.get(), value);
        TargetOn(car->RearRightWheelCollider.get(), value);
    }
    customizationData->suspensionTargetRear = value;
    RecordAndSave();
}

// Runs two complete setters, so the record-and-save step happens once per axle.
void Orvik_Customizer_CustomizationManager::SetAllSuspensionsTargetPos(float value) {
    SetFrontSuspensionsTargetPos(value);
    SetRearSuspensionsTargetPos(value);
}

namespace {
void DistanceOn(Wheel* w, float d) {
    if (engine::WheelCollider* wc = Engine(w)) wc->setSuspensionDistance(d);
}
} // namespace

void Orvik_Customizer_CustomizationManager::SetFrontSuspensionsDistances(float distance) {
    if (Refuse(distance, "front suspension distance")) return;
    // Keeps the travel above zero: anything up to 0.01, negatives included, becomes 0.05, while
    // 0.02 passes unchanged. The adjusted distance is the one recorded.
    if (distance <= 0.01f) distance = 0.05f;
    if (Orvik_CarControllerV4* car = CarController()) {
        DistanceOn(car->FrontLeftWheelCollider.get(), distance);
        DistanceOn(car->FrontRightWheelCollider.get(), distance);
    }
    customizationData->suspensionDistanceFront = distance;
    RecordAndSave();
}

void Orvik_Customizer_CustomizationManager::SetRearSuspensionsDistances(float distance) {
    if (Refuse(distance, "rear suspension distance")) return;
    if (distance <= 0.01f) distance = 0.05f;
    if (Orvik_CarControllerV4* car = CarController()) {
        DistanceOn(car->RearLeftWheelCollider.get(), distance);
        DistanceOn(car->RearRightWheelCollider.get(), distance);
    }
    customizationData->suspensionDistanceRear = distance;
    RecordAndSave();
}

namespace {
/// Both wheels of an axle get `value` as spring (or damper) with the left wheel's other members.
bool AxleSpring(Wheel* left, Wheel* right, float value, bool damper) {
    engine::WheelCollider* l = Engine(left);
    if (!l || !Engine(right)) return false;
    const engine::JointSpring s = l->suspensionSpring();
    const engine::JointSpring next = damper ? engine::JointSpring{s.spring, value, s.targetPosition}
                                            : engine::JointSpring{value, s.damper, s.targetPosition};
    SetSpring(left, next.spring, next.damper, next.targetPosition);
    SetSpring(right, next.spring, next.damper, next.targetPosition);
    return true;
}
} // namespace

// Records the force only after both front wheels have taken it, so a car without a complete axle
// leaves the record unchanged and saves nothing.
void Orvik_Customizer_CustomizationManager::SetFrontSuspensionsSpringForce(float value) {
    if (Refuse(value, "front spring force", true)) return;
    Orvik_CarControllerV4* car = CarController();
    if (!car ||
        !AxleSpring(car->FrontLeftWheelCollider.get(), car->FrontRightWheelCollider.get(), value, false))
        return;
    customizationData->suspensionSpringForceFront = value;
    RecordAndSave();
}

void Orvik_Customizer_CustomizationManager::SetRearSuspensionsSpringForce(float value) {
    if (Refuse(value, "rear spring force", true)) return;
    Orvik_CarControllerV4* car = CarController();
    if (!car ||
        !AxleSpring(car->RearLeftWheelCollider.get(), car->RearRightWheelCollider.get(), value, false))
        return;
    customizationData->suspensionSpringForceRear = value;
    RecordAndSave();
}

// Passes true to AxleSpring so that the value replaces the damper and the spring force stays.
void Orvik_Customizer_CustomizationManager::SetFrontSuspensionsSpringDamper(float value) {
    if (Refuse(value, "front damper", true)) return;
    Orvik_CarControllerV4* car = CarController();
    if (!car ||
        !AxleSpring(car->FrontLeftWheelCollider.get(), car->FrontRightWheelCollider.get(), value, true))
        return;
    customizationData->suspensionDamperFront = value;
    RecordAndSave();
}

void Orvik_Customizer_CustomizationManager::SetRearSuspensionsSpringDamper(float value) {
    if (Refuse(value, "rear damper", true)) return;
    Orvik_CarControllerV4* car = CarController();
    if (!car || !AxleSpring(car->RearLeftWheelCollider.get(), car->RearRightWheelCollider.get(), value, true))
        return;
    customizationData->suspensionDamperRear = value;
    RecordAndSave();
}

// Only raises the repair flag, and only on a car that uses damage; the tuning record is not
// touched.
void Orvik_Customizer_CustomizationManager::Repair() {
    Orvik_CarControllerV4* car = CarController();
    if (car && car->useDamage) car->damage.repairNow = true;
}
