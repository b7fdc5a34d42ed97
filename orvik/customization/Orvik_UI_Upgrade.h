#pragma once
// An upgrade button: raises one area of the player vehicle by a level and shows the level.
#include "engine/assets/Reflection.h"
#include "engine/core/Signal.h"
#include "orvik/foundation/Orvik_Core.h"

#include <cstdint>

namespace engine {
class Text;
template <class T> class Fields;
} // namespace engine

class Orvik_UI_Upgrade : public Orvik_Core {
public:
    enum class UpgradeClass : int32_t { Engine = 0, Handling = 1, Brake = 2, Speed = 3 };

    std::string_view typeName() const override { return "Orvik_UI_Upgrade"; }
    static void Describe(engine::Fields<Orvik_UI_Upgrade>& f);

    UpgradeClass upgradeClass = UpgradeClass::Engine;
    engine::Ref<engine::Text> levelText; ///< optional label

    void OnClick();
    /// The label shows the area's level, or "-" without a player vehicle with an upgrade manager.
    void CheckLevel();

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    engine::Connection click_ = 0;
};

template <> struct engine::EnumNames<Orvik_UI_Upgrade::UpgradeClass> {
    static constexpr const char* names[] = {"Engine", "Handling", "Brake", "Speed"};
};
