/*
 * Turns the cameras, lights, meshes and effects of one world into plain CameraFrame data and
 * passes each frame to a backend, GL when the window has a context and the null one otherwise.
 * Render drives it: BeginFrame, then hooks, BuildFrame and DrawCamera per camera, then EndFrame,
 * UI, screenshot and swap. BuildFrame settles the matrices, lights and shadow volume first because
 * mesh culling and light picking read them, and collectSprites comes last. Components come from a
 * registry shared by all worlds, so each loop filters by world. Frames hold raw pointers to meshes
 * and materials, which must stay alive until the backend has drawn them.
 */
#include "engine/render/Renderer.h"

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "engine/render/DecalProjector.h"
#include "engine/render/LensFlare.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderRegistry.h"
#include "engine/render/TrailRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace engine {

using namespace rmath;

namespace {

// The most recently constructed renderer. It isn't owned here; the destructor clears it only if it
// still points to the renderer being destroyed.
Renderer* gActive = nullptr;
int gQuality = 3;
bool gInvertCulling = false;

M4 toM4(const Matrix4x4& m) {
    M4 r;
    // A raw copy, so Matrix4x4 must store at least sixteen floats in the same column-major order
    // as M4.
    std::memcpy(r.m, m.m, sizeof r.m);
    return r;
}
V3 toV3(const Vector3& v) {
    return {v.x, v.y, v.z};
}
V3 rgb(const Color& c, float k = 1) {
    return {c.r * k, c.g * k, c.b * k};
}
uint8_t byte(float v) {
    return Color32::ToByte(v);
}
bool finiteM(const M4& m) {
    for (float v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

/// True when the world box lies entirely outside one clip plane.
bool outsideFrustum(const M4& vp, const Bounds& b) {
    // Counts, per clip plane, the corners beyond it. A box is rejected only when all eight are
    // beyond the same plane, so one that misses the frustum near an edge may still be kept; the
    // test errs toward drawing.
    int outside[6] = {0, 0, 0, 0, 0, 0};
    const Vector3 mn = b.min(), mx = b.max();
    for (int i = 0; i < 8; ++i) {
        // The bits of i choose the corner: i = 5 (binary 101) takes max x, min y, max z.
        V3 p{(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
        float c[4];
        project(vp, p, c);
        // Comparing with w instead of dividing by it keeps the test valid for corners behind the
        // eye, where w is negative. NaN coordinates fail the comparisons, so such a box is kept.
        outside[0] += c[0] < -c[3];
        outside[1] += c[0] > c[3];
        outside[2] += c[1] < -c[3];
        outside[3] += c[1] > c[3];
        outside[4] += c[2] < -c[3];
        outside[5] += c[2] > c[3];
    }
    for (int o : outside)
        if (o == 8) return true;
    return false;
}

std::shared_ptr<Material> defaultSpriteMaterial() {
    // Built on first use and then shared. Callers store only the raw pointer in batches, so this
    // static is what keeps the material alive.
    static std::shared_ptr<Material> m = [] {
        auto mat = std::make_shared<Material>(ShaderKind::Additive, "Default-Particle");
        mat->mainTexture = Texture::SoftDot(64);
        return mat;
    }();
    return m;
}
std::shared_ptr<Material> defaultTrailMaterial() {
    static std::shared_ptr<Material> m = std::make_shared<Material>(ShaderKind::Transparent, "Default-Trail");
    return m;
}

} // namespace

Renderer::Renderer(World& world, Window* window) : world_(world), window_(window) {
    if (window_ && window_->hasGL()) {
        // The GL backend needs a current context, so this must come before its creation.
        window_->MakeCurrent();
        backend_ = CreateGLBackend();
    }
    // Also covers CreateGLBackend returning null, so backend_ is set from here on and Render can
    // use it unchecked.
    if (!backend_) backend_ = std::make_unique<NullBackend>();
    world_.AddSubsystem(this);
    gActive = this;
}

Renderer::~Renderer() {
    world_.RemoveSubsystem(this);
    // The context is made current again before the backend is destroyed, since another one may
    // have been current since the last frame.
    if (window_) window_->MakeCurrent();
    backend_.reset();
    if (gActive == this) gActive = nullptr;
}

Renderer* Renderer::active() {
    if (!gActive) return nullptr;
    // A renderer whose world isn't the current one is reported as null, so callers must check the
    // result.
    return World::currentOrNull() == &gActive->world_ ? gActive : nullptr;
}

void Renderer::SetQuality(int level) {
    gQuality = std::clamp(level, 0, 5);
}
int Renderer::quality() {
    return gQuality;
}

void Renderer::SetInvertCulling(bool invert) {
    gInvertCulling = invert;
}
bool Renderer::invertCulling() {
    return gInvertCulling;
}

int Renderer::screenWidth() const {
    return window_ && window_->isOpen() ? window_->width() : nullWidth_;
}
int Renderer::screenHeight() const {
    return window_ && window_->isOpen() ? window_->height() : nullHeight_;
}

void Renderer::SetScreenSize(int width, int height) {
    // A size outside 1..16384 on either axis is ignored as a whole and the previous one stays. The
    // stored size counts only while there is no open window.
    if (width > 0 && height > 0 && width <= 16384 && height <= 16384)
        nullWidth_ = width, nullHeight_ = height;
}

void Renderer::Render() {
    auto t0 = std::chrono::steady_clock::now();
    stats_ = RenderStats{};
    if (window_) window_->MakeCurrent();
    backend_->BeginFrame(screenWidth(), screenHeight());
    for (Camera* cam : Camera::allCameras()) {
        if (&cam->world() != &world_ || !cam->isActiveAndEnabled()) continue;
        // The hooks run outside code that may destroy the camera, so this Ref is tested after the
        // first two before cam is touched again.
        Ref<Camera> alive(cam);
        cam->onPreCull(*cam);
        if (!alive || !cam->isActiveAndEnabled()) continue; // a hook may turn it off
        CameraFrame frame;
        BuildFrame(*cam, frame);
        // Runs after BuildFrame, so a hook's changes to the camera's transform or rect miss this
        // frame; invertCulling is the camera setting read again afterwards.
        cam->onPreRender(*cam);
        if (!alive) continue;
        // Works as an exclusive or: the camera's flag and the global one cancel out when both are
        // set. It replaces the value BuildFrame stored.
        frame.invertCulling = cam->invertCulling != gInvertCulling;
        backend_->DrawCamera(frame);
        ++stats_.cameras;
        // Counts one call per draw item and sprite batch; shadow casters add another for the
        // shadow pass. The triangle count below covers neither sprites nor the shadow pass.
        stats_.drawCalls += int(frame.opaque.size() + frame.transparent.size() + frame.sprites.size());
        if (frame.shadows) stats_.drawCalls += int(frame.shadowCasters.size());
        for (auto* list : {&frame.opaque, &frame.transparent})
            for (const DrawItem& d : *list) stats_.triangles += int(d.mesh->triangles().size() / 3);
        stats_.shadows = stats_.shadows || frame.shadows;
        // Keeps the largest light count of any one camera rather than a sum, since the cameras
        // share the same lights.
        stats_.lights = std::max(stats_.lights, int(frame.lights.size()));
        cam->onPostRender(*cam);
    }
    backend_->EndFrame();
    drawUI();
    if (!screenshotPath_.empty()) {
        // Has to come after the UI so the widgets are in the picture, and before the swap, after
        // which the back buffer's contents are undefined.
        screenshotOk_ = window_ && window_->Screenshot(screenshotPath_);
        if (!screenshotOk_ && !window_) LogError("Renderer: no GL window to take a screenshot from");
        // Cleared on failure too, so a request is tried once and not again each frame.
        screenshotPath_.clear();
    }
    if (presentEachFrame && window_) window_->SwapBuffers();
    stats_.cpuMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void Renderer::BuildFrame(Camera& cam, CameraFrame& f) {
    const RenderSettings& rs = RenderSettings::current();
    const QualityLevel q = QualityLevel::For(gQuality);
    const Transform& ct = cam.transform();
    const Vector3 eyeW = ct.position();
    f.eye = toV3(eyeW);
    f.forward = normalize(toV3(ct.forward()));
    f.view = toM4(cam.worldToCameraMatrix());
    f.projection = toM4(cam.projectionMatrix());
    // Must precede the product below: a non-finite view would spread into viewProjection, which
    // mesh culling and flare placement depend on.
    if (!finiteM(f.view)) f.view = M4::identity();
    f.viewProjection = f.projection * f.view;
    f.nearPlane = cam.nearClipPlane;
    f.farPlane = cam.farClipPlane;

    const int tw = cam.targetTexture ? cam.targetTexture->width() : screenWidth();
    const int th = cam.targetTexture ? cam.targetTexture->height() : screenHeight();
    // Maps NaN and infinity to 0 first, because std::clamp passes NaN through and lround has no
    // defined result for it.
    auto clamp01 = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    f.viewportX = int(std::lround(clamp01(cam.rect.x) * tw));
    f.viewportY = int(std::lround(clamp01(cam.rect.y) * th));
    // At least one pixel, even for an empty rect, so the aspect ratio computed for flares never
    // divides by zero. A width of 0.5 on a 1280 pixel target gives 640.
    f.viewportW = std::max(1, int(std::lround(clamp01(cam.rect.width) * tw)));
    f.viewportH = std::max(1, int(std::lround(clamp01(cam.rect.height) * th)));
    f.target = cam.targetTexture.get();
    f.clearFlags = int(cam.clearFlags);
    f.background = rgb(cam.backgroundColor);
    f.invertCulling = cam.invertCulling;

    // --- lights ---
    const float amb = std::isfinite(rs.ambientIntensity) ? std::max(0.0f, rs.ambientIntensity) : 1.0f;
    f.ambientSky = rgb(rs.ambientSky, amb);
    f.ambientGround = rgb(rs.ambientGround, amb);
    const Light* shadowLight = nullptr;
    const Light* sun = rs.sun ? rs.sun.get() : nullptr;
    // localLights runs parallel to locals and dirLights to dirs. Each insertion must be made in
    // both at the same position, or culling masks and render modes would be read from the wrong
    // light.
    std::vector<const Light*> localLights, dirLights;
    std::vector<GpuLight> locals, dirs;
    for (Light* l : RenderRegistry::get().lights) {
        if (&l->world() != &world_ || !std::isfinite(l->intensity) || l->intensity <= 0) continue;
        GpuLight g;
        g.type = int(l->type);
        g.color = rgb(l->color, std::min(l->intensity, 8.0f));
        g.position = toV3(l->transform().position());
        g.direction = normalize(toV3(l->transform().forward()));
        g.range = std::isfinite(l->range) ? std::max(0.01f, l->range) : 10.0f;
        float half =
            std::clamp(std::isfinite(l->spotAngle) ? l->spotAngle : 30.0f, 1.0f, 179.0f) * 0.5f * kDeg2Rad;
        // The cone edges are stored as cosines, so the inner one is the larger. A 60 degree spot
        // has half = 30 degrees: cosOuter = 0.866, and cosInner = cos(22.5) = 0.924.
        g.cosOuter = std::cos(half);
        g.cosInner = std::cos(half * 0.75f);
        g.perPixel = l->renderMode != LightRenderMode::ForceVertex;
        if (l->type == LightType::Directional) {
            if (dirs.size() >= 2) continue; // the shader takes two suns
            if (!shadowLight && l->shadows != LightShadows::None && q.shadows) {
                shadowLight = l;
                // With a plain light A registered before a shadowing light B, the list becomes B,
                // A. The shadow volume below takes its direction from f.lights[0] and relies on
                // this.
                dirs.insert(dirs.begin(), g); // the shadowing sun is always light 0
                dirLights.insert(dirLights.begin(), l);
            } else {
                dirs.push_back(g);
                dirLights.push_back(l);
            }
        } else {
            locals.push_back(g);
            localLights.push_back(l);
        }
    }
    // Without an explicit choice the front directional light becomes the sun, which is the
    // shadowing one if there is any.
    if (!sun && !dirLights.empty()) sun = dirLights.front();
    // Local lights follow the directional ones in f.lights, so index i in localLights is
    // firstLocal + i there.
    const int firstLocal = int(dirs.size());
    f.lights = dirs;
    f.lights.insert(f.lights.end(), locals.begin(), locals.end());

    // --- sky and fog ---
    f.skyZenith = rgb(rs.skyZenith);
    f.skyHorizon = rgb(rs.skyHorizon);
    f.skyGround = rgb(rs.skyGround);
    if (sun) {
        f.hasSun = true;
        f.sunDirection = normalize(toV3(sun->transform().forward())) * -1.0f; // toward the sun
        f.sunColor = rgb(sun->color, std::min(sun->intensity, 8.0f));
    }
    if (rs.fog) {
        f.fogMode = int(rs.fogMode);
        f.fogColor = rgb(rs.fogColor);
        f.fogDensity = std::isfinite(rs.fogDensity) ? std::max(0.0f, rs.fogDensity) : 0.0f;
        f.fogStart = rs.fogStartDistance;
        // Keeps the end at least 0.01 beyond the start, so the linear fog range isn't zero or
        // negative: start 50 and end 20 give 50.01.
        f.fogEnd = std::max(rs.fogEndDistance, rs.fogStartDistance + 0.01f);
    }

    // --- sun shadow volume: a box around the near part of the view, snapped to texels ---
    if (shadowLight) {
        f.shadows = true;
        f.shadowStrength = std::clamp(shadowLight->shadowStrength, 0.0f, 1.0f);
        f.shadowMapSize = q.shadowMapSize;
        f.shadowFilterTaps = q.shadowFilterTaps;
        float dist = std::isfinite(rs.shadowDistance) ? std::clamp(rs.shadowDistance, 1.0f, 2000.0f) : 80.0f;
        // Shadows beyond the far plane would never be seen, so the distance is cut to it and the
        // map's texels are spent on visible ground.
        dist = std::min(dist, std::max(1.0f, cam.farClipPlane));
        // For a distance of 80 this gives 40 * 1.15 = 46, so the box is 92 units wide and centred
        // 40 units ahead of the eye.
        const float radius = dist * 0.5f * 1.15f;
        V3 centre = f.eye + f.forward * (dist * 0.5f);
        V3 dir = f.lights[0].direction;
        // With a nearly vertical light the y axis would be almost parallel to dir and the cross
        // product close to zero, so z serves as the hint.
        V3 upHint = std::fabs(dir.y) > 0.99f ? V3{0, 0, 1} : V3{0, 1, 0};
        V3 right = normalize(cross(upHint, dir)), up = cross(dir, right);
        float texel = 2 * radius / float(std::max(1, q.shadowMapSize));
        // Moves the centre in whole texels along the light's own axes; otherwise shadow edges
        // would shimmer as the camera moves. With radius 46 and a 1024 map a texel is 92 / 1024,
        // about 0.09 units.
        float cx = std::floor(dot(centre, right) / texel) * texel,
              cy = std::floor(dot(centre, up) / texel) * texel;
        // Puts the centre together again from its three components. Depth along dir isn't snapped,
        // since it doesn't shift the texel grid.
        centre = right * cx + up * cy + dir * dot(centre, dir);
        const float depthRange = radius * 6;
        // Pulls the eye back half the depth range so that casters between the sun and the view
        // fall inside the volume. For radius 46 the range is 276 and the eye sits 138 behind the
        // centre.
        V3 eye = centre - dir * (depthRange * 0.5f);
        M4 lv = viewFromAxes(eye, right, up, dir);
        f.shadowViewProjection = ortho(-radius, radius, -radius, radius, 0.0f, depthRange) * lv;
    }

    // --- meshes ---
    const int pixelBudget = std::clamp(q.pixelLightCount, 0, 8);
    for (MeshRenderer* r : RenderRegistry::get().meshes) {
        if (&r->world() != &world_) continue;
        if (!cam.cullingMask.contains(r->sceneObject().layer())) continue;
        MeshFilter* filter = r->GetComponent<MeshFilter>();
        if (!filter) continue;
        // Gives a filter without a mesh one chance to obtain it; if it still has none, the check
        // below skips the object.
        if (!filter->sharedMesh()) filter->internalActivate();
        const Mesh* mesh = filter->sharedMesh().get();
        if (!mesh || mesh->triangles().empty() || mesh->vertices().empty()) continue;
        // Fills the list from the assets that are present and keeps it on the component, so once
        // it has entries later frames skip this.
        if (r->sharedMaterials.empty())
            for (auto& a : r->materialAssets)
                if (a.asset) r->sharedMaterials.push_back(a.asset);
        const Bounds wb = r->bounds();
        const bool visible = !outsideFrustum(f.viewProjection, wb);
        // Tested apart from visibility because an object outside the view can still throw a shadow
        // into it.
        const bool casts = f.shadows && r->castShadows && !outsideFrustum(f.shadowViewProjection, wb);
        if (!visible) ++stats_.culled;
        if (!visible && !casts) continue;

        DrawItem item;
        item.mesh = mesh;
        item.model = toM4(r->transform().localToWorldMatrix());
        if (!finiteM(item.model)) continue;
        // Determinant of the upper 3x3 part. It is negative for an odd number of mirrored axes:
        // scale (-1, 1, 1) gives -1, while (-1, -1, 1) gives +1 and keeps the winding.
        float det =
            item.model.at(0, 0) *
                (item.model.at(1, 1) * item.model.at(2, 2) - item.model.at(2, 1) * item.model.at(1, 2)) -
            item.model.at(0, 1) *
                (item.model.at(1, 0) * item.model.at(2, 2) - item.model.at(1, 2) * item.model.at(2, 0)) +
            item.model.at(0, 2) *
                (item.model.at(1, 0) * item.model.at(2, 1) - item.model.at(1, 1) * item.model.at(2, 0));
        item.mirrored = det < 0;
        item.castShadows = r->castShadows;
        item.receiveShadows = r->receiveShadows;
        item.distance = (wb.center - eyeW).magnitude();
        // Lights reaching the box, strongest first.
        std::fill(std::begin(item.pixelLights), std::end(item.pixelLights), -1);
        // Both index arrays lack default initialisers, so every slot is set to the "none" value
        // before lights are assigned.
        std::fill(std::begin(item.vertexLights), std::end(item.vertexLights), -1);
        // Items that only cast a shadow skip the light search and keep -1 throughout.
        if (visible && !localLights.empty()) {
            struct Scored {
                float score;
                int index;
                bool forcedPixel, forcedVertex;
            };
            std::vector<Scored> scored;
            for (size_t i = 0; i < localLights.size(); ++i) {
                const GpuLight& g = f.lights[firstLocal + i];
                if (!localLights[i]->cullingMask.contains(r->sceneObject().layer())) continue;
                float d2 = wb.SqrDistance(Vector3{g.position.x, g.position.y, g.position.z});
                if (d2 > g.range * g.range) continue;
                // Falls from 1 at the box to 0 at the edge of the range: d2 = 25 with range 10
                // gives 0.75. Multiplied by the colour sum, it ranks a bright distant light
                // against a dim near one.
                float att = 1 - d2 / (g.range * g.range);
                scored.push_back({att * (g.color.x + g.color.y + g.color.z), firstLocal + int(i),
                                  localLights[i]->renderMode == LightRenderMode::ForcePixel,
                                  localLights[i]->renderMode == LightRenderMode::ForceVertex});
            }
            // Stable, so equally scored lights keep registration order and don't trade slots from
            // frame to frame.
            std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) {
                // ForcePixel lights come first whatever their score, so they claim the per-pixel
                // budget before the others.
                if (a.forcedPixel != b.forcedPixel) return a.forcedPixel;
                return a.score > b.score;
            });
            int np = 0, nv = 0;
            for (const Scored& sc : scored) {
                // With a budget of 4 and six ordinary lights, the four strongest go per pixel and
                // the other two per vertex. ForceVertex lights skip the first branch, and whatever
                // finds both lists full is dropped.
                if (!sc.forcedVertex && np < pixelBudget)
                    item.pixelLights[np++] = sc.index;
                else if (nv < 4)
                    item.vertexLights[nv++] = sc.index;
            }
        }
        bool first = true;
        // A copy, so the null placeholder for an empty list doesn't end up in the component. Null
        // entries draw with the fallback material.
        std::vector<std::shared_ptr<Material>> mats = r->sharedMaterials;
        if (mats.empty()) mats.push_back(nullptr);
        static const std::shared_ptr<Material> fallback =
            std::make_shared<Material>(ShaderKind::Lit, "Default");
        for (auto& m : mats) {
            item.material = m ? m.get() : fallback.get();
            // Limited to the first material so that a mesh with several materials enters the
            // shadow map once.
            if (casts && first && !item.material->blended()) f.shadowCasters.push_back(item);
            if (visible) (item.material->blended() ? f.transparent : f.opaque).push_back(item);
            first = false;
        }
    }
    // Near items first let the depth test reject hidden pixels early. The render queue outranks
    // distance, so a material can still force its place.
    std::stable_sort(f.opaque.begin(), f.opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        int qa = a.material->effectiveRenderQueue(), qb = b.material->effectiveRenderQueue();
        if (qa != qb) return qa < qb;
        return a.distance < b.distance;
    });
    // Blending needs what lies behind to be drawn already, hence the reversed distance order
    // within each queue.
    std::stable_sort(f.transparent.begin(), f.transparent.end(), [](const DrawItem& a, const DrawItem& b) {
        int qa = a.material->effectiveRenderQueue(), qb = b.material->effectiveRenderQueue();
        if (qa != qb) return qa < qb;
        return a.distance > b.distance;
    });

    // Needs the eye, viewport and viewProjection set above.
    collectSprites(cam, f);
}

void Renderer::collectSprites(Camera& cam, CameraFrame& f) {
    // Vertices of all effects go into one array, and a Pending describes one run of it together
    // with its sort key. Sorting moves only these records, never the vertices.
    struct Pending {
        float distance;
        SpriteBatch batch;
    };
    std::vector<Pending> pending;
    const V3 camRight = normalize(toV3(cam.transform().right()));
    const V3 camUp = normalize(toV3(cam.transform().up()));
    auto push = [&](float x, float y, float z, float u, float v, const Color& c) {
        f.spriteVertices.push_back({x, y, z, u, v, byte(c.r), byte(c.g), byte(c.b), byte(c.a)});
    };
    auto quad = [&](V3 p0, V3 p1, V3 p2, V3 p3, const Color& c0, const Color& c1, const Color& c2,
                    const Color& c3) {
        // Splits the quad into triangles 0-1-2 and 0-2-3 without an index buffer, so each quad
        // adds six vertices. Corners must be passed in order around the edge.
        push(p0.x, p0.y, p0.z, 0, 0, c0), push(p1.x, p1.y, p1.z, 1, 0, c1), push(p2.x, p2.y, p2.z, 1, 1, c2);
        push(p0.x, p0.y, p0.z, 0, 0, c0), push(p2.x, p2.y, p2.z, 1, 1, c2), push(p3.x, p3.y, p3.z, 0, 1, c3);
    };
    // Opens a run at the current end of the vertex array. It must be closed by end before the next
    // begin, since end works on the last pending entry.
    auto begin = [&](const Material* m, float distance) {
        Pending p;
        p.distance = distance;
        p.batch.material = m;
        p.batch.texture = m->mainTexture.get();
        p.batch.first = uint32_t(f.spriteVertices.size());
        pending.push_back(p);
    };
    auto end = [&] {
        Pending& p = pending.back();
        p.batch.count = uint32_t(f.spriteVertices.size()) - p.batch.first;
        // Drops runs that got no vertices, so the backend isn't handed empty batches.
        if (p.batch.count == 0) pending.pop_back();
    };

    // Particles: camera-facing quads; blended ones back to front.
    for (ParticleSystem* ps : RenderRegistry::get().particles) {
        if (&ps->world() != &world_ || ps->particleCount() == 0) continue;
        if (!cam.cullingMask.contains(ps->sceneObject().layer())) continue;
        const Material* m = ps->material ? ps->material.get() : defaultSpriteMaterial().get();
        std::vector<const Particle*> order;
        order.reserve(ps->particles().size());
        for (const Particle& p : ps->particles()) order.push_back(&p);
        // Additive particles sum to the same colour in any order, so only the Transparent shader
        // pays for sorting. Pointers are sorted, which leaves the system's own particle order
        // alone.
        if (m->shader == ShaderKind::Transparent)
            std::sort(order.begin(), order.end(), [&](const Particle* a, const Particle* b) {
                return dot(toV3(a->position) - f.eye, f.forward) > dot(toV3(b->position) - f.eye, f.forward);
            });
        begin(m, (ps->transform().position() - Vector3{f.eye.x, f.eye.y, f.eye.z}).magnitude());
        for (const Particle* p : order) {
            // Runs from 0 at birth to 1 at the end of the lifetime.
            float life = 1 - p->remaining / p->lifetime;
            // Blends the size toward sizeOverLifetime times the original: a factor of 3 at half
            // life gives 1 + 2 * 0.5 = 2. The final 0.5 makes it a half extent, measured from the
            // particle's centre.
            float size = p->size * (1 + (ps->sizeOverLifetime - 1) * life) * 0.5f;
            Color c = p->color * m->color;
            if (ps->fadeOut) c.a *= 1 - life;
            float a = p->rotation * kDeg2Rad, ca = std::cos(a), sa = std::sin(a);
            // Turns the camera's right and up axes by the particle's angle within the view plane,
            // so the quad spins yet still faces the camera.
            V3 rx = (camRight * ca + camUp * sa) * size, ry = (camUp * ca - camRight * sa) * size;
            V3 c0 = toV3(p->position);
            quad(c0 - rx - ry, c0 + rx - ry, c0 + rx + ry, c0 - rx + ry, c, c, c, c);
        }
        end();
        stats_.particles += ps->particleCount();
    }

    // Trails: a ribbon through the recorded points, widest and most opaque at the head.
    const double now = world_.time.time;
    for (TrailRenderer* tr : RenderRegistry::get().trails) {
        if (&tr->world() != &world_ || tr->points().size() < 2) continue;
        if (!cam.cullingMask.contains(tr->sceneObject().layer())) continue;
        const Material* m = tr->material ? tr->material.get() : defaultTrailMaterial().get();
        const auto& pts = tr->points();
        // Used as a divisor for the age below, so zero, negative and non-finite times are replaced
        // by 1.
        const float life = std::isfinite(tr->time) && tr->time > 0 ? tr->time : 1.0f;
        begin(m, (pts.back().position - Vector3{f.eye.x, f.eye.y, f.eye.z}).magnitude());
        V3 prevL{}, prevR{};
        Color prevC;
        for (size_t i = 0; i < pts.size(); ++i) {
            V3 p = toV3(pts[i].position);
            // Uses the neighbours on both sides for a smooth bend; at either end the index stops
            // at the point itself and the direction becomes one-sided.
            V3 tangent = normalize(toV3(pts[std::min(i + 1, pts.size() - 1)].position) -
                                   toV3(pts[i ? i - 1 : 0].position));
            // Perpendicular to both the trail and the line of sight, which turns the ribbon toward
            // the camera. Where the trail points exactly at the eye, it becomes zero and the
            // ribbon has no width there.
            V3 side = normalize(cross(tangent, normalize(p - f.eye)));
            float age = float(std::clamp((now - pts[i].time) / life, 0.0, 1.0)); // 0 head, 1 tail
            // Half the width at this age: from width 1 to endWidth 0, age 0.25 gives 0.75 * 0.5 =
            // 0.375.
            float w = (tr->width + (tr->endWidth - tr->width) * age) * 0.5f;
            Color c = Color::Lerp(tr->startColor, tr->endColor, age) * m->color;
            V3 l = p - side * w, r = p + side * w;
            // The first point only supplies the starting edge; each later one joins to the edge
            // before it, so n points make n - 1 quads.
            if (i > 0) quad(prevL, prevR, r, l, prevC, prevC, c, c);
            prevL = l, prevR = r, prevC = c;
        }
        end();
    }

    // Decals: a quad across the projector's forward axis, biased toward the camera.
    for (DecalProjector* d : RenderRegistry::get().decals) {
        if (&d->world() != &world_ || !d->material) continue;
        const Transform& t = d->transform();
        V3 p = toV3(t.position()), rx = toV3(t.right()) * (d->size.x * 0.5f),
           ry = toV3(t.up()) * (d->size.y * 0.5f);
        Color c = d->material->color;
        c.a *= std::clamp(d->fadeFactor, 0.0f, 1.0f);
        begin(d->material.get(), length(p - f.eye));
        quad(p - rx - ry, p + rx - ry, p + rx + ry, p - rx + ry, c, c, c, c);
        // Set between begin and end, while this decal's batch is still the last entry.
        pending.back().batch.depthBias = true;
        end();
    }

    // Lens flares: glow and ghosts in screen space, drawn on top.
    const float dt = std::max(0.0f, world_.time.unscaledDeltaTime);
    for (LensFlare* lf : RenderRegistry::get().flares) {
        if (&lf->world() != &world_) continue;
        V3 p = toV3(lf->transform().position());
        float clip[4];
        project(f.viewProjection, p, clip);
        // A positive w rules out points behind the eye; the rest checks the sides and the far
        // plane. Nothing here tests whether geometry hides the flare.
        bool onScreen =
            clip[3] > 0 && std::fabs(clip[0]) < clip[3] && std::fabs(clip[1]) < clip[3] && clip[2] < clip[3];
        float target = onScreen ? 1.0f : 0.0f;
        float speed = std::isfinite(lf->fadeSpeed) ? std::max(0.0f, lf->fadeSpeed) : 3.0f;
        float vis = lf->visibility();
        // Moves toward the target by at most speed * dt without overshooting. Speed 3 at 0.016 s
        // is 0.048 a step, so a full fade takes about 21 steps.
        vis = vis < target ? std::min(target, vis + speed * dt) : std::max(target, vis - speed * dt);
        // A speed of zero means switching at once rather than never changing.
        if (speed <= 0) vis = target;
        lf->internalSetVisibility(vis);
        // Comes after the visibility is stored, so the fade state advances even when nothing is
        // drawn. A w of zero or less must stop here, as the divide below would fail or mirror the
        // position.
        if (!(lf->brightness > 0) || vis <= 0 || clip[3] <= 0) continue;
        static const std::shared_ptr<Material> flareMat = [] {
            auto m = std::make_shared<Material>(ShaderKind::Additive, "Flare");
            m->mainTexture = Texture::SoftDot(64);
            return m;
        }();
        const float nx = clip[0] / clip[3], ny = clip[1] / clip[3];
        const float aspect = float(f.viewportW) / float(f.viewportH);
        // Place the sprites just past the near plane so they survive clipping; size in NDC.
        M4 invVP = inverse(f.viewProjection);
        auto ndcToWorld = [&](float x, float y) {
            float c[4];
            M4 m = invVP;
            // Clip depth runs from -1 at the near plane, so -0.999 lies just inside it. The divide
            // by w afterwards undoes the perspective.
            V3 q{x, y, -0.999f};
            project(m, q, c);
            return V3{c[0] / c[3], c[1] / c[3], c[2] / c[3]};
        };
        begin(flareMat.get(), 0);
        // Must be set while the batch is still the last pending entry; it also decides the batch's
        // place in the final sort.
        pending.back().batch.overlay = true;
        const float b = std::min(lf->brightness, 10.0f);
        struct Ghost {
            float t, size, alpha;
        };
        const Ghost ghosts[] = {{0, 0.22f, 0.9f},
                                {0, 0.55f, 0.25f},
                                {-0.4f, 0.05f, 0.35f},
                                {-0.8f, 0.09f, 0.25f},
                                {-1.3f, 0.04f, 0.3f}};
        for (const Ghost& g : ghosts) {
            float gx = nx + (nx * 2) * g.t * -0.5f * 2, gy = ny + (ny * 2) * g.t * -0.5f * 2;
            if (g.t == 0) gx = nx, gy = ny;
            // NDC units are wider than tall on a wide viewport, so the height is scaled by the
            // aspect. At 1280 x 720, size 0.22 and brightness 1 give sx = 0.11 and sy = 0.196,
            // both about 70 pixels.
            float sx = g.size * b * 0.5f, sy = sx * aspect;
            Color c = lf->color;
            // Replaces the colour's own alpha. Brightness above 1 enlarges the sprites but no
            // longer raises their opacity.
            c.a = g.alpha * vis * std::min(1.0f, b);
            quad(ndcToWorld(gx - sx, gy - sy), ndcToWorld(gx + sx, gy - sy), ndcToWorld(gx + sx, gy + sy),
                 ndcToWorld(gx - sx, gy + sy), c, c, c, c);
        }
        end();
    }

    // Overlays go last so nothing covers them, decals first, and the rest from far to near. Equal
    // distances keep the order in which they were collected.
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
        if (a.batch.overlay != b.batch.overlay) return b.batch.overlay;
        if (a.batch.depthBias != b.batch.depthBias) return a.batch.depthBias; // decals lie under the rest
        return a.distance > b.distance;
    });
    // Batches leave in sorted order while first and count still point into the unsorted vertex
    // array, so spriteVertices must not be rearranged.
    for (auto& p : pending) f.sprites.push_back(p.batch);
}

} // namespace engine

#include "engine/render/DecalProjector.h"

namespace engine {
// Pairs each type with its text name; Material is registered as an asset, the others as
// components.
void RegisterRenderTypes() {
    RegisterAsset<Material>("Material");
    RegisterComponent<Camera>("Camera");
    RegisterComponent<Light>("Light");
    RegisterComponent<MeshFilter>("MeshFilter");
    RegisterComponent<MeshRenderer>("MeshRenderer");
    RegisterComponent<ParticleSystem>("ParticleSystem");
    RegisterComponent<TrailRenderer>("TrailRenderer");
    RegisterComponent<LensFlare>("LensFlare");
    RegisterComponent<DecalProjector>("DecalProjector");
}
} // namespace engine
