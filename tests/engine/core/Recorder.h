#pragma once
// A behaviour that writes every callback it receives to a shared event list, for order checks.
#include "engine/core/Core.h"

#include <functional>
#include <string>
#include <vector>

namespace coretest {

using namespace engine;

inline std::vector<std::string>& events() {
    static std::vector<std::string> list;
    return list;
}

inline std::string joined() {
    std::string s;
    for (auto& e : events()) s += (s.empty() ? "" : " ") + e;
    return s;
}

/// Joined events, then cleared.
inline std::string take() {
    std::string s = joined();
    events().clear();
    return s;
}

class Recorder : public Behaviour {
public:
    explicit Recorder(std::string tag = "R", bool perFrame = true)
        : tag_(std::move(tag)), perFrame_(perFrame) {}
    void OnCreate() override { note("create"); }
    void OnEnable() override { note("enable"); }
    void OnDisable() override { note("disable"); }
    void OnDestroy() override { note("destroy"); }
    void OnStart() override { note("start"); }
    void OnUpdate() override {
        if (perFrame_) note("update");
        if (onUpdate) onUpdate(*this);
    }
    void OnLateUpdate() override {
        if (perFrame_) note("late");
    }
    void OnFixedUpdate() override {
        if (perFrame_) note("fixed");
    }

    std::function<void(Recorder&)> onUpdate;
    void note(const std::string& what) { events().push_back(tag_ + ":" + what); }

private:
    std::string tag_;
    bool perFrame_;
};

/// A plain component that records the live hooks the physics and render layers rely on.
class Probe : public Component {
public:
    explicit Probe(std::string tag = "P") : tag_(std::move(tag)) {}
    void internalActivate() override { events().push_back(tag_ + ":activate"); }
    void internalDeactivate() override { events().push_back(tag_ + ":deactivate"); }

private:
    std::string tag_;
};

} // namespace coretest
