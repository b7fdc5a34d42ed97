#pragma once
// The scene's skid marks: one Orvik_Skidmarks builder per ground material that names a skid-mark
// template, and the route from a wheel's mark to the builder of the ground it is on. The wheels
// reach it through their skid-mark hook (InstallWheelHook), which creates the manager on first use.
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Singleton.h"

#include <cstdint>
#include <vector>

class Orvik_Skidmarks;
namespace engine {
template <class T> class Fields;
}

class Orvik_SkidmarksManager : public Orvik_Singleton<Orvik_SkidmarksManager> {
public:
    std::string_view typeName() const override { return "Orvik_SkidmarksManager"; }
    static void Describe(engine::Fields<Orvik_SkidmarksManager>& f);

    /// One slot per ground material (empty where it has no template).
    std::vector<engine::Ref<Orvik_Skidmarks>> skidmarks;
    /// The last index returned per ground material.
    std::vector<int32_t> skidmarksIndexes;

    /// Forwards to the builder of `groundIndex` and remembers its answer; -1 without one.
    int32_t AddSkidMark(const engine::Vector3& pos, const engine::Vector3& normal, float intensity,
                        float width, int32_t lastIndex, int32_t groundIndex);
    /// Clean() on every builder, or on the one of a valid slot.
    void CleanSkidmarks();
    void CleanSkidmarks(int32_t index);

    /// Points the wheels' skid-mark call at this scene's manager (created on first mark).
    static void InstallWheelHook();

protected:
    void OnCreate() override;
};
