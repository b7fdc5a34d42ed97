/*
 * Gives each framework event a static raise function that passes its arguments unchanged to the
 * subscriber list of that event. Code that causes something calls the Event_ function, and
 * interested code subscribes to the matching On list, so neither needs to know the other. The
 * lists are static and outlive any single world, which is why ResetEvents is registered as a
 * start-up hook to empty them.
 */
#include "orvik/foundation/Orvik_Events.h"

// Each raise takes a snapshot of the list, so handlers that (un)subscribe affect the next raise.
void Orvik_Events::Event_OnOrvikPlayerSpawned(Orvik_CarControllerV4* vehicle) {
    OnOrvikPlayerSpawned(vehicle);
}
void Orvik_Events::Event_OnOrvikPlayerDestroyed(Orvik_CarControllerV4* vehicle) {
    OnOrvikPlayerDestroyed(vehicle);
}
// The collision is passed by reference; a handler that needs the data later should copy it instead
// of keeping the address.
void Orvik_Events::Event_OnOrvikPlayerCollision(Orvik_CarControllerV4* vehicle,
                                                const engine::Collision& collision) {
    OnOrvikPlayerCollision(vehicle, collision);
}
void Orvik_Events::Event_OnOrvikAISpawned(Orvik_AICarController* aiController) {
    OnOrvikAISpawned(aiController);
}
void Orvik_Events::Event_OnOrvikAIDestroyed(Orvik_AICarController* aiController) {
    OnOrvikAIDestroyed(aiController);
}
void Orvik_Events::Event_OnZelvoCameraSpawned(engine::SceneObject* camera) {
    OnZelvoCameraSpawned(camera);
}
// Carries no data: a handler has to read the current behavior from the settings itself, so change
// the selection before raising this.
void Orvik_Events::Event_OnBehaviorChanged() {
    OnBehaviorChanged();
}
void Orvik_Events::Event_OnVehicleChanged() {
    OnVehicleChanged();
}
void Orvik_Events::Event_OnStartStopEngine() {
    OnStartStopEngine();
}
void Orvik_Events::Event_OnLowBeamHeadlights() {
    OnLowBeamHeadlights();
}
void Orvik_Events::Event_OnHighBeamHeadlights() {
    OnHighBeamHeadlights();
}
void Orvik_Events::Event_OnChangeCamera() {
    OnChangeCamera();
}
void Orvik_Events::Event_OnIndicatorLeft() {
    OnIndicatorLeft();
}
void Orvik_Events::Event_OnIndicatorRight() {
    OnIndicatorRight();
}
void Orvik_Events::Event_OnIndicatorHazard() {
    OnIndicatorHazard();
}
void Orvik_Events::Event_OnInteriorlights() {
    OnInteriorlights();
}
void Orvik_Events::Event_OnGearShiftUp() {
    OnGearShiftUp();
}
void Orvik_Events::Event_OnGearShiftDown() {
    OnGearShiftDown();
}
// One event serves both directions, with state telling them apart, so handlers must check it and
// not treat each raise as a switch-on.
void Orvik_Events::Event_OnNGear(bool state) {
    OnNGear(state);
}
void Orvik_Events::Event_OnSlowMotion(bool state) {
    OnSlowMotion(state);
}
void Orvik_Events::Event_OnRecord() {
    OnRecord();
}
void Orvik_Events::Event_OnReplay() {
    OnReplay();
}
void Orvik_Events::Event_OnLookBack(bool state) {
    OnLookBack(state);
}
void Orvik_Events::Event_OnTrailerDetach() {
    OnTrailerDetach();
}
// Takes both sides of the pairing, so a handler can filter by player or by vehicle without a
// lookup.
void Orvik_Events::Event_OnPlayerEnteredVehicle(Orvik_EnterExitPlayer* player,
                                                Orvik_EnterExitVehicle* vehicle) {
    OnPlayerEnteredVehicle(player, vehicle);
}
void Orvik_Events::Event_OnPlayerExitedVehicle(Orvik_EnterExitPlayer* player,
                                               Orvik_EnterExitVehicle* vehicle) {
    OnPlayerExitedVehicle(player, vehicle);
}

// Every list must be cleared here. One left out would keep handlers from an earlier run, which may
// refer to objects that are gone. A new event therefore needs three edits: its raise function, a
// Clear here and a term in SubscriberCount.
void Orvik_Events::ResetEvents() {
    OnOrvikPlayerSpawned.Clear();
    OnOrvikPlayerDestroyed.Clear();
    OnOrvikPlayerCollision.Clear();
    OnOrvikAISpawned.Clear();
    OnOrvikAIDestroyed.Clear();
    OnZelvoCameraSpawned.Clear();
    OnBehaviorChanged.Clear();
    OnVehicleChanged.Clear();
    OnStartStopEngine.Clear();
    OnLowBeamHeadlights.Clear();
    OnHighBeamHeadlights.Clear();
    OnChangeCamera.Clear();
    OnIndicatorLeft.Clear();
    OnIndicatorRight.Clear();
    OnIndicatorHazard.Clear();
    OnInteriorlights.Clear();
    OnGearShiftUp.Clear();
    OnGearShiftDown.Clear();
    OnNGear.Clear();
    OnSlowMotion.Clear();
    OnRecord.Clear();
    OnReplay.Clear();
    OnLookBack.Clear();
    OnTrailerDetach.Clear();
    OnPlayerEnteredVehicle.Clear();
    OnPlayerExitedVehicle.Clear();
}

// Counts subscriptions, not subscribers: two handlers on OnRecord and one on OnReplay give 3, even
// if one object owns them all. Right after ResetEvents the sum is 0, so a higher figure shows what
// has subscribed since.
size_t Orvik_Events::SubscriberCount() {
    return OnOrvikPlayerSpawned.size() + OnOrvikPlayerDestroyed.size() + OnOrvikPlayerCollision.size() +
           OnOrvikAISpawned.size() + OnOrvikAIDestroyed.size() + OnZelvoCameraSpawned.size() +
           OnBehaviorChanged.size() + OnVehicleChanged.size() + OnStartStopEngine.size() +
           OnLowBeamHeadlights.size() + OnHighBeamHeadlights.size() + OnChangeCamera.size() +
           OnIndicatorLeft.size() + OnIndicatorRight.size() + OnIndicatorHazard.size() +
           OnInteriorlights.size() + OnGearShiftUp.size() + OnGearShiftDown.size() + OnNGear.size() +
           OnSlowMotion.size() + OnRecord.size() + OnReplay.size() + OnLookBack.size() +
           OnTrailerDetach.size() + OnPlayerEnteredVehicle.size() + OnPlayerExitedVehicle.size();
}
