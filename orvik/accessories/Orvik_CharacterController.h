#pragma once
// The driver figure in the cabin: each frame it reads the car (steering, forward speed, gear
// changes) and sets the figure's animator parameters, so the hands follow the wheel, the driver
// looks back while reversing, reaches for the lever during a shift and flinches after a crash.
//
// It sits on the vehicle's body object, where the body's contacts arrive: a contact that begins
// at 2.5 m/s or more counts as an impact, and the fright fades over a fifth of a second.
#include "orvik/foundation/Orvik_Core.h"

#include "engine/core/Object.h"

#include <string>

namespace engine {
class Animator;
template <class T> class Fields;
} // namespace engine

class Orvik_CharacterController : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_CharacterController"; }
    static void Describe(engine::Fields<Orvik_CharacterController>& f);

    engine::Ref<engine::Animator> animator;  ///< the driver figure's animator
    std::string driverSteeringParameter;     ///< float parameter receiving the steering
    std::string driverShiftingGearParameter; ///< bool parameter set during gear changes
    std::string driverDangerParameter;       ///< bool parameter set after an impact
    std::string driverReversingParameter;    ///< bool parameter set while reversing
    float steerInput = 0.0f;                 ///< state: smoothed steering, -1..1
    float directionInput = 0.0f;             ///< state: m/s, forward velocity in the car's frame
    bool reversing = false;                  ///< state: reversing, with hysteresis
    float impactInput = 0.0f;                ///< state: 1 after an impact, fading to 0
    float gearInput = 0.0f;                  ///< state: 1 during a gear change, fading to 0

    /// One frame of `dt` seconds (the per-frame work; public for tests and tools).
    void Animate(float dt);

protected:
    void OnUpdate() override;
    void OnContactBegin(const engine::Collision& collision) override;
};
