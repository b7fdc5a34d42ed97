#pragma once
// The showroom controller: moves a vehicle into the showroom (optional `location`), takes its
// controls away, swaps the vehicle camera for the showroom camera and switches the dashboard to its
// customization display; DisableCustomization undoes it.
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
template <class T> class Fields;
}
class Orvik_CarControllerV4;
class Orvik_ShowroomCamera;
class Orvik_Camera;
class Orvik_UI_DashboardDisplay;

class Orvik_CustomizationDemo : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_CustomizationDemo"; }
    static void Describe(engine::Fields<Orvik_CustomizationDemo>& f);

    engine::Ref<Orvik_CarControllerV4> vehicle; ///< in the showroom now, none outside it
    engine::Ref<Orvik_ShowroomCamera> showroomCamera;
    engine::Ref<Orvik_Camera> OrvikCamera;
    engine::Ref<Orvik_UI_DashboardDisplay>
        OrvikCanvas; ///< the dashboard, switched to its customization display
    engine::Ref<engine::Transform> location;

    /// Any Orvik_CustomizationDemo of the scene, found on first access and cached.
    static Orvik_CustomizationDemo* Instance();

    void EnableCustomization(Orvik_CarControllerV4* vehicle);
    void DisableCustomization();

protected:
    void OnDestroy() override;
};
