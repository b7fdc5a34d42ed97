#pragma once
// Components live on scene objects. Behaviours are components with an enabled flag and the
// lifecycle callbacks; the world calls them in the frame order of the loop (see World.h).
#include "engine/core/Object.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace engine {

class SceneObject;
class Transform;
class Collision;
class Collider;
class Routine;
class RoutineHandle;
class World;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    SceneObject& sceneObject() const { return *owner_; }
    Transform& transform() const;
    World& world() const;
    /// The component's own enabled flag; plain components are always enabled.
    virtual bool isEnabled() const { return true; }

    /// Shorthands for the owning object's queries.
    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent() const;

    /// Exact type name used by content files and diagnostics ("Orvik_CarControllerV4").
    virtual std::string_view typeName() const { return "Component"; }

    // Hooks for engine subsystems (physics, render, audio): called when the component becomes
    // part of the live world and when it leaves it (object deactivated, component disabled or
    // destroyed). Behaviours get OnEnable/OnDisable on top of these.
    virtual void internalActivate() {}
    virtual void internalDeactivate() {}

protected:
    /// Components with an enabled flag of their own (isEnabled overridden) call this after the
    /// flag changes, so the world activates or deactivates them.
    void refreshLive();

private:
    friend class SceneObject;
    friend class World;
    friend class Behaviour;
    SceneObject* owner_ = nullptr;
    bool created_ = false;     ///< OnCreate has run
    bool live_ = false;        ///< internalActivate has run and internalDeactivate not since
    bool destroying_ = false;  ///< destruction callbacks have started; never live again
    bool isBehaviour_ = false; ///< set by Behaviour, saves a dynamic_cast on lifecycle paths
};

/// A component with callbacks. Override what you need; the world only calls per-frame work on
/// behaviours that are enabled and whose object is active in the hierarchy.
class Behaviour : public Component {
public:
    Behaviour();
    ~Behaviour() override;

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isEnabled() const override { return enabled_; }
    /// Enabled and on an object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // --- routines ---
    /// Starts a routine owned by this behaviour; it runs until its first wait at once.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // --- messages ---
    /// Registers a handler for SceneObject::SendMessage(name). Handlers run only while enabled.
    void OnMessage(std::string name, std::function<void(const std::any&)> handler);

    // --- lifecycle callbacks ---
    virtual void OnCreate() {}      ///< once, when first on an active object
    virtual void OnEnable() {}      ///< each time it becomes enabled and active
    virtual void OnDisable() {}     ///< each time it stops being enabled and active
    virtual void OnDestroy() {}     ///< once, if OnCreate ran
    virtual void OnStart() {}       ///< once, before its first per-frame or physics-step callback
    virtual void OnUpdate() {}      ///< once per frame
    virtual void OnLateUpdate() {}  ///< once per frame after all OnUpdate work
    virtual void OnFixedUpdate() {} ///< once per physics step, before the physics moves the bodies

    // physics (filled by the physics layer)
    virtual void OnContactBegin(const Collision&) {}
    virtual void OnContactStay(const Collision&) {}
    virtual void OnContactEnd(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

    // application
    virtual void OnApplicationQuit() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}

    std::string_view typeName() const override { return "Behaviour"; }

    /// The per-step callbacks a behaviour takes part in. The world runs a pass only over the
    /// behaviours that have its callback, so components that merely carry an enabled flag (renderers,
    /// lights) cost the loop nothing. Set from the type by AddComponent<T> and by content creation;
    /// a behaviour made any other way takes part in every pass.
    enum StepCallbacks : uint8_t {
        kFixedStepCallback = 1, ///< OnFixedUpdate
        kFrameCallback = 2,     ///< OnUpdate
        kLateFrameCallback = 4, ///< OnLateUpdate
        kEveryStepCallback = 7,
    };
    /// Which of the per-step callbacks T overrides (an override the caller cannot name counts).
    template <class T> static constexpr uint8_t StepCallbacksOf();
    uint8_t stepCallbacks() const { return stepCallbacks_; }
    /// Before the behaviour is attached only.
    void internalSetStepCallbacks(uint8_t mask) { stepCallbacks_ = mask; }

private:
    friend class World;
    friend class SceneObject;
    bool enabled_ = true;
    bool started_ = false;
    uint8_t stepCallbacks_ = kEveryStepCallback;
    bool listed_ = false; ///< in the world's lists of running behaviours
    /// Index in the world's list of each pass (physics step, frame, late frame), -1 where not listed.
    int passSlot_[3] = {-1, -1, -1};
    uint32_t routineCount_ = 0; ///< routines owned and not finished
    std::vector<std::pair<std::string, std::function<void(const std::any&)>>> messages_;
};

namespace detail {
// True when T inherits the base class's do-nothing callback (the pointer-to-member is still the
// base's). Fails, and so counts as overridden, when T's override is not accessible here.
template <class T> constexpr bool InheritsFixedStep = requires {
    requires std::is_same_v<decltype(&T::OnFixedUpdate), void (Behaviour::*)()>;
};
template <class T> constexpr bool InheritsFrame = requires {
    requires std::is_same_v<decltype(&T::OnUpdate), void (Behaviour::*)()>;
};
template <class T> constexpr bool InheritsLateFrame = requires {
    requires std::is_same_v<decltype(&T::OnLateUpdate), void (Behaviour::*)()>;
};
} // namespace detail

template <class T> constexpr uint8_t Behaviour::StepCallbacksOf() {
    uint8_t mask = 0;
    if (!detail::InheritsFixedStep<T>) mask |= kFixedStepCallback;
    if (!detail::InheritsFrame<T>) mask |= kFrameCallback;
    if (!detail::InheritsLateFrame<T>) mask |= kLateFrameCallback;
    return mask;
}

/// Sets the step callbacks of a newly made component from its type (no-op for plain components).
template <class T> void InitStepCallbacks(T& component) {
    if constexpr (std::is_base_of_v<Behaviour, T>)
        static_cast<Behaviour&>(component).internalSetStepCallbacks(Behaviour::StepCallbacksOf<T>());
}

} // namespace engine

// The query templates above are defined in SceneObject.h, which needs this header complete first.
#include "engine/core/SceneObject.h"
