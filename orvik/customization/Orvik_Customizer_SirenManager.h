#pragma once
// Sirens: at most one of the authored siren objects is shown. Unlike spoilers, choosing none is
// recorded and saved.
#include "orvik/customization/Orvik_Customizer_Component.h"

#include <vector>

namespace engine {
template <class T> class Fields;
}
class Orvik_Customizer_Siren;

class Orvik_Customizer_SirenManager : public Orvik_Customizer_Component {
public:
    std::string_view typeName() const override { return "Orvik_Customizer_SirenManager"; }
    static void Describe(engine::Fields<Orvik_Customizer_SirenManager>& f);

    std::vector<engine::Ref<Orvik_Customizer_Siren>> sirens;
    int32_t sirenIndex = -1; ///< shown siren, -1 none (loadout `siren`)

    void Initialize();
    void Restore();
    void Upgrade(int index);
    void UpgradeWithoutSave(int index);
    void DisableAll();
    void EnableAll();
    void GetAllSirens();

private:
    bool Choose(int index);
    void ShowAll(bool shown);
};
