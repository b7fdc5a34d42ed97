#pragma once
// Puts its object, and optionally its direct children (not deeper descendants), on a named layer
// when enabled; a name no layer bears changes nothing.
#include "orvik/foundation/Orvik_Core.h"

#include <string>

namespace engine {
template <class T> class Fields;
}

class Orvik_SetLayer : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_SetLayer"; }
    static void Describe(engine::Fields<Orvik_SetLayer>& f);

    std::string layer = "Default";
    bool setChildren = false;

protected:
    void OnEnable() override;
};
