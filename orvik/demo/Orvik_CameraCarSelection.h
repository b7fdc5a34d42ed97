#pragma once
// The showroom camera: orbits `target` at `distance`, follows pointer drags, and turns by itself
// at xSpeed / 2 degrees per second once a second has passed without a drag. Pitch stays within
// yMinLimit..yMaxLimit.
//
// It places its object after the frame's other work, so on a vehicle camera rig's object it
// takes over the view while enabled.
#include "engine/assets/Reflection.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
struct PointerEventData;
}

class Orvik_CameraCarSelection : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_CameraCarSelection"; }

    engine::Ref<engine::Transform> target; ///< the point orbited
    float distance = 10.0f;                ///< m, orbit radius
    float xSpeed = 250.0f;                 ///< horizontal drag gain; half of it is the self-turn rate, °/s
    float ySpeed = 120.0f;                 ///< vertical drag gain
    float yMinLimit = -20.0f, yMaxLimit = 80.0f; ///< degrees of pitch
    float FOV = 50.0f;                           ///< authored field of view; not read at run time
    float x = 0.0f, y = 0.0f;                    ///< degrees: current yaw and pitch
    bool selfTurn = false;                       ///< turning by itself
    float selfTurnTime = 0.0f;                   ///< s since the last drag

    /// A pointer drag (delta in screen pixels, y up) orbits the camera and stops the self-turn.
    void OnDrag(const engine::PointerEventData& eventData);
    /// a wrapped once into −360..360, then clamped to lo..hi.
    static float ClampAngle(float a, float lo, float hi);

    static void Describe(engine::Fields<Orvik_CameraCarSelection>& f);

protected:
    void OnStart() override;
    void OnLateUpdate() override;

private:
    void Place();
};
