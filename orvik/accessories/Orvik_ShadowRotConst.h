#pragma once
// A fake shadow kept flat under its vehicle, turning only with the vehicle's heading.
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
template <class T> class Fields;
}

class Orvik_ShadowRotConst : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_ShadowRotConst"; }
    static void Describe(engine::Fields<Orvik_ShadowRotConst>&) {}

protected:
    void OnUpdate() override;
};
