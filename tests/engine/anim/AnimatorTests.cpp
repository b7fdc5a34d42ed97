// The animator: named parameters of two kinds, and pose channels that turn bones by weighted
// rotations and shifts easing toward their parameters.
#include "engine/anim/Animator.h"
#include "engine/core/Core.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using engine::Animator;
using engine::AnimatorParameterType;
using engine::Quaternion;
using engine::Vector3;

// Holds a figure with an animator and one child bone, Arm, which the tests use as the target of
// their channels. The object pointers are not freed by the fixture.
class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() {
        world.BeginPlay();
        figure = engine::SceneObject::Create("Figure");
        animator = figure->AddComponent<Animator>();
        // The last value of an entry is its default, a float even for a bool. Steer and Danger
        // start at zero, so channels bound to them leave the bone at rest until a test sets them.
        animator->parameters = {{"Steer", AnimatorParameterType::Float, 0.0f},
                                {"Danger", AnimatorParameterType::Bool, 0.0f},
                                {"Awake", AnimatorParameterType::Bool, 1.0f}};
        arm = engine::SceneObject::Create("Arm");
        arm->transform().SetParent(&figure->transform(), false);
        arm->transform().setLocalPosition({0.2f, 0.4f, 0.0f});
        // A rest rotation other than identity makes the multiplication order matter: a channel
        // that replaced the rotation, or turned on the wrong side of it, would miss the expected
        // pose.
        arm->transform().setLocalRotation(Quaternion::Euler(10, 0, 0));
    }
    engine::World world;
    engine::SceneObject* figure = nullptr;
    engine::SceneObject* arm = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorTest, ParametersKeepTheirKindAndRefuseUnknownNames) {
    EXPECT_TRUE(animator->GetBool("Awake")) << "a bool's non-zero default reads true";
    EXPECT_FALSE(animator->GetBool("Danger"));
    EXPECT_TRUE(animator->SetFloat("Steer", -0.75f));
    EXPECT_FLOAT_EQ(animator->GetFloat("Steer"), -0.75f);
    EXPECT_TRUE(animator->SetBool("Danger", true));
    EXPECT_TRUE(animator->GetBool("Danger"));

    EXPECT_FALSE(animator->SetBool("Steer", true)) << "a float is not written as a bool";
    EXPECT_FALSE(animator->SetFloat("Danger", 1.0f)) << "nor a bool as a float";
    EXPECT_FALSE(animator->SetFloat("Missing", 1.0f));
    EXPECT_FALSE(animator->SetFloat("Steer", std::nanf(""))) << "NaN is refused, the value stays";
    // Reading -0.75 again also shows that the refused SetBool on Steer wrote nothing.
    EXPECT_FLOAT_EQ(animator->GetFloat("Steer"), -0.75f);
    EXPECT_FALSE(animator->SetFloat("", 1.0f)) << "an unnamed parameter is unknown";
    // Reading an unknown name gives zero and no error, so only the setters' return value tells a
    // missing parameter from one at zero.
    EXPECT_FLOAT_EQ(animator->GetFloat("Missing"), 0.0f);
    // Steer holds -0.75 here, so false comes from the mismatch of kinds and not from a zero value.
    EXPECT_FALSE(animator->GetBool("Steer"));
}

TEST_F(AnimatorTest, ChannelsTurnAndShiftBonesByTheirWeightsAndReturnToRest) {
    // The rest pose has to be read before the first Evaluate, which moves the bone.
    const Quaternion rest = arm->transform().localRotation();
    const Vector3 restPosition = arm->transform().localPosition();
    // Both channels drive the same bone. Steer turns it up to 40° about z and lifts it by 0.1,
    // while Danger turns it by -30° about x. The last number is the blend speed.
    animator->channels = {
        {engine::Ref<engine::Transform>(&arm->transform()), "Steer", {0, 0, 40}, {0, 0.1f, 0}, 0},
        {engine::Ref<engine::Transform>(&arm->transform()), "Danger", {-30, 0, 0}, {}, 10}};
    // The rows run in order and build on each other: 0.36 is right only after 0.2. In the last row
    // dt × speed is 1 × 10, and the share has to be limited to 1, or the weight would overshoot
    // from 0.36 to -3.24.
    const struct {
        float steer;
        bool danger;
        float dt;
        float steerWeight, dangerWeight; ///< expected after the step
    } steps[] = {
        {1.0f, false, 0.02f, 1.0f, 0.0f},   // blend speed 0: at once
        {-0.5f, true, 0.02f, -0.5f, 0.2f},  // the bool eases in by dt × 10
        {-0.5f, true, 0.02f, -0.5f, 0.36f}, // 0.2 + (1 - 0.2) × 0.2
        {0.0f, false, 1.0f, 0.0f, 0.0f},    // a long frame reaches the target
    };
    for (const auto& s : steps) {
        animator->SetFloat("Steer", s.steer);
        animator->SetBool("Danger", s.danger);
        animator->Evaluate(s.dt);
        EXPECT_NEAR(animator->ChannelWeight(0), s.steerWeight, 1e-5f);
        EXPECT_NEAR(animator->ChannelWeight(1), s.dangerWeight, 1e-5f);
        // Turns are applied in channel order on top of the rest rotation, not on the previous
        // frame's result, so they don't pile up. In the third row this is rest, then -20° about z,
        // then -10.8° about x.
        const Quaternion want = rest * Quaternion::Euler(0, 0, 40 * s.steerWeight) *
                                Quaternion::Euler(-30 * s.dangerWeight, 0, 0);
        EXPECT_LT(Quaternion::Angle(arm->transform().localRotation(), want), 0.01f) << s.steer;
        // Only the Steer channel has a shift, so Danger must not affect the height: at weight -0.5
        // it is 0.4 - 0.05 = 0.35.
        EXPECT_NEAR(arm->transform().localPosition().y, restPosition.y + 0.1f * s.steerWeight, 1e-5f);
    }
    EXPECT_LT(Quaternion::Angle(arm->transform().localRotation(), rest), 0.01f) << "back at rest";
}

// The turn has two Euler angles, so scaling the angles themselves would tilt the axis: Euler(15,
// 20, 0) is not half of Euler(30, 40, 0). The weight has to scale the angle about the full turn's
// single axis.
TEST_F(AnimatorTest, AHalfWeightTurnsHalfWayAboutTheChannelsOwnAxis) {
    const Quaternion rest = arm->transform().localRotation();
    const Quaternion full = Quaternion::Euler(30, 40, 0);
    animator->channels = {{engine::Ref<engine::Transform>(&arm->transform()), "Steer", {30, 40, 0}, {}, 0}};
    for (float w : {1.0f, 0.5f, -0.5f}) {
        animator->SetFloat("Steer", w);
        animator->Evaluate(0.02f);
        // The bone's rotation is rest × turn, so multiplying by the inverse of rest from the left
        // leaves the turn alone.
        const Quaternion turn = Quaternion::Inverse(rest) * arm->transform().localRotation();
        EXPECT_NEAR(Quaternion::Angle(Quaternion::identity(), turn),
                    std::fabs(w) * Quaternion::Angle(Quaternion::identity(), full), 0.05f)
            << w;
        // The same axis as the full turn (either way round).
        EXPECT_NEAR(std::fabs(Vector3::Dot(Vector3{turn.x, turn.y, turn.z}.normalized(),
                                           Vector3{full.x, full.y, full.z}.normalized())),
                    1.0f, 1e-4f)
            << w;
    }
}

TEST_F(AnimatorTest, LateFrameCallbackPosesTheFigureAndAChannelWithoutItsBoneIsSkipped) {
    engine::SceneObject* gone = engine::SceneObject::Create("Gone");
    animator->channels = {
        {engine::Ref<engine::Transform>(&gone->transform()), "Steer", {0, 90, 0}, {}, 0},
        {engine::Ref<engine::Transform>(&arm->transform()), "Steer", {0, 90, 0}, {}, 0},
        {engine::Ref<engine::Transform>(&arm->transform()), "NoSuchParameter", {90, 0, 0}, {}, 0}};
    world.Step(0.02f); // rest pose taken
    // Destroyed only after a step has run, so the channel loses a bone it had already been using.
    engine::Object::DestroyImmediate(gone);
    // Steer was still zero in the first step, so this is the untouched rest rotation.
    const Quaternion rest = arm->transform().localRotation();
    animator->SetFloat("Steer", 1.0f);
    // Nothing calls Evaluate here; the world's step has to do it. The expected 90° about y also
    // shows that the channel with the unknown parameter adds none of its x turn, and that the lost
    // bone doesn't stop the channels after it.
    world.Step(0.02f);
    EXPECT_LT(Quaternion::Angle(arm->transform().localRotation(), rest * Quaternion::Euler(0, 90, 0)), 0.01f);
}

} // namespace
