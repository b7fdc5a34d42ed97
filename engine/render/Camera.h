#pragma once
// A camera draws the world from its object's position, looking along its forward axis (+z).
// Every enabled camera renders each frame in depth order (lower first); cameras with a target
// texture draw into it, the others onto the screen within their viewport rectangle.
#include "engine/assets/Reflection.h"
#include "engine/core/Component.h"
#include "engine/core/Layers.h"
#include "engine/core/Signal.h"
#include "engine/math/Math.h"
#include "engine/render/Texture.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
template <> struct EnumNames<CameraClearFlags> {
    static constexpr const char* names[] = {"Skybox", "SolidColor", "Depth", "Nothing"};
};

/// Normalised viewport rectangle (0..1 from the bottom left of the target).
struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;
};

class Camera : public Behaviour {
public:
    Camera() = default;
    ~Camera() override;
    std::string_view typeName() const override { return "Camera"; }

    float fieldOfView = 60.0f; ///< vertical, degrees (1..179)
    bool orthographic = false;
    float orthographicSize = 5.0f; ///< half the view height, metres
    float nearClipPlane = 0.3f;    ///< metres
    float farClipPlane = 1000.0f;  ///< metres
    float depth = 0.0f;            ///< render order: lower first
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1.0f};
    LayerMask cullingMask = LayerMask::Everything();
    ViewportRect rect;
    /// Draw into this texture instead of the screen (mirrors); null = the screen.
    std::shared_ptr<RenderTexture> targetTexture;
    /// Swaps front and back faces (mirror cameras whose projection is reflected).
    bool invertCulling = false;

    // --- hooks (run during the render of this camera) ---
    Signal<Camera&> onPreCull;
    Signal<Camera&> onPreRender;
    Signal<Camera&> onPostRender;

    // --- matrices (GL conventions: right-handed eye space, clip z in -1..1) ---
    /// The custom projection when one is set, else perspective or orthographic from the fields.
    Matrix4x4 projectionMatrix() const;
    void SetProjectionMatrix(const Matrix4x4& custom);
    void ResetProjectionMatrix() { customProjection_.reset(); }
    bool hasCustomProjection() const { return customProjection_.has_value(); }
    /// World → eye (z flipped so the eye looks down -z).
    Matrix4x4 worldToCameraMatrix() const;

    // --- target size ---
    int pixelWidth() const; ///< of the viewport on its target
    int pixelHeight() const;
    float aspect() const;

    // --- conversions ---
    /// x, y in pixels from the bottom left of the target; z = distance along the view axis (metres).
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    /// x, y in 0..1 of the viewport; z as above.
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    /// The world point at viewport x, y (0..1) and distance z in front of the camera.
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;

    /// The first enabled camera whose object is tagged "MainCamera"; null when none.
    static Camera* main();
    /// Every enabled camera, in render order.
    static std::vector<Camera*> allCameras();

    static void Describe(Fields<Camera>& f);
    void internalActivate() override;
    void internalDeactivate() override;

private:
    std::optional<Matrix4x4> customProjection_;
};

} // namespace engine
