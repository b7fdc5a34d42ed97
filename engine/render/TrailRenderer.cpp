/*
 * Records where a moving object has been, as timestamped points with the oldest at the front.
 * While active, the component is listed in the render registry's trails; each late update first
 * expires old points, then records the current position if emitting. The queue is capped at 4096
 * points, dropping the oldest.
 */
#include "engine/render/TrailRenderer.h"

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/RenderRegistry.h"

#include <cmath>

namespace engine {

ORVIK_REGISTER_COMPONENT(TrailRenderer)

void TrailRenderer::Describe(Fields<TrailRenderer>& f) {
    f.field("emitting", &TrailRenderer::emitting);
    f.field("time", &TrailRenderer::time);
    f.field("width", &TrailRenderer::width);
    f.field("endWidth", &TrailRenderer::endWidth);
    f.field("startColor", &TrailRenderer::startColor);
    f.field("endColor", &TrailRenderer::endColor);
    f.field("minVertexDistance", &TrailRenderer::minVertexDistance);
    f.field("material", &TrailRenderer::materialAsset);
}

TrailRenderer::TrailRenderer() = default;
TrailRenderer::~TrailRenderer() {
    RenderRegistry::remove(RenderRegistry::get().trails, this);
}

void TrailRenderer::internalActivate() {
    // A material already set from code wins over the one named in content.
    if (!material && materialAsset.asset) material = materialAsset.asset;
    RenderRegistry::add(RenderRegistry::get().trails, this);
}
void TrailRenderer::internalDeactivate() {
    RenderRegistry::remove(RenderRegistry::get().trails, this);
}

void TrailRenderer::OnLateUpdate() {
    const double now = Time::time();
    // A zero, negative or non-finite time becomes 0, so points from earlier times expire at the
    // next update.
    const double life = std::isfinite(time) && time > 0 ? time : 0.0;
    while (!points_.empty() && now - points_.front().time > life) points_.pop_front();
    // Checked after expiry, so a trail that stops emitting still runs out.
    if (!emitting) return;
    Vector3 p = transform().position();
    if (!IsFinite(p)) return;
    float minD = std::isfinite(minVertexDistance) && minVertexDistance > 0 ? minVertexDistance : 0.0f;
    if (points_.empty() || (p - points_.back().position).magnitude() >= minD)
        points_.push_back({p, now});
    else
        points_.back().time = now, points_.back().position = p;
    while (points_.size() > 4096) points_.pop_front();
}

} // namespace engine
