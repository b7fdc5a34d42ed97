/*
 * Stores RGBA8 images on the CPU and generates two kinds of them, a tileable noise surface and a
 * soft round spot. Float colours are converted to bytes on the way in, and each accepted write
 * raises the version. Both generators fill a separate buffer and hand it over through SetPixels,
 * so a whole image costs one version step instead of one per pixel.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// The negated test also sends NaN to 0 before it can reach the cast. Adding 0.5 rounds to nearest:
// 0.5 gives 127.5 + 0.5, so 128.
uint8_t toByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}
// Unsigned arithmetic wraps, so negative coordinates and large seeds stay well defined and equal
// inputs repeat the same value.
uint32_t hash2(int x, int y, uint32_t seed) {
    uint32_t h =
        static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Wraps negative cells too: x = -1 with px = 4 gives (-1 + 4) % 4 = 3. Both periods must be
// positive.
float lattice(int x, int y, int px, int py, uint32_t seed) {
    x = ((x % px) + px) % px;
    y = ((y % py) + py) % py;
    return (hash2(x, y, seed) & 0xFFFF) / 65535.0f;
}
// Blends the four surrounding lattice values with smoothstep weights, whose slope is zero at cell
// borders, so no creases show. Corner px reads the same value as corner 0, which makes the pattern
// tile.
float valueNoise(float x, float y, int px, int py, uint32_t seed) {
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - xi, fy = y - yi;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = lattice(xi, yi, px, py, seed), b = lattice(xi + 1, yi, px, py, seed);
    float c = lattice(xi, yi + 1, px, py, seed), d = lattice(xi + 1, yi + 1, px, py, seed);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}
} // namespace

Texture::Texture(int width, int height, Color fill)
    : width_(std::clamp(width, 1, 8192)), height_(std::clamp(height, 1, 8192)) {
    pixels_.resize(size_t(width_) * height_ * 4);
    const uint8_t c[4] = {toByte(fill.r), toByte(fill.g), toByte(fill.b), toByte(fill.a)};
    for (size_t i = 0; i < pixels_.size(); i += 4) std::copy(c, c + 4, pixels_.begin() + i);
}

void Texture::SetPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * 4;
    p[0] = toByte(c.r), p[1] = toByte(c.g), p[2] = toByte(c.b), p[3] = toByte(c.a);
    ++version_;
}

Color Texture::GetPixel(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = pixels_.data() + (size_t(y) * width_ + x) * 4;
    return Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f);
}

bool Texture::SetPixels(std::vector<uint8_t> rgba) {
    if (rgba.size() != pixels_.size()) return false;
    pixels_ = std::move(rgba);
    ++version_;
    return true;
}

std::shared_ptr<Texture> Texture::Noise(int size, Color a, Color b, int scale, uint32_t seed, float streaks) {
    auto tex = std::make_shared<Texture>(size, size);
    // The constructor may have clamped the size; a buffer built from the unclamped one would be
    // refused by SetPixels.
    size = tex->width();
    scale = std::clamp(scale, 1, size);
    std::vector<uint8_t> px(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = float(x) / size, v = float(y) / size;
            // Three octaves, each tileable on the image period.
            float n = 0, amp = 0.55f, total = 0;
            int period = scale;
            for (int o = 0; o < 3; ++o) {
                // Streaks stretch the cells along x; the x period stays whole so the image tiles.
                int periodX = streaks > 0 ? std::max(1, int(period / (1.0f + streaks))) : period;
                // With scale 8 and streaks 3 the first octave has 8 / 4 = 2 cells along x and 8
                // along y. The shifted seed gives each octave its own pattern.
                n += amp * valueNoise(u * periodX, v * period, periodX, period, seed + o * 17);
                total += amp;
                amp *= 0.5f;
                period *= 2;
            }
            // The weights add up to 0.55 + 0.275 + 0.1375 = 0.9625; dividing by them brings n back
            // to 0..1.
            n /= total;
            // A sprinkle of single-pixel grain keeps surfaces from looking like smooth paint.
            float grain = ((hash2(x, y, seed ^ 0x9e37u) & 0xFF) / 255.0f - 0.5f) * 0.18f;
            float t = std::clamp(n + grain, 0.0f, 1.0f);
            uint8_t* p = px.data() + (size_t(y) * size + x) * 4;
            p[0] = toByte(a.r + (b.r - a.r) * t);
            p[1] = toByte(a.g + (b.g - a.g) * t);
            p[2] = toByte(a.b + (b.b - a.b) * t);
            p[3] = 255;
        }
    tex->SetPixels(std::move(px));
    return tex;
}

std::shared_ptr<Texture> Texture::SoftDot(int size) {
    auto tex = std::make_shared<Texture>(size, size, Color(1, 1, 1, 0));
    size = tex->width();
    // Colour stays white even where alpha is 0, so filtering at the rim mixes in no dark fringe.
    std::vector<uint8_t> px(size_t(size) * size * 4, 255);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Sampling at pixel centres keeps the spot symmetric: for size 4, x = 0 gives -0.75
            // and x = 3 gives 0.75.
            float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            float a = std::clamp(1.0f - r, 0.0f, 1.0f);
            px[(size_t(y) * size + x) * 4 + 3] = toByte(a * a * (3 - 2 * a));
        }
    tex->SetPixels(std::move(px));
    tex->wrapMode = WrapMode::Clamp;
    return tex;
}

} // namespace engine
