/*
 * Keeps a terrain's height grid and its texture-layer weight map as two flat arrays, and answers
 * point queries on both. The two maps have separate resolutions and meet only through size_, which
 * scales local or world offsets into either grid. Heights stay normalized in storage and are
 * multiplied by size_.y only when interpolated. World queries go through WorldToAlphamap, then
 * texelOf, then GetAlphamap. Height and size setters advance version_; the layer setters leave it
 * alone.
 */
#include "engine/physics/TerrainData.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {

bool TerrainData::SetResolution(int x, int z) {
    // A refused resolution leaves the old grid and its heights intact.
    if (x < 2 || z < 2 || x > 8193 || z > 8193) {
        LogWarning("Physics: TerrainData resolution must be 2..8193 per side; ignored");
        return false;
    }
    samplesX_ = x;
    samplesZ_ = z;
    heights_.assign(static_cast<size_t>(x) * static_cast<size_t>(z), 0.0f);
    ++version_;
    return true;
}

bool TerrainData::setSize(const Vector3& s) {
    if (!IsFinite(s) || s.x <= 0 || s.y <= 0 || s.z <= 0) {
        LogWarning("Physics: TerrainData size components must be > 0; ignored");
        return false;
    }
    size_ = s;
    ++version_;
    return true;
}

float TerrainData::GetHeightSample(int x, int z) const {
    if (heights_.empty()) return 0.0f;
    x = std::clamp(x, 0, samplesX_ - 1);
    z = std::clamp(z, 0, samplesZ_ - 1);
    return heights_[static_cast<size_t>(z) * samplesX_ + x];
}

void TerrainData::SetHeightSample(int x, int z, float h) {
    // Unlike reads, out-of-range writes are dropped rather than clamped, so they cannot alter edge
    // samples.
    if (heights_.empty() || x < 0 || z < 0 || x >= samplesX_ || z >= samplesZ_ || !std::isfinite(h)) return;
    heights_[static_cast<size_t>(z) * samplesX_ + x] = Clamp01(h);
    ++version_;
}

float TerrainData::GetInterpolatedHeight(float lx, float lz) const {
    if (heights_.empty() || !std::isfinite(lx) || !std::isfinite(lz)) return 0.0f;
    // With size_.x = 100 and 5 samples, lx = 30 gives fx = 0.3 × 4 = 1.2: cell 1, blend 0.2.
    const float fx = Clamp(lx / size_.x, 0.0f, 1.0f) * static_cast<float>(samplesX_ - 1);
    const float fz = Clamp(lz / size_.z, 0.0f, 1.0f) * static_cast<float>(samplesZ_ - 1);
    const int x0 = static_cast<int>(fx), z0 = static_cast<int>(fz);
    const float tx = fx - static_cast<float>(x0), tz = fz - static_cast<float>(z0);
    // On the far edge x0 + 1 or z0 + 1 is one past the grid; GetHeightSample clamps it back to the
    // last sample.
    const float a = LerpUnclamped(GetHeightSample(x0, z0), GetHeightSample(x0 + 1, z0), tx);
    const float b = LerpUnclamped(GetHeightSample(x0, z0 + 1), GetHeightSample(x0 + 1, z0 + 1), tx);
    return LerpUnclamped(a, b, tz) * size_.y;
}

void TerrainData::SetAlphamapResolution(int w, int h, int layers) {
    // Bad sizes clear the map here, whereas SetResolution keeps the old grid.
    if (w <= 0 || h <= 0 || layers <= 0 || w > 8192 || h > 8192 || layers > 64) {
        alphaW_ = alphaH_ = layers_ = 0;
        alpha_.clear();
        return;
    }
    alphaW_ = w;
    alphaH_ = h;
    layers_ = layers;
    alpha_.assign(static_cast<size_t>(w) * h * layers, 0.0f);
    // Stepping by the layer count lands on layer 0 of each texel.
    for (size_t i = 0; i < alpha_.size(); i += static_cast<size_t>(layers)) alpha_[i] = 1.0f;
}

float TerrainData::GetAlphamap(int x, int y, int layer) const {
    if (x < 0 || y < 0 || layer < 0 || x >= alphaW_ || y >= alphaH_ || layer >= layers_) return 0.0f;
    // Layers of a texel are adjacent: width 4, 3 layers, texel (2, 1), layer 1 is (1 × 4 + 2) × 3
    // + 1 = 19.
    return alpha_[(static_cast<size_t>(y) * alphaW_ + x) * layers_ + layer];
}

void TerrainData::SetAlphamap(int x, int y, int layer, float w) {
    if (x < 0 || y < 0 || layer < 0 || x >= alphaW_ || y >= alphaH_ || layer >= layers_ || !std::isfinite(w))
        return;
    // Stored as given: neither clamped nor rebalanced against the texel's other layers.
    alpha_[(static_cast<size_t>(y) * alphaW_ + x) * layers_ + layer] = w;
}

Vector3 TerrainData::WorldToAlphamap(const Vector3& corner, const Vector3& p) const {
    // Fractional and unclamped, so points off the terrain give values outside the map.
    return {(p.x - corner.x) / size_.x * static_cast<float>(alphaW_), 0.0f,
            (p.z - corner.z) / size_.z * static_cast<float>(alphaH_)};
}

void TerrainData::texelOf(const Vector3& corner, const Vector3& p, int& x, int& y) const {
    const Vector3 m = WorldToAlphamap(corner, p);
    // Needs a non-empty map, since std::clamp requires its upper bound not to be below 0;
    // GetLayerWeights checks that first.
    x = std::isfinite(m.x) ? std::clamp(static_cast<int>(m.x), 0, alphaW_ - 1) : 0;
    y = std::isfinite(m.z) ? std::clamp(static_cast<int>(m.z), 0, alphaH_ - 1) : 0;
}

std::vector<float> TerrainData::GetLayerWeights(const Vector3& corner, const Vector3& p) const {
    std::vector<float> out;
    if (layers_ == 0) return out;
    int x, y;
    texelOf(corner, p, x, y);
    out.resize(static_cast<size_t>(layers_));
    for (int l = 0; l < layers_; ++l) out[static_cast<size_t>(l)] = GetAlphamap(x, y, l);
    return out;
}

int TerrainData::GetDominantLayer(const Vector3& corner, const Vector3& p) const {
    const std::vector<float> w = GetLayerWeights(corner, p);
    int best = 0;
    // Starting at 1 means an empty vector is never indexed.
    for (size_t i = 1; i < w.size(); ++i)
        if (w[i] > w[static_cast<size_t>(best)]) best = static_cast<int>(i);
    return best;
}

} // namespace engine
