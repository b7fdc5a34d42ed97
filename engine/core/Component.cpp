/*
 * Passes a component's state changes and routine calls on to the world of its owning object.
 * Without an owner there is no world to reach, so these calls do nothing, and StartRoutine logs a
 * warning and returns a default handle.
 */
#include "engine/core/Component.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace engine {

Component::~Component() = default;

void Component::refreshLive() {
    if (owner_) owner_->world_->syncComponent(*this);
}

Behaviour::Behaviour() {
    isBehaviour_ = true;
}

Behaviour::~Behaviour() {
    // Normally the world has already unlisted it and ended its routines; this covers a behaviour
    // freed some other way.
    if (owner_ && (listed_ || routineCount_ > 0)) {
        World& w = *owner_->world_;
        // Empties its slots in the pass lists, which hold raw pointers that would otherwise
        // dangle.
        if (listed_) w.internalBehaviourLive(*this, false);
        if (routineCount_ > 0) w.StopRoutines(*this);
    }
}

void Behaviour::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Must be set before the sync, which reads it through isEnabled and may run OnEnable or
    // OnDisable before returning.
    enabled_ = enabled;
    if (owner_) owner_->world_->syncComponent(*this);
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy() && !destroying_ && !owner_->dying_;
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    if (!owner_) {
        LogWarning("A routine cannot start on a behaviour that is not on an object");
        return {};
    }
    return owner_->world_->StartRoutine(*this, std::move(routine));
}

void Behaviour::StopRoutine(const RoutineHandle& handle) {
    if (owner_) owner_->world_->StopRoutine(handle);
}

void Behaviour::StopAllRoutines() {
    if (owner_) owner_->world_->StopRoutines(*this);
}

void Behaviour::OnMessage(std::string name, std::function<void(const std::any&)> handler) {
    if (!handler) return;
    // A repeated name adds a second entry and replaces nothing.
    messages_.emplace_back(std::move(name), std::move(handler));
}

} // namespace engine
