#pragma once
// Scenes: the scene table (build index -> name -> file) and loading a scene by name or index,
// replacing the current one, at once or spread over frames.
//
// The table is the content file "scenes/scenes" ({"type": "SceneTable", "scenes": [{"name":
// "Main", "file": "scenes/Main"}, …]}; the build index is the position in the list). A row may
// also carry a "title" and a "panel" for the game's menus. A scene
// file is {"type": "Scene", "objects": [object entries …]} (see assets/README.md).
//
// Loading builds the new scene's objects inactive in a new scene, sets their fields, then
// unloads the other scenes (objects moved with World::DontDestroyOnLoad stay), activates the new
// objects and raises World::sceneLoaded with the scene (its buildIndex()). Bad content leaves the
// current scene as it is and reports every error.
//
// Asynchronous loads read and parse the file on a worker thread; the objects are made on the
// main thread by the world's frames (a subsystem polled at the end of each frame), at most
// `asyncObjectsPerFrame` objects per frame. Poll the operation's progress (0..1) and isDone().
#include "engine/assets/ContentJson.h"
#include "engine/core/Signal.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct SceneEntry {
    std::string name;
    std::string file;  ///< content path of the scene file
    std::string title; ///< optional: what a menu calls it (empty: the name)
    std::string panel; ///< optional: which menu panel lists it (the game's own names)
};

class SceneTable {
public:
    static LoadResult<SceneTable> FromJson(std::string_view text, std::string file = "scene table");
    const std::vector<SceneEntry>& scenes() const { return scenes_; }
    /// Build index of a scene name, -1 when the table has no such scene.
    int indexOf(std::string_view name) const;

private:
    std::vector<SceneEntry> scenes_;
};

/// A parsed and checked scene file.
struct SceneData {
    ObjectTree tree;
    static LoadResult<SceneData> FromJson(std::string_view text, std::string file = "scene");
    static LoadResult<SceneData> FromDocument(std::shared_ptr<const Json> document, std::string file);
};

/// The progress of an asynchronous scene load.
class AsyncOperation {
public:
    float progress() const { return progress_; } ///< 0..1, 1 once done
    bool isDone() const { return done_; }
    bool succeeded() const { return done_ && errors_.empty(); }
    const std::vector<ContentError>& errors() const { return errors_; }
    const std::string& sceneName() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    /// Raised once when done (succeeded or not).
    Signal<AsyncOperation&> completed;

private:
    friend class SceneLoader;
    friend struct SceneJob;
    float progress_ = 0;
    bool done_ = false;
    std::vector<ContentError> errors_;
    std::string name_;
    int buildIndex_ = -1;
};

class SceneLoader {
public:
    /// Loads a scene of the table now. False when it is not in the table or does not load (the
    /// errors are logged and, when asked for, returned).
    static bool LoadScene(std::string_view name, std::vector<ContentError>* errors = nullptr);
    static bool LoadScene(int buildIndex, std::vector<ContentError>* errors = nullptr);
    /// Loads a scene file that need not be in the table (tools, tests), with the given name and
    /// build index.
    static bool LoadSceneFile(std::string_view contentPath, std::string name, int buildIndex,
                              std::vector<ContentError>* errors = nullptr);

    /// Starts loading a scene over the next frames of the current world. A name or index not in
    /// the table gives an operation that is already done, with the error.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
    static std::shared_ptr<AsyncOperation> LoadSceneFileAsync(std::string_view contentPath, std::string name,
                                                              int buildIndex);

    /// Build index of the current world's active scene (-1 for a scene not from the table).
    static int ActiveSceneBuildIndex();
    /// The scene table (null when it is missing or bad; logged once). Re-read after SetTablePath
    /// or a new content root.
    static const SceneTable* Table();
    static int SceneCount();
    /// Content path of the table; default "scenes/scenes".
    static void SetTablePath(std::string path);

    /// Objects an asynchronous load makes per frame (at least 1).
    static inline int asyncObjectsPerFrame = 500;

private:
    static bool Resolve(std::string_view name, int index, SceneEntry& entry, int& buildIndex,
                        std::vector<ContentError>& errors);
};

} // namespace engine
