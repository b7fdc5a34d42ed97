/*
 * Each frame takes the active player vehicle from the scene manager, copies its state into plain
 * fields, shows or hides the optional gauges and turns the needles. When there is no vehicle, or
 * it cannot be controlled or is under external control, the update ends early, and the values and
 * needles stay as they last were.
 */
#include "orvik/ui/Orvik_DashboardInputs.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Transform.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"

#include <algorithm>

ORVIK_REGISTER_COMPONENT(Orvik_DashboardInputs)

void Orvik_DashboardInputs::Describe(engine::Fields<Orvik_DashboardInputs>& f) {
    using D = Orvik_DashboardInputs;
    f.field("vehicle", &D::vehicle);
    f.field("autoAssignVehicle", &D::autoAssignVehicle);
    f.field("RPMNeedle", &D::RPMNeedle);
    f.field("KMHNeedle", &D::KMHNeedle);
    f.field("turboGauge", &D::turboGauge);
    f.field("turboNeedle", &D::turboNeedle);
    f.field("NOSGauge", &D::NOSGauge);
    f.field("NoSNeedle", &D::NoSNeedle);
    f.field("heatGauge", &D::heatGauge);
    f.field("heatNeedle", &D::heatNeedle);
    f.field("fuelGauge", &D::fuelGauge);
    f.field("fuelNeedle", &D::fuelNeedle);
    f.field("RPMNeedleRotation", &D::RPMNeedleRotation);
    f.field("KMHNeedleRotation", &D::KMHNeedleRotation);
    f.field("BoostNeedleRotation", &D::BoostNeedleRotation);
    f.field("NoSNeedleRotation", &D::NoSNeedleRotation);
    f.field("heatNeedleRotation", &D::heatNeedleRotation);
    f.field("fuelNeedleRotation", &D::fuelNeedleRotation);
    f.field("RPM", &D::RPM);
    f.field("KMH", &D::KMH);
    f.field("direction", &D::direction);
    f.field("Gear", &D::Gear);
    f.field("changingGear", &D::changingGear);
    f.field("NGear", &D::NGear);
    f.field("ABS", &D::ABS);
    f.field("ESP", &D::ESP);
    f.field("Park", &D::Park);
    f.field("Headlights", &D::Headlights);
    f.field("indicators", &D::indicators);
}

namespace {
// Calls SetActive only on a change, not every frame; a gauge that is not set is skipped.
void ShowIf(const engine::Ref<engine::SceneObject>& gauge, bool shown) {
    if (engine::SceneObject* g = gauge.get(); g && g->activeSelf() != shown) g->SetActive(shown);
}
} // namespace

// Stores the angle as given and applies it negated. Without a needle object the stored angle is
// not updated either.
void Orvik_DashboardInputs::Needle(engine::SceneObject* needle, float angle, float& stored) {
    if (!needle) return;
    stored = angle;
    engine::Transform& t = needle->transform();
    const engine::Vector3 e = t.localEulerAngles();
    t.setLocalEulerAngles({e.x, e.y, -angle});
}

void Orvik_DashboardInputs::OnUpdate() {
    Orvik_SceneManager* manager = OrvikSceneManager();
    Orvik_CarControllerV4* player = manager ? manager->activePlayerVehicle.get() : nullptr;
    if (autoAssignVehicle && player)
        vehicle = player;
    else
        vehicle.reset();
    Orvik_CarControllerV4* v = vehicle.get();
    if (!v || !v->canControl || v->externalController) return;

    ShowIf(NOSGauge, v->useNOS);
    ShowIf(turboGauge, v->useTurbo);
    ShowIf(heatGauge, v->useEngineHeat);
    ShowIf(fuelGauge, v->useFuelConsumption);

    RPM = v->engineRPM;
    KMH = v->speed;
    direction = v->direction;
    Gear = static_cast<float>(v->currentGear);
    NGear = v->NGear;
    changingGear = v->changingGear;
    ABS = v->ABSAct;
    ESP = v->ESPAct;
    Park = v->handbrakeInput > 0.1f;
    Headlights = v->lowBeamHeadLightsOn || v->highBeamHeadLightsOn;
    indicators = v->indicatorsOn;

    const Orvik_Settings* settings = Settings();
    // Without settings the speed is shown in km/h.
    const bool mph = settings && settings->units == Orvik_Settings::Units::MPH;
    // For example, 6000 rpm gives 120 degrees, while 10000 rpm would give 200 and is held at 180.
    Needle(RPMNeedle.get(), std::clamp(v->engineRPM / 50.0f, 0.0f, 180.0f), RPMNeedleRotation);
    // One degree per unit: 100 km/h turns the needle by 100 degrees, or by 62 in MPH. The KMH
    // field above stays in km/h either way.
    Needle(KMHNeedle.get(), mph ? v->speed * 0.62f : v->speed, KMHNeedleRotation);
    // Half of the full value gives half the sweep: a boost of 15 turns the needle by 135 degrees.
    // Like the two below, this angle is not clamped.
    Needle(turboNeedle.get(), v->turboBoost / 30.0f * 270.0f, BoostNeedleRotation);
    Needle(NoSNeedle.get(), v->NoS / 100.0f * 270.0f, NoSNeedleRotation);
    Needle(heatNeedle.get(), v->engineHeat / 110.0f * 270.0f, heatNeedleRotation);
    // The capacity test prevents a division by zero. A tank holding 30 of 60 gives 135 degrees.
    Needle(fuelNeedle.get(), v->fuelTankCapacity > 0.0f ? v->fuelTank / v->fuelTankCapacity * 270.0f : 0.0f,
           fuelNeedleRotation);
}
