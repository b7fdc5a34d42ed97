/*
 * Reads the scene table and scene files from JSON, checks them, and swaps the world's scenes for a
 * newly built one, either at once or spread over frames. A name or build index goes through
 * Resolve to a table entry, whose file then becomes a SceneData and finally a SceneBuild. The
 * synchronous path runs all of this in one call. The asynchronous path parses on a worker thread,
 * then queues a SceneJob that the world's SceneLoadDriver advances at each frame end. Both paths
 * end in SceneBuild::finish, which unloads the old scenes only after the new one has been built
 * and its fields applied. Errors are gathered as ContentError lists, logged, and handed to the
 * caller or stored on the operation.
 */
#include "engine/assets/SceneLoader.h"

#include "engine/assets/Resources.h"
#include "engine/core/Log.h"

#include <chrono>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>

namespace engine {

// ---------------------------------------------------------------------------------------------
// Scene table and scene files

LoadResult<SceneTable> SceneTable::FromJson(std::string_view text, std::string file) {
    // Collects as many errors as it can in one pass instead of stopping at the first, so a bad
    // member or entry is skipped with continue and the scan goes on. The result gets a value only
    // if the error list is still empty at the end; a partly read table is never returned.
    LoadResult<SceneTable> r;
    auto doc = ParseJsonText(text, file, r.errors);
    if (!doc) return r;
    auto err = [&](std::string path, std::string message) {
        r.errors.push_back({file, std::move(path), std::move(message)});
    };
    if (!doc->is_object()) {
        err("/", std::string("expected a scene table {\"type\": \"SceneTable\", \"scenes\": […]}, got ") +
                     doc->type_name());
        return r;
    }
    auto table = std::make_shared<SceneTable>();
    bool hasScenes = false;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        const std::string& k = it.key();
        if (k == "type") {
            if (!it->is_string() || it->get<std::string>() != "SceneTable")
                err("/type", "expected \"SceneTable\"");
        } else if (k == "scenes") {
            hasScenes = true;
            if (!it->is_array()) {
                err("/scenes", std::string("expected a list of scenes, got ") + it->type_name());
                continue;
            }
            for (size_t i = 0; i < it->size(); ++i) {
                const Json& e = (*it)[i];
                // JSON pointer of the entry, used as the error location: the third scene is
                // "/scenes/2", and a bad name in it is reported at "/scenes/2/name".
                const std::string at = "/scenes/" + std::to_string(i);
                if (!e.is_object()) {
                    err(at, std::string("expected {\"name\": …, \"file\": …}, got ") + e.type_name());
                    continue;
                }
                SceneEntry entry;
                bool hasName = false, hasFile = false;
                for (auto m = e.begin(); m != e.end(); ++m) {
                    if (m.key() == "name" || m.key() == "file") {
                        if (!m->is_string() || m->get_ref<const std::string&>().empty()) {
                            err(at + "/" + m.key(),
                                std::string("expected a non-empty string, got ") + m->type_name());
                            continue;
                        }
                        (m.key() == "name" ? entry.name : entry.file) = m->get<std::string>();
                        (m.key() == "name" ? hasName : hasFile) = true;
                    } else if (m.key() == "title" || m.key() == "panel") {
                        if (!m->is_string()) {
                            err(at + "/" + m.key(), std::string("expected a string, got ") + m->type_name());
                            continue;
                        }
                        (m.key() == "title" ? entry.title : entry.panel) = m->get<std::string>();
                    } else {
                        err(at + "/" + m.key(),
                            "unknown member \"" + m.key() +
                                "\" of a scene entry (expected name, file, title, panel)");
                    }
                }
                if (!hasName) err(at, "missing required member \"name\"");
                if (!hasFile) err(at, "missing required member \"file\"");
                // indexOf sees only the entries already pushed, so this must run before the
                // push_back below. With names A, B, A the error lands on "/scenes/2/name", the
                // later of the two.
                if (hasName && table->indexOf(entry.name) >= 0)
                    err(at + "/name", "duplicate scene name \"" + entry.name + "\"");
                // Pushed even when the entry had errors, so that later duplicates of its name are
                // still found. The recorded errors keep the table from being returned.
                table->scenes_.push_back(std::move(entry));
            }
        } else {
            err("/" + k, "unknown member \"" + k + "\" of a scene table (expected type, scenes)");
        }
    }
    if (!hasScenes) err("/", "missing required member \"scenes\"");
    if (r.errors.empty()) r.value = std::move(table);
    return r;
}

// Linear search with an exact, case-sensitive match. The position found is the scene's build
// index, so reordering the table file renumbers the scenes; -1 means the name is absent.
int SceneTable::indexOf(std::string_view name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].name == name) return static_cast<int>(i);
    return -1;
}

LoadResult<SceneData> SceneData::FromJson(std::string_view text, std::string file) {
    LoadResult<SceneData> r;
    auto doc = ParseJsonText(text, file, r.errors);
    if (!doc) return r;
    return FromDocument(std::move(doc), std::move(file));
}

// Checks an already parsed document, which must not be null. It is split from FromJson so that an
// asynchronous load can parse text on a worker and do this step on the main thread.
LoadResult<SceneData> SceneData::FromDocument(std::shared_ptr<const Json> doc, std::string file) {
    LoadResult<SceneData> r;
    auto err = [&](std::string path, std::string message) {
        r.errors.push_back({file, std::move(path), std::move(message)});
    };
    if (!doc->is_object()) {
        err("/",
            std::string("expected a scene {\"type\": \"Scene\", \"objects\": […]}, got ") + doc->type_name());
        return r;
    }
    // Points into *doc, which the shared_ptr parameter keeps alive while the tree is parsed.
    const Json* objects = nullptr;
    bool hasType = false;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        if (it.key() == "type") {
            hasType = true;
            if (!it->is_string() || it->get<std::string>() != "Scene") err("/type", "expected \"Scene\"");
        } else if (it.key() == "objects") {
            objects = &it.value();
        } else {
            err("/" + it.key(), "unknown member \"" + it.key() + "\" of a scene (expected type, objects)");
        }
    }
    // Unlike in a scene table, where "type" may be left out, a scene must state it. The scan still
    // goes on to "objects" so that both problems are reported together.
    if (!hasType) err("/", "missing required member \"type\"");
    if (!objects) {
        err("/", "missing required member \"objects\"");
        return r;
    }
    if (!objects->is_array()) {
        err("/objects", std::string("expected a list of objects, got ") + objects->type_name());
        return r;
    }
    auto data = std::make_shared<SceneData>();
    ParseObjectTree(doc, *objects, "objects", file, data->tree, r.errors);
    if (r.errors.empty()) r.value = std::move(data);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Building a scene

namespace {

/// Makes a checked scene's objects in a new scene and, once all are made, replaces the others.
class SceneBuild {
public:
    SceneBuild(World& world, std::shared_ptr<const SceneData> data, std::string name, int buildIndex)
        : world_(world), data_(std::move(data)), name_(std::move(name)), buildIndex_(buildIndex) {}

    /// Makes roots until at least `budget` objects were made; true once every root is made.
    bool createSome(size_t budget) {
        if (!created_) {
            created_ = &world_.CreateScene(name_, buildIndex_, true);
            builder_ = std::make_unique<TreeBuilder>(world_, created_);
        }
        const size_t start = builder_->objectsCreated();
        const auto& roots = data_->tree.roots;
        while (next_ < roots.size() && builder_->objectsCreated() - start < budget)
            builder_->CreateRoot(data_->tree, roots[next_++]);
        return next_ >= roots.size();
    }

    /// The new scene was unloaded under the build (another load replaced everything).
    bool lost() const { return created_ && !isLoaded(created_); }

    // Share of objects made so far, from 0 before the first createSome. An empty scene counts as
    // complete, which also avoids dividing by zero.
    float fraction() const {
        const size_t total = data_->tree.objectCount;
        return total
                   ? static_cast<float>(builder_ ? builder_->objectsCreated() : 0) / static_cast<float>(total)
                   : 1.0f;
    }

    // Call once createSome has returned true. Fields are applied before anything old is unloaded,
    // so a failure removes only the new scene and leaves the world's other scenes as they were.
    bool finish(std::vector<ContentError>& errors) {
        if (!builder_->ApplyFields(errors)) {
            builder_->DestroyAll();
            // created_ is dereferenced only while the world still lists it, because the world owns
            // the scene and the pointer does not keep it alive.
            if (isLoaded(created_)) world_.UnloadScene(*created_);
            return false;
        }
        // Collected first, because unloading takes scenes out of the list being walked.
        std::vector<Scene*> others;
        for (auto& s : world_.scenes())
            if (s.get() != created_) others.push_back(s.get());
        for (Scene* s : others) world_.UnloadScene(*s);
        // Activation waits until the old scenes are gone, and sceneLoaded is raised last, so its
        // listeners find the new scene alone and already activated.
        builder_->Activate();
        world_.sceneLoaded(*created_);
        return true;
    }

private:
    // Compares addresses without dereferencing s, so it can be asked about a scene that may
    // already be gone.
    bool isLoaded(Scene* s) const {
        for (auto& x : world_.scenes())
            if (x.get() == s) return true;
        return false;
    }

    World& world_;
    std::shared_ptr<const SceneData> data_;
    std::string name_;
    int buildIndex_;
    Scene* created_ = nullptr;
    std::unique_ptr<TreeBuilder> builder_;
    // Index of the next root to make; it carries the position from one createSome call to the
    // next.
    size_t next_ = 0;
};

// The one scene table in use, together with the errors from reading it. The mutex guards the
// fields while CurrentTable and SetTablePath work on them.
struct TableCache {
    std::mutex mutex;
    std::string path = "scenes/scenes";
    std::string loadedFor; ///< root + path the cached table was read for
    std::shared_ptr<SceneTable> table;
    std::vector<ContentError> errors;
};

TableCache& tableCache() {
    static TableCache c;
    return c;
}

// Returns the cached table and rereads it only when the root or the table path has changed; null
// means it could not be read or had errors. The errors are logged once per read but appended to
// `errors` on each call, so a later caller still learns why there is no table.
std::shared_ptr<SceneTable> CurrentTable(std::vector<ContentError>* errors) {
    TableCache& c = tableCache();
    std::lock_guard lock(c.mutex);
    const std::string key = Resources::Root().string() + "|" + c.path;
    if (c.loadedFor != key) {
        // Set before reading, so a failed read is cached too and a missing file is not looked for
        // again on each call. The key always contains "|", so the empty string left by
        // SetTablePath never matches and forces a read.
        c.loadedFor = key;
        c.table.reset();
        c.errors.clear();
        std::string text, why;
        if (!Resources::ReadText(c.path, ".json", text, &why)) {
            c.errors.push_back({c.path, "/", "no scene table: " + why});
        } else {
            auto r = SceneTable::FromJson(text, c.path + ".json");
            c.table = r.value;
            c.errors = r.errors;
        }
        LogContentErrors(c.errors);
    }
    if (errors) errors->insert(errors->end(), c.errors.begin(), c.errors.end());
    return c.table;
}

/// Reads and checks a scene file (main thread: nested templates load through Resources).
std::shared_ptr<const SceneData> ReadScene(std::string_view contentPath, std::vector<ContentError>& errors) {
    std::string text, why;
    if (!Resources::ReadText(contentPath, ".json", text, &why)) {
        errors.push_back({std::string(contentPath), "/", why});
        return nullptr;
    }
    auto r = SceneData::FromJson(text, std::string(contentPath) + ".json");
    errors.insert(errors.end(), r.errors.begin(), r.errors.end());
    return r.ok() ? r.value : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Asynchronous loads

struct SceneJob {
    enum class Stage { Parsing, Building, Done };
    std::shared_ptr<AsyncOperation> op;
    std::string file;
    // Result of the worker thread. A null document means the read or parse failed and the list
    // says why. It can be taken only once, so advance leaves Parsing or ends the job right after
    // get().
    std::future<std::pair<std::shared_ptr<const Json>, std::vector<ContentError>>> parsed;
    std::shared_ptr<const SceneData> data;
    std::unique_ptr<SceneBuild> build;
    Stage stage = Stage::Parsing;

    // The errors are stored before done() so that a completed handler can read them from the
    // operation.
    void fail(std::vector<ContentError> errors) {
        LogContentErrors(errors);
        op->errors_ = std::move(errors);
        done();
    }
    // The state is set before completed is raised, so handlers see a finished operation. Progress
    // reaches 1 on failure as well, so it does not by itself mean success.
    void done() {
        stage = Stage::Done;
        op->progress_ = 1.0f;
        op->done_ = true;
        op->completed(*op);
    }

    /// One frame's share of the work.
    void advance(World& world) {
        if (stage == Stage::Parsing) {
            // A zero wait only polls, so a slow read or parse never stalls the frame.
            if (parsed.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
            auto [doc, errors] = parsed.get();
            if (!doc) return fail(std::move(errors));
            // Done here and not on the worker because checking a scene may load nested templates
            // through Resources, which belongs on the main thread.
            auto r = SceneData::FromDocument(doc, file);
            if (!r.ok()) return fail(std::move(r.errors));
            data = r.value;
            build = std::make_unique<SceneBuild>(world, data, op->name_, op->buildIndex_);
            stage = Stage::Building;
            op->progress_ = 0.2f;
            return; // objects from the next frame on
        }
        if (stage == Stage::Building) {
            // Tested before any more objects are made, since the builder would otherwise go on
            // adding to a scene that no longer exists. This happens when another load finishes
            // between two frames of this one.
            if (build->lost())
                return fail({{file, "/",
                              "the load was superseded: its scene was unloaded while it was being built"}});
            // At least 1, so a setting of zero or less still makes one root per frame and the load
            // cannot hang.
            const size_t budget = static_cast<size_t>(std::max(1, SceneLoader::asyncObjectsPerFrame));
            const bool all = build->createSome(budget);
            // Parsing counts for the first 0.2 and building for the next 0.75: with 500 of 1000
            // objects made, progress is 0.2 + 0.75 * 0.5 = 0.575. The cap keeps it at or below
            // 0.95 until done() sets 1.
            op->progress_ = std::min(0.2f + 0.75f * build->fraction(), 0.95f);
            if (!all) return;
            std::vector<ContentError> errors;
            if (!build->finish(errors)) return fail(std::move(errors));
            done();
        }
    }
};

namespace {

// Runs one world's asynchronous loads in the order they were requested. Only the front job is
// advanced, so two scenes are never built at the same time by this queue, though the files of
// waiting jobs may already be parsing on their workers.
class SceneLoadDriver final : public Subsystem {
public:
    explicit SceneLoadDriver(World& world) : world_(world) {}
    void FrameEnd() override {
        while (!jobs_.empty()) {
            // A completed handler may queue another load from inside advance. Adding at the back
            // leaves the front job where it is, so this reference stays valid.
            SceneJob& job = *jobs_.front();
            job.advance(world_);
            if (job.stage != SceneJob::Stage::Done) break;
            jobs_.pop_front(); // the next load starts in this frame
        }
    }
    void add(std::unique_ptr<SceneJob> job) { jobs_.push_back(std::move(job)); }

private:
    World& world_;
    std::deque<std::unique_ptr<SceneJob>> jobs_;
};

// Owns the drivers for the life of the program; a world is only handed a raw pointer to its own.
// Because each driver is held by unique_ptr, references returned by DriverOf survive growth of the
// list.
struct Drivers {
    std::mutex mutex;
    std::vector<std::pair<World*, std::unique_ptr<SceneLoadDriver>>> list;
};

Drivers& drivers() {
    static Drivers d;
    return d;
}

// Finds the world's driver, creating and plugging one in on first use. A matching address is not
// enough, since a new world can be allocated where an old one was. The entry is trusted only if
// the world itself reports that same driver; otherwise it is replaced with a fresh one.
SceneLoadDriver& DriverOf(World& world) {
    Drivers& d = drivers();
    std::lock_guard lock(d.mutex);
    auto* plugged = world.GetSubsystem<SceneLoadDriver>();
    for (auto& [w, driver] : d.list)
        if (w == &world) {
            if (driver.get() == plugged) return *driver;
            driver = std::make_unique<SceneLoadDriver>(world); // an earlier world at the same address
            world.AddSubsystem(driver.get());
            return *driver;
        }
    d.list.emplace_back(&world, std::make_unique<SceneLoadDriver>(world));
    world.AddSubsystem(d.list.back().second.get());
    return *d.list.back().second;
}

// Gives failures found before any job is queued the same form as later ones: the caller gets a
// non-null operation that is already done and carries the errors. A temporary SceneJob is used
// just for its fail().
std::shared_ptr<AsyncOperation> FailedOperation(std::vector<ContentError> errors) {
    auto op = std::make_shared<AsyncOperation>();
    SceneJob job;
    job.op = op;
    job.fail(std::move(errors));
    return op;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// SceneLoader

void SceneLoader::SetTablePath(std::string path) {
    TableCache& c = tableCache();
    std::lock_guard lock(c.mutex);
    c.path = std::move(path);
    c.loadedFor.clear();
}

// The cache owns the table, so the pointer is good only until the table is reread after a change
// of root or path. Null when there is no valid table.
const SceneTable* SceneLoader::Table() {
    return CurrentTable(nullptr).get();
}

int SceneLoader::SceneCount() {
    auto t = CurrentTable(nullptr);
    return t ? static_cast<int>(t->scenes().size()) : 0;
}

int SceneLoader::ActiveSceneBuildIndex() {
    World* w = World::currentOrNull();
    return w ? w->activeScene().buildIndex() : -1;
}

// Turns a name or an index into a table entry. A negative index means "look up by name"; otherwise
// the name is ignored for the search. On failure `entry` and `buildIndex` are left untouched and
// `errors` has the reason, including the cached errors of a table that could not be read.
bool SceneLoader::Resolve(std::string_view name, int index, SceneEntry& entry, int& buildIndex,
                          std::vector<ContentError>& errors) {
    auto table = CurrentTable(&errors);
    if (!table) return false;
    if (index < 0) index = table->indexOf(name);
    if (index < 0 || index >= static_cast<int>(table->scenes().size())) {
        std::string what(name.empty() ? "build index " : "\"");
        if (name.empty())
            what += std::to_string(index);
        else
            what.append(name).push_back('"');
        errors.push_back(
            {tableCache().path + ".json", "/scenes", "no scene " + what + " in the scene table"});
        return false;
    }
    entry = table->scenes()[static_cast<size_t>(index)];
    buildIndex = index;
    return true;
}

// Loads a scene completely before returning. buildIndex is only passed on to the new scene, not
// checked against the table. Errors are both logged and appended to the caller's list, and on
// failure the current scenes stay loaded.
bool SceneLoader::LoadSceneFile(std::string_view contentPath, std::string name, int buildIndex,
                                std::vector<ContentError>* errors) {
    std::vector<ContentError> found;
    auto data = ReadScene(contentPath, found);
    bool ok = false;
    if (data) {
        SceneBuild build(World::current(), data, std::move(name), buildIndex);
        // With no limit on the budget, a single call makes all the roots, so finish can follow
        // directly.
        build.createSome(SIZE_MAX);
        ok = build.finish(found);
    }
    LogContentErrors(found);
    if (errors) errors->insert(errors->end(), found.begin(), found.end());
    return ok;
}

bool SceneLoader::LoadScene(std::string_view name, std::vector<ContentError>* errors) {
    SceneEntry entry;
    int index = -1;
    std::vector<ContentError> found;
    if (!Resolve(name, -1, entry, index, found)) {
        LogContentErrors(found);
        if (errors) errors->insert(errors->end(), found.begin(), found.end());
        return false;
    }
    return LoadSceneFile(entry.file, entry.name, index, errors);
}

bool SceneLoader::LoadScene(int buildIndex, std::vector<ContentError>* errors) {
    SceneEntry entry;
    int index = buildIndex;
    std::vector<ContentError> found;
    // A negative index is stopped here because Resolve would take it as a request to search by
    // name. Resolve then never runs, `found` is empty, and the message is built below.
    if (buildIndex < 0 || !Resolve({}, buildIndex, entry, index, found)) {
        if (found.empty())
            found.push_back({tableCache().path + ".json", "/scenes",
                             "no scene build index " + std::to_string(buildIndex) + " in the scene table"});
        LogContentErrors(found);
        if (errors) errors->insert(errors->end(), found.begin(), found.end());
        return false;
    }
    return LoadSceneFile(entry.file, entry.name, index, errors);
}

std::shared_ptr<AsyncOperation> SceneLoader::LoadSceneFileAsync(std::string_view contentPath,
                                                                std::string name, int buildIndex) {
    std::string why;
    // The path is resolved on the calling thread, so a refused or missing file gives a failed
    // operation at once and no job is queued.
    auto file = Resources::Resolve(contentPath, ".json", &why);
    if (!file) return FailedOperation({{std::string(contentPath), "/", why}});

    auto job = std::make_unique<SceneJob>();
    job->op = std::make_shared<AsyncOperation>();
    job->op->name_ = std::move(name);
    job->op->buildIndex_ = buildIndex;
    job->file = std::string(contentPath) + ".json";
    // launch::async starts the work now instead of deferring it to get(), which would leave the
    // poll in advance never seeing it ready. The lambda holds copies of the path and name and
    // touches neither the job nor the world, so it can run while the main thread goes on.
    job->parsed = std::async(std::launch::async, [path = *file, fileName = job->file] {
        std::vector<ContentError> errors;
        std::string text, why;
        if (!Resources::ReadFile(path, text, &why)) {
            errors.push_back({fileName, "/", why});
            return std::make_pair(std::shared_ptr<const Json>(), std::move(errors));
        }
        auto doc = ParseJsonText(text, fileName, errors);
        return std::make_pair(std::move(doc), std::move(errors));
    });
    // Copied before the job is moved into the queue, after which `job` is null.
    auto op = job->op;
    DriverOf(World::current()).add(std::move(job));
    return op;
}

std::shared_ptr<AsyncOperation> SceneLoader::LoadSceneAsync(std::string_view name) {
    SceneEntry entry;
    int index = -1;
    std::vector<ContentError> found;
    if (!Resolve(name, -1, entry, index, found)) return FailedOperation(std::move(found));
    return LoadSceneFileAsync(entry.file, entry.name, index);
}

std::shared_ptr<AsyncOperation> SceneLoader::LoadSceneAsync(int buildIndex) {
    SceneEntry entry;
    int index = buildIndex;
    std::vector<ContentError> found;
    // As in LoadScene, a negative index must not reach Resolve; here the error comes back in a
    // failed operation.
    if (buildIndex < 0 || !Resolve({}, buildIndex, entry, index, found)) {
        if (found.empty())
            found.push_back({tableCache().path + ".json", "/scenes",
                             "no scene build index " + std::to_string(buildIndex) + " in the scene table"});
        return FailedOperation(std::move(found));
    }
    return LoadSceneFileAsync(entry.file, entry.name, index);
}

} // namespace engine
