#pragma once
// Clock state of the current world. Inside a physics step `deltaTime()` reads the fixed step.
#include <cstdint>

namespace engine {

struct TimeState {
    float timeScale = 1.0f;
    float deltaTime = 0.0f; ///< scaled frame time (the fixed step inside a physics step)
    float unscaledDeltaTime = 0.0f;
    float fixedDeltaTime = 0.02f;        ///< physics step, scaled seconds
    float maximumDeltaTime = 0.3333333f; ///< cap on scaled time fed to the physics per frame
    double time = 0.0;                   ///< scaled seconds since start of play (fixed time inside a step)
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    double realtimeSinceStartup = 0.0;
    uint64_t frameCount = 0;
    int targetFrameRate = -1; ///< -1: as fast as the display allows
    bool inFixedStep = false;
    float frameDeltaTime = 0.0f; ///< scaled frame time even inside a physics step
};

/// Static accessors of the current world's clock.
struct Time {
    static float timeScale();
    static void setTimeScale(float scale); ///< clamped to 0..100; NaN ignored
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float step); ///< clamped to 0.0001..1; NaN ignored
    static float maximumDeltaTime();
    static double time();
    static double unscaledTime();
    static double fixedTime();
    static double realtimeSinceStartup();
    static uint64_t frameCount();
    static int targetFrameRate();
    static void setTargetFrameRate(int fps);
    static bool inFixedStep();
};

} // namespace engine
