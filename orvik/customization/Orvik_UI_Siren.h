/*
 * Couples a siren number with a button that selects it.
 */
#pragma once
// A siren button: shows siren `index` (-1: none).
#include "engine/core/Signal.h"
#include "engine/render/Material.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
template <class T> class Fields;
}

class Orvik_UI_Siren : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_Siren"; }
    static void Describe(engine::Fields<Orvik_UI_Siren>& f);

    // The default 0 is itself a siren number, so a button meant for no siren has to be given -1
    // explicitly.
    int32_t index = 0;
    void Upgrade();

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Connection click_ = 0;
};
