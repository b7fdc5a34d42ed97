/*
 * Keeps one skid-mark builder for each ground that has a usable template and passes wheel marks on
 * to the right one. OnCreate fills `skidmarks` in the order of the ground table, so a ground index
 * selects its builder directly. The installed wheel handler finds the current manager, calls
 * AddSkidMark and returns the section index to the wheel code. Such an index has meaning only for
 * the ground that produced it, as each builder counts its own sections.
 */
#include "orvik/accessories/Orvik_SkidmarksManager.h"

#include "engine/assets/Reflection.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "orvik/accessories/Orvik_Skidmarks.h"
#include "orvik/foundation/Orvik_GroundMaterials.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <string>

// Vehicle content names these types, and some programs load it without the accessories' call.
ORVIK_REGISTER_COMPONENT(Orvik_SkidmarksManager)

void Orvik_SkidmarksManager::Describe(engine::Fields<Orvik_SkidmarksManager>& f) {
    using M = Orvik_SkidmarksManager;
    f.field("skidmarks", &M::skidmarks);
    f.field("skidmarksIndexes", &M::skidmarksIndexes);
}

namespace {
/// "Orvik_Asphalt" for the asphalt entry: the material's own name, else the last part of its path.
std::string GroundName(const Orvik_GroundMaterials::GroundMaterialFrictions& g) {
    if (g.groundMaterial.asset && !g.groundMaterial.asset->name().empty())
        return g.groundMaterial.asset->name();
    const std::string& path = g.groundMaterial.path;
    const size_t slash = path.find_last_of('/');
    // A path without a slash is itself the name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

void Orvik_SkidmarksManager::OnCreate() {
    const Orvik_GroundMaterials* table = GroundMaterials();
    if (!table || table->frictions.empty()) return;
    const size_t n = table->frictions.size();
    // Every ground gets an entry before the loop, so a ground skipped below keeps a null builder
    // and the later ones keep their index.
    skidmarks.assign(n, {});
    skidmarksIndexes.assign(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const auto& ground = table->frictions[i];
        if (ground.skidmark.empty()) continue;
        auto tpl = engine::Resources::Load<engine::Template>(ground.skidmark);
        if (!tpl) {
            engine::LogWarning("Orvik: skid-mark template \"" + ground.skidmark + "\" of ground " +
                               GroundName(ground) + " could not be loaded; that ground draws no skid marks");
            continue;
        }
        engine::SceneObject* copy =
            engine::Instantiate(*tpl, engine::Vector3::zero(), engine::Quaternion::identity());
        if (!copy) continue;
        copy->setName(copy->name() + "_" + GroundName(ground));
        copy->transform().SetParent(&transform(), true);
        // If the copy holds no builder the entry stays null, and AddSkidMark answers -1 for that
        // ground.
        skidmarks[i] = copy->GetComponentInChildren<Orvik_Skidmarks>(true);
    }
}

int32_t Orvik_SkidmarksManager::AddSkidMark(const engine::Vector3& pos, const engine::Vector3& normal,
                                            float intensity, float width, int32_t lastIndex,
                                            int32_t groundIndex) {
    if (groundIndex < 0 || static_cast<size_t>(groundIndex) >= skidmarks.size()) return -1;
    Orvik_Skidmarks* builder = skidmarks[static_cast<size_t>(groundIndex)].get();
    if (!builder) return -1;
    const int32_t index = builder->AddSkidMark(pos, normal, intensity, width, lastIndex);
    // Stores whatever the builder answered, so this is -1 after a refused mark and the unchanged
    // `lastIndex` after one too close to its predecessor.
    skidmarksIndexes[static_cast<size_t>(groundIndex)] = index;
    return index;
}

void Orvik_SkidmarksManager::CleanSkidmarks() {
    // Section numbering restarts at 0 in each builder, while `skidmarksIndexes` keeps its last
    // values.
    for (auto& builder : skidmarks)
        if (builder) builder->Clean();
}

void Orvik_SkidmarksManager::CleanSkidmarks(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= skidmarks.size()) return;
    if (Orvik_Skidmarks* builder = skidmarks[static_cast<size_t>(index)].get()) builder->Clean();
}

void Orvik_SkidmarksManager::InstallWheelHook() {
    // The handler captures no manager and asks for the instance on each call, so it can be
    // installed before one exists; until then wheels get -1, the same answer as for a mark not
    // drawn.
    Orvik_WheelCollider::SetSkidmarkHandler([](const engine::Vector3& point, const engine::Vector3& normal,
                                               float slip, float width, int32_t last, int32_t ground) {
        Orvik_SkidmarksManager* manager = Instance();
        return manager ? manager->AddSkidMark(point, normal, slip, width, last, ground) : -1;
    });
}
