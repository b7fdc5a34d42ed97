/*
 * Turns the vehicle controller's engine speed, road speed, fuel and heat into needle rotations and
 * read-out text, and its low-beam flag into the brightness of the instrument lamps. OnCreate has
 * to run before the first Refresh: it stores each needle's resting rotation, and later poses are
 * built from that rather than from the previous frame, so rounding errors cannot pile up. A dial
 * remembers the value and needle it last showed and skips the work when neither has changed.
 */
#include "orvik/accessories/Orvik_DashboardObjects.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/ui/WorldText.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

// Listed in the order of the enumerator values 0, 1 and 2, the same order as the axis table in
// Dial::Update.
template <> struct engine::EnumNames<Orvik_DashboardObjects::RotateAround> {
    static constexpr const char* names[] = {"X", "Y", "Z"};
};

ORVIK_REGISTER_COMPONENT(Orvik_DashboardObjects)

namespace {
// std::round of a finite float, without the library call: below 2^23 the part toward zero and the
// rest are exact in floats; from 2^23 on every float is whole.
float RoundHalfAway(float v) {
    // The negated comparison also returns NaN and infinities unchanged, so the int32_t cast below
    // only meets values it can hold.
    if (!(std::fabs(v) < 8388608.0f)) return v;
    const float whole = static_cast<float>(static_cast<int32_t>(v));
    // For 2.5 the whole part is 2 and the rest 0.5, giving 3; for -2.5 they are -2 and -0.5,
    // giving -3.
    const float rest = v - whole;
    return rest >= 0.5f ? whole + 1.0f : rest <= -0.5f ? whole - 1.0f : whole;
}
} // namespace

void Orvik_DashboardObjects::Dial::Describe(engine::Fields<Dial>& f) {
    f.field("dial", &Dial::dial);
    f.field("multiplier", &Dial::multiplier);
    f.field("rotateAround", &Dial::rotateAround);
    f.field("dialOrgRotation", &Dial::dialOrgRotation);
    f.field("text", &Dial::text);
}
void Orvik_DashboardObjects::RPMDial::Describe(engine::Fields<RPMDial>& f) {
    f.base<Dial>();
}
void Orvik_DashboardObjects::SpeedoMeterDial::Describe(engine::Fields<SpeedoMeterDial>& f) {
    f.base<Dial>();
}
void Orvik_DashboardObjects::FuelDial::Describe(engine::Fields<FuelDial>& f) {
    f.base<Dial>();
}
void Orvik_DashboardObjects::HeatDial::Describe(engine::Fields<HeatDial>& f) {
    f.base<Dial>();
}
void Orvik_DashboardObjects::InteriorLight::Describe(engine::Fields<InteriorLight>& f) {
    f.field("light", &InteriorLight::light);
    f.field("intensity", &InteriorLight::intensity);
    f.field("renderMode", &InteriorLight::renderMode);
}

void Orvik_DashboardObjects::Describe(engine::Fields<Orvik_DashboardObjects>& f) {
    f.field("rPMDial", &Orvik_DashboardObjects::rPMDial);
    f.field("speedDial", &Orvik_DashboardObjects::speedDial);
    f.field("fuelDial", &Orvik_DashboardObjects::fuelDial);
    f.field("heatDial", &Orvik_DashboardObjects::heatDial);
    f.field("interiorLights", &Orvik_DashboardObjects::interiorLights);
}

void Orvik_DashboardObjects::Dial::Init() {
    // Without a needle the stored rotation stays as it was. A second call after the needle has
    // turned would take the turned pose as the new zero.
    if (engine::SceneObject* needle = dial.get()) dialOrgRotation = needle->transform().localRotation();
}

void Orvik_DashboardObjects::Dial::Update(float value) {
    engine::SceneObject* needle = dial.get();
    // A NaN or infinite value leaves the last pose standing. It also never reaches shownValue_,
    // whose initial NaN equals nothing, so the first finite value is drawn.
    if (!needle || !std::isfinite(value)) return;
    if (value == shownValue_ && shownNeedle_.get() == needle) return; // the needle already shows it
    shownValue_ = value;
    // A new handle only for another needle: copying one costs two reference-count updates.
    if (shownNeedle_.get() != needle) shownNeedle_ = engine::Ref<engine::SceneObject>(needle);
    static const engine::Vector3 axes[] = {engine::Vector3::right(), engine::Vector3::up(),
                                           engine::Vector3::forward()};
    // Keeps an out-of-range enum value inside the table: 7 becomes 2, the Z axis.
    const int axis = std::clamp(static_cast<int>(rotateAround), 0, 2);
    // The stored pose stands on the left, so the turn is about the needle's own axes. At 3000 rpm
    // and 0.05 degrees per rpm it is -150 degrees.
    needle->transform().setLocalRotation(dialOrgRotation *
                                         engine::Quaternion::AngleAxisUnit(-multiplier * value, axes[axis]));
    if (engine::WorldText* readOut = text.get()) {
        // Halves round away from zero; a small negative value reads "0", not "-0".
        const double rounded = RoundHalfAway(value);
        // The clamp keeps the cast defined and the text within 17 characters, a sign and 16
        // digits, so it fits the buffer.
        const auto shown = static_cast<long long>(std::clamp(rounded, -1e15, 1e15));
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, shown).ptr;
        // A read-out keeps its width most frames: its characters are then overwritten in place,
        // without the general replace and its copy call.
        std::string& out = readOut->text;
        const size_t n = static_cast<size_t>(end - digits);
        if (out.size() == n)
            std::copy(digits, end, out.data());
        else
            out.assign(digits, end);
    }
}

void Orvik_DashboardObjects::InteriorLight::Update(bool on) {
    engine::Light* lamp = light.get();
    if (!lamp) return;
    // The lamp is switched through its intensity alone; the light component stays enabled even
    // when dark.
    if (!lamp->enabled()) lamp->setEnabled(true);
    lamp->renderMode = renderMode;
    lamp->intensity = on ? intensity : 0.0f;
}

void Orvik_DashboardObjects::OnCreate() {
    rPMDial.Init();
    speedDial.Init();
    fuelDial.Init();
    heatDial.Init();
}

void Orvik_DashboardObjects::OnUpdate() {
    Refresh();
}

void Orvik_DashboardObjects::Refresh() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    rPMDial.Update(car->engineRPM);
    speedDial.Update(car->speed);
    fuelDial.Update(car->fuelTank);
    heatDial.Update(car->engineHeat);
    for (InteriorLight& lamp : interiorLights) lamp.Update(car->lowBeamHeadLightsOn);
}
