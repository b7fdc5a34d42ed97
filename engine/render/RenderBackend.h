#pragma once
// What the renderer hands a backend for one camera: everything resolved to plain data (matrices,
// light parameters, sorted draw lists, streamed sprite geometry). The GL backend draws it; the
// null backend only keeps the last frame for inspection.
#include "engine/core/Mesh.h"
#include "engine/render/Material.h"
#include "engine/render/RenderMath.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/Texture.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

struct GpuLight {
    int type = 0;    ///< 0 directional, 1 point, 2 spot
    rmath::V3 color; ///< linear colour × intensity
    rmath::V3 position;
    rmath::V3 direction; ///< the way the light shines (unit)
    float range = 10;
    float cosOuter = 0, cosInner = 0;
    bool perPixel = true;
};

struct DrawItem {
    const Mesh* mesh = nullptr;
    const Material* material = nullptr;
    rmath::M4 model;
    bool castShadows = true;
    bool receiveShadows = true;
    bool mirrored = false; ///< negative scale: faces wind the other way
    float distance = 0;    ///< from the camera, for sorting
    int pixelLights[8];    ///< indices into CameraFrame::lights, -1 = none
    int vertexLights[4];
};

struct SpriteVertex {
    float x, y, z;
    float u, v;
    uint8_t r, g, b, a;
};

/// A run of camera-facing sprite triangles sharing one material (particles, trails, flares, decals).
struct SpriteBatch {
    const Material* material = nullptr;
    const Texture* texture = nullptr;
    uint32_t first = 0;     ///< first vertex
    uint32_t count = 0;     ///< vertices (multiple of 3)
    bool overlay = false;   ///< drawn without depth test (lens flares)
    bool depthBias = false; ///< decals
};

struct CameraFrame {
    rmath::M4 view, projection, viewProjection;
    rmath::V3 eye, forward;
    int viewportX = 0, viewportY = 0, viewportW = 1, viewportH = 1;
    RenderTexture* target = nullptr;
    int clearFlags = 0; ///< CameraClearFlags
    rmath::V3 background;
    bool invertCulling = false;
    float nearPlane = 0.3f, farPlane = 1000;

    std::vector<GpuLight> lights;
    rmath::V3 ambientSky, ambientGround;
    std::vector<DrawItem> opaque;        ///< front to back
    std::vector<DrawItem> transparent;   ///< back to front
    std::vector<DrawItem> shadowCasters; ///< opaque casters inside the sun's shadow volume
    std::vector<SpriteVertex> spriteVertices;
    std::vector<SpriteBatch> sprites; ///< back to front

    // Sun shadow (first shadowing directional light)
    bool shadows = false;
    rmath::M4 shadowViewProjection;
    float shadowStrength = 1;
    int shadowMapSize = 1024;
    int shadowFilterTaps = 1;

    // Sky and fog
    rmath::V3 skyZenith, skyHorizon, skyGround, sunDirection, sunColor;
    bool hasSun = false;
    int fogMode = -1; ///< -1 off, else FogMode
    rmath::V3 fogColor;
    float fogDensity = 0, fogStart = 0, fogEnd = 0;
};

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual bool isGL() const = 0;
    virtual void BeginFrame(int screenWidth, int screenHeight) = 0;
    virtual void DrawCamera(const CameraFrame& frame) = 0;
    /// After the last camera; the UI draws after this.
    virtual void EndFrame() = 0;
    /// The backend's own name for what a camera drew into `target` (the GL texture), so the
    /// widget layer can show it; 0 when the backend has none (nothing drawn into it yet, null).
    virtual unsigned NativeTexture(const RenderTexture& /*target*/) { return 0; }
};

/// Draws nothing; keeps what it was given.
class NullBackend final : public RenderBackend {
public:
    bool isGL() const override { return false; }
    void BeginFrame(int w, int h) override {
        screenWidth = w, screenHeight = h;
        frames.clear();
    }
    void DrawCamera(const CameraFrame& frame) override { frames.push_back(frame); }
    void EndFrame() override {}
    int screenWidth = 0, screenHeight = 0;
    std::vector<CameraFrame> frames; ///< this frame's cameras in render order
};

/// The OpenGL 3.3 core backend; needs a current context.
std::unique_ptr<RenderBackend> CreateGLBackend();

} // namespace engine
