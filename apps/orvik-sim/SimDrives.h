#pragma once
// Drivers for headless runs and the demo: an input timeline read from JSON (each value held until
// an event changes it, hub commands raised at their time) and the built-in drives (idle, launch,
// brake-test, circle, slalom, random). Header-only so the demo shares the same drivers.
//
// Timeline JSON: an array of events, or {"events": [...]}. Event members: "t" (seconds, required),
// "throttle", "brake", "clutch", "handbrake", "boost" (0..1), "steer" (-1..1, negative left),
// "command" (an event hub name such as "OnGearShiftUp"; "state": true/false for the held ones:
// OnNGear, OnSlowMotion, OnLookBack). Events are applied in time order (stable for equal times).
#include "engine/core/Core.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_Inputs.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik_sim {

/// Raises a hub event by name; false for a name the hub does not have (or one that needs a vehicle).
inline bool RaiseCommand(std::string_view name, bool state, bool dryRun = false) {
    using E = Orvik_Events;
    struct Entry {
        const char* name;
        void (*plain)();
        void (*held)(bool);
    };
    static const Entry table[] = {
        {"OnBehaviorChanged", &E::Event_OnBehaviorChanged, nullptr},
        {"OnVehicleChanged", &E::Event_OnVehicleChanged, nullptr},
        {"OnStartStopEngine", &E::Event_OnStartStopEngine, nullptr},
        {"OnLowBeamHeadlights", &E::Event_OnLowBeamHeadlights, nullptr},
        {"OnHighBeamHeadlights", &E::Event_OnHighBeamHeadlights, nullptr},
        {"OnChangeCamera", &E::Event_OnChangeCamera, nullptr},
        {"OnIndicatorLeft", &E::Event_OnIndicatorLeft, nullptr},
        {"OnIndicatorRight", &E::Event_OnIndicatorRight, nullptr},
        {"OnIndicatorHazard", &E::Event_OnIndicatorHazard, nullptr},
        {"OnInteriorlights", &E::Event_OnInteriorlights, nullptr},
        {"OnGearShiftUp", &E::Event_OnGearShiftUp, nullptr},
        {"OnGearShiftDown", &E::Event_OnGearShiftDown, nullptr},
        {"OnNGear", nullptr, &E::Event_OnNGear},
        {"OnSlowMotion", nullptr, &E::Event_OnSlowMotion},
        {"OnRecord", &E::Event_OnRecord, nullptr},
        {"OnReplay", &E::Event_OnReplay, nullptr},
        {"OnLookBack", nullptr, &E::Event_OnLookBack},
        {"OnTrailerDetach", &E::Event_OnTrailerDetach, nullptr},
    };
    for (const Entry& e : table) {
        if (name != e.name) continue;
        if (!dryRun) {
            if (e.plain) e.plain();
            if (e.held) e.held(state);
        }
        return true;
    }
    return false;
}

struct TimelineEvent {
    double t = 0;
    std::optional<float> throttle, brake, steer, clutch, handbrake, boost;
    std::string command;
    bool state = true;
};

/// A parsed input timeline.
struct InputTimeline {
    std::vector<TimelineEvent> events;

    /// Parses the JSON text; false with a message naming the event and member on bad input.
    bool Parse(const std::string& text, std::string& error) {
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_discarded()) return error = "the script is not valid JSON", false;
        const nlohmann::json* list = &doc;
        if (doc.is_object()) {
            for (auto it = doc.begin(); it != doc.end(); ++it)
                if (it.key() != "events")
                    return error = "unknown member \"" + it.key() + "\" (expected events)", false;
            auto it = doc.find("events");
            if (it == doc.end()) return error = "missing member \"events\"", false;
            list = &*it;
        }
        if (!list->is_array()) return error = "the script must be an array of events", false;
        events.clear();
        for (size_t i = 0; i < list->size(); ++i) {
            const nlohmann::json& e = (*list)[i];
            const std::string where = "event " + std::to_string(i);
            if (!e.is_object()) return error = where + ": expected an object", false;
            TimelineEvent ev;
            bool hasT = false;
            for (auto it = e.begin(); it != e.end(); ++it) {
                const std::string& k = it.key();
                const nlohmann::json& v = it.value();
                auto number = [&](float lo, float hi, std::optional<float>& out) {
                    if (!v.is_number()) return error = where + ": \"" + k + "\" must be a number", false;
                    const double d = v.get<double>();
                    if (!std::isfinite(d) || d < lo || d > hi) {
                        error = where + ": \"" + k + "\" must be in " + std::to_string(lo).substr(0, 4) +
                                ".." + std::to_string(hi).substr(0, 3);
                        return false;
                    }
                    out = static_cast<float>(d);
                    return true;
                };
                if (k == "t") {
                    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0)
                        return error = where + ": \"t\" must be a number of seconds >= 0", false;
                    ev.t = v.get<double>();
                    hasT = true;
                } else if (k == "throttle") {
                    if (!number(0, 1, ev.throttle)) return false;
                } else if (k == "brake") {
                    if (!number(0, 1, ev.brake)) return false;
                } else if (k == "steer") {
                    if (!number(-1, 1, ev.steer)) return false;
                } else if (k == "clutch") {
                    if (!number(0, 1, ev.clutch)) return false;
                } else if (k == "handbrake") {
                    if (!number(0, 1, ev.handbrake)) return false;
                } else if (k == "boost") {
                    if (!number(0, 1, ev.boost)) return false;
                } else if (k == "command") {
                    if (!v.is_string() || !RaiseCommand(v.get<std::string>(), true, true))
                        return error = where + ": \"command\" must name a hub event (e.g. \"OnGearShiftUp\")",
                               false;
                    ev.command = v.get<std::string>();
                } else if (k == "state") {
                    if (!v.is_boolean()) return error = where + ": \"state\" must be true or false", false;
                    ev.state = v.get<bool>();
                } else {
                    error =
                        where + ": unknown member \"" + k +
                        "\" (expected t, throttle, brake, steer, clutch, handbrake, boost, command, state)";
                    return false;
                }
            }
            if (!hasT) return error = where + ": missing \"t\"", false;
            events.push_back(std::move(ev));
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const TimelineEvent& a, const TimelineEvent& b) { return a.t < b.t; });
        return true;
    }
};

/// Plays a timeline: Advance(t) applies every event due by t to `inputs` and raises its command.
struct TimelinePlayer {
    const InputTimeline* timeline = nullptr;
    size_t next = 0;
    /// Applies the events due by `t`; commands are raised only when `raiseCommands`.
    void Advance(double t, Orvik_Inputs& in, bool raiseCommands) {
        if (!timeline) return;
        while (next < timeline->events.size() && timeline->events[next].t <= t + 1e-9) {
            const TimelineEvent& e = timeline->events[next++];
            if (e.throttle) in.throttleInput = *e.throttle;
            if (e.brake) in.brakeInput = *e.brake;
            if (e.steer) in.steerInput = *e.steer;
            if (e.clutch) in.clutchInput = *e.clutch;
            if (e.handbrake) in.handbrakeInput = *e.handbrake;
            if (e.boost) in.boostInput = *e.boost;
            if (raiseCommands && !e.command.empty()) RaiseCommand(e.command, e.state);
        }
    }
};

enum class DriveKind { Idle, Launch, BrakeTest, Circle, Slalom, Random, Script };

inline const char* DriveName(DriveKind k) {
    switch (k) {
    case DriveKind::Idle:
        return "idle";
    case DriveKind::Launch:
        return "launch";
    case DriveKind::BrakeTest:
        return "brake-test";
    case DriveKind::Circle:
        return "circle";
    case DriveKind::Slalom:
        return "slalom";
    case DriveKind::Random:
        return "random";
    case DriveKind::Script:
        return "script";
    }
    return "?";
}

inline bool DriveFromName(std::string_view name, DriveKind& out) {
    for (DriveKind k : {DriveKind::Idle, DriveKind::Launch, DriveKind::BrakeTest, DriveKind::Circle,
                        DriveKind::Slalom, DriveKind::Random}) {
        if (name == DriveName(k)) {
            out = k;
            return true;
        }
    }
    return false;
}

/// One vehicle's built-in driver. Call Update once per frame before the world steps; it writes the
/// vehicle's override record.
///   idle        no input
///   launch      full throttle from rest
///   brake-test  full throttle to brakeFromKmh, then full brake (ABS does the rest) until stopped,
///               then the handbrake (releasing the pedal so the gearbox does not select reverse)
///   circle      holds targetKmh on a circle of `radius` turning left, centred left of the start
///   slalom      holds targetKmh weaving ±3 m through gates every 30 m along the start heading
///   random      new random pedals and steering every 1-3 s (seeded), speed kept under 90 km/h
struct BuiltInDrive {
    DriveKind kind = DriveKind::Idle;
    float targetKmh = 40;     ///< circle, slalom
    float radius = 40;        ///< m, circle
    float brakeFromKmh = 100; ///< brake-test
    uint32_t seed = 1;        ///< random

    // state
    bool braking = false, stopped = false;
    double brakeStartT = -1, stopT = -1;
    engine::Vector3 origin{}, heading{0, 0, 1}, centre{};
    float turnSign = 1;
    bool started = false;
    double nextChange = 0;
    uint32_t rng = 1;

    float rnd() { // 0..1
        rng ^= rng << 13, rng ^= rng >> 17, rng ^= rng << 5;
        return static_cast<float>(rng & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
    }

    static float HoldSpeed(Orvik_Inputs& in, float speedKmh, float target) {
        const float err = target - speedKmh;
        in.throttleInput = engine::Clamp01(err * 0.08f);
        in.brakeInput = err < -8.0f ? engine::Clamp01(-err * 0.05f) : 0.0f;
        return err;
    }

    /// Steering toward a world point (pure pursuit), -1..1.
    static float SteerToward(Orvik_CarControllerV4& car, const engine::Vector3& target) {
        const engine::Vector3 local = car.transform().InverseTransformPoint(target);
        const float ld = std::max(1.0f, std::sqrt(local.x * local.x + local.z * local.z));
        const float wheelbase = 2.7f;
        const float angle = std::atan(2.0f * wheelbase * local.x / (ld * ld)) * engine::kRad2Deg;
        const float lock = std::max(1.0f, car.steerAngle);
        return engine::Clamp(angle / lock, -1.0f, 1.0f);
    }

    void Update(double t, Orvik_CarControllerV4& car, Orvik_Inputs& in) {
        const engine::Transform& tr = car.transform();
        if (!started) {
            started = true;
            origin = tr.position();
            heading = tr.forward();
            heading.y = 0;
            heading = heading.sqrMagnitude() > 1e-6f ? heading.normalized() : engine::Vector3::forward();
            const engine::Vector3 left = engine::Vector3::Cross(heading, engine::Vector3::up());
            centre = origin + left * radius;
            rng = seed ? seed * 2654435761u : 1u;
            if (rng == 0) rng = 1;
        }
        const float v = car.speed;
        switch (kind) {
        case DriveKind::Idle:
        case DriveKind::Script:
            break;
        case DriveKind::Launch:
            in = Orvik_Inputs{};
            in.throttleInput = 1;
            break;
        case DriveKind::BrakeTest:
            in = Orvik_Inputs{};
            if (!braking && v >= brakeFromKmh) {
                braking = true;
                brakeStartT = t;
            }
            if (!braking) {
                in.throttleInput = 1;
            } else if (!stopped) {
                in.brakeInput = 1;
                if (std::fabs(v) < 0.5f) stopped = true, stopT = t;
            }
            if (stopped) in.handbrakeInput = 1;
            break;
        case DriveKind::Circle: {
            in = Orvik_Inputs{};
            HoldSpeed(in, v, targetKmh);
            const engine::Vector3 p = tr.position();
            const float phi = std::atan2(p.z - centre.z, p.x - centre.x);
            // Direction of travel around the centre: counter-clockwise seen from above for a left turn.
            const engine::Vector3 radial{std::cos(phi), 0, std::sin(phi)};
            const engine::Vector3 ccw{-radial.z, 0, radial.x};
            const float sign = engine::Vector3::Dot(tr.forward(), ccw) >= 0 ? 1.0f : -1.0f;
            const float look = std::clamp(v / 3.6f * 0.8f, 6.0f, 25.0f);
            const float a = phi + sign * look / std::max(radius, 1.0f);
            in.steerInput =
                SteerToward(car, {centre.x + radius * std::cos(a), p.y, centre.z + radius * std::sin(a)});
            break;
        }
        case DriveKind::Slalom: {
            in = Orvik_Inputs{};
            HoldSpeed(in, v, targetKmh);
            const engine::Vector3 p = tr.position();
            const engine::Vector3 left = engine::Vector3::Cross(heading, engine::Vector3::up());
            const float s =
                engine::Vector3::Dot(p - origin, heading) + std::clamp(v / 3.6f * 0.7f, 6.0f, 20.0f);
            const float offset = s > 30.0f ? 3.0f * std::sin(engine::kPi * (s - 30.0f) / 30.0f) : 0.0f;
            in.steerInput = SteerToward(car, origin + heading * s + left * offset);
            break;
        }
        case DriveKind::Random:
            if (t >= nextChange) {
                nextChange = t + 1.0 + 2.0 * rnd();
                in = Orvik_Inputs{};
                in.throttleInput = rnd() < 0.7f ? rnd() : 0.0f;
                in.brakeInput = rnd() < 0.2f ? rnd() : 0.0f;
                in.steerInput = rnd() * 2.0f - 1.0f;
                in.handbrakeInput = rnd() < 0.1f ? 1.0f : 0.0f;
            }
            if (v > 90.0f) in.throttleInput = 0;
            break;
        }
    }
};

} // namespace orvik_sim
