/*
 * Forwards each clock accessor to the current world's TimeState, looked up on each call, so values
 * follow a change of world. Setters bring their input into range before storing it.
 */
#include "engine/core/Time.h"

#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Without a world the accessors read (and write) a default clock instead of failing.
TimeState& state() {
    static TimeState fallback;
    World* w = World::currentOrNull();
    return w ? w->time : fallback;
}

} // namespace

float Time::timeScale() {
    return state().timeScale;
}
void Time::setTimeScale(float scale) {
    // std::clamp would let NaN through, because each ordering comparison with it is false.
    if (std::isnan(scale)) return;
    state().timeScale = std::clamp(scale, 0.0f, 100.0f);
}
float Time::deltaTime() {
    return state().deltaTime;
}
float Time::unscaledDeltaTime() {
    return state().unscaledDeltaTime;
}
float Time::fixedDeltaTime() {
    return state().fixedDeltaTime;
}
void Time::setFixedDeltaTime(float step) {
    if (std::isnan(step)) return;
    // The lower bound keeps the step above zero: 0 is stored as 0.0001.
    state().fixedDeltaTime = std::clamp(step, 0.0001f, 1.0f);
}
float Time::maximumDeltaTime() {
    return state().maximumDeltaTime;
}
double Time::time() {
    return state().time;
}
double Time::unscaledTime() {
    return state().unscaledTime;
}
double Time::fixedTime() {
    return state().fixedTime;
}
double Time::realtimeSinceStartup() {
    return state().realtimeSinceStartup;
}
uint64_t Time::frameCount() {
    return state().frameCount;
}
int Time::targetFrameRate() {
    return state().targetFrameRate;
}
void Time::setTargetFrameRate(int fps) {
    // Zero and all negatives collapse to -1, so -30 reads back as -1.
    state().targetFrameRate = fps > 0 ? fps : -1;
}
bool Time::inFixedStep() {
    return state().inFixedStep;
}

} // namespace engine
