#pragma once
// A suspension arm model that moves along, or turns about, one of its own axes with its wheel's
// suspension travel, measured from the rest height it had at the first frame.
#include "engine/assets/Reflection.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

class Orvik_WheelCollider;

class Orvik_SuspensionArm : public Orvik_Core {
public:
    enum class SuspensionType : int32_t { Position = 0, Rotation = 1 };
    enum class Axis : int32_t { X = 0, Y = 1, Z = 2 };

    std::string_view typeName() const override { return "Orvik_SuspensionArm"; }
    static void Describe(engine::Fields<Orvik_SuspensionArm>& f);

    engine::Ref<Orvik_WheelCollider> wheelcollider;           ///< the wheel this arm follows
    SuspensionType suspensionType = SuspensionType::Position; ///< move the arm, or turn it
    Axis axis = Axis::X;                                      ///< the arm's own axis
    engine::Vector3 orgPos{};                                 ///< local position at the first frame
    engine::Vector3 orgRot{};             ///< local Euler angles at the first frame, degrees
    float totalSuspensionDistance = 0.0f; ///< suspension reading at rest, m
    float offsetAngle = 30.0f;            ///< degrees subtracted from the turn
    float angleFactor = 150.0f;           ///< degrees of turn per metre of travel

    /// The wheel's position (from its collider's pose) in the wheel component's own frame, y
    /// component, metres; 0 without a wheel or collider.
    float GetSuspensionDistance();

protected:
    void OnStart() override;
    void OnUpdate() override;

private:
    engine::Vector3 restEuler_{};       ///< the rest angles restRotation_ was built from
    engine::Quaternion restRotation_{}; ///< the rest rotation, normalised
    bool restSet_ = false;
    // The last turned pose (Rotation) and the angle and axis it was built from (from restRotation_).
    engine::Quaternion turned_{};
    float turnAngle_ = 0.0f;
    Axis turnAxis_ = Axis::X;
    bool turnSet_ = false;
};

template <> struct engine::EnumNames<Orvik_SuspensionArm::SuspensionType> {
    static constexpr const char* names[] = {"Position", "Rotation"};
};
template <> struct engine::EnumNames<Orvik_SuspensionArm::Axis> {
    static constexpr const char* names[] = {"X", "Y", "Z"};
};
