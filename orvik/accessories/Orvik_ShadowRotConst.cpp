#include "orvik/accessories/Orvik_ShadowRotConst.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

// Vehicle content names these types, and some programs load it without the accessories' call.
ORVIK_REGISTER_COMPONENT(Orvik_ShadowRotConst)

void Orvik_ShadowRotConst::OnUpdate() {
    const Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    transform().setRotation(engine::Quaternion::Euler(90.0f, car->transform().eulerAngles().y, 0.0f));
}
