#pragma once
// Functions that run once at every start of play, before the first scene loads and before any
// component is created, so static caches never carry over from an earlier run in the process.
//
//   ORVIK_STARTUP_HOOK(ResetMyCaches) { cache = nullptr; }
#include <functional>

namespace engine {

void RegisterStartupHook(const char* name, std::function<void()> hook);
/// Runs every registered hook (World::BeginPlay calls this).
void RunStartupHooks();

struct StartupHookRegistrar {
    StartupHookRegistrar(const char* name, void (*fn)()) { RegisterStartupHook(name, fn); }
};

} // namespace engine

#define ORVIK_STARTUP_HOOK(fn)                                                                               \
    static void fn();                                                                                        \
    static ::engine::StartupHookRegistrar fn##_registrar(#fn, &fn);                                          \
    static void fn()
