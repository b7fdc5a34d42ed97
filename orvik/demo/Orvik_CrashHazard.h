#pragma once
// The swinging hammer, the stamping press and the spinning shredder of the demo's hazard course.
// Each is a body on a joint: at its first frame it anchors the joint to a kinematic stand-in at
// its hinge point (a hazard without a joint switches itself off), then every physics step pushes
// it with a mass-independent acceleration in its own axes:
//   hammer   a = torque × length × sin(t × speed)   (swings back and forth on the hinge)
//   press    a = up × length × sin(t × speed)       (rises and falls)
//   shredder α = direction × force                  (a steady spin)
// t is the engine's running time in seconds.
#include "engine/assets/Reflection.h"
#include "engine/physics/RigidBody.h"
#include "orvik/foundation/Orvik_Core.h"

class Orvik_CrashHazardBase : public Orvik_Core {
public:
    engine::Ref<engine::Transform> hingePoint;
    engine::Ref<engine::RigidBody> rigid;

protected:
    void OnStart() override;
};

class Orvik_CrashHammer : public Orvik_CrashHazardBase {
public:
    std::string_view typeName() const override { return "Orvik_CrashHammer"; }
    engine::Vector3 torque{};
    float length = 1.0f;
    float speed = 1.0f;
    static void Describe(engine::Fields<Orvik_CrashHammer>& f);

protected:
    void OnFixedUpdate() override;
};

class Orvik_CrashPress : public Orvik_CrashHazardBase {
public:
    std::string_view typeName() const override { return "Orvik_CrashPress"; }
    float length = 1.0f;
    float speed = 1.0f;
    static void Describe(engine::Fields<Orvik_CrashPress>& f);

protected:
    void OnFixedUpdate() override;
};

class Orvik_CrashShredder : public Orvik_CrashHazardBase {
public:
    std::string_view typeName() const override { return "Orvik_CrashShredder"; }
    engine::Vector3 direction{};
    float force = 1.0f;
    static void Describe(engine::Fields<Orvik_CrashShredder>& f);

protected:
    void OnFixedUpdate() override;
};
