#pragma once
// The third-person character's camera: sits at `offset` from the character, turned with the
// character's heading and pitched by its look input (within minYAngle..maxYAngle), eases toward
// that place by smoothSpeed per frame and looks at the character.
#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"

class Orvik_TPSCharacterController;

class Orvik_TPSCameraController : public engine::Behaviour {
public:
    std::string_view typeName() const override { return "Orvik_TPSCameraController"; }

    engine::Ref<Orvik_TPSCharacterController> target; ///< any third-person character when unset
    engine::Vector3 offset{0, 5, -10};                ///< m, in the character's turned frame
    float minYAngle = -30.0f, maxYAngle = 60.0f;      ///< degrees of pitch
    float smoothSpeed = 0.125f;                       ///< fraction of the way per frame
    float currentY = 0.0f;                            ///< degrees, current pitch

    static void Describe(engine::Fields<Orvik_TPSCameraController>& f);

protected:
    void OnEnable() override;
    void OnLateUpdate() override;
};
