// Engine core costs: the per-frame dispatch over many behaviours and a component lookup.
// Prints the two figures as the final lines:
//   loop: 10000 empty updates: X ms/frame
//   lookup on 10 components: Y ns
#include "engine/core/Core.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace engine;
using Clock = std::chrono::steady_clock;

struct Empty : Behaviour {
    void OnUpdate() override {}
};

template <int N> struct Part : Component {};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Milliseconds per frame of a world with 10,000 objects, each with one behaviour whose per-frame
/// callback is empty. One physics step per frame, so OnFixedUpdate and OnLateUpdate dispatch too.
double LoopMsPerFrame() {
    World world;
    for (int i = 0; i < 10000; ++i) SceneObject::Create("Empty")->AddComponent<Empty>();
    world.Run(20, 0.02f); // warm up: starts done, lists compacted
    std::vector<double> samples;
    for (int rep = 0; rep < 9; ++rep) {
        constexpr int kFrames = 200;
        const auto t0 = Clock::now();
        world.Run(kFrames, 0.02f);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        samples.push_back(ms / kFrames);
    }
    return Median(samples);
}

/// Nanoseconds of GetComponent<T>() on an object with ten components, T being the last added.
double LookupNs() {
    World world;
    SceneObject* o = SceneObject::Create("Parts");
    o->AddComponent<Part<1>>();
    o->AddComponent<Part<2>>();
    o->AddComponent<Part<3>>();
    o->AddComponent<Part<4>>();
    o->AddComponent<Part<5>>();
    o->AddComponent<Part<6>>();
    o->AddComponent<Part<7>>();
    o->AddComponent<Part<8>>();
    o->AddComponent<Part<9>>(); // with the transform: ten components
    std::vector<double> samples;
    for (int rep = 0; rep < 9; ++rep) {
        constexpr int kLookups = 2000000;
        const auto t0 = Clock::now();
        for (int i = 0; i < kLookups; ++i) {
            benchmark::DoNotOptimize(o);
            Part<9>* p = o->GetComponent<Part<9>>();
            benchmark::DoNotOptimize(p);
        }
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        samples.push_back(ns / kLookups);
    }
    if (o->componentList().size() != 10) std::printf("warning: %zu components\n", o->componentList().size());
    return Median(samples);
}

} // namespace

int main() {
    SetLogSink([](LogLevel, const std::string&) {});
    const double loop = LoopMsPerFrame();
    const double lookup = LookupNs();
    std::printf("loop: 10000 empty updates: %.3f ms/frame\n", loop);
    std::printf("lookup on 10 components: %.1f ns\n", lookup);
    return 0;
}
