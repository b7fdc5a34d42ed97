#pragma once
// The showroom's entrance: a vehicle whose collider enters this object's trigger opens the showroom
// and the zone marker hides; it shows again once that vehicle is more than 20 m away.
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
class Collider;
template <class T> class Fields;
} // namespace engine
class Orvik_CarControllerV4;

class Orvik_CustomizationTrigger : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_CustomizationTrigger"; }
    static void Describe(engine::Fields<Orvik_CustomizationTrigger>& f);

    engine::Ref<engine::SceneObject> trigger;      ///< shows the zone
    engine::Ref<Orvik_CarControllerV4> vehicle;    ///< the vehicle that entered
    static constexpr float kRearmDistance = 20.0f; ///< m

protected:
    void OnTriggerEnter(engine::Collider& other) override;
    void OnUpdate() override;
};
