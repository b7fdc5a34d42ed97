#pragma once
// Marks a selectable siren object under the siren manager.
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
template <class T> class Fields;
}

class Orvik_Customizer_Siren : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_Siren"; }
    static void Describe(engine::Fields<Orvik_Customizer_Siren>&) {}
};
