#pragma once
// A world with physics, a flat asphalt-like ground and the demo vehicles' content, storing its
// settings in a file of its own (a fresh directory per test).
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Renderer.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/UiSystem.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/foundation/Orvik_AssetLoading.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

class CustomizationTest : public ::testing::Test {
protected:
    CustomizationTest() {
        engine::RegisterAssetTypes();
        engine::RegisterPhysicsTypes();
        engine::RegisterRenderTypes();
        engine::RegisterUiTypes();
        Orvik_RegisterFoundationTypes();
        Orvik_RegisterVehicleTypes();
        Orvik_RegisterCustomizationTypes();
        Orvik_RegisterStartupHooks();
        static std::atomic<int> serial{0};
        dir = std::filesystem::temp_directory_path() /
              ("orvik-custom-" + std::to_string(getpid()) + "-" + std::to_string(serial++));
        std::filesystem::remove_all(dir);
        engine::SettingsStore::SetDefaultPath(dir / "settings.db");
        world.BeginPlay();
        engine::SceneObject* ground = engine::SceneObject::Create("Ground");
        ground->transform().setPosition({0, -0.5f, 0});
        ground->AddComponent<engine::BoxCollider>()->setSize({400, 1, 400});
    }
    ~CustomizationTest() override {
        engine::SettingsStore::SetDefaultPath({});
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

public:
    engine::SettingsStore& Store() { return engine::SettingsStore::Default(); }

    /// A demo vehicle standing on the ground at `at`, created (and so loaded from the store).
    Orvik_CarControllerV4* Spawn(const std::string& path = "Vehicles/Sedan",
                                 engine::Vector3 at = {0, 0.1f, 0}) {
        auto tpl = engine::Resources::LoadShared<engine::Template>(path);
        if (!tpl) return nullptr;
        engine::SceneObject* o = engine::Instantiate(*tpl, at, engine::Quaternion::identity());
        return o ? o->GetComponent<Orvik_CarControllerV4>() : nullptr;
    }
    /// Runs frames of 20 ms (one physics step each).
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Step(0.02f);
    }

protected:
    std::filesystem::path dir;
    engine::World world;
    engine::PhysicsWorld physics{world};
};
