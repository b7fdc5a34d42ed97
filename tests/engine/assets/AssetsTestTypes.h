/*
 * Lets the content tests load JSON into types whose fields and callbacks they can inspect. Each
 * type's Describe binds JSON field names to members, and the registration function ties the type
 * names used in content files to the classes. The fixture registers the types, then points
 * Resources at an empty directory that the tests fill through write(). Probe logs its callbacks in
 * a list shared by its instances, which the fixture clears before each test.
 */
#pragma once
// Small component, asset and record types for the content tests, and a fixture with a private
// content root in a temporary directory.
#include "engine/assets/Reflection.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

enum class ProbeMode { Idle, Drive, Park };
// The names must stand in the order of the enumerators, so that "Drive" at index 1 matches
// ProbeMode::Drive.
template <> struct engine::EnumNames<ProbeMode> {
    static constexpr const char* names[] = {"Idle", "Drive", "Park"};
};

class ProbeSettings : public engine::Asset {
public:
    std::string label;
    float gravity = 9.81f;
    int laps = 3;
    static void Describe(engine::Fields<ProbeSettings>& f) {
        // A file without a label is refused, while gravity and laps may be left out.
        f.field("label", &ProbeSettings::label).required();
        f.field("gravity", &ProbeSettings::gravity);
        f.field("laps", &ProbeSettings::laps);
    }
};

// A second asset type, needed to check that a reference to an asset of the wrong type is refused.
class OtherSettings : public engine::Asset {
public:
    int value = 0;
    static void Describe(engine::Fields<OtherSettings>& f) { f.field("value", &OtherSettings::value); }
};

/// A behaviour with one field of most kinds; it notes what it sees when it is created.
class Probe : public engine::Behaviour {
public:
    float mass = 1;
    int count = 0;
    ProbeMode mode = ProbeMode::Idle;
    engine::Vector3 offset{};
    engine::Ref<engine::Transform> target;
    engine::Ref<Probe> partner;
    std::vector<engine::Ref<engine::SceneObject>> others;
    engine::AssetRef<ProbeSettings> settings;

    // what OnCreate saw
    int probesInTreeAtCreate = -1;
    // False also before OnCreate has run; the count above tells the two cases apart, since it is
    // -1 until then.
    bool partnerResolvedAtCreate = false;
    static inline std::vector<std::string> events;

    // The members that record what OnCreate saw are left out, so content can't set them.
    static void Describe(engine::Fields<Probe>& f) {
        f.field("mass", &Probe::mass);
        f.field("count", &Probe::count);
        f.field("mode", &Probe::mode);
        f.field("offset", &Probe::offset);
        f.field("target", &Probe::target);
        f.field("partner", &Probe::partner);
        f.field("others", &Probe::others);
        f.field("settings", &Probe::settings);
    }
    std::string_view typeName() const override { return "Probe"; }
    void OnCreate() override {
        // Counting from the root rather than from this object shows whether the rest of the tree
        // already existed when the callback ran.
        engine::Transform* root = transform().root();
        probesInTreeAtCreate =
            static_cast<int>(root->sceneObject().GetComponentsInChildren<Probe>(true).size());
        partnerResolvedAtCreate = static_cast<bool>(partner);
        events.push_back("create " + sceneObject().name());
    }
    void OnEnable() override { events.push_back("enable " + sceneObject().name()); }
};

/// A plain component with no callbacks.
class Marker : public engine::Component {
public:
    int tagValue = 0;
    static void Describe(engine::Fields<Marker>& f) { f.field("tagValue", &Marker::tagValue); }
    std::string_view typeName() const override { return "Marker"; }
};

// Runs before each test of the fixture, so registering the same name again in one process has to
// be harmless.
inline void RegisterAssetsTestTypes() {
    engine::RegisterAssetTypes();
    engine::RegisterComponent<Probe>("Probe");
    // Marker derives from Component and not Behaviour, so an "enabled" member in its entry is an
    // error.
    engine::RegisterComponent<Marker>("Marker");
    engine::RegisterAsset<ProbeSettings>("ProbeSettings");
    engine::RegisterAsset<OtherSettings>("OtherSettings");
}

/// A fresh content root under the temporary directory, removed afterwards; a world.
class ContentFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAssetsTestTypes();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Suite, test name and process id keep tests that run in parallel out of each other's
        // files.
        base_ =
            std::filesystem::temp_directory_path() / ("orvik_assets_" + std::string(info->test_suite_name()) +
                                                      "_" + info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(base_);
        // The root lies one level below base_, so a path such as "../outside" still ends up inside
        // the directory that TearDown removes.
        root_ = base_ / "content";
        std::filesystem::create_directories(root_);
        engine::Resources::SetRoot(root_);
        Probe::events.clear();
    }
    void TearDown() override {
        engine::Resources::SetRoot({});
        // With an error code remove_all doesn't throw, so a failed clean-up doesn't fail the test.
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }
    /// Writes `<root>/<path>.json`.
    void write(const std::string& path, const std::string& text) {
        auto file = root_ / (path + ".json");
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on file
        // before a test loads it.
        std::ofstream(file) << text;
    }

    std::filesystem::path base_, root_;
    // As a member, the world is destroyed only after TearDown has reset the root and removed the
    // files.
    engine::World world_;
};
