#pragma once
// A figure's animator: named float and bool parameters that game code sets every frame, and pose
// channels that turn them into motion. Each channel ties one bone (a transform of the figure) to
// one parameter: at weight 1 the bone sits at its rest pose turned by `rotation` and shifted by
// `offset`; weights in between scale both (the turn about the rotation's own axis), and a float's
// negative values turn the other way. A
// channel's weight eases toward its parameter (a bool counts 1 when true), so poses blend instead
// of snapping. Several channels on one bone add up in list order.
//
// Nothing is keyframed: a pose is the rest pose plus the weighted offsets, which is what a driver
// figure of a few primitives needs (arms on the wheel, a lean, a look over the shoulder, a flinch).
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Transform;

enum class AnimatorParameterType { Float, Bool };
template <> struct EnumNames<AnimatorParameterType> {
    static constexpr const char* names[] = {"Float", "Bool"};
};

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultValue = 0.0f; ///< a bool's default is true when non-zero
    static void Describe(Fields<AnimatorParameter>& f);
};

struct AnimatorPoseChannel {
    Ref<Transform> bone;
    std::string parameter;   ///< name of the parameter that weights this channel
    Vector3 rotation{};      ///< Euler degrees added to the rest rotation at weight 1 (local)
    Vector3 offset{};        ///< metres added to the rest position at weight 1 (parent space)
    float blendSpeed = 8.0f; ///< 1/s: the weight eases toward its target by dt × this; 0 = at once
    static void Describe(Fields<AnimatorPoseChannel>& f);
};

class Animator final : public Behaviour {
public:
    std::string_view typeName() const override { return "Animator"; }
    static void Describe(Fields<Animator>& f);

    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorPoseChannel> channels;

    /// Writing a parameter of another type or an unknown name does nothing and returns false.
    bool SetFloat(std::string_view name, float value);
    bool SetBool(std::string_view name, bool value);
    /// Unknown names and parameters of another type read 0 / false.
    float GetFloat(std::string_view name) const;
    bool GetBool(std::string_view name) const;
    bool HasParameter(std::string_view name) const { return Find(name) >= 0; }

    /// The current weight of channel `i` (0 for an index out of range).
    float ChannelWeight(size_t i) const { return i < blend_.size() ? blend_[i].weight : 0.0f; }
    /// Eases the weights by `dt` seconds and places the bones (the per-frame work, public for tools).
    void Evaluate(float dt);

    /// Takes the bones' current local placement as their rest pose, and the channels' bones,
    /// parameters, turns, shifts and blend speeds (done on the first evaluation and whenever the
    /// channel list changes size; an edit of a channel in place takes effect from the next call).
    void CaptureRestPose();

protected:
    void OnLateUpdate() override;

private:
    int Find(std::string_view name) const;
    /// One value per parameter, new ones at their defaults (inline: every write asks, and the
    /// list is nearly always the right length).
    void EnsureValues() {
        if (values_.size() != parameters.size()) ResizeValues();
    }
    void ResizeValues();

    struct Rest {
        Ref<Transform> bone;
        Vector3 position;
        Quaternion rotation;
        int firstChannel = 0; ///< its channels are boneChannels_[firstChannel, endChannel)
        int endChannel = 0;
        bool moves = false; ///< some channel shifts it (else only its rotation is written)
        bool dirty = true;  ///< a weight of its channels changed since it was last posed
    };
    /// A channel's full turn as an angle (degrees) about a unit axis, so a weight scales the angle.
    struct Turn {
        Vector3 axis;
        float angle = 0.0f;
    };
    /// What the weight pass reads and writes of a channel, packed so the pass touches a few cache
    /// lines instead of every authored channel with its name and handle.
    struct Blend {
        int parameter = -1;      ///< index into parameters, -1 unknown
        int rest = -1;           ///< index into rest_, -1 no bone
        float blendSpeed = 0.0f; ///< 1/s, > 0 and finite; 0 = at once
        float weight = 0.0f;
    };
    /// What posing a bone reads of each of its channels.
    struct Shape {
        Vector3 offset;
        Turn turn;
    };
    std::vector<float> values_;
    std::vector<Blend> blend_;      ///< one per channel
    std::vector<Shape> shape_;      ///< one per channel
    std::vector<int> boneChannels_; ///< channel indices grouped by bone, each bone's in list order
    std::vector<Rest> rest_;
    bool posed_ = false; ///< every bone has been posed once since the rest pose was taken
};

/// Registers the animator and its records by name for content files. Safe to call more than once.
void RegisterAnimationTypes();

} // namespace engine
