/*
 * Pairs a decal material with a side of the car; the side can be changed at run time, so one
 * button can serve all four.
 */
#pragma once
// A decal button: puts `material` at `location` (0 front, 1 back, 2 left, 3 right).
#include "engine/core/Signal.h"
#include "engine/render/Material.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
template <class T> class Fields;
}

class Orvik_UI_Decal : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_Decal"; }
    static void Describe(engine::Fields<Orvik_UI_Decal>& f);

    int32_t location = 0;
    engine::AssetRef<engine::Material> material;
    void Upgrade();
    // Only stores the side; the car changes at the next Upgrade.
    void SetLocation(int value) { location = value; }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Connection click_ = 0;
};
