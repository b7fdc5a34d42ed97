#pragma once
// A decal location selector: retargets every decal button of the scene to `location`.
#include "engine/core/Signal.h"
#include "engine/render/Material.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
template <class T> class Fields;
}

class Orvik_UI_DecalSetLocation : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_DecalSetLocation"; }
    static void Describe(engine::Fields<Orvik_UI_DecalSetLocation>& f);

    int32_t location = 0;
    void Upgrade();
    void SetLocation(int value) { location = value; }

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Connection click_ = 0;
};
