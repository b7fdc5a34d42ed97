#pragma once
// Feeds the cinematic view's field of view: each frame the enclosing Orvik_CinematicCamera's
// targetFOV ← FOV, so animating FOV animates the view.
#include "engine/core/Object.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
template <class T> class Fields;
}
class Orvik_CinematicCamera;

class Orvik_FOVForCinematicCamera : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_FOVForCinematicCamera"; }

    engine::Ref<Orvik_CinematicCamera> cinematicCamera; ///< first one among the object's parents
    float FOV = 30.0f;                                  ///< degrees

    static void Describe(engine::Fields<Orvik_FOVForCinematicCamera>& f);

protected:
    void OnCreate() override;
    void OnUpdate() override;
};
