#pragma once
// Which camera is the main camera now, without a scene search on every call, and an event when it
// changes. The main camera is a camera whose object is tagged "MainCamera".
//
// Change detection is passive: once per rendered frame every enabled camera is handed to
// TryUpdate (the render hook); a tagged camera that differs from the cached one replaces it and is
// announced. Frames of a world without a renderer render nothing and so announce nothing.
// MainCamera repairs a stale cache lazily with the engine's lookup and never announces.
//
// The start-up hooks run ResetStatics then Initialize once per start of play; Cleanup runs when
// the application quits.
#include "engine/core/Object.h"
#include "engine/core/Signal.h"

#include <functional>

namespace engine {
class Camera;
}

class Orvik_MainCameraProvider {
public:
    /// The cached main camera, refreshed by the engine's lookup when it is empty or inactive.
    static engine::Camera* MainCamera();

    /// Subscribers of the change event (one camera argument).
    static engine::Connection AddMainCameraChanged(std::function<void(engine::Camera*)> handler);
    static void RemoveMainCameraChanged(engine::Connection id);
    static size_t MainCameraChangedSubscribers();

    /// Re-reads the engine's lookup; announces a present camera that differs from the cache.
    static void ForceRefresh();
    /// Attaches the render hook of the current world and the quit hook.
    static void Initialize();
    /// Detaches the hooks and empties the cache; subscribers stay.
    static void Cleanup();
    /// Detaches the hooks, empties the cache and drops every subscriber.
    static void ResetStatics();

    /// The render hook: called with every camera that renders.
    static void OnCameraPreCull(engine::Camera* camera);
    static void TryUpdate(engine::Camera* camera);

private:
    static inline engine::Ref<engine::Camera> cachedCamera;
    static inline engine::Signal<engine::Camera*> OnMainCameraChanged;
};

/// Registers the provider's start-up hooks (done at load of this library too; harmless twice).
void Orvik_RegisterMainCameraProviderHooks();
