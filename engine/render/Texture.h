#pragma once
// Textures: CPU-side RGBA8 images the backend uploads when `version()` changes, and render
// targets that cameras draw into (mirrors, monitors).
#include "engine/core/Object.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

enum class FilterMode { Point, Bilinear, Trilinear };
enum class WrapMode { Repeat, Clamp };

class Texture : public Object {
public:
    /// A width × height image filled with `fill`. Sizes are clamped to 1..8192.
    Texture(int width, int height, Color fill = Color(1, 1, 1, 1));
    int width() const { return width_; }
    int height() const { return height_; }
    FilterMode filterMode = FilterMode::Trilinear;
    WrapMode wrapMode = WrapMode::Repeat;

    /// RGBA8, top row first, width × height × 4 bytes.
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    void SetPixel(int x, int y, Color c); ///< out-of-range coordinates are ignored
    Color GetPixel(int x, int y) const;   ///< clamped coordinates
    /// Replaces every pixel; a buffer of the wrong size is refused (returns false).
    bool SetPixels(std::vector<uint8_t> rgba);
    void MarkChanged() { ++version_; }
    uint32_t version() const { return version_; }
    virtual bool isRenderTarget() const { return false; }

    /// Tileable value-noise image mixing `a` and `b` (ground surfaces): `scale` cells across,
    /// `streaks` > 0 stretches the noise along x (asphalt wear, gravel tracks).
    static std::shared_ptr<Texture> Noise(int size, Color a, Color b, int scale, uint32_t seed,
                                          float streaks = 0.0f);
    /// Soft round spot, white with alpha falling to 0 at the rim (particles, flares).
    static std::shared_ptr<Texture> SoftDot(int size);

protected:
    int width_, height_;
    std::vector<uint8_t> pixels_;
    uint32_t version_ = 1;
};

/// A texture that cameras draw into (`Camera::targetTexture`); materials can sample it.
class RenderTexture final : public Texture {
public:
    RenderTexture(int width, int height) : Texture(width, height, Color(0, 0, 0, 1)) {
        filterMode = FilterMode::Bilinear;
    }
    bool isRenderTarget() const override { return true; }
    /// Filled by the GL backend after each render into it when `readBack` is set (tests).
    bool readBack = false;
    std::vector<uint8_t>& readBackPixels() { return pixels_; }
};

} // namespace engine
