#pragma once
// Spoilers: at most one of the authored spoilers is shown; it takes the body paint.
#include "engine/math/Math.h"
#include "orvik/customization/Orvik_Customizer_Component.h"

#include <vector>

namespace engine {
template <class T> class Fields;
}
class Orvik_Customizer_Spoiler;

class Orvik_Customizer_SpoilerManager : public Orvik_Customizer_Component {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_SpoilerManager"; }
    static void Describe(engine::Fields<Orvik_Customizer_SpoilerManager>& f);

    std::vector<engine::Ref<Orvik_Customizer_Spoiler>> spoilers;
    int32_t spoilerIndex = -1; ///< shown spoiler, -1 none (loadout `spoiler`)
    bool paintSpoilers = true; ///< scene-wide paint choices also paint the spoilers

    void Initialize();
    void Restore();
    void Upgrade(int index);
    void UpgradeWithoutSave(int index);
    void Paint(const engine::Color& color);
    void DisableAll();
    void EnableAll();
    void GetAllSpoilers();

private:
    bool Choose(int index); ///< the shared part of Upgrade; false when nothing more is to be done
    void ShowAll(bool shown);
};
