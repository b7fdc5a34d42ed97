#pragma once
// Chassis and light tuning that persists with the loadout: headlight and wheel-smoke colours,
// cambers, and per axle the suspension target, travel, spring and damper. The authored values are
// captured once (customizationDataDefault) so Restore can return to them.
//
// The target is a 0..1 tuning value written into the engine's wheel spring as 1 − value; it is
// captured from the wheel the same way (1 − the spring's value), so applying a captured record
// changes nothing. Non-finite values are refused with a log line.
//
// Headlights are the vehicle's Orvik_Light components of the HeadLight kind; their engine lights
// take the headlight colour.
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "orvik/customization/Orvik_CustomizationData.h"
#include "orvik/customization/Orvik_Customizer_Component.h"

#include <memory>

namespace engine {
template <class T> class Fields;
}

class Orvik_Customizer_CustomizationManager : public Orvik_Customizer_Component {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_CustomizationManager"; }
    static void Describe(engine::Fields<Orvik_Customizer_CustomizationManager>& f);

    std::shared_ptr<Orvik_CustomizationData> customizationData = std::make_shared<Orvik_CustomizationData>();
    std::shared_ptr<Orvik_CustomizationData> customizationDataDefault =
        std::make_shared<Orvik_CustomizationData>();

    engine::Routine InitializeDelayed();
    void Initialize();
    void Restore();
    void SetHeadlightsColor(const engine::Color& color);
    void SetSmokeColor(const engine::Color& color);
    void SetFrontCambers(float camberAngle);
    void SetRearCambers(float camberAngle);
    void SetFrontSuspensionsTargetPos(float targetPosition);
    void SetRearSuspensionsTargetPos(float targetPosition);
    void SetAllSuspensionsTargetPos(float targetPosition);
    void SetFrontSuspensionsDistances(float distance);
    void SetRearSuspensionsDistances(float distance);
    void SetFrontSuspensionsSpringForce(float targetValue);
    void SetRearSuspensionsSpringForce(float targetValue);
    void SetFrontSuspensionsSpringDamper(float targetValue);
    void SetRearSuspensionsSpringDamper(float targetValue);
    void Repair();

    /// Fills `data` from the vehicle (axle averages, headlight and smoke colours) and marks it
    /// initialized.
    void Capture(Orvik_CustomizationData& data);

private:
    void ApplyRecord(const Orvik_CustomizationData& data);
    bool Refuse(float value, const char* what, bool negativeToo = false);
};
