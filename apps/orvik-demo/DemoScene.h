#pragma once
// The demo's world: a test track (asphalt ribbon, grass, sand and gravel areas, props), a sun
// with shadows, a few cars and the overview camera. Everything is built by BuildDemoScene so the
// real track scene and vehicles can replace the placeholder in one place.
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"

#include <string>
#include <vector>

namespace orvik_demo {

/// The closed course the built-in drives follow: two straights joined by half circles.
struct TrackPath {
    float straight = 140.0f; ///< m, length of each straight
    float radius = 48.0f;    ///< m, radius of the bends
    float length() const;
    /// Centre-line point at distance s (wraps), y = 0.
    engine::Vector3 point(float s) const;
    /// Unit direction of travel at s.
    engine::Vector3 tangent(float s) const;
    /// Signed curvature at s (1/m; positive turning left).
    float curvature(float s) const;
};

/// Drives its car along the track at a speed that eases off in the bends, turning the wheels
/// by the distance covered and steering the front ones along the curve.
class DemoDriver : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "DemoDriver"; }
    TrackPath path;
    float distance = 0;                          ///< m along the path
    float lane = 0;                              ///< m to the left of the centre line
    float topSpeed = 30;                         ///< m/s on the straights
    float speed = 0;                             ///< m/s now
    float travelled = 0;                         ///< m in total
    float wheelRadius = 0.34f;                   ///< m
    float wheelbase = 2.6f;                      ///< m
    std::vector<engine::Transform*> wheels;      ///< spin about x
    std::vector<engine::Transform*> steerPivots; ///< front wheels' steering about y
    void OnUpdate() override;
    void Advance(float dt);
    float wheelAngle() const { return wheelAngle_; }

private:
    float wheelAngle_ = 0; ///< degrees
    float roll_ = 0;
};

/// Follows a target from behind and above, smoothing its motion.
class FollowCamera : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "FollowCamera"; }
    engine::Ref<engine::Transform> target;
    float distance = 8.0f;  ///< m behind
    float height = 3.8f;    ///< m above
    float sharpness = 8.0f; ///< 1/s
    void OnLateUpdate() override;
    void Snap();
};

struct DemoScene {
    std::vector<engine::SceneObject*> cars;
    std::vector<DemoDriver*> drivers;
    engine::Camera* camera = nullptr;
    engine::Light* sun = nullptr;
    TrackPath track;
};

struct DemoSceneOptions {
    int vehicles = 4;
    uint32_t seed = 7;
};

/// Builds the whole scene in the current world's active scene.
DemoScene BuildDemoScene(const DemoSceneOptions& options = {});

} // namespace orvik_demo
