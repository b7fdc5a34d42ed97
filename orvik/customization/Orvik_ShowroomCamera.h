#pragma once
// The showroom camera: orbits `target` at `distance`, turning by itself while orbitingNow and
// following pointer drags; the vertical orbit stays within minY..maxY degrees.
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Core.h"

namespace engine {
struct PointerEventData;
template <class T> class Fields;
} // namespace engine

class Orvik_ShowroomCamera : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_ShowroomCamera"; }
    static void Describe(engine::Fields<Orvik_ShowroomCamera>& f);

    engine::Ref<engine::Transform> target;
    float distance = 8.0f;
    bool orbitingNow = false;
    float orbitSpeed = 5.0f; ///< degrees per second
    bool smooth = false;
    float minY = 5.0f, maxY = 35.0f; ///< degrees
    float dragSpeed = 10.0f;
    float orbitX = 0.0f, orbitY = 0.0f; ///< degrees

    void ToggleAutoRotation(bool state) { orbitingNow = state; }
    /// Orbits by the pointer's movement since its previous drag event.
    void OnDrag(const engine::PointerEventData& eventData);

protected:
    void OnLateUpdate() override;
};
