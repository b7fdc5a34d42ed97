/*
 * Swaps the visible wheel models on the car and matches the wheel colliders to their size. A list
 * entry is loaded as a template, copied under each wheel model by Fit and measured by ModelRadius;
 * the authored look comes back from a hidden copy of the first wheel. That copy and the authored
 * radii have to be taken before the first swap, which is why Initialize calls DefaultWheelObj
 * first. UpdateWheel saves after a successful choice, UpdateWheelWithoutSave does not.
 */
#include "orvik/customization/Orvik_Customizer_WheelManager.h"

#include "engine/assets/Reflection.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitives.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/foundation/Orvik_ChangableWheels.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>
#include <cmath>

void Orvik_Customizer_WheelManager::Describe(engine::Fields<Orvik_Customizer_WheelManager>& f) {
    f.field("wheelIndex", &Orvik_Customizer_WheelManager::wheelIndex);
    f.field("defaultWheelObj", &Orvik_Customizer_WheelManager::defaultWheelObj);
}

int Orvik_Customizer_WheelManager::ListCount() {
    const Orvik_ChangableWheels* list = Orvik_ChangableWheels::Instance();
    return list ? static_cast<int>(list->wheels.size()) : 0;
}

// Null covers a missing list, an index outside it, an entry with an empty path and a failed load.
// ChangeWheels accepts null and does nothing.
const engine::Template* Orvik_Customizer_WheelManager::ListTemplate(int index) {
    const Orvik_ChangableWheels* list = Orvik_ChangableWheels::Instance();
    if (!list || index < 0 || index >= static_cast<int>(list->wheels.size())) return nullptr;
    const std::string& path = list->wheels[static_cast<size_t>(index)].wheel;
    if (path.empty()) return nullptr;
    return engine::Resources::Load<engine::Template>(path).get();
}

float Orvik_Customizer_WheelManager::ModelRadius(const engine::Transform& root) {
    // worldToLocalMatrix removes the root's position, rotation and scale along with those of its
    // parents; the multiplication puts back only the root's own scale. A mesh half-extent of 0.2
    // under a root scaled by 2 therefore measures 0.4, whatever the vehicle's scale.
    const engine::Matrix4x4 toRoot = engine::Matrix4x4::Scale(root.localScale()) * root.worldToLocalMatrix();
    engine::Bounds box{};
    bool first = true;
    for (engine::MeshRenderer* r : root.sceneObject().GetComponentsInChildren<engine::MeshRenderer>(true)) {
        const engine::MeshFilter* filter = r->GetComponent<engine::MeshFilter>();
        // Three sources are tried in order: the shared mesh, the assigned asset, then a named
        // primitive. A renderer with none of them adds nothing to the box.
        std::shared_ptr<engine::Mesh> mesh = filter ? filter->sharedMesh() : nullptr;
        if (!mesh && filter && filter->meshAsset.asset) mesh = filter->meshAsset.asset;
        if (!mesh && filter && !filter->primitive.empty())
            mesh = engine::Primitives::ByName(filter->primitive);
        if (!mesh) continue;
        const engine::Bounds& local = mesh->bounds();
        const engine::Matrix4x4 m = toRoot * r->transform().localToWorldMatrix();
        // The three bits of k pick the sign on each axis, so k = 5 is the corner +x, -y, +z. All
        // eight are transformed because a rotated child's box can reach furthest at any of them.
        for (int k = 0; k < 8; ++k) {
            const engine::Vector3 corner{local.center.x + ((k & 1) ? local.extents.x : -local.extents.x),
                                         local.center.y + ((k & 2) ? local.extents.y : -local.extents.y),
                                         local.center.z + ((k & 4) ? local.extents.z : -local.extents.z)};
            const engine::Vector3 p = m.MultiplyPoint3x4(corner);
            // The first corner starts the box; growing the default one instead would always
            // include the origin and could enlarge the result.
            if (first) {
                box = engine::Bounds{p, {}};
                first = false;
            } else {
                box.Encapsulate(p);
            }
        }
    }
    // For a wheel with half-extents 0.12, 0.35 and 0.35 this gives 0.35. If no mesh was found the
    // box is still empty and the result is 0.
    return std::max({box.extents.x, box.extents.y, box.extents.z});
}

engine::SceneObject* Orvik_Customizer_WheelManager::DefaultWheelObj() {
    // Returning the existing copy also keeps the noted radii from being overwritten by those of a
    // later wheel model.
    if (defaultWheelObj) return defaultWheelObj.get();
    Orvik_CarControllerV4* car = CarController();
    if (!car) return nullptr;
    const auto& wheels = car->AllWheelColliders();
    if (wheels.empty() || !wheels.front() || !wheels.front()->wheelModel) return nullptr;
    authoredRadius_.clear();
    // A missing wheel still adds an entry, 0, so positions keep matching AllWheelColliders when
    // Restore reads them back.
    for (const auto& w : wheels) authoredRadius_.push_back(w ? w->WheelRadius() : 0.0f);
    engine::SceneObject* copy = engine::Instantiate(wheels.front()->wheelModel->sceneObject(), &transform());
    if (!copy) return nullptr;
    copy->setName("Default wheel");
    copy->transform().setLocalPosition({});
    copy->transform().setLocalRotation(engine::Quaternion::identity());
    copy->transform().setLocalScale(engine::Vector3::one());
    copy->SetActive(false);
    defaultWheelObj = copy;
    return copy;
}

// Calls make once per wheel with the wheel model as parent, then places, shows and mirrors the
// returned copy. Wheels without a collider component or model are skipped.
template <class Make> void Orvik_Customizer_WheelManager::Fit(Make make, float radius, bool applyRadius) {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    // Copies of the live list: instantiating runs creation callbacks.
    const std::vector<engine::Ref<Orvik_WheelCollider>> wheels = car->AllWheelColliders();
    for (const auto& ref : wheels) {
        Orvik_WheelCollider* w = ref.get();
        if (!w || !w->wheelModel) continue;
        engine::Transform& model = *w->wheelModel;
        // Existing children are hidden before the copy is added, so the loop cannot reach the new
        // one.
        for (int i = 0; i < model.childCount(); ++i) model.GetChild(i)->sceneObject().SetActive(false);
        engine::SceneObject* copy = make(&model);
        if (!copy) continue;
        copy->transform().setLocalPosition({});
        copy->transform().setLocalRotation(engine::Quaternion::identity());
        copy->SetActive(true);
        // A wheel at positive local x gets its copy flipped, for example from scale (1, 1, 1) to
        // (-1, 1, 1), so its outer face points away from the car.
        if (w->transform().localPosition().x > 0.0f) {
            engine::Vector3 s = copy->transform().localScale();
            s.x = -s.x;
            copy->transform().setLocalScale(s);
        }
        if (applyRadius && radius > 0.0f)
            if (engine::WheelCollider* wc = w->WheelCollider()) wc->setRadius(radius);
    }
}

void Orvik_Customizer_WheelManager::ChangeWheels(const engine::Template* model, bool applyRadius) {
    if (!model) return;
    Orvik_CarControllerV4* car = CarController();
    if (!car || car->AllWheelColliders().empty()) return;
    float radius = 0.0f;
    Fit(
        [&](engine::Transform* parent) {
            engine::SceneObject* copy = engine::Instantiate(*model, parent);
            // A template can be measured only once it has been instantiated, so the first copy
            // supplies the radius. Later copies are measured only while the result is still 0.
            if (copy && radius == 0.0f) radius = ModelRadius(copy->transform());
            return copy;
        },
        -1.0f, false);
    // The radius was unknown when Fit was called, which is why Fit got false and the colliders are
    // set in this second pass. A radius of 0 leaves them alone.
    if (applyRadius && radius > 0.0f)
        for (const auto& w : car->AllWheelColliders())
            if (w && w->wheelModel)
                if (engine::WheelCollider* wc = w->WheelCollider()) wc->setRadius(radius);
}

void Orvik_Customizer_WheelManager::ChangeWheels(engine::SceneObject* model, bool applyRadius) {
    // An inactive object is refused, so a caller using the hidden default copy has to activate it
    // first.
    if (!model || !model->activeSelf()) return;
    Orvik_CarControllerV4* car = CarController();
    if (!car || car->AllWheelColliders().empty()) return;
    const float radius = ModelRadius(model->transform());
    Fit([&](engine::Transform* parent) { return engine::Instantiate(*model, parent); }, radius, applyRadius);
}

void Orvik_Customizer_WheelManager::Initialize() {
    if (engine::SceneObject* copy = DefaultWheelObj()) copy->SetActive(false);
    Orvik_Customizer* customizer = ModApplier();
    wheelIndex = customizer ? customizer->GetLoadout().wheel : -1;
    // Only an index inside the list is fitted here; -1 and out-of-range values continue to
    // Restore, the latter after a warning.
    if (wheelIndex >= 0 && wheelIndex < ListCount()) {
        ChangeWheels(ListTemplate(wheelIndex), true);
        return;
    }
    if (wheelIndex != -1) {
        engine::LogWarning("Orvik: stored wheel index " + std::to_string(wheelIndex) + " of \"" +
                           (customizer ? customizer->saveFileName : std::string()) +
                           "\" is not in the list of " + std::to_string(ListCount()) +
                           " wheel models; the authored wheels are fitted");
        wheelIndex = -1;
    }
    Restore();
}

void Orvik_Customizer_WheelManager::Restore() {
    wheelIndex = 0;
    engine::SceneObject* copy = defaultWheelObj.get();
    if (!copy) {
        if (ListCount() == 0) {
            engine::LogWarning("Orvik: the wheels cannot be restored: no copy of the authored wheel and an "
                               "empty wheel list");
            return;
        }
        // Without a copy of the authored wheel, the first list entry is fitted instead.
        ChangeWheels(ListTemplate(0), true);
        return;
    }
    // ChangeWheels ignores inactive models, so the copy and its direct children are switched on
    // for the call and the copy is hidden again afterwards.
    copy->SetActive(true);
    for (int i = 0; i < copy->transform().childCount(); ++i)
        copy->transform().GetChild(i)->sceneObject().SetActive(true);
    // The authored radii come back exactly (a measured model radius may differ in the last bit).
    ChangeWheels(copy, false);
    copy->SetActive(false);
    if (Orvik_CarControllerV4* car = CarController()) {
        const auto& wheels = car->AllWheelColliders();
        // Stops at the shorter list in case the number of wheels changed since the capture.
        // Entries of 0 are skipped, so a wheel missing back then keeps its present radius.
        for (size_t i = 0; i < wheels.size() && i < authoredRadius_.size(); ++i)
            if (wheels[i] && authoredRadius_[i] > 0.0f)
                if (engine::WheelCollider* wc = wheels[i]->WheelCollider()) wc->setRadius(authoredRadius_[i]);
    }
}

// Returns true only after a template was loaded and passed to ChangeWheels, and UpdateWheel saves
// only then. With four models, index 4 logs a warning and leaves both wheelIndex and the wheels
// unchanged.
bool Orvik_Customizer_WheelManager::Choose(int index) {
    if (index < -1) return false;
    if (index >= ListCount()) {
        engine::LogWarning("Orvik: wheel model " + std::to_string(index) + " is not in the list of " +
                           std::to_string(ListCount()) + "; the wheels are left as they are");
        return false;
    }
    wheelIndex = index;
    if (index == -1) return false;
    const engine::Template* model = ListTemplate(index);
    if (!model) return false;
    ChangeWheels(model, true);
    return true;
}

void Orvik_Customizer_WheelManager::UpdateWheel(int index) {
    if (Choose(index)) RecordAndSave();
}

void Orvik_Customizer_WheelManager::UpdateWheelWithoutSave(int index) {
    Choose(index);
}
