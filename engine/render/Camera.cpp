/*
 * Turns a camera's plain fields into matrices, pixel sizes and point conversions, and keeps the
 * camera listed in the render registry while it is active. Matrices and sizes are recomputed from
 * the current fields on each call, so there is no cache to refresh; the one stored override is the
 * custom projection. Screen points are converted by way of viewport points, and those through
 * projectionMatrix and worldToCameraMatrix. allCameras and main read the registry that activation
 * fills.
 */
#include "engine/render/Camera.h"

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(Camera)

void Camera::Describe(Fields<Camera>& f) {
    f.field("fieldOfView", &Camera::fieldOfView);
    f.field("orthographic", &Camera::orthographic);
    f.field("orthographicSize", &Camera::orthographicSize);
    f.field("nearClipPlane", &Camera::nearClipPlane);
    f.field("farClipPlane", &Camera::farClipPlane);
    f.field("depth", &Camera::depth);
    f.field("clearFlags", &Camera::clearFlags);
    f.field("backgroundColor", &Camera::backgroundColor);
    f.field("cullingMask", &Camera::cullingMask);
    f.field("invertCulling", &Camera::invertCulling);
}

// Removes the camera even if internalDeactivate has already done so, so that allCameras and main
// don't meet a freed pointer in the registry.
Camera::~Camera() {
    RenderRegistry::remove(RenderRegistry::get().cameras, this);
}

void Camera::internalActivate() {
    RenderRegistry::add(RenderRegistry::get().cameras, this);
}
void Camera::internalDeactivate() {
    RenderRegistry::remove(RenderRegistry::get().cameras, this);
}

namespace {
// NaN and infinity give the fallback; finite values are clamped, so 200 with limits 1 and 179
// gives 179. lo must not exceed hi, as std::clamp requires.
float sane(float v, float lo, float hi, float fallback) {
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}
} // namespace

int Camera::pixelWidth() const {
    int w = targetTexture ? targetTexture->width()
                          : (Renderer::active() ? Renderer::active()->screenWidth() : 1280);
    // At least one pixel, so aspect cannot divide by zero; a 1280-pixel target with rect.width 0.5
    // gives 640.
    return std::max(1, int(std::lround(w * sane(rect.width, 0, 1, 1))));
}
int Camera::pixelHeight() const {
    int h = targetTexture ? targetTexture->height()
                          : (Renderer::active() ? Renderer::active()->screenHeight() : 720);
    return std::max(1, int(std::lround(h * sane(rect.height, 0, 1, 1))));
}
float Camera::aspect() const {
    return float(pixelWidth()) / float(pixelHeight());
}

Matrix4x4 Camera::projectionMatrix() const {
    if (customProjection_) return *customProjection_;
    float n = sane(nearClipPlane, 0.001f, 1e6f, 0.3f);
    float f = sane(farClipPlane, n + 0.01f, 1e7f, 1000.0f);
    // A non-finite far plane falls back to 1000 even when near is larger: near 2000 makes f 1000,
    // and this lifts it to 2000.01.
    if (f <= n) f = n + 0.01f;
    if (orthographic) {
        float h = sane(orthographicSize, 0.001f, 1e6f, 5.0f), w = h * aspect();
        return Matrix4x4::Ortho(-w, w, -h, h, n, f);
    }
    return Matrix4x4::Perspective(sane(fieldOfView, 1, 179, 60), aspect(), n, f);
}

void Camera::SetProjectionMatrix(const Matrix4x4& custom) {
    for (float v : custom.m)
        if (!std::isfinite(v)) return; // a broken matrix would blank the view: keep the old one
    customProjection_ = custom;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    return Matrix4x4::ViewMatrix(t.position(), t.rotation());
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Matrix4x4 vp = projectionMatrix() * worldToCameraMatrix();
    Vector4 clip = vp * Vector4{world.x, world.y, world.z, 1};
    Vector3 eye = worldToCameraMatrix().MultiplyPoint3x4(world);
    // Keeps w = 0 from dividing by zero. Behind a perspective camera w is negative and x, y come
    // out mirrored; the negative z tells the caller.
    float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, -eye.z};
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 v = WorldToViewportPoint(world);
    int tw = targetTexture ? targetTexture->width()
                           : (Renderer::active() ? Renderer::active()->screenWidth() : 1280);
    int th = targetTexture ? targetTexture->height()
                           : (Renderer::active() ? Renderer::active()->screenHeight() : 720);
    return {rect.x * tw + v.x * pixelWidth(), rect.y * th + v.y * pixelHeight(), v.z};
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& viewport) const {
    Matrix4x4 invP = projectionMatrix().inverse();
    // A point on the far side of the view ray through (x, y), then scaled to eye depth z.
    Vector4 ndc{viewport.x * 2 - 1, viewport.y * 2 - 1, 1, 1};
    Vector4 eye = invP * ndc;
    Vector3 e{eye.x / eye.w, eye.y / eye.w, eye.z / eye.w};
    Vector3 point;
    // Orthographic rays are parallel, so x and y hold at any depth. Otherwise the far point is
    // scaled along its ray: e.z -1000 and z 10 give a factor of 0.01 and an eye z of -10.
    if (orthographic && !customProjection_)
        point = {e.x, e.y, -viewport.z};
    else
        point = std::fabs(e.z) > 1e-12f ? e * (viewport.z / -e.z) : Vector3{0, 0, -viewport.z};
    return worldToCameraMatrix().inverse().MultiplyPoint3x4(point);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screen) const {
    int tw = targetTexture ? targetTexture->width()
                           : (Renderer::active() ? Renderer::active()->screenWidth() : 1280);
    int th = targetTexture ? targetTexture->height()
                           : (Renderer::active() ? Renderer::active()->screenHeight() : 720);
    return ViewportToWorldPoint(
        {(screen.x - rect.x * tw) / pixelWidth(), (screen.y - rect.y * th) / pixelHeight(), screen.z});
}

std::vector<Camera*> Camera::allCameras() {
    World* w = World::currentOrNull();
    std::vector<Camera*> out;
    // Without a current world, cameras of all worlds are listed.
    for (Camera* c : RenderRegistry::get().cameras)
        if (!w || &c->world() == w) out.push_back(c);
    // Stable, so cameras of equal depth keep their registry order.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) {
        bool at = a->targetTexture != nullptr, bt = b->targetTexture != nullptr;
        if (at != bt) return at; // render-to-texture cameras first: screen cameras may show their output
        return a->depth < b->depth;
    });
    return out;
}

Camera* Camera::main() {
    World* w = World::currentOrNull();
    // Registry order decides between several tagged cameras; depth plays no part.
    for (Camera* c : RenderRegistry::get().cameras)
        if ((!w || &c->world() == w) && c->sceneObject().CompareTag("MainCamera")) return c;
    return nullptr;
}

} // namespace engine
