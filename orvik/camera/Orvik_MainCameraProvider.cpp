#include "orvik/camera/Orvik_MainCameraProvider.h"

#include "engine/core/SceneObject.h"
#include "engine/core/StartupHooks.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

#include <atomic>
#include <memory>
#include <vector>

namespace {

// The render hook of one world: after the world's other subsystems have run their render step it
// hands every enabled camera of the world, in render order, to the provider. A world without a
// renderer draws nothing and so reports nothing. Watchers are kept for the whole process: a world
// holds a plain pointer to its watcher and may outlive the provider's interest in it.
class CameraWatcher final : public engine::Subsystem {
public:
    explicit CameraWatcher(engine::World& world) : world_(&world) {}
    void Render() override {
        if (!active || !world_->GetSubsystem<engine::Renderer>()) return;
        for (engine::Camera* camera : engine::Camera::allCameras())
            if (&camera->world() == world_) Orvik_MainCameraProvider::OnCameraPreCull(camera);
    }
    void Quit() override {
        if (active) Orvik_MainCameraProvider::Cleanup();
    }
    engine::World* world() const { return world_; }
    bool active = true;

private:
    engine::World* world_;
};

std::vector<std::unique_ptr<CameraWatcher>>& Watchers() {
    static std::vector<std::unique_ptr<CameraWatcher>> watchers;
    return watchers;
}
CameraWatcher* g_hooked = nullptr;

void DetachHooks() {
    if (!g_hooked) return;
    g_hooked->active = false;
    // Only the current world is known to be alive; a watcher of a world gone already is inert.
    if (engine::World* w = engine::World::currentOrNull(); w && w == g_hooked->world())
        w->RemoveSubsystem(g_hooked);
    g_hooked = nullptr;
}

} // namespace

engine::Camera* Orvik_MainCameraProvider::MainCamera() {
    engine::Camera* cached = cachedCamera.get();
    if (!cached || !cached->sceneObject().activeInHierarchy()) cachedCamera = engine::Camera::main();
    return cachedCamera.get();
}

engine::Connection
Orvik_MainCameraProvider::AddMainCameraChanged(std::function<void(engine::Camera*)> handler) {
    return OnMainCameraChanged.Connect(std::move(handler));
}

void Orvik_MainCameraProvider::RemoveMainCameraChanged(engine::Connection id) {
    OnMainCameraChanged.Disconnect(id);
}

size_t Orvik_MainCameraProvider::MainCameraChangedSubscribers() {
    return OnMainCameraChanged.size();
}

void Orvik_MainCameraProvider::ForceRefresh() {
    engine::Camera* old = cachedCamera.get();
    cachedCamera = engine::Camera::main();
    engine::Camera* now = cachedCamera.get();
    if (now && now != old) OnMainCameraChanged(now);
}

void Orvik_MainCameraProvider::Initialize() {
    DetachHooks();
    engine::World* world = engine::World::currentOrNull();
    if (!world) return;
    Watchers().push_back(std::make_unique<CameraWatcher>(*world));
    g_hooked = Watchers().back().get();
    world->AddSubsystem(g_hooked);
}

void Orvik_MainCameraProvider::Cleanup() {
    DetachHooks();
    cachedCamera.reset();
}

void Orvik_MainCameraProvider::ResetStatics() {
    DetachHooks();
    cachedCamera.reset();
    OnMainCameraChanged.Clear();
}

void Orvik_MainCameraProvider::OnCameraPreCull(engine::Camera* camera) {
    TryUpdate(camera);
}

void Orvik_MainCameraProvider::TryUpdate(engine::Camera* camera) {
    if (!camera || camera == cachedCamera.get() || !camera->alive()) return;
    if (!camera->sceneObject().CompareTag("MainCamera")) return;
    cachedCamera = camera;
    OnMainCameraChanged(camera);
}

namespace {
std::atomic<bool> g_hooksRegistered{false};
}

void Orvik_RegisterMainCameraProviderHooks() {
    if (g_hooksRegistered.exchange(true)) return;
    // Reset first, then attach to the world that begins play.
    engine::RegisterStartupHook("Orvik_MainCameraProvider.ResetStatics",
                                &Orvik_MainCameraProvider::ResetStatics);
    engine::RegisterStartupHook("Orvik_MainCameraProvider.Initialize", &Orvik_MainCameraProvider::Initialize);
}

namespace {
[[maybe_unused]] const bool g_registeredAtLoad = (Orvik_RegisterMainCameraProviderHooks(), true);
}
