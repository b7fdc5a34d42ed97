// Content files: any text is either loaded (a settings asset, a template that then instantiates
// and is destroyed, a scene that then loads) or refused with errors naming the file. Nothing else
// may happen, however deep, large or self-referring the content is.
#include "engine/assets/RecordJson.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

enum class Mode { Idle, Drive, Park };

} // namespace

template <> struct engine::EnumNames<Mode> {
    static constexpr const char* names[] = {"Idle", "Drive", "Park"};
};

namespace {

/// A settings asset with a field of every kind the loader reads.
class FuzzSettings : public engine::Asset {
public:
    std::string label;
    float gravity = 9.81f;
    int laps = 3;
    bool on = false;
    Mode mode = Mode::Idle;
    engine::Vector3 offset{};
    engine::Quaternion turn{};
    engine::Color tint{};
    std::vector<float> curve;
    std::vector<std::string> names;
    static void Describe(engine::Fields<FuzzSettings>& f) {
        f.field("label", &FuzzSettings::label);
        f.field("gravity", &FuzzSettings::gravity);
        f.field("laps", &FuzzSettings::laps);
        f.field("on", &FuzzSettings::on);
        f.field("mode", &FuzzSettings::mode);
        f.field("offset", &FuzzSettings::offset);
        f.field("turn", &FuzzSettings::turn);
        f.field("tint", &FuzzSettings::tint);
        f.field("curve", &FuzzSettings::curve);
        f.field("names", &FuzzSettings::names);
    }
};

/// A behaviour with references by local id and by path.
class FuzzProbe : public engine::Behaviour {
public:
    float mass = 1;
    int count = 0;
    engine::Ref<engine::Transform> target;
    engine::Ref<FuzzProbe> partner;
    std::vector<engine::Ref<engine::SceneObject>> others;
    engine::AssetRef<FuzzSettings> settings;
    static void Describe(engine::Fields<FuzzProbe>& f) {
        f.field("mass", &FuzzProbe::mass);
        f.field("count", &FuzzProbe::count);
        f.field("target", &FuzzProbe::target);
        f.field("partner", &FuzzProbe::partner);
        f.field("others", &FuzzProbe::others);
        f.field("settings", &FuzzProbe::settings);
    }
    std::string_view typeName() const override { return "FuzzProbe"; }
};

fs::path g_root;
engine::World* g_world = nullptr;

void Write(const std::string& path, const std::string& text) {
    const fs::path file = g_root / (path + ".json");
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::SetLogSink([](engine::LogLevel, const std::string&) {});
    engine::RegisterAssetTypes();
    engine::RegisterComponent<FuzzProbe>("FuzzProbe");
    engine::RegisterAsset<FuzzSettings>("FuzzSettings");
    const char* tmp = std::getenv("TMPDIR");
    g_root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("orvik-fuzz-content-" + std::to_string(getpid()));
    fs::remove_all(g_root);
    // Content the fuzzed file can refer to by path, itself included ("f/input").
    Write("f/settings", R"({"type": "FuzzSettings", "fields": {"label": "base"}})");
    Write("f/part",
          R"({"type": "Template", "root": {"name": "part", "children": [{"template": "f/input"}]}})");
    Write("f/wheel", R"({"type": "Template", "root": {"id": 1, "name": "wheel",
        "components": [{"type": "FuzzProbe", "fields": {"target": 1, "settings": "f/settings"}}]}})");
    engine::Resources::SetRoot(g_root);
    static engine::World world;
    g_world = &world;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Write("f/input", text);
    engine::Resources::UnloadAll();

    std::vector<engine::ContentError> errors;
    auto object = engine::Resources::LoadObject("f/input", typeid(engine::Object), &errors, false);
    if (auto* t = dynamic_cast<engine::Template*>(object.get())) {
        if (engine::SceneObject* o = engine::Instantiate(*t)) engine::Object::DestroyImmediate(o);
        auto part = engine::Resources::TryLoad<engine::Template>("f/part");
        if (part.value)
            if (engine::SceneObject* o = engine::Instantiate(*part.value))
                engine::Object::DestroyImmediate(o);
    }
    // The same text as a scene, and as a plain record.
    errors.clear();
    if (engine::SceneLoader::LoadSceneFile("f/input", "Fuzz", -1, &errors)) g_world->Step(0.02f);
    FuzzSettings record;
    (void)engine::FromJson(record, text);
    (void)engine::ToJson(record);
    // Leave nothing behind for the next input.
    std::vector<engine::Ref<engine::SceneObject>> left(g_world->objects().begin(), g_world->objects().end());
    for (auto& o : left) engine::Object::DestroyImmediate(o.get());
    return 0;
}
