/*
 * Finds the enclosing cinematic camera once, at creation, and then overwrites its targetFOV on
 * every update; without such a parent the updates do nothing.
 */
#include "orvik/camera/Orvik_FOVForCinematicCamera.h"

#include "engine/assets/Reflection.h"
#include "orvik/camera/Orvik_CinematicCamera.h"

void Orvik_FOVForCinematicCamera::Describe(engine::Fields<Orvik_FOVForCinematicCamera>& f) {
    f.field("cinematicCamera", &Orvik_FOVForCinematicCamera::cinematicCamera);
    f.field("FOV", &Orvik_FOVForCinematicCamera::FOV);
}

void Orvik_FOVForCinematicCamera::OnCreate() {
    cinematicCamera = GetComponentInParent<Orvik_CinematicCamera>();
}

void Orvik_FOVForCinematicCamera::OnUpdate() {
    if (Orvik_CinematicCamera* c = cinematicCamera.get()) c->targetFOV = FOV;
}
