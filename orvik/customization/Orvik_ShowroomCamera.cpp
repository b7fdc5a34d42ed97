/*
 * Places the showroom camera on an orbit around its target. Drags and auto-rotation only change
 * the two angles; the late update turns them into a rotation and position, so outside writes to
 * orbitX or orbitY show up there too.
 */
#include "orvik/customization/Orvik_ShowroomCamera.h"

#include "engine/assets/Reflection.h"
#include "engine/core/Core.h"
#include "engine/ui/PointerEvents.h"

void Orvik_ShowroomCamera::Describe(engine::Fields<Orvik_ShowroomCamera>& f) {
    using C = Orvik_ShowroomCamera;
    f.field("target", &C::target);
    f.field("distance", &C::distance);
    f.field("orbitingNow", &C::orbitingNow);
    f.field("orbitSpeed", &C::orbitSpeed);
    f.field("smooth", &C::smooth);
    f.field("minY", &C::minY);
    f.field("maxY", &C::maxY);
    f.field("dragSpeed", &C::dragSpeed);
    f.field("orbitX", &C::orbitX);
    f.field("orbitY", &C::orbitY);
}

void Orvik_ShowroomCamera::OnLateUpdate() {
    engine::Transform* t = target.get();
    if (!t) return;
    if (orbitingNow) orbitX += orbitSpeed * world().time.deltaTime;
    // Wrapping comes before the clamp: 370 becomes 10 and stays 10 within 5..35, where clamping
    // alone would give 35. One turn is taken off per frame.
    if (orbitY < -360.0f) orbitY += 360.0f;
    if (orbitY > 360.0f) orbitY -= 360.0f;
    orbitY = engine::Clamp(orbitY, minY, maxY);
    const engine::Quaternion wanted = engine::Quaternion::Euler(orbitY, orbitX, 0.0f);
    // With no rotation and distance 8 the offset is (0, 0, -8).
    const engine::Vector3 position = t->position() + wanted * engine::Vector3{0, 0, -distance};
    if (smooth) {
        const float dt = world().time.unscaledDeltaTime;
        transform().setRotation(engine::Quaternion::Slerp(transform().rotation(), wanted, dt * 10.0f));
        // At dt 0.02 this covers a fifth of the remaining gap; from 0.1 up it lands on the goal.
        transform().setPosition(
            engine::Vector3::Lerp(transform().position(), position, engine::Clamp01(dt * 10.0f)));
    } else {
        transform().SetPositionAndRotation(position, wanted);
    }
}

void Orvik_ShowroomCamera::OnDrag(const engine::PointerEventData& e) {
    // At dragSpeed 10, a delta of 10 turns the view 2 degrees.
    orbitX += e.delta.x * dragSpeed * 0.02f;
    // Screen y grows upwards here; a downward drag (negative delta) raises the view.
    orbitY -= e.delta.y * dragSpeed * 0.02f;
}
