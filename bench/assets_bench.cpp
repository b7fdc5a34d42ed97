// Content loading figures: a scene of 2,000 objects with 6 components each, loaded from its
// JSON file (read, parse, check, build, activate), and the same scene loaded over frames.
//   target: scene load 2000x6 at most 50 ms
#include "engine/assets/RecordJson.h"
#include "engine/assets/Reflection.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/core/World.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Writes a generated scene to a temporary directory as JSON and times the loader on it, first in
// single calls, then spread over frames. The small component types give the loader different kinds
// of field to fill: numbers, vectors, colours, an enum, a curve, a list and references by id.
// Their registered names and field names are the same strings that SceneText writes, so the three
// must change together. The types are registered and the resource root set before the first load,
// and each load has its own World.
enum class BenchKind { Small, Medium, Large };
} // namespace
// A specialisation must stand in a namespace that encloses engine, so the unnamed namespace is
// closed before it and reopened after. The names follow the order of the enumerators, their only
// link to the values; the scene text uses "Medium".
template <> struct engine::EnumNames<BenchKind> {
    static constexpr const char* names[] = {"Small", "Medium", "Large"};
};

namespace {

class BenchBody : public engine::Behaviour {
public:
    float mass = 1;
    engine::Vector3 centerOfMass{};
    bool kinematic = false;
    static void Describe(engine::Fields<BenchBody>& f) {
        f.field("mass", &BenchBody::mass);
        f.field("centerOfMass", &BenchBody::centerOfMass);
        f.field("kinematic", &BenchBody::kinematic);
    }
};
class BenchShape : public engine::Component {
public:
    engine::Vector3 size{1, 1, 1};
    BenchKind kind = BenchKind::Small;
    static void Describe(engine::Fields<BenchShape>& f) {
        f.field("size", &BenchShape::size);
        f.field("kind", &BenchShape::kind);
    }
};
// Both fields are written in the scene as ids: target takes an object's id, body the id of a
// BenchBody component. This makes the load resolve references as well as plain values.
class BenchLink : public engine::Behaviour {
public:
    engine::Ref<engine::Transform> target;
    engine::Ref<BenchBody> body;
    static void Describe(engine::Fields<BenchLink>& f) {
        f.field("target", &BenchLink::target);
        f.field("body", &BenchLink::body);
    }
};
class BenchLight : public engine::Behaviour {
public:
    engine::Color color{1, 1, 1, 1};
    float intensity = 1;
    static void Describe(engine::Fields<BenchLight>& f) {
        f.field("color", &BenchLight::color);
        f.field("intensity", &BenchLight::intensity);
    }
};
class BenchCurve : public engine::Component {
public:
    engine::AnimationCurve curve;
    static void Describe(engine::Fields<BenchCurve>& f) { f.field("curve", &BenchCurve::curve); }
};
class BenchLabel : public engine::Component {
public:
    std::string text;
    std::vector<int> values;
    static void Describe(engine::Fields<BenchLabel>& f) {
        f.field("text", &BenchLabel::text);
        f.field("values", &BenchLabel::values);
    }
};

// Ids run on from 1, two per object: the first root takes 1 and its body 2, its three children 3
// to 8, and the next root starts at 9. Zero is never given out, so it can mean "no link".
std::string SceneText(int roots, int childrenPerRoot) {
    std::string s = R"({"type": "Scene", "objects": [)";
    int64_t id = 1;
    // Returns the object's text without its closing brace, with its id, so that the caller can
    // still append children before closing it.
    auto object = [&](const std::string& name, int64_t linkTo) {
        const int64_t self = id++, body = id++;
        std::string o = "{\"id\": " + std::to_string(self) + ", \"name\": \"" + name +
                        "\", \"position\": [1.5, 0, " + std::to_string(self % 97) +
                        "], \"rotation\": [0, 90, 0]," + " \"components\": [";
        o += "{\"type\": \"BenchBody\", \"id\": " + std::to_string(body) +
             ", \"fields\": {\"mass\": 1200.5, \"centerOfMass\": [0, -0.2, 0.1], \"kinematic\": false}},";
        o += R"({"type": "BenchShape", "fields": {"size": [1.8, 1.2, 4.1], "kind": "Medium"}},)";
        // A root passes 0 and so targets itself; a child targets its root. The body reference
        // stays within the object.
        o += "{\"type\": \"BenchLink\", \"fields\": {\"target\": " + std::to_string(linkTo ? linkTo : self) +
             ", \"body\": " + std::to_string(body) + "}},";
        o += R"({"type": "BenchLight", "fields": {"color": [1, 0.9, 0.8, 1], "intensity": 2.5}},)";
        o += R"({"type": "BenchCurve", "fields": {"curve": [[0, 0, 0, 1], [1, 1, 1, 0]]}},)";
        o += R"({"type": "BenchLabel", "fields": {"text": "label", "values": [1, 2, 3]}}])";
        return std::make_pair(o, self);
    };
    for (int r = 0; r < roots; ++r) {
        auto [root, rootId] = object("Root" + std::to_string(r), 0);
        root += ", \"children\": [";
        for (int c = 0; c < childrenPerRoot; ++c) {
            auto [child, childId] = object("Child", rootId);
            (void)childId;
            // The comma is left out after the last child, since JSON allows no trailing comma; the
            // roots below do the same.
            root += child + "}" + (c + 1 < childrenPerRoot ? "," : "");
        }
        root += "]}";
        s += root + (r + 1 < roots ? "," : "");
    }
    return s + "]}";
}

double Ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main() {
    engine::RegisterComponent<BenchBody>("BenchBody");
    engine::RegisterComponent<BenchShape>("BenchShape");
    engine::RegisterComponent<BenchLink>("BenchLink");
    engine::RegisterComponent<BenchLight>("BenchLight");
    engine::RegisterComponent<BenchCurve>("BenchCurve");
    engine::RegisterComponent<BenchLabel>("BenchLabel");

    namespace fs = std::filesystem;
    // The process id keeps runs at the same time out of each other's directory.
    const fs::path root = fs::temp_directory_path() / ("orvik_assets_bench_" + std::to_string(::getpid()));
    fs::create_directories(root / "scenes");
    const std::string text = SceneText(500, 3); // 2,000 objects, 12,000 components
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the first load.
    std::ofstream(root / "scenes/Big.json") << text;
    engine::Resources::SetRoot(root);

    std::vector<double> times;
    size_t objects = 0;
    for (int run = 0; run < 7; ++run) {
        // A new world for each run keeps one load's objects out of the next. It is built before
        // the clock starts and destroyed after it is read, so neither cost is counted.
        engine::World world;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = engine::SceneLoader::LoadSceneFile("scenes/Big", "Big", 0);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            std::printf("scene load failed\n");
            return 1;
        }
        objects = world.objects().size();
        times.push_back(Ms(t1 - t0));
    }
    // With seven runs sorted, index 7 / 2 = 3 is the median and the front is the best.
    std::sort(times.begin(), times.end());
    std::printf("scene file: %.1f KB, %zu objects built\n", text.size() / 1024.0, objects);
    std::printf("scene load 2000x6: %.2f ms (median of %zu; best %.2f ms; target <= 50 ms)\n",
                times[times.size() / 2], times.size(), times.front());

    // The same over frames: how many frames and how long the frames that build objects take.
    {
        engine::World world;
        const auto t0 = std::chrono::steady_clock::now();
        auto op = engine::SceneLoader::LoadSceneFileAsync("scenes/Big", "Big", 0);
        int frames = 0;
        double worst = 0;
        // frames of a 60 Hz game: the parse runs on its worker meanwhile
        while (!op->isDone() && Ms(std::chrono::steady_clock::now() - t0) < 10000) {
            // Only the step counts towards the longest frame, while the total printed below also
            // includes the sleeps.
            const auto f0 = std::chrono::steady_clock::now();
            world.Step(1.0f / 60.0f);
            const auto f1 = std::chrono::steady_clock::now();
            worst = std::max(worst, Ms(f1 - f0));
            ++frames;
            // The wait is measured from the frame's start: a 4 ms step sleeps about 12.7 ms, and
            // one longer than 16.667 ms goes straight on.
            std::this_thread::sleep_until(f0 + std::chrono::microseconds(16667));
        }
        std::printf("async scene load 2000x6: %.2f ms over %d frames (%d objects per frame), longest frame "
                    "%.2f ms, %s\n",
                    Ms(std::chrono::steady_clock::now() - t0), frames,
                    engine::SceneLoader::asyncObjectsPerFrame, worst, op->succeeded() ? "ok" : "FAILED");
    }

    engine::Resources::SetRoot({});
    fs::remove_all(root);
    const double median = times[times.size() / 2];
    // The exit code is 0 within the target, 2 when the median misses it and 1 when a load fails;
    // the load over frames is only reported.
    return median <= 50.0 ? 0 : 2;
}
