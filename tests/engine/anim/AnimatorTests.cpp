// The animator: named parameters of two kinds, and pose channels that turn bones by weighted
// rotations and shifts easing toward their parameters.
#include "engine/anim/Animator.h"
#include "engine/core/Core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using engine::Animator;
using engine::AnimatorParameterType;
using engine::Quaternion;
using engine::Vector3;

// Fixture shared by the tests below: a world in play, one animator with three parameters, and a
// child bone to pose. GoogleTest builds a fresh one per test, so parameter values, weights and
// poses never carry over from one test to another.
class AnimatorTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the world already exists when the objects
    // are created.
    AnimatorTest() {
        world.BeginPlay();
        figure = engine::SceneObject::Create("Figure");
        animator = figure->AddComponent<Animator>();
        // A bool's default is given as a float like any other, so 1.0f starts Awake as true.
        animator->parameters = {{"Steer", AnimatorParameterType::Float, 0.0f},
                                {"Danger", AnimatorParameterType::Bool, 0.0f},
                                {"Awake", AnimatorParameterType::Bool, 1.0f}};
        arm = engine::SceneObject::Create("Arm");
        arm->transform().SetParent(&figure->transform(), false);
        // The rest pose is deliberately not zero: a channel that replaced the bone's pose instead
        // of adding to it would miss the expected values. With a 0.1 shift at full weight, y must
        // reach 0.5, not 0.1.
        arm->transform().setLocalPosition({0.2f, 0.4f, 0.0f});
        arm->transform().setLocalRotation(Quaternion::Euler(10, 0, 0));
    }
    engine::World world;
    // Plain pointers that the fixture never deletes.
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
    EXPECT_FLOAT_EQ(animator->GetFloat("Steer"), -0.75f);
    EXPECT_FALSE(animator->SetFloat("", 1.0f)) << "an unnamed parameter is unknown";
    // Reading an unknown name gives 0, the same as a real parameter at 0; HasParameter is what
    // tells the two apart.
    EXPECT_FLOAT_EQ(animator->GetFloat("Missing"), 0.0f);
    // Steer holds -0.75 here, so false shows that a float asked for as a bool is refused, not
    // converted by the non-zero rule.
    EXPECT_FALSE(animator->GetBool("Steer"));
}

TEST_F(AnimatorTest, ParameterNamesMatchWholeAndExactlyAtEveryLength) {
    // Names of 1 to 20 letters, each found by its own name and none by a name one letter off at
    // the start, in the middle or at the end (names are compared word by word up to 16 letters).
    animator->parameters.clear();
    std::vector<std::string> names;
    for (size_t n = 1; n <= 20; ++n) {
        std::string name;
        // Letter i is 'a' + (i * 7 + n) % 26, giving "b", "cj", "dkr" and so on. The first letter
        // differs for each length, so no name is the beginning or the tail of another.
        for (size_t i = 0; i < n; ++i) name += static_cast<char>('a' + (i * 7 + n) % 26);
        names.push_back(name);
        // The value is the name's length, so a lookup that lands on the wrong entry returns a
        // wrong number.
        animator->parameters.push_back({name, AnimatorParameterType::Float, float(n)});
    }
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        EXPECT_FLOAT_EQ(animator->GetFloat(name), float(k + 1)) << name;
        // For short names these places coincide (all are 0 at length 1), which merely repeats a
        // check.
        for (size_t at : {size_t{0}, name.size() / 2, name.size() - 1}) {
            std::string off = name;
            // The names are all lower case, so a capital is sure to change the letter and cannot
            // produce another name in the list.
            off[at] = off[at] == 'Z' ? 'Y' : 'Z';
            EXPECT_FALSE(animator->HasParameter(off)) << off;
        }
        EXPECT_FALSE(animator->HasParameter(name + "a")) << "a longer name is another name";
        // For the one-letter name this is the empty string, which must be unknown too.
        EXPECT_FALSE(animator->HasParameter(std::string_view(name).substr(1))) << "so is a shorter";
    }
    EXPECT_FALSE(animator->HasParameter(""));
}

TEST_F(AnimatorTest, ChannelsTurnAndShiftBonesByTheirWeightsAndReturnToRest) {
    // Read before the first Evaluate, which overwrites the bone's local pose.
    const Quaternion rest = arm->transform().localRotation();
    const Vector3 restPosition = arm->transform().localPosition();
    // Both channels drive the same bone, so their turns have to combine. A channel's place in this
    // list is the index ChannelWeight takes.
    animator->channels = {
        {engine::Ref<engine::Transform>(&arm->transform()), "Steer", {0, 0, 40}, {0, 0.1f, 0}, 0},
        {engine::Ref<engine::Transform>(&arm->transform()), "Danger", {-30, 0, 0}, {}, 10}};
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
    // The steps share one animator and build on each other: the 0.36 in the third row holds only
    // after the 0.2 of the second, so rows can't be reordered or dropped alone.
    for (const auto& s : steps) {
        animator->SetFloat("Steer", s.steer);
        animator->SetBool("Danger", s.danger);
        animator->Evaluate(s.dt);
        EXPECT_NEAR(animator->ChannelWeight(0), s.steerWeight, 1e-5f);
        EXPECT_NEAR(animator->ChannelWeight(1), s.dangerWeight, 1e-5f);
        // Turns multiply on the right of the rest rotation in list order. In the third step that
        // is -20 degrees about z, then -10.8 about x, and y drops by 0.05 to 0.35.
        const Quaternion want = rest * Quaternion::Euler(0, 0, 40 * s.steerWeight) *
                                Quaternion::Euler(-30 * s.dangerWeight, 0, 0);
        EXPECT_LT(Quaternion::Angle(arm->transform().localRotation(), want), 0.01f) << s.steer;
        EXPECT_NEAR(arm->transform().localPosition().y, restPosition.y + 0.1f * s.steerWeight, 1e-5f);
    }
    EXPECT_LT(Quaternion::Angle(arm->transform().localRotation(), rest), 0.01f) << "back at rest";
}

// A weight must scale the angle of the whole turn, not its Euler angles: Euler(15, 20, 0) has a
// slightly different axis from Euler(30, 40, 0), enough to fail the axis check below.
TEST_F(AnimatorTest, AHalfWeightTurnsHalfWayAboutTheChannelsOwnAxis) {
    const Quaternion rest = arm->transform().localRotation();
    const Quaternion full = Quaternion::Euler(30, 40, 0);
    animator->channels = {{engine::Ref<engine::Transform>(&arm->transform()), "Steer", {30, 40, 0}, {}, 0}};
    for (float w : {1.0f, 0.5f, -0.5f}) {
        animator->SetFloat("Steer", w);
        animator->Evaluate(0.02f);
        // The pose is rest * turn, so multiplying by the inverse of rest on the left leaves the
        // channel's turn alone.
        const Quaternion turn = Quaternion::Inverse(rest) * arm->transform().localRotation();
        // Angle has no sign, hence the fabs: weights 0.5 and -0.5 both expect half of the full
        // turn, about 24.8 degrees.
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

// Posing is driven through World::Step here, with no direct call to Evaluate.
TEST_F(AnimatorTest, LateFrameCallbackPosesTheFigureAndAChannelWithoutItsBoneIsSkipped) {
    engine::SceneObject* gone = engine::SceneObject::Create("Gone");
    animator->channels = {
        {engine::Ref<engine::Transform>(&gone->transform()), "Steer", {0, 90, 0}, {}, 0},
        {engine::Ref<engine::Transform>(&arm->transform()), "Steer", {0, 90, 0}, {}, 0},
        {engine::Ref<engine::Transform>(&arm->transform()), "NoSuchParameter", {90, 0, 0}, {}, 0}};
    world.Step(0.02f); // rest pose taken
    // Destroyed after the channels were taken, so the first channel is left with a bone that no
    // longer exists and must not stop the ones after it.
    engine::Object::DestroyImmediate(gone);
    // Steer was still 0 in the step above, so the arm is at rest when this is read.
    const Quaternion rest = arm->transform().localRotation();
    animator->SetFloat("Steer", 1.0f);
    world.Step(0.02f);
    // The expected pose has no turn about x: the channel with the unknown parameter adds nothing.
    EXPECT_LT(Quaternion::Angle(arm->transform().localRotation(), rest * Quaternion::Euler(0, 90, 0)), 0.01f);
}

TEST_F(AnimatorTest, EachBoneComposesOnlyItsOwnChannelsInListOrder) {
    // Two bones whose channels interleave in the list: each bone takes its own turns in list order
    // (turns do not commute, so a wrong order or a channel posed on the wrong bone shows).
    engine::SceneObject* hand = engine::SceneObject::Create("Hand");
    hand->transform().SetParent(&arm->transform(), false);
    hand->transform().setLocalPosition({0.0f, 0.3f, 0.0f});
    const Quaternion armRest = arm->transform().localRotation();
    const Quaternion handRest = hand->transform().localRotation();
    const Vector3 handRestPosition = hand->transform().localPosition();
    const engine::Ref<engine::Transform> a(&arm->transform()), h(&hand->transform());
    // The arm owns entries 0, 2 and 4, the hand 1 and 3. Steer drives the arm on both sides of
    // Danger, so merging its two turns would also show.
    animator->channels = {{a, "Steer", {0, 0, 40}, {}, 0},
                          {h, "Steer", {0, 60, 0}, {0.1f, 0, 0}, 0},
                          {a, "Danger", {-30, 0, 0}, {}, 0},
                          {h, "Danger", {20, 0, 0}, {0, 0, 0.2f}, 0},
                          {a, "Steer", {0, 25, 0}, {}, 0}};
    const struct {
        float steer;
        bool danger;
    } cases[] = {{1.0f, false}, {0.5f, true}, {-1.0f, true}, {0.0f, false}};
    // At steer 0.5 with danger on, the arm turns 20 about z, -30 about x, then 12.5 about y; the
    // hand shifts by (0.05, 0, 0.2). The last case brings both back to rest.
    for (const auto& c : cases) {
        animator->SetFloat("Steer", c.steer);
        animator->SetBool("Danger", c.danger);
        animator->Evaluate(0.02f); // blend speed 0: the weights are the parameters at once
        const float d = c.danger ? 1.0f : 0.0f;
        const Quaternion armWant = armRest * Quaternion::Euler(0, 0, 40 * c.steer) *
                                   Quaternion::Euler(-30 * d, 0, 0) * Quaternion::Euler(0, 25 * c.steer, 0);
        const Quaternion handWant =
            handRest * Quaternion::Euler(0, 60 * c.steer, 0) * Quaternion::Euler(20 * d, 0, 0);
        EXPECT_LT(Quaternion::Angle(arm->transform().localRotation(), armWant), 0.01f) << c.steer;
        EXPECT_LT(Quaternion::Angle(hand->transform().localRotation(), handWant), 0.01f) << c.steer;
        // Measured in local space, so the arm's own turning doesn't enter although the hand is its
        // child.
        const Vector3 handShift = hand->transform().localPosition() - handRestPosition;
        EXPECT_NEAR(handShift.x, 0.1f * c.steer, 1e-5f) << c.steer;
        EXPECT_NEAR(handShift.z, 0.2f * d, 1e-5f) << c.steer;
    }
}

TEST_F(AnimatorTest, ChannelsAreTakenWithTheRestPoseAndABoneAtRestIsLeftAlone) {
    animator->channels = {{engine::Ref<engine::Transform>(&arm->transform()), "Steer", {0, 0, 40}, {}, 10}};
    animator->SetFloat("Steer", 1.0f);
    animator->Evaluate(0.02f);
    EXPECT_NEAR(animator->ChannelWeight(0), 0.2f, 1e-5f) << "eases by dt x 10";
    // An edit in place takes effect when the channels are taken again, as the turn always did.
    animator->channels[0].blendSpeed = 0.0f;
    // 0.2 + (1 - 0.2) × 0.2 = 0.36; had the edited speed of 0 been read, the weight would be 1.
    animator->Evaluate(0.02f);
    EXPECT_NEAR(animator->ChannelWeight(0), 0.36f, 1e-5f) << "still the speed taken at the start";
    animator->CaptureRestPose();
    animator->Evaluate(0.02f);
    EXPECT_FLOAT_EQ(animator->ChannelWeight(0), 1.0f) << "the new speed: at once";

    // Weights that stand still leave the bone as others put it.
    const Quaternion placed = Quaternion::Euler(0, 5, 0);
    // Steer stays at 1 and the weight has already reached it, so the next Evaluate has no change
    // to pose.
    arm->transform().setLocalRotation(placed);
    animator->Evaluate(0.02f);
    EXPECT_LT(Quaternion::Angle(arm->transform().localRotation(), placed), 1e-3f);
    // With blend speed 0 the weight jumps from 1 to 0.5, and that change makes the animator write
    // the bone again, over the placed rotation.
    animator->SetFloat("Steer", 0.5f);
    animator->Evaluate(0.02f);
    EXPECT_GT(Quaternion::Angle(arm->transform().localRotation(), placed), 1.0f) << "a new weight poses it";
}

} // namespace
