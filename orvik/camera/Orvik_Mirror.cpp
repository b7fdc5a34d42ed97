/*
 * Mirrors the projection once at creation, then brackets each draw of its own camera with the
 * global culling inversion. The render callbacks are connected while the component is enabled, and
 * inverting_ records whether this mirror still has an inversion to undo. Updates switch only the
 * camera, not the component, so they keep running and can turn the camera on again.
 */
#include "orvik/camera/Orvik_Mirror.h"

#include "engine/assets/Reflection.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

ORVIK_REGISTER_COMPONENT(Orvik_Mirror)

void Orvik_Mirror::Describe(engine::Fields<Orvik_Mirror>& f) {
    f.field("cam", &Orvik_Mirror::cam);
}

void Orvik_Mirror::OnCreate() {
    cam = GetComponent<engine::Camera>();
    if (!cam) {
        setEnabled(false);
        return;
    }
    InvertCamera();
}

void Orvik_Mirror::InvertCamera() {
    engine::Camera* c = cam.get();
    if (!c) return;
    // Starting from the automatic projection makes repeated calls harmless; otherwise a second
    // call would undo the flip.
    c->ResetProjectionMatrix(); // the world-to-camera matrix is always the automatic one here
    // Multiplied on the right, the scale acts before projection: a view-space x of 2 is drawn
    // where -2 would be.
    c->SetProjectionMatrix(c->projectionMatrix() * engine::Matrix4x4::Scale({-1, 1, 1}));
}

void Orvik_Mirror::OnEnable() {
    StartRoutine(SetDepth());
    if (engine::Camera* c = cam.get()) {
        preRender_ =
            c->onPreRender.Connect([this](engine::Camera& rendered) { BeginCameraRendering(rendered); });
        postRender_ =
            c->onPostRender.Connect([this](engine::Camera& rendered) { EndCameraRendering(rendered); });
    }
}

void Orvik_Mirror::OnDisable() {
    if (engine::Camera* c = cam.get()) {
        c->onPreRender.Disconnect(preRender_);
        c->onPostRender.Disconnect(postRender_);
    }
    preRender_ = postRender_ = 0;
    if (inverting_) { // switched off in the middle of its own draw: leave the others upright
        engine::Renderer::SetInvertCulling(false);
        inverting_ = false;
    }
}

engine::Routine Orvik_Mirror::SetDepth() {
    if (!cam) co_return;
    co_await engine::EndOfFrame{};
    // The camera may have gone during the wait, so it is fetched again.
    if (engine::Camera* c = cam.get()) c->depth = 1.0f;
}

void Orvik_Mirror::BeginCameraRendering(engine::Camera& camera) {
    if (&camera != cam.get()) return;
    engine::Renderer::SetInvertCulling(true);
    inverting_ = true;
}

void Orvik_Mirror::EndCameraRendering(engine::Camera& camera) {
    // Without a matching begin, the global flag is not this mirror's to clear.
    if (&camera != cam.get() || !inverting_) return;
    engine::Renderer::SetInvertCulling(false);
    inverting_ = false;
}

void Orvik_Mirror::OnUpdate() {
    Orvik_CarControllerV4* vehicle = CarController();
    engine::Camera* c = cam.get();
    if (!vehicle || !c) return;
    if (c->enabled() != vehicle->canControl) c->setEnabled(vehicle->canControl);
}
