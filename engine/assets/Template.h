#pragma once
// Templates: object trees kept as data (not live in any scene) and built on demand, and
// copies of live objects. A copy's internal references (Ref fields that pointed inside the
// copied tree) point into the copy; references outside it are kept.
//
//   auto car = engine::Resources::Load<engine::Template>("Vehicles/Sedan");
//   if (car) engine::Instantiate(*car, spawnPoint, Quaternion::identity());
#include "engine/assets/ContentJson.h"
#include "engine/assets/Reflection.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class Template final : public Asset {
public:
    /// A template from JSON text ({"type": "Template", "root": {…}}); `file` names it in errors.
    static LoadResult<Template> FromJson(std::string_view text, std::string file = "template");
    /// The same from an already parsed document.
    static LoadResult<Template> FromDocument(std::shared_ptr<const Json> document, std::string file);

    const ObjectData& root() const { return tree_.roots.front(); }
    const ObjectTree& tree() const { return tree_; }

private:
    ObjectTree tree_;
};

/// Builds a template's tree with its root at a world position and rotation, under `parent` when
/// given (in the parent's scene), else in the active scene. Null (with a log line) when the
/// content cannot be built.
SceneObject* Instantiate(const Template& source, const Vector3& position, const Quaternion& rotation,
                         Transform* parent = nullptr);
/// The same keeping the template root's own placement, relative to `parent` when given.
SceneObject* Instantiate(const Template& source, Transform* parent = nullptr);

/// A deep copy of a live object (its subtree, components and their serialized fields).
/// Components of types that are not registered cannot be copied and are left out (logged).
SceneObject* Instantiate(const SceneObject& original, const Vector3& position, const Quaternion& rotation,
                         Transform* parent = nullptr);
/// The same keeping the original's local placement, relative to `parent` when given.
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);

} // namespace engine
