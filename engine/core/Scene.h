#pragma once
// A loaded scene: a named set of root objects. Objects kept across loads live in the world's
// persistent scene.
#include <string>
#include <vector>

namespace engine {

class SceneObject;

class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    bool isLoaded() const { return loaded_; }
    /// Root objects in creation order (destroyed ones excluded).
    std::vector<SceneObject*> rootObjects() const;

private:
    friend class World;
    friend class SceneObject;
    friend class Transform;
    std::string name_;
    int buildIndex_;
    bool loaded_ = true;
    std::vector<SceneObject*> roots_;
};

} // namespace engine
