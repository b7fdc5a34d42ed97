#pragma once
// The game's sound clips, made from numbers: engine loops, tyres, wind, effects and impacts.
// Deterministic (fixed seeds), so every build writes the same files.
//
// Loops are built periodic: every tone completes whole cycles over the loop, noise is coloured by
// filters run around the loop (their state at the start is the loop's steady state) and every
// modulation divides the loop length, so the last sample runs into the first like any other pair.
#include <string>
#include <vector>

namespace orvik_sounds {

constexpr int kRate = 48000;         ///< Hz, every clip
constexpr double kEngineHz = 75.0;   ///< firing frequency of every engine loop at pitch 1
constexpr double kLoopSeconds = 1.6; ///< length of the loops (120 engine cycles)

struct Clip {
    std::string name; ///< content path without extension, "Sounds/Engine High"
    bool loop = false;
    std::vector<float> samples; ///< mono, -1..1
};

/// Every clip the settings, ground materials and vehicles refer to.
std::vector<Clip> MakeAllClips();

} // namespace orvik_sounds
