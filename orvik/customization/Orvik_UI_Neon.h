/*
 * Holds the one neon material a button offers, plus the click connection that ties the button to
 * Upgrade.
 */
#pragma once
// A neon button: shows `material` under the car.
#include "engine/core/Signal.h"
#include "engine/render/Material.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
template <class T> class Fields;
}

class Orvik_UI_Neon : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_Neon"; }
    static void Describe(engine::Fields<Orvik_UI_Neon>& f);

    engine::AssetRef<engine::Material> material;
    void Upgrade();

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    // Set in OnCreate and handed back in OnDestroy to release the click handler.
    engine::Connection click_ = 0;
};
