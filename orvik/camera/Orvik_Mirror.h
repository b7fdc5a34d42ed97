#pragma once
// A rear-view mirror from a camera placed inside a vehicle: the picture is flipped left to right
// (the projection gets an x scale of −1), the flipped triangles still show their front faces
// (while this camera draws, the renderer's global culling inversion is on, and only then), the
// camera draws after the main view (depth 1), and it is enabled only while its vehicle is
// controllable, so mirrors of parked or uncontrolled vehicles cost nothing.
//
// A mirror object without a camera switches itself off; one outside any vehicle leaves its
// camera as it is.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Signal.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class Camera;
template <class T> class Fields;
} // namespace engine

class Orvik_Mirror : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Mirror"; }

    engine::Ref<engine::Camera> cam; ///< the camera on the same object

    /// Projection back to the camera's automatic one, then mirrored in x.
    void InvertCamera();

    static void Describe(engine::Fields<Orvik_Mirror>& f);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    engine::Routine SetDepth();
    void BeginCameraRendering(engine::Camera& camera);
    void EndCameraRendering(engine::Camera& camera);
    engine::Connection preRender_ = 0, postRender_ = 0;
    bool inverting_ = false; ///< this mirror switched the inversion on and has not yet switched it off
};
