#pragma once
// A wheel-model button: fits entry `wheelIndex` of the changeable wheels (-1: the vehicle's own).
#include "engine/core/Signal.h"
#include "engine/render/Material.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
template <class T> class Fields;
}

class Orvik_UI_Wheel : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_Wheel"; }
    static void Describe(engine::Fields<Orvik_UI_Wheel>& f);

    int32_t wheelIndex = 0;
    void OnClick();

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Connection click_ = 0;
};
