#pragma once
// The scene-wide forwarder for paint, wheel, upgrade, spoiler and siren choices of the screen:
// it follows the player vehicle's customizer (at its first frame and on every vehicle change).
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Singleton.h"

namespace engine {
template <class T> class Fields;
}
class Orvik_Customizer;

class Orvik_CustomizationManager : public Orvik_Singleton<Orvik_CustomizationManager> {
public:
    std::string_view typeName() const override { return "Orvik_CustomizationManager"; }
    static void Describe(engine::Fields<Orvik_CustomizationManager>& f);

    engine::Ref<Orvik_Customizer> vehicle; ///< the player vehicle's customizer

    void SetTarget(Orvik_Customizer* customizer);
    /// Paints the body and, when its manager's paintSpoilers is set, the spoilers.
    void Paint(const engine::Color& color);
    void ChangeWheels(int index);
    void UpgradeEngine();
    /// Raises the speed level (the final drive ratio).
    void UpgradeSpeed();
    void UpgradeHandling();
    void UpgradeBrake();
    void Spoiler(int index);
    void Siren(int index);

protected:
    void OnStart() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void FollowPlayer();
    engine::Connection vehicleChanged_ = 0;
};
