#pragma once
// The event hub: vehicle spawn, destruction and collision, AI spawn and destruction, camera spawn,
// behavior and vehicle changes, and every discrete driver command. Subscribe with
// `Orvik_Events::OnX.Connect(handler)` (keep the returned token) and unsubscribe with
// `Orvik_Events::OnX.Disconnect(token)`; raise with `Orvik_Events::Event_OnX(args)`, which calls
// every handler in subscription order and does nothing when there is none. (Dis)connecting
// replaces the subscriber list as a whole, so a handler that (un)subscribes during a raise
// affects the next raise only.
//
// Driver commands carry no vehicle: every subscribed vehicle decides by its own state whether to act.
#include "engine/core/Signal.h"

#include <functional>

namespace engine {
class Collision;
class SceneObject;
} // namespace engine
class Orvik_CarControllerV4;
class Orvik_AICarController;
class Orvik_EnterExitPlayer;
class Orvik_EnterExitVehicle;

class Orvik_Events {
public:
    // Delegate types: one per event, named like it with a lower-case first letter.
    using onOrvikPlayerSpawned = std::function<void(Orvik_CarControllerV4*)>;
    using onOrvikPlayerDestroyed = std::function<void(Orvik_CarControllerV4*)>;
    using onOrvikPlayerCollision = std::function<void(Orvik_CarControllerV4*, const engine::Collision&)>;
    using onOrvikAISpawned = std::function<void(Orvik_AICarController*)>;
    using onOrvikAIDestroyed = std::function<void(Orvik_AICarController*)>;
    using onZelvoCameraSpawned = std::function<void(engine::SceneObject*)>;
    using onBehaviorChanged = std::function<void()>;
    using onVehicleChanged = std::function<void()>;
    using onStartStopEngine = std::function<void()>;
    using onLowBeamHeadlights = std::function<void()>;
    using onHighBeamHeadlights = std::function<void()>;
    using onChangeCamera = std::function<void()>;
    using onIndicatorLeft = std::function<void()>;
    using onIndicatorRight = std::function<void()>;
    using onIndicatorHazard = std::function<void()>;
    using onInteriorlights = std::function<void()>;
    using onGearShiftUp = std::function<void()>;
    using onGearShiftDown = std::function<void()>;
    using onNGear = std::function<void(bool)>;
    using onSlowMotion = std::function<void(bool)>;
    using onRecord = std::function<void()>;
    using onReplay = std::function<void()>;
    using onLookBack = std::function<void(bool)>;
    using onTrailerDetach = std::function<void()>;
    using onPlayerEnteredVehicle = std::function<void(Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*)>;
    using onPlayerExitedVehicle = std::function<void(Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*)>;

    // Subscriber lists.
    static inline engine::Signal<Orvik_CarControllerV4*> OnOrvikPlayerSpawned; ///< end of the enabling frame
    static inline engine::Signal<Orvik_CarControllerV4*> OnOrvikPlayerDestroyed; ///< on destruction
    static inline engine::Signal<Orvik_CarControllerV4*, const engine::Collision&> OnOrvikPlayerCollision;
    static inline engine::Signal<Orvik_AICarController*> OnOrvikAISpawned;
    static inline engine::Signal<Orvik_AICarController*> OnOrvikAIDestroyed;
    static inline engine::Signal<engine::SceneObject*> OnZelvoCameraSpawned; ///< the camera's object
    static inline engine::Signal<> OnBehaviorChanged;
    static inline engine::Signal<> OnVehicleChanged;
    static inline engine::Signal<> OnStartStopEngine;
    static inline engine::Signal<> OnLowBeamHeadlights;
    static inline engine::Signal<> OnHighBeamHeadlights;
    static inline engine::Signal<> OnChangeCamera;
    static inline engine::Signal<> OnIndicatorLeft;
    static inline engine::Signal<> OnIndicatorRight;
    static inline engine::Signal<> OnIndicatorHazard;
    static inline engine::Signal<> OnInteriorlights;
    static inline engine::Signal<> OnGearShiftUp;
    static inline engine::Signal<> OnGearShiftDown;
    static inline engine::Signal<bool> OnNGear;      ///< held state
    static inline engine::Signal<bool> OnSlowMotion; ///< held state
    static inline engine::Signal<> OnRecord;
    static inline engine::Signal<> OnReplay;
    static inline engine::Signal<bool> OnLookBack; ///< held state
    static inline engine::Signal<> OnTrailerDetach;
    static inline engine::Signal<Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*> OnPlayerEnteredVehicle;
    static inline engine::Signal<Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*> OnPlayerExitedVehicle;

    static constexpr int kEventCount = 26;

    // Raise operations.
    static void Event_OnOrvikPlayerSpawned(Orvik_CarControllerV4* vehicle);
    static void Event_OnOrvikPlayerDestroyed(Orvik_CarControllerV4* vehicle);
    static void Event_OnOrvikPlayerCollision(Orvik_CarControllerV4* vehicle,
                                             const engine::Collision& collision);
    static void Event_OnOrvikAISpawned(Orvik_AICarController* aiController);
    static void Event_OnOrvikAIDestroyed(Orvik_AICarController* aiController);
    static void Event_OnZelvoCameraSpawned(engine::SceneObject* camera);
    static void Event_OnBehaviorChanged();
    static void Event_OnVehicleChanged();
    static void Event_OnStartStopEngine();
    static void Event_OnLowBeamHeadlights();
    static void Event_OnHighBeamHeadlights();
    static void Event_OnChangeCamera();
    static void Event_OnIndicatorLeft();
    static void Event_OnIndicatorRight();
    static void Event_OnIndicatorHazard();
    static void Event_OnInteriorlights();
    static void Event_OnGearShiftUp();
    static void Event_OnGearShiftDown();
    static void Event_OnNGear(bool state);
    static void Event_OnSlowMotion(bool state);
    static void Event_OnRecord();
    static void Event_OnReplay();
    static void Event_OnLookBack(bool state);
    static void Event_OnTrailerDetach();
    static void Event_OnPlayerEnteredVehicle(Orvik_EnterExitPlayer* player, Orvik_EnterExitVehicle* vehicle);
    static void Event_OnPlayerExitedVehicle(Orvik_EnterExitPlayer* player, Orvik_EnterExitVehicle* vehicle);

    /// Empties all 26 subscriber lists (start-up hook), so handlers of an earlier run never fire.
    static void ResetEvents();
    /// Total number of subscribed handlers over all events (diagnostics, tests).
    static size_t SubscriberCount();
};
