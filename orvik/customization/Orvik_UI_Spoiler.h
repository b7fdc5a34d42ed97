/*
 * Couples a spoiler number with a button that selects it.
 */
#pragma once
// A spoiler button: shows spoiler `index` (-1: none).
#include "engine/core/Signal.h"
#include "engine/render/Material.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
template <class T> class Fields;
}

class Orvik_UI_Spoiler : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_UI_Spoiler"; }
    static void Describe(engine::Fields<Orvik_UI_Spoiler>& f);

    // The default 0 names a spoiler, so a button that removes the spoiler must be set to -1.
    int32_t index = 0;
    void Upgrade();

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    engine::Connection click_ = 0;
};
