#pragma once
// The rig of the CINEMATIC view: stands 10 m ahead of the player vehicle and faces it, its heading
// eased. The vehicle camera hangs itself on `pivot`; animating the pivot (and the field of view
// through Orvik_FOVForCinematicCamera) is scene content. A self-creating scene singleton.
#include "engine/core/Object.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Singleton.h"

namespace engine {
class SceneObject;
template <class T> class Fields;
} // namespace engine

class Orvik_CinematicCamera : public Orvik_Singleton<Orvik_CinematicCamera> {
public:
    std::string_view typeName() const override { return "Orvik_CinematicCamera"; }

    engine::Ref<engine::SceneObject> pivot; ///< where the vehicle camera hangs; created when missing
    engine::Vector3 targetPosition{};
    float targetFOV = 60.0f; ///< degrees, read by the vehicle camera every frame in CINEMATIC

    static void Describe(engine::Fields<Orvik_CinematicCamera>& f);

protected:
    void OnCreate() override;
    void OnStart() override;
    void OnUpdate() override;

private:
    void EnsurePivot();
};
