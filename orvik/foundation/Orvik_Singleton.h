#pragma once
// Base of components of which one instance serves the whole scene. Instance() finds an active one
// in the loaded scenes or creates a scene object named after the type with the component on it.
// A destroyed instance empties its slot (the handle is weak); the next access finds or creates
// anew. While the application quits nothing is created. Duplicates placed in a scene are the
// type's own business.
//
//   class Orvik_InfoLabel : public Orvik_Singleton<Orvik_InfoLabel> { ... };
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/World.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_SingletonState.h"

#include <mutex>
#include <string>
#include <typeinfo>

/// "Orvik_SceneManager" for Orvik_SceneManager: the demangled name of a type.
std::string Orvik_TypeName(const char* mangled);

template <class T> class Orvik_Singleton : public Orvik_Core {
public:
    static T* Instance() {
        if (Orvik_SingletonState::applicationIsQuitting) return nullptr;
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (m_Instance) return m_Instance.get();
        engine::World* world = engine::World::currentOrNull();
        if (!world) return nullptr;
        if (T* found = world->template FindObjectOfType<T>()) {
            m_Instance = found;
            return found;
        }
        // Built inactive and activated once the slot holds it, so T's own creation callbacks
        // already see themselves as the instance.
        engine::SceneObject* object = world->CreateObject(Orvik_TypeName(typeid(T).name()));
        object->SetActive(false);
        T* created = object->template AddComponent<T>();
        m_Instance = created;
        object->SetActive(true);
        return m_Instance.get();
    }

    /// The instance when one is already known, without finding or creating one: for per-frame
    /// readers that must not bring a service into a scene that has none.
    static T* Existing() { return m_Instance.get(); }

    void OnApplicationQuit() override { Orvik_SingletonState::applicationIsQuitting = true; }
    void OnDestroy() override {
        if (m_Instance.get() == static_cast<T*>(this)) m_Instance.reset();
    }

private:
    static inline engine::Ref<T> m_Instance;
    static inline std::recursive_mutex m_Lock;
};
