/*
 * Computes an upgraded controller value from the captured authored one and writes it to the field
 * chosen by the subclass. Starting from base each time keeps repeated updates from compounding.
 */
#include "orvik/customization/Orvik_Customizer_UpgradeLevel.h"

#include "engine/math/Math.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

// With b 100, efficiency 1.2 and level 3, t is 0.6 and top is 120, giving 112.
float Orvik_Customizer_UpgradeLevel::ValueAt(float b) const {
    const float t = engine::Clamp01(static_cast<float>(level) / 5.0f);
    const float top = Divides() ? b / efficiency : b * efficiency;
    return b + (top - b) * t;
}

void Orvik_Customizer_UpgradeLevel::Capture(Orvik_CarControllerV4& car) {
    // Must run before the first write, or an upgraded value would be taken as the authored one.
    if (base <= 0.0f) base = Field(car);
}

void Orvik_Customizer_UpgradeLevel::UpdateStats() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    Capture(*car);
    Field(*car) = ValueAt(base);
}

void Orvik_Customizer_UpgradeLevel::Restore() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    level = 0;
    Capture(*car);
    Field(*car) = base;
}
