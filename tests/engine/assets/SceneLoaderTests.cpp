// Scenes from the scene table: loading by name and index, replacing the current scene, keeping
// objects marked to survive, the loaded notification, and asynchronous loads over frames.
#include "engine/assets/SceneLoader.h"

#include "AssetsTestTypes.h"

#include <gtest/gtest.h>

#include <thread>

using engine::SceneLoader;
using engine::SceneObject;

// Writes a table of three scenes and loads them through SceneLoader, at once or over frames, while
// checking what lives in world_. A load first checks the content, then builds objects, then
// replaces the current scene and signals sceneLoaded; bad content ends it with the old scene still
// active. Asynchronous loads move on only while the tests call world_.Step, and parse on a worker
// thread. The per-frame budget asyncObjectsPerFrame is static, so a test that lowers it has to put
// it back.
class Scenes : public ContentFixture {
protected:
    void SetUp() override {
        // The base has to run first, since the lines below use its content root and world_.
        ContentFixture::SetUp();
        SceneLoader::SetTablePath("scenes/scenes");
        // The position in the table is the build index: Menu is 0, Track 1 and Broken 2. The tests
        // rely on this order.
        write("scenes/scenes", R"({"type": "SceneTable", "scenes": [
            {"name": "Menu", "file": "scenes/Menu"},
            {"name": "Track", "file": "scenes/Track"},
            {"name": "Broken", "file": "scenes/Broken"}
        ]})");
        write("scenes/Menu", R"({"type": "Scene", "objects": [{"name": "Title"}]})");
        // The Car's target names Start by id, and Sign is inactive. With three roots, an
        // asynchronous load at one root per frame takes three building frames.
        write("scenes/Track", R"({"type": "Scene", "objects": [
            {"id": 1, "name": "Start", "position": [0, 0, 1]},
            {"name": "Car", "components": [{"type": "Probe", "fields": {"target": 1, "count": 4}}],
             "children": [{"name": "Wheel"}, {"name": "Wheel"}]},
            {"name": "Sign", "active": false}
        ]})");
        write("scenes/Broken", R"({"type": "Scene", "objects": [{"components": [{"type": "Nope"}]}]})");
        // Records each notification by build index, so loaded_ shows both the order of completed
        // loads and that failed ones sent none.
        world_.sceneLoaded.Connect([this](engine::Scene& s) { loaded_.push_back(s.buildIndex()); });
    }
    // Looks through the full object list and so counts inactive objects, which FindObject does not
    // return. The alive() test leaves out destroyed objects that are still listed until the frame
    // ends.
    int live(std::string_view name) {
        int n = 0;
        for (SceneObject* o : world_.objects())
            if (o->alive() && o->name() == name) ++n;
        return n;
    }
    std::vector<int> loaded_;
};

TEST_F(Scenes, LoadByNameOrIndexReplacesTheSceneAndKeepsPersistentObjects) {
    SceneObject* keeper = SceneObject::Create("Keeper");
    world_.DontDestroyOnLoad(keeper);
    SceneObject::Create("Leftover");

    ASSERT_TRUE(SceneLoader::LoadScene("Track"));
    EXPECT_EQ(SceneLoader::ActiveSceneBuildIndex(), 1);
    EXPECT_EQ(world_.activeScene().name(), "Track");
    EXPECT_EQ(live("Leftover"), 0);
    EXPECT_EQ(live("Keeper"), 1);
    SceneObject* car = world_.FindObject("Car");
    ASSERT_TRUE(car);
    auto* probe = car->GetComponent<Probe>();
    // The field is a Transform reference while id 1 names an object, so the loader has to hand
    // over that object's transform.
    EXPECT_EQ(probe->target.get(), &world_.FindObject("Start")->transform());
    EXPECT_EQ(probe->count, 4);
    EXPECT_EQ(live("Wheel"), 2);
    EXPECT_EQ(live("Sign"), 1);
    EXPECT_FALSE(world_.FindObject("Sign")) << "inactive objects load inactive";

    ASSERT_TRUE(SceneLoader::LoadScene(0));
    world_.Step(0.02f); // objects of the unloaded scene may go at the end of a frame
    EXPECT_EQ(SceneLoader::ActiveSceneBuildIndex(), 0);
    EXPECT_EQ(live("Car"), 0);
    EXPECT_EQ(live("Title"), 1);
    EXPECT_TRUE(keeper->alive());
    // One entry per load: Track (1), then Menu (0).
    EXPECT_EQ(loaded_, (std::vector<int>{1, 0}));
}

TEST_F(Scenes, BadOrUnknownScenesLeaveTheCurrentSceneAlone) {
    ASSERT_TRUE(SceneLoader::LoadScene("Menu"));
    engine::LogCapture log;
    std::vector<engine::ContentError> errors;
    EXPECT_FALSE(SceneLoader::LoadScene("Broken", &errors));
    ASSERT_EQ(errors.size(), 1u);
    // The text joins the file with the path of the failing value inside it: first object, first
    // component, its type.
    EXPECT_EQ(errors[0].text(),
              "scenes/Broken.json: /objects/0/components/0/type: unknown component type \"Nope\"");
    EXPECT_FALSE(SceneLoader::LoadScene("Nowhere"));
    // The table has indices 0 to 2, so 7 lies past its end and -1 before its start.
    EXPECT_FALSE(SceneLoader::LoadScene(7));
    EXPECT_FALSE(SceneLoader::LoadScene(-1));
    // One line for each of the four failed calls, including the one that also returned its errors
    // through the list.
    EXPECT_EQ(log.count("Orvik: "), 4);
    EXPECT_EQ(SceneLoader::ActiveSceneBuildIndex(), 0);
    EXPECT_EQ(live("Title"), 1);
    EXPECT_EQ(loaded_, (std::vector<int>{0}));
}

TEST_F(Scenes, AsyncLoadReportsProgressOverFramesThenActivates) {
    ASSERT_TRUE(SceneLoader::LoadScene("Menu"));
    // One root per frame spreads the build out, so the frames in between can be observed.
    SceneLoader::asyncObjectsPerFrame = 1;
    auto op = SceneLoader::LoadSceneAsync("Track");
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->isDone());
    EXPECT_EQ(op->progress(), 0.0f);
    int completions = 0;
    op->completed.Connect([&](engine::AsyncOperation&) { ++completions; });

    std::vector<float> progress;
    bool menuShownWhileLoading = true;
    // The frame limit turns a load that never finishes into a failed check instead of a hang.
    for (int frame = 0; frame < 100000 && !op->isDone(); ++frame) {
        world_.Step(1.0f / 60.0f);
        progress.push_back(op->progress());
        if (!op->isDone()) {
            menuShownWhileLoading = menuShownWhileLoading && world_.FindObject("Title") != nullptr;
            EXPECT_EQ(world_.FindObject("Car"), nullptr)
                << "nothing of the new scene is live before it is done";
            // Progress stays 0 until the worker is done, so giving up the time slice keeps the
            // loop from using up its frames first.
            if (op->progress() == 0.0f) std::this_thread::yield(); // the worker is still parsing
        }
    }
    // Restored before the ASSERT below, which would leave the function on failure and skip it.
    SceneLoader::asyncObjectsPerFrame = 500;
    ASSERT_TRUE(op->isDone());
    EXPECT_TRUE(op->succeeded());
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(menuShownWhileLoading) << "the old scene stays until the new one is complete";
    // progress never goes back, stays in 0..1, ends at 1, and the objects took several frames
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    EXPECT_GE(progress.front(), 0.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    // Collects the values strictly between 0 and 1 and drops repeats, because the number of frames
    // spent at 0 depends on the worker's speed.
    std::vector<float> distinct;
    for (float p : progress)
        if (p > 0 && p < 1 && (distinct.empty() || distinct.back() != p)) distinct.push_back(p);
    // checked, then one root (with its children) per frame: Start, Car and its wheels, Sign
    EXPECT_EQ(distinct.size(), 3u);

    EXPECT_EQ(SceneLoader::ActiveSceneBuildIndex(), 1);
    EXPECT_TRUE(world_.FindObject("Car"));
    EXPECT_EQ(live("Title"), 0) << "the old scene goes with the frame that finished the load";
    world_.Step(1.0f / 60.0f);
    EXPECT_EQ(live("Title"), 0);
    EXPECT_EQ(loaded_, (std::vector<int>{0, 1}));
}

// Something destroys an object the load made in an earlier frame (an object of the new scene is
// found and destroyed, at once or at the end of the frame): the load carries on, a field that
// named it is left empty, and activation leaves it out.
TEST_F(Scenes, AsyncLoadLosingAnObjectMidBuildCarriesOn) {
    struct Case {
        const char* name;
        const char* victim;
        bool immediate;
    };
    const Case cases[] = {{"target of a field, at once", "Start", true},
                          {"target of a field, deferred", "Start", false},
                          {"object with a pending component, at once", "Car", true},
                          {"a root with children, deferred", "Car", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Going back to Menu gives each case the same start and unloads the Track scene of the
        // case before.
        ASSERT_TRUE(SceneLoader::LoadScene("Menu"));
        SceneLoader::asyncObjectsPerFrame = 1;
        auto op = SceneLoader::LoadSceneAsync("Track");
        bool destroyed = false;
        for (int frame = 0; frame < 100000 && !op->isDone(); ++frame) {
            // Stepping before the search gives objects of the previous case's Track a frame end to
            // go, so the victim found below belongs to the new load.
            world_.Step(1.0f / 60.0f);
            if (!destroyed)
                for (SceneObject* o : world_.objects())
                    if (o->name() == c.victim) {
                        destroyed = true;
                        if (c.immediate)
                            engine::Object::DestroyImmediate(o);
                        else
                            engine::Object::Destroy(o);
                        // Leaves the loop right after the destroy call, which may change the list
                        // being walked.
                        break;
                    }
            if (op->progress() == 0.0f) std::this_thread::yield();
        }
        SceneLoader::asyncObjectsPerFrame = 500;
        ASSERT_TRUE(destroyed);
        ASSERT_TRUE(op->isDone());
        EXPECT_TRUE(op->succeeded());
        // One more frame lets a deferred destruction take effect before the counts are checked.
        world_.Step(1.0f / 60.0f);
        EXPECT_EQ(live(c.victim), 0);
        EXPECT_EQ(SceneLoader::ActiveSceneBuildIndex(), 1);
        // Losing Start empties just the field that named it, and Car keeps its other values.
        // Losing Car takes its wheels along and leaves Start in place.
        if (std::string(c.victim) == "Start") {
            SceneObject* car = world_.FindObject("Car");
            ASSERT_TRUE(car);
            auto* probe = car->GetComponent<Probe>();
            ASSERT_TRUE(probe);
            EXPECT_EQ(probe->count, 4);
            EXPECT_FALSE(probe->target) << "the named object is gone: the field is empty";
        } else {
            EXPECT_EQ(live("Wheel"), 0);
            EXPECT_TRUE(world_.FindObject("Start"));
        }
    }
}

TEST_F(Scenes, AsyncLoadOfBadContentEndsWithErrors) {
    engine::LogCapture log;
    auto op = SceneLoader::LoadSceneAsync("Broken");
    for (int frame = 0; frame < 100000 && !op->isDone(); ++frame) {
        world_.Step(1.0f / 60.0f);
        std::this_thread::yield();
    }
    ASSERT_TRUE(op->isDone());
    EXPECT_FALSE(op->succeeded());
    ASSERT_EQ(op->errors().size(), 1u);
    // The worker's failure is logged once, however many frames the loop ran.
    EXPECT_EQ(log.count("unknown component type \"Nope\""), 1);

    auto missing = SceneLoader::LoadSceneAsync("Nowhere");
    // An unknown name still yields an operation, one that is finished and failed without a single
    // frame.
    EXPECT_TRUE(missing->isDone());
    EXPECT_FALSE(missing->succeeded());
    EXPECT_TRUE(loaded_.empty());
}
