#pragma once
// A brake caliper kept at its wheel: it follows the wheel's centre, steering, camber and caster
// but not its spin. At creation it hangs itself under a new pivot object under the engine wheel
// collider; after each frame's work the pivot takes the wheel's position and steer.
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
template <class T> class Fields;
}
class Orvik_WheelCollider;

class Orvik_Caliper : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Caliper"; }
    static void Describe(engine::Fields<Orvik_Caliper>& f);

    engine::Ref<Orvik_WheelCollider> wheelCollider; ///< the wheel this caliper belongs to
    engine::Ref<engine::SceneObject> newPivot;      ///< the pivot the caliper hangs under
    engine::Quaternion defLocalRotation{};          ///< the pivot's local rotation at creation

protected:
    void OnCreate() override;
    void OnLateUpdate() override;

private:
    // What the pivot's rotation was last built from: unchanged inputs leave it as it is.
    engine::Vector3 lastEuler_{};
    engine::Quaternion lastDef_{};
    engine::Quaternion lastWritten_{};
    bool rotationSet_ = false;
};
