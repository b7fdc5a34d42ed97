#pragma once
// The navigation overlay of the demo: the borders of the scene's navigation mesh (cyan) and each
// navigation agent's path from where it stands to the end of its path (magenta), drawn as flat
// unlit ribbons a little above the ground. F3 shows or hides it (--nav-overlay starts with it
// shown). The mesh's ribbons are built once, when first shown; the paths every frame while shown.
#include "engine/core/Core.h"
#include "engine/core/Mesh.h"

#include <vector>

namespace orvik_demo {

class DemoNavOverlay : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "DemoNavOverlay"; }
    static inline const engine::Color kMeshColor{0.0f, 0.9f, 1.0f, 1.0f};
    static inline const engine::Color kPathColor{1.0f, 0.0f, 1.0f, 1.0f};
    float meshWidth = 0.3f; ///< m, ribbon width of the mesh's borders
    float pathWidth = 0.6f; ///< m, ribbon width of the agents' paths
    float lift = 0.15f;     ///< m above the mesh the ribbons float (clear of the ground's faces)

    bool shown() const { return shown_; }
    void SetShown(bool on);
    /// Segments of the last built mesh and path ribbons (tests).
    size_t meshSegments() const { return meshSegments_; }
    size_t pathSegments() const { return pathSegments_; }

    void OnLateUpdate() override;

private:
    engine::SceneObject* Layer(engine::Ref<engine::SceneObject>& slot, const char* name, engine::Color color);
    bool shown_ = false;
    bool meshBuilt_ = false;
    size_t meshSegments_ = 0, pathSegments_ = 0;
    engine::Ref<engine::SceneObject> mesh_, paths_;
};

/// Flat ribbons for the segments (pairs of points) of `points`: a quad of `width` per segment,
/// turned about the vertical to face up, `lift` above its ends, drawn from both sides.
void BuildRibbons(const std::vector<engine::Vector3>& points, float width, float lift, engine::Color color,
                  engine::Mesh& out);

/// The demo's overlay (created on first use, under "Navigation overlay").
DemoNavOverlay* NavOverlay();
/// F3: shows or hides the overlay.
void ToggleNavOverlay();

} // namespace orvik_demo
