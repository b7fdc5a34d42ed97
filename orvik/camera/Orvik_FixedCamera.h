#pragma once
// The roadside rig of the FIXED view: stands beside the road, turns to follow the player vehicle,
// narrows its field of view as the vehicle drives away and jumps to a new point ahead of it once
// it is farther than maxDistance. Tracks only while canTrackNow (set by the vehicle camera when it
// enters FIXED, cleared on every view set-up). A self-creating scene singleton.
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Singleton.h"

namespace engine {
template <class T> class Fields;
}
class Orvik_CarControllerV4;
class Orvik_Camera;

class Orvik_FixedCamera : public Orvik_Singleton<Orvik_FixedCamera> {
public:
    std::string_view typeName() const override { return "Orvik_FixedCamera"; }

    engine::Vector3 targetPosition{}; ///< the point looked at: ahead of the vehicle with speed
    float maxDistance = 50.0f;        ///< m; farther away the rig jumps ahead
    float distance = 0.0f;            ///< state, m: to the vehicle
    float minimumFOV = 20.0f;         ///< degrees, far away
    float maximumFOV = 60.0f;         ///< degrees, near
    bool canTrackNow = false;

    /// Moves the rig to a new point ahead of the vehicle (beside an obstacle when one is in the
    /// way) and turns it to the vehicle. Does nothing unless tracking a target vehicle.
    void ChangePosition();

    static void Describe(engine::Fields<Orvik_FixedCamera>& f);

protected:
    void OnLateUpdate() override;

private:
    /// The player camera and its live target, when tracking.
    bool Tracking(Orvik_Camera*& camera, Orvik_CarControllerV4*& vehicle) const;
};
