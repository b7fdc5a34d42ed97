#pragma once
// A ribbon behind a moving object (tyre marks in the air, light streaks): the object's recent
// positions are kept for `time` seconds and drawn as a camera-facing strip that narrows and
// fades toward its old end.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"

#include <deque>
#include <memory>
#include <string_view>

namespace engine {

class TrailRenderer : public Behaviour {
public:
    TrailRenderer();
    ~TrailRenderer() override;
    std::string_view typeName() const override { return "TrailRenderer"; }

    bool emitting = true;
    float time = 1.0f;     ///< seconds a point lives
    float width = 0.2f;    ///< metres at the head (startWidth)
    float endWidth = 0.0f; ///< metres at the tail
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f; ///< metres between recorded points
    std::shared_ptr<Material> material;
    AssetRef<Material> materialAsset; ///< content: adopted when `material` is empty

    struct Point {
        Vector3 position;
        double time; ///< when it was recorded (scaled seconds)
    };
    const std::deque<Point>& points() const { return points_; }
    int positionCount() const { return static_cast<int>(points_.size()); }
    void Clear() { points_.clear(); }

    void OnLateUpdate() override;
    static void Describe(Fields<TrailRenderer>& f);
    void internalActivate() override;
    void internalDeactivate() override;

private:
    std::deque<Point> points_;
};

} // namespace engine
