#pragma once
// Terrain heights and texture-layer weights. Heights are a square-or-rectangular grid of samples
// spanning `size.x` × `size.z` metres from the terrain's corner (its object position), each a
// fraction 0..1 of `size.y`. Layer weights are a separate map (alphamapWidth × alphamapHeight ×
// layers) covering the same area; the weights at a point usually sum to 1.
#include "engine/core/Object.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <vector>

namespace engine {

class TerrainData : public Object {
public:
    TerrainData() = default;

    // --- heights ---
    /// Resizes the height grid (at least 2 × 2; refused otherwise) and zeroes it.
    bool SetResolution(int samplesX, int samplesZ);
    int heightSamplesX() const { return samplesX_; }
    int heightSamplesZ() const { return samplesZ_; }
    /// Size of the terrain in metres (x, maximum height, z). Components must be > 0.
    const Vector3& size() const { return size_; }
    bool setSize(const Vector3& s);
    /// Normalized height at grid sample (x, z); out-of-range samples are clamped to the edge.
    float GetHeightSample(int x, int z) const;
    /// Sets a normalized sample (clamped to 0..1; NaN refused).
    void SetHeightSample(int x, int z, float normalizedHeight);
    /// Height in metres above the terrain corner at local (x, z) metres, bilinear between samples.
    float GetInterpolatedHeight(float localX, float localZ) const;
    const std::vector<float>& heights() const { return heights_; } ///< row-major, z rows of x

    // --- texture layers ---
    int alphamapWidth() const { return alphaW_; }
    int alphamapHeight() const { return alphaH_; }
    int alphamapLayers() const { return layers_; }
    /// Resizes the layer map; every texel starts fully on layer 0. Zero sizes clear the map.
    void SetAlphamapResolution(int width, int height, int layers);
    /// Weight of `layer` at texel (x = column along the terrain's x, y = row along its z).
    float GetAlphamap(int x, int y, int layer) const;
    void SetAlphamap(int x, int y, int layer, float weight);
    /// Weights of every layer at a world position, given the terrain's corner position; empty
    /// when the terrain has no layers. The position is clamped onto the terrain.
    std::vector<float> GetLayerWeights(const Vector3& terrainPosition, const Vector3& worldPosition) const;
    /// Index of the layer with the largest weight (the first of equal weights), 0 with no layers.
    int GetDominantLayer(const Vector3& terrainPosition, const Vector3& worldPosition) const;
    /// Texel of a world position: x = (p.x - corner.x) / size.x × width, z likewise with height.
    Vector3 WorldToAlphamap(const Vector3& terrainPosition, const Vector3& worldPosition) const;

    uint32_t version() const { return version_; }

private:
    void texelOf(const Vector3& terrainPosition, const Vector3& worldPosition, int& x, int& y) const;
    int samplesX_ = 0, samplesZ_ = 0;
    Vector3 size_{100, 10, 100};
    std::vector<float> heights_;
    int alphaW_ = 0, alphaH_ = 0, layers_ = 0;
    std::vector<float> alpha_; ///< [y][x][layer]
    uint32_t version_ = 0;
};

} // namespace engine
