#pragma once
// Mount point of the wheel view (WHEEL), placed near a wheel of a vehicle. No behaviour: its
// transform is where the camera sits.
#include "orvik/foundation/Orvik_Core.h"

class Orvik_WheelCamera : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_WheelCamera"; }
};
