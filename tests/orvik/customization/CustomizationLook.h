/*
 * Reads the customizable state of a live vehicle into a comparable value, and drives every manager
 * once so that tests can see that state change. A test takes one Look before and one after an
 * operation and compares them directly, or turns them into text when the two sides live in
 * different processes. The values chosen in ChangeEverything are the ones the tests expect back
 * from Read and from the stored loadout, so changing one means changing those expectations too.
 */
#pragma once
// What a customization can change on a demo vehicle, read from the live vehicle, and one of every
// kind of change through the managers' saving operations.
#include "engine/physics/WheelCollider.h"
#include "engine/render/MeshRenderer.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_CustomizationManager.h"
#include "orvik/customization/Orvik_Customizer_Decal.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_Neon.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_PaintManager.h"
#include "orvik/customization/Orvik_Customizer_Siren.h"
#include "orvik/customization/Orvik_Customizer_SirenManager.h"
#include "orvik/customization/Orvik_Customizer_Spoiler.h"
#include "orvik/customization/Orvik_Customizer_SpoilerManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"
#include "orvik/customization/Orvik_Customizer_WheelManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <cstdio>
#include <string>
#include <vector>

namespace customization_test {

/// Everything a customization can change on the sedan, read from the live vehicle.
struct Look {
    engine::Color body;
    float torque, brake, traction, finalRatio;
    std::vector<float> radius, spring, damper, target, distance, camber;
    std::vector<bool> spoilers, sirens, decals;
    bool neon;
    // Compares floats exactly, without tolerance, so a restore has to bring back the very same
    // values and not merely close ones. Vectors of different length also count as different.
    bool operator==(const Look&) const = default;
};

// Finds the paint by the object name "Body" and reads the first material of its renderer. A
// vehicle without such an object yields a default colour, while a body without materials makes
// at(0) throw.
inline engine::Color BodyColour(Orvik_CarControllerV4& car) {
    for (auto* r : car.sceneObject().GetComponentsInChildren<engine::MeshRenderer>(true))
        if (r->sceneObject().name() == "Body") return r->sharedMaterials.at(0)->color;
    return {};
}

// Needs a car whose customizer and managers can already be reached; none of these pointers is
// checked. The per-wheel vectors follow the order of AllWheelColliders, so index 0 means the same
// wheel in each of them.
inline Look Read(Orvik_CarControllerV4& car) {
    Look l;
    l.body = BodyColour(car);
    l.torque = car.maxEngineTorque, l.brake = car.brakeTorque, l.traction = car.tractionHelperStrength;
    l.finalRatio = car.finalRatio;
    for (const auto& w : car.AllWheelColliders()) {
        engine::WheelCollider* wc = w->WheelCollider();
        l.radius.push_back(wc->radius());
        l.spring.push_back(wc->suspensionSpring().spring);
        l.damper.push_back(wc->suspensionSpring().damper);
        l.target.push_back(wc->suspensionSpring().targetPosition);
        l.distance.push_back(wc->suspensionDistance());
        l.camber.push_back(w->camber);
    }
    Orvik_Customizer* c = car.Customizer();
    for (auto& s : c->SpoilerManager()->spoilers) l.spoilers.push_back(s->sceneObject().activeSelf());
    for (auto& s : c->SirenManager()->sirens) l.sirens.push_back(s->sceneObject().activeSelf());
    auto* d = c->DecalManager();
    // This order fixes the meaning of the decals vector: front, back, left, right. A decal on the
    // left alone therefore reads false, false, true, false.
    for (auto* h : {d->decalFront.get(), d->decalBack.get(), d->decalLeft.get(), d->decalRight.get()})
        l.decals.push_back(h->sceneObject().activeSelf());
    l.neon = c->NeonManager()->Neon()->sceneObject().activeSelf();
    return l;
}

/// One of every kind of change, through the saving operations.
inline void ChangeEverything(Orvik_Customizer& c) {
    c.PaintManager()->Paint({0, 0, 1, 1});
    c.WheelManager()->UpdateWheel(1);
    // Each call raises the engine by one level, so three calls end at level 3, which is 1.12 times
    // the authored torque.
    for (int i = 0; i < 3; ++i) c.UpgradeManager()->UpgradeEngine();
    c.UpgradeManager()->UpgradeBrake();
    for (int i = 0; i < 5; ++i) c.UpgradeManager()->UpgradeSpeed();
    c.UpgradeManager()->UpgradeHandling();
    c.SpoilerManager()->Upgrade(1);
    c.SirenManager()->Upgrade(0);
    // Location 2 is the left side. Only the decal asset is passed, yet the stored loadout must end
    // up with its list position, 1; the neon below works the same way with position 2.
    c.DecalManager()->Upgrade(2, c.DecalManager()->decals[1].asset);
    c.NeonManager()->Upgrade(c.NeonManager()->neons[2].asset);
    auto* t = c.CustomizationManager();
    t->SetFrontCambers(-2.5f);
    t->SetRearCambers(1.25f);
    t->SetFrontSuspensionsSpringForce(80000);
    t->SetRearSuspensionsSpringForce(70000);
    t->SetFrontSuspensionsSpringDamper(5200);
    t->SetRearSuspensionsSpringDamper(4800);
    t->SetFrontSuspensionsDistances(0.18f);
    t->SetRearSuspensionsDistances(0.22f);
    // The tuning value is the complement of the spring's own target, so 0.4 here reads back from
    // the wheel as 0.6.
    t->SetFrontSuspensionsTargetPos(0.4f);
    t->SetRearSuspensionsTargetPos(0.6f);
}

/// The look as text, one value a line (floats to the last bit), for comparing across processes.
inline std::string ToText(const Look& l) {
    std::string out;
    auto put = [&](double v) {
        char buf[40];
        // Nine significant digits are enough to tell any two different floats apart, so equal text
        // means equal values. Flags pass through the same function and come out as 0 or 1.
        std::snprintf(buf, sizeof buf, "%.9g\n", v);
        out += buf;
    };
    for (float c : {l.body.r, l.body.g, l.body.b, l.body.a, l.torque, l.brake, l.traction, l.finalRatio})
        put(c);
    for (const auto* v : {&l.radius, &l.spring, &l.damper, &l.target, &l.distance, &l.camber})
        for (float x : *v) put(x);
    for (const auto* v : {&l.spoilers, &l.sirens, &l.decals})
        for (bool b : *v) put(b);
    put(l.neon);
    return out;
}

} // namespace customization_test
