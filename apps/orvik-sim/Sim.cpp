/*
 * Runs a scene with one or more copies of a vehicle on a fixed step and reports what they did.
 * RunSim parses the options, then Simulate loads the scene, builds the vehicles under an inactive
 * holder and activates them together. Each frame writes the inputs, steps the world, takes one
 * Sample per vehicle, adds it to that vehicle's summary and hands it to the observer, through
 * which RunSim feeds the CSV and the plot. Set-up order matters: settings come before the scene,
 * field values before activation, and the same values again after it.
 */
#include "apps/orvik-sim/Sim.h"

#include "apps/orvik-sim/SimAudio.h"
#include "apps/orvik-sim/SimLoadout.h"
#include "apps/orvik-sim/SimPlot.h"
#include "apps/orvik-sim/SimSpawn.h"

#include "engine/assets/ContentJson.h"
#include "engine/assets/RecordJson.h"
#include "engine/assets/Reflection.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/Renderer.h"
#include "orvik/ai/Orvik_AICarController.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/foundation/Orvik_AssetLoading.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/replay/Orvik_RecordedClipJson.h"
#include "orvik/replay/Orvik_Recorder.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_DetachablePart.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace orvik_sim {

using engine::Vector3;

// Printed to stdout for --help and to stderr after a bad argument. The ranges are written out by
// hand, so a changed bound in ParseSimOptions, such as 1..1000 for --count, has to be changed here
// too.
std::string SimUsage() {
    return "usage: orvik-sim [options]   (./run sim -- [options])\n"
           "Runs a scene headless on a manual clock, faster than real time.\n"
           "  --help                 show this list and exit\n"
           "  --scene NAME           scene of the scene table (default test-track)\n"
           "  --vehicle PATH         vehicle template (default: the first of Orvik_DemoVehicles)\n"
           "  --count N              copies side by side, 1..1000 (default 1)\n"
           "  --spawn X,Y,Z[,YAW]    where the first copy stands (metres, yaw in degrees); default the\n"
           "                         scene's \"Spawn point\"; copies stand 6 m apart to its right\n"
           "  --script FILE.json     input timeline: [{\"t\": s, "
           "\"throttle\"|\"brake\"|\"steer\"|\"clutch\"|\n"
           "                         \"handbrake\"|\"boost\": value, \"command\": \"<hub event>\"}, ...]\n"
           "  --drive NAME           built-in drive: idle, launch, brake-test, circle, slalom, random\n"
           "  --duration S           simulated seconds (default 10)\n"
           "  --fixed-step S         physics step in seconds (default from the settings)\n"
           "  --behavior INDEX       behavior preset of the settings, -1 for none (default the settings')\n"
           "  --set FIELD=VALUE      set a serialized controller field (repeatable); VALUE is JSON or text\n"
           "  --seed N               seed of the random drive (default 1)\n"
           "  --csv FILE             one row per physics step and vehicle: vehicle,t,x,y,z,yaw,speedKmh,\n"
           "                         "
           "rpm,gear,direction,throttle,brake,steer,clutch,handbrake,boost,abs,tcs,\n"
           "                         esp, then per wheel (fl, fr, rl, rr, extras) rpm, forwardSlip,\n"
           "                         sidewaysSlip, grounded\n"
           "  --plot FILE.png        telemetry plot: speed, rpm, gear, throttle and brake, the wheels'\n"
           "                         slips and ABS/TCS/ESP against time, a colour per vehicle\n"
           "  --summary FILE         JSON summary (simSeconds, wallSeconds, vehicles[...])\n"
           "  --audio FILE.wav       the run's sound as heard 6 m behind the first vehicle (16-bit PCM,\n"
           "                         48 kHz stereo, rendered offline)\n"
           "  --ai MODE              AI drivers: waypoints (the scene's AI course), chase or follow; with\n"
           "                         chase and follow the first vehicle laps the course and the others\n"
           "                         chase or follow it (--count 2 or more)\n"
           "  --record FILE.json     write the first vehicle's drive as a clip after the run\n"
           "  --replay FILE.json     play a clip onto the first vehicle (the run lasts the clip unless\n"
           "                         --duration is given); clip format: "
           "orvik/replay/Orvik_RecordedClipJson.h\n"
           "  --loadout FILE.json    customization loadout (the stored JSON form) applied to every copy\n"
           "                         before the drive; the stored loadout is neither used nor written\n"
           "  --data-dir DIR         settings store (loadouts, statistics) in DIR instead of\n"
           "                         $XDG_DATA_HOME/orvik or ~/.local/share/orvik\n"
           "  --no-progress          no progress line (it is shown only on a terminal anyway)\n"
           "Exit codes: 0 done, 1 a file could not be written, 2 bad arguments or content.\n";
}

namespace {

// The whole text must be the number: from_chars takes no leading space or plus sign, so " 5", "+5"
// and "5.0" all fail, as does an empty text. A value too big for long long is reported through
// `ec`. `out` changes only on success.
bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Empty text needs its own test, because strtod would consume nothing, stop at the end of the
// string and pass as 0. strtod also accepts "nan" and "inf", which isfinite turns away. `out`
// changes only on success.
bool ParseFloat(const std::string& s, double lo, double hi, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Keeps empty parts: "1,,3" gives "1", "" and "3", and an empty text gives one empty part. A
// coordinate left out of --spawn therefore reaches ParseFloat as "" and is refused, instead of the
// later ones moving up a place.
std::vector<std::string> Split(const std::string& s, char c) {
    std::vector<std::string> parts;
    std::string cur;
    for (char ch : s) {
        if (ch == c) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    parts.push_back(cur);
    return parts;
}

} // namespace

// Stops at the first mistake with `error` set, and `o` may be partly filled by then. A repeated
// option replaces its earlier value, except --set, which collects its entries in the order given.
bool ParseSimOptions(const std::vector<std::string>& args, SimOptions& o, std::string& error) {
    bool scriptGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string v;
        // Takes the next argument whatever it looks like and moves `i` past it. On failure it has
        // already set `error`, so callers just return false.
        auto value = [&]() {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        long long n = 0;
        double d = 0;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after --help, so a wrong argument later in the line is still
            // reported as an error.
            o.help = true;
        } else if (a == "--no-progress") {
            o.progress = false;
        } else if (a == "--scene") {
            if (!value()) return false;
            // The comma expression sets `error` and then yields false as the return value; the
            // same form is used throughout.
            if (v.empty()) return error = "--scene needs a scene name", false;
            o.scene = v;
        } else if (a == "--vehicle") {
            if (!value()) return false;
            if (v.empty()) return error = "--vehicle needs a template path", false;
            o.vehicle = v;
        } else if (a == "--count") {
            if (!value()) return false;
            if (!ParseInt(v, 1, 1000, n))
                return error = "--count needs a whole number 1..1000, not \"" + v + "\"", false;
            o.count = static_cast<int>(n);
        } else if (a == "--spawn") {
            if (!value()) return false;
            const auto parts = Split(v, ',');
            // The fourth number stays 0 when only X,Y,Z is given, which makes the yaw 0. The size
            // test comes first and the loop runs only while `ok` holds, so five or more parts
            // never index past this array.
            double c[4] = {0, 0, 0, 0};
            bool ok = parts.size() == 3 || parts.size() == 4;
            for (size_t k = 0; ok && k < parts.size(); ++k) ok = ParseFloat(parts[k], -1e6, 1e6, c[k]);
            if (!ok) return error = "--spawn needs X,Y,Z or X,Y,Z,YAW (numbers), not \"" + v + "\"", false;
            o.spawn = Vector3{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
            o.spawnYaw = static_cast<float>(c[3]);
        } else if (a == "--script") {
            if (!value()) return false;
            if (v.empty()) return error = "--script needs a file", false;
            o.script = v;
            scriptGiven = true;
        } else if (a == "--drive") {
            if (!value()) return false;
            if (!DriveFromName(v, o.drive))
                return error =
                           "--drive needs one of idle, launch, brake-test, circle, slalom, random, not \"" +
                           v + "\"",
                       false;
            // o.drive alone cannot tell an explicit choice from the default, and the check against
            // --script after the loop needs to know.
            o.driveGiven = true;
        } else if (a == "--duration") {
            if (!value()) return false;
            // ParseFloat's lower bound lets 0 through, hence the extra test. The upper bound is
            // seven days, 604800 s.
            if (!ParseFloat(v, 0.0, 86400.0 * 7, d) || d <= 0)
                return error = "--duration needs a positive number of seconds, not \"" + v + "\"", false;
            o.duration = d;
            // Tells Simulate whether a replay should last as long as its clip or as long as asked
            // here.
            o.durationGiven = true;
        } else if (a == "--ai") {
            if (!value()) return false;
            if (v != "waypoints" && v != "chase" && v != "follow")
                return error = "--ai needs waypoints, chase or follow, not \"" + v + "\"", false;
            o.ai = v;
        } else if (a == "--record") {
            if (!value()) return false;
            if (v.empty()) return error = "--record needs a file", false;
            o.record = v;
        } else if (a == "--replay") {
            if (!value()) return false;
            if (v.empty()) return error = "--replay needs a file", false;
            o.replay = v;
        } else if (a == "--fixed-step") {
            if (!value()) return false;
            if (!ParseFloat(v, 0.0005, 0.1, d))
                return error = "--fixed-step needs seconds in 0.0005..0.1, not \"" + v + "\"", false;
            o.fixedStep = static_cast<float>(d);
        } else if (a == "--behavior") {
            if (!value()) return false;
            // The bound of 1000 is only a first check. How many presets exist is known once the
            // settings are loaded, so Simulate tests the index again.
            if (!ParseInt(v, -1, 1000, n))
                return error = "--behavior needs a preset index or -1, not \"" + v + "\"", false;
            o.behavior = static_cast<int>(n);
        } else if (a == "--set") {
            if (!value()) return false;
            // Splits at the first '=', so the value may contain more of them: "a=b=c" sets field
            // "a" to "b=c". An empty value is let through, an empty field name is not.
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0)
                return error = "--set needs FIELD=VALUE, not \"" + v + "\"", false;
            const std::string field = v.substr(0, eq);
            // A misspelt field is caught here, before a scene is loaded. Whether the value fits
            // the field's type shows only in ApplySet, which has a car to write to.
            if (!engine::TypeInfoOf<Orvik_CarControllerV4>().find(field))
                return error = "--set: Orvik_CarControllerV4 has no serialized field \"" + field + "\"",
                       false;
            o.sets.emplace_back(field, v.substr(eq + 1));
        } else if (a == "--seed") {
            if (!value()) return false;
            // The upper bound is 2^32 - 1, so the cast below loses nothing.
            if (!ParseInt(v, 0, 4294967295LL, n))
                return error = "--seed needs a whole number 0..4294967295", false;
            o.seed = static_cast<uint32_t>(n);
        } else if (a == "--csv") {
            if (!value()) return false;
            if (v.empty()) return error = "--csv needs a file", false;
            o.csv = v;
        } else if (a == "--plot") {
            if (!value()) return false;
            if (v.empty()) return error = "--plot needs a file", false;
            o.plot = v;
        } else if (a == "--loadout") {
            if (!value()) return false;
            if (v.empty()) return error = "--loadout needs a file", false;
            o.loadout = v;
        } else if (a == "--data-dir") {
            if (!value()) return false;
            if (v.empty()) return error = "--data-dir needs a directory", false;
            o.dataDir = v;
        } else if (a == "--summary") {
            if (!value()) return false;
            if (v.empty()) return error = "--summary needs a file", false;
            o.summary = v;
        } else if (a == "--audio") {
            if (!value()) return false;
            if (v.empty()) return error = "--audio needs a file", false;
            o.audio = v;
        } else {
            error = "unknown option \"" + a + "\"";
            return false;
        }
    }
    // Checked after the loop so that the order of the options on the command line makes no
    // difference.
    if (scriptGiven && o.driveGiven) return error = "--script and --drive exclude each other", false;
    if (!o.record.empty() && !o.replay.empty())
        return error = "--record and --replay exclude each other", false;
    if (scriptGiven) o.drive = DriveKind::Script;
    return true;
}

namespace {

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// What one copy carries through the run. `inputs` is handed to the controller once, at spawn, and
// rewritten before every step by either `drive` or `player`. The last... fields hold the previous
// sample's values, which Accumulate compares with the new ones.
struct SimVehicle {
    Orvik_CarControllerV4* car = nullptr;
    std::vector<Orvik_WheelCollider*> wheels;
    std::shared_ptr<Orvik_Inputs> inputs = std::make_shared<Orvik_Inputs>();
    BuiltInDrive drive;
    TimelinePlayer player;
    VehicleSummary summary;
    Vector3 lastPosition{};
    // Counted like Sample::gear, where first gear is 1. A car whose first sample shows another
    // gear gets a gear change recorded at that moment.
    int lastGear = 1;
    float lastResetTime = 0;
    float lastUpY = 1;
    // -1 means there is no vehicle layer, and the ground rays then leave nothing out.
    int layer = -1;
    float floor = std::numeric_limits<float>::infinity(); ///< lowest point of the static world
};

/// The lowest point of the static world (fixed, solid colliders), or +inf when there are none.
float StaticFloor(engine::World& world) {
    float floor = std::numeric_limits<float>::infinity();
    for (engine::SceneObject* o : world.objects()) {
        if (!o->activeInHierarchy()) continue;
        for (engine::Component* c : o->componentList()) {
            auto* col = dynamic_cast<engine::Collider*>(c);
            // A collider attached to a rigid body can move, and a trigger or a disabled collider
            // holds nothing up, so none of them counts as ground.
            if (!col || col->isTrigger() || col->attachedRigidbody() || !col->enabled()) continue;
            const engine::Bounds b = col->bounds();
            // One extent above zero is enough, so a perfectly flat plane still counts, while
            // bounds with no size at all are ignored.
            if (b.extents.x > 0 || b.extents.y > 0 || b.extents.z > 0) floor = std::min(floor, b.min().y);
        }
    }
    return floor;
}

/// Whether the vehicle is still above the ground. Below it means a real fall: nothing static
/// lies below its centre of mass (vehicles and loose bodies looked through) while the ground is
/// straight above it, or it is more than 10 m below the lowest point of the static world. A car
/// beside a raised feature, or over a seam, is no fall.
bool AboveGround(Orvik_CarControllerV4& car, int vehicleLayer, float floor) {
    engine::RigidBody* body = car.Rigid();
    // Without a body the object's own position stands in for the centre of mass.
    const Vector3 p = body ? body->worldCenterOfMass() : car.transform().position();
    engine::LayerMask mask = engine::LayerMask::Everything();
    // Clears the vehicles' bit, so layer 8 removes 1 << 8. Otherwise the downward ray could stop
    // at the car itself or at another car.
    if (vehicleLayer >= 0) mask.value &= ~(1u << vehicleLayer);
    if (p.y < floor - 10.0f) return false;
    Vector3 from = p;
    float left = 1000.0f;
    // Looks through at most 16 loose bodies, so a tall pile cannot keep the loop going.
    for (int i = 0; i < 16; ++i) {
        engine::RaycastHit h;
        if (!engine::Physics::Raycast(from, Vector3::down(), h, left, mask)) break;
        if (!h.rigidbody) return true;
        // Restarts 5 cm below the hit so that the next ray does not meet the same surface. From y
        // = 2.0 with a hit at 1.2, `moved` is 0.85, the next ray starts at 1.15 and 999.15 m of
        // reach are left.
        const float moved = from.y - h.point.y + 0.05f; // through a loose body
        from.y -= moved;
        left -= moved;
    }
    engine::RaycastHit up;
    // Reached when no static ground was found below. Only static geometry straight overhead then
    // means a fall; with nothing above either, the car still counts as above ground until the 10 m
    // test catches it.
    return !(engine::Physics::Raycast(p, Vector3::up(), up, 1000.0f, mask) && !up.rigidbody);
}

bool ApplySet(Orvik_CarControllerV4& car, const std::string& field, const std::string& text,
              std::string& error) {
    const engine::FieldInfo* f = engine::TypeInfoOf<Orvik_CarControllerV4>().find(field);
    if (!f) return error = "--set: Orvik_CarControllerV4 has no serialized field \"" + field + "\"", false;
    // Parsed without exceptions: "0.5" becomes a number, "true" a bool and "[1,2]" an array, while
    // a bare word is not JSON and comes back as discarded.
    engine::Json value = engine::Json::parse(text, nullptr, false);
    if (value.is_discarded()) value = text; // plain text: an enum name or a string
    engine::Json record = engine::Json::object();
    record[field] = std::move(value);
    std::vector<std::string> skipped;
    // The reader can succeed and still list the field as skipped, so both are checked. Otherwise a
    // value of the wrong type would be dropped without a word.
    if (!engine::RecordFromJsonValue(engine::TypeInfoOf<Orvik_CarControllerV4>(), static_cast<void*>(&car),
                                     record, &skipped) ||
        !skipped.empty()) {
        error = "--set " + field + "=" + text + ": expected a value of type " + f->valueType().cppName;
        if (!skipped.empty()) error += " (" + skipped.front() + ")";
        return false;
    }
    return true;
}

/// The --set values again once the vehicle has been created: creation (the behavior preset's
/// values and bounds, the controller's own set-up) may have changed a field, and what was built
/// from a field (the torque curve, the gears) is built again from the value given.
bool ReapplySets(Orvik_CarControllerV4& car, const std::vector<std::pair<std::string, std::string>>& sets,
                 bool report, std::string& error) {
    // Both readings go through the same JSON form, so a field is reported only if creation really
    // left it at a value other than the one asked for. `report` is set for the first vehicle
    // alone, which keeps the message from repeating for each copy.
    const engine::TypeInfo& info = engine::TypeInfoOf<Orvik_CarControllerV4>();
    bool engineCurve = false, gearbox = false;
    for (const auto& [field, text] : sets) {
        const engine::Json before = engine::RecordToJsonValue(info, &car)[field];
        if (!ApplySet(car, field, text, error)) return false;
        const engine::Json after = engine::RecordToJsonValue(info, &car)[field];
        if (report && before != after)
            std::printf(
                "orvik-sim: --set %s: creation made it %s (behavior preset or set-up); set to %s again\n",
                field.c_str(), before.dump().c_str(), after.dump().c_str());
        // Only noted here and rebuilt after the loop, so that giving both minEngineRPM and
        // maxEngineRPM builds the curve once, with both values in place.
        engineCurve |= field == "maxEngineTorque" || field == "maxEngineTorqueAtRPM" ||
                       field == "minEngineRPM" || field == "maxEngineRPM";
        gearbox |= field == "totalGears" || field == "gearShiftingThreshold";
    }
    if (engineCurve) car.ReCreateEngineTorqueCurve();
    if (gearbox) car.InitGears();
    // Comes after the curve and the gears have been rebuilt, so the top speed is worked out from
    // the new ones.
    if (engineCurve || gearbox) car.CalculateMaxSpeed();
    return true;
}

Sample TakeSample(int index, double t, SimVehicle& v) {
    return SampleVehicle(index, t, *v.car, v.wheels);
}

} // namespace

Sample SampleVehicle(int index, double t, Orvik_CarControllerV4& car,
                     const std::vector<Orvik_WheelCollider*>& wheels) {
    // Meant to be called after the step it describes, with `t` the time at that step's end.
    // `wheels` must keep its order for the whole run, since the CSV columns are matched to wheels
    // by position alone.
    Sample s;
    s.vehicle = index;
    s.t = t;
    const engine::Transform& tr = car.transform();
    s.position = tr.position();
    s.up = tr.up();
    s.yaw = tr.eulerAngles().y;
    // The speed at the row's moment, as its position: the controller's own figure was taken at the
    // start of its step, one step before the position.
    engine::RigidBody* body = car.Rigid();
    // Metres per second times 3.6, so 27.8 m/s reads as about 100 km/h. The magnitude has no sign:
    // a car going backwards shows a positive speed, and `direction` has to tell the difference.
    s.speedKmh = body ? body->velocity().magnitude() * 3.6f : car.speed;
    s.rpm = car.engineRPM;
    // The controller counts gears from 0 and the sample from 1.
    s.gear = car.currentGear + 1;
    s.direction = car.direction;
    s.throttle = car.throttleInput;
    s.brake = car.brakeInput;
    s.steer = car.steerInput;
    s.clutch = car.clutchInput;
    s.handbrake = car.handbrakeInput;
    s.boost = car.boostInput;
    s.abs = car.ABSAct;
    s.tcs = car.TCSAct;
    s.esp = car.ESPAct;
    if (body) s.yawRate = body->angularVelocity().y;
    for (Orvik_WheelCollider* w : wheels)
        s.wheels.push_back({w->WheelRPM(), w->wheelSlipAmountForward, w->wheelSlipAmountSideways,
                            w->isGrounded, w->groundIndex});
    return s;
}

namespace {

/// What the crashes of the run left: the deepest dent, wheels off and parts broken off.
void DamageSummary(Orvik_CarControllerV4& car, VehicleSummary& m) {
    const Orvik_Damage& d = car.damage;
    m.maxDent = d.MaxVertexDisplacement();
    m.wheelsDetached = 0;
    // A wheel counts as off when its own object has been switched off. Empty entries are passed
    // over.
    for (const auto& w : d.GetWheels())
        if (w && !w->sceneObject().activeSelf()) ++m.wheelsDetached;
    m.partsDetached = 0;
    for (const auto& p : d.GetParts())
        if (p && p->broken) ++m.partsDetached;
}

void Accumulate(SimVehicle& v, const Sample& s, float dt, bool checkGround) {
    VehicleSummary& m = v.summary;
    // Everything summed or compared below is tested first, along with the body's velocities, which
    // a sample does not carry in full.
    bool finite = Finite(s.position) && std::isfinite(s.speedKmh) && std::isfinite(s.rpm) && Finite(s.up);
    if (engine::RigidBody* body = v.car->Rigid())
        finite = finite && Finite(body->velocity()) && Finite(body->angularVelocity());
    for (const WheelSample& w : s.wheels)
        finite =
            finite && std::isfinite(w.rpm) && std::isfinite(w.forwardSlip) && std::isfinite(w.sidewaysSlip);
    // A sample with NaN or infinity only sets the flag. Adding it would spoil distanceM for good,
    // since NaN plus anything stays NaN. lastPosition is left alone too, so the next good sample
    // measures from the last good place.
    if (!finite) {
        m.nanSeen = true;
        return;
    }
    const float speed = std::fabs(s.speedKmh);
    m.maxSpeedKmh = std::max(m.maxSpeedKmh, speed);
    // Taken from the first sample at or above 100 km/h, so it is exact only to one step, and later
    // dips below 100 do not change it.
    if (!m.timeTo100Kmh && speed >= 100.0f) m.timeTo100Kmh = s.t;
    // Sums straight lines between samples: at 20 m/s and a step of 0.02 s each adds 0.4 m. Height
    // changes and driving backwards add to it as well.
    m.distanceM += (s.position - v.lastPosition).magnitude();
    v.lastPosition = s.position;
    m.finalPosition = s.position;
    m.finalSpeedKmh = s.speedKmh;
    if (s.gear != v.lastGear) {
        m.gearChanges.push_back({s.t, v.lastGear, s.gear});
        v.lastGear = s.gear;
    }
    m.maxRpm = std::max(m.maxRpm, s.rpm);
    // The up vector points below the horizon once the car has tilted past 90 degrees. The flag
    // stays set even if it rights itself.
    if (s.up.y < 0) m.flipped = true;
    // An automatic reset clears the upturned timer and sets the vehicle upright in one frame.
    if (v.lastResetTime > 0 && v.car->resetTime == 0 && v.lastUpY < 0.5f && s.up.y > 0.95f) ++m.resets;
    // Stored after the reset test, which compares the previous sample with this one. It wants a
    // jump from more than 60 degrees of tilt (up.y below 0.5) to less than about 18 (above 0.95)
    // within one step; a car rolling back by itself passes through the angles between and is not
    // counted.
    v.lastResetTime = v.car->resetTime;
    v.lastUpY = s.up.y;
    // Each step with the system active counts in full: 50 such samples at 0.02 s make one second.
    if (s.abs) m.absSeconds += dt;
    if (s.tcs) m.tcsSeconds += dt;
    if (s.esp) m.espSeconds += dt;
    // Once a fall has been seen the answer is final, and the rays are no longer cast.
    if (checkGround && !m.belowGround) {
        if (!AboveGround(*v.car, v.layer, v.floor)) m.belowGround = true;
    }
}

} // namespace

bool Simulate(const SimOptions& o, SimResult& result, std::string& error,
              const std::function<void(const Sample&)>& observer) {
    // Started before anything is loaded, so wallSeconds and the shown speed include the set-up.
    const auto wallStart = std::chrono::steady_clock::now();
    RegisterEverything();
    // Clears whatever a result object used before still holds, so that no vehicles from an earlier
    // run remain in the list.
    result = SimResult{};

    InputTimeline timeline;
    // The script is read and parsed before there is a world, so a mistake in it is reported at
    // once.
    if (o.drive == DriveKind::Script) {
        std::ifstream in(o.script, std::ios::binary);
        if (!in) return error = "cannot read the script \"" + o.script + "\"", false;
        std::stringstream text;
        text << in.rdbuf();
        std::string why;
        if (!timeline.Parse(text.str(), why)) return error = o.script + ": " + why, false;
    }

    // A clip to play is read before anything is built, so a bad file touches no vehicle.
    auto clip = std::make_shared<Orvik_Recorder::RecordedClip>();
    if (!o.replay.empty()) {
        std::ifstream in(o.replay, std::ios::binary);
        if (!in) return error = "cannot read the clip \"" + o.replay + "\"", false;
        std::stringstream text;
        text << in.rdbuf();
        float recordedStep = 0;
        std::string why;
        if (!Orvik_RecordedClipJson::Read(text.str(), *clip, recordedStep, why))
            return error = o.replay + ": " + why, false;
        // An empty clip would make the frame count below 0, and the run would end without a single
        // sample.
        if (clip->frameCount() == 0) return error = o.replay + ": the clip has no frames", false;
    }
    UseDataDir(o.dataDir);
    Orvik_Customizer_Loadout loadout;
    if (!o.loadout.empty() && !ReadLoadoutFile(o.loadout, loadout, error)) return false;

    // The order of these declarations matters: locals are destroyed in reverse, so the physics
    // goes while its world still exists. The audio object is declared further down and goes before
    // both, also when an error returns early.
    engine::World world;
    world.BeginPlay();
    engine::PhysicsWorld physics(world);

    Orvik_Settings* settings = Orvik_Settings::Instance();
    // Has to happen before the vehicles are created, because creation applies the selected
    // preset's values to them. -1 passes the check below, which works only because the size is
    // cast to int: against an unsigned size, -1 would count as huge.
    if (o.behavior) {
        if (!settings) return error = "--behavior: the settings asset did not load", false;
        if (*o.behavior >= static_cast<int>(settings->behaviorTypes.size()))
            return error = "--behavior " + std::to_string(*o.behavior) + ": the settings have " +
                           std::to_string(settings->behaviorTypes.size()) + " presets (0.." +
                           std::to_string(static_cast<int>(settings->behaviorTypes.size()) - 1) + ", or -1)",
                   false;
        settings->behaviorSelectedIndex = *o.behavior;
    }
    // The last source that applies wins: 0.02 s, then the settings' step if they ask for an
    // override with a positive value, then --fixed-step.
    float dt = 0.02f;
    if (settings && settings->overrideFixedTimeStep && settings->fixedTimeStep > 0)
        dt = settings->fixedTimeStep;
    if (o.fixedStep) dt = *o.fixedStep;
    world.time.fixedDeltaTime = dt;
    // Raised when needed so that a long step, such as 0.1 s, is not above the world's own limit.
    world.time.maximumDeltaTime = std::max(world.time.maximumDeltaTime, dt);

    std::vector<engine::ContentError> errors;
    if (!engine::SceneLoader::LoadScene(o.scene, &errors)) {
        error = "scene \"" + o.scene + "\" did not load";
        // Only the first of the collected content errors goes into the message.
        if (!errors.empty()) error += ": " + errors.front().text();
        return false;
    }

    std::string vehiclePath = o.vehicle;
    if (vehiclePath.empty()) {
        const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance();
        if (!demo || demo->vehicles.empty())
            return error = "no --vehicle given and Orvik_DemoVehicles lists none", false;
        vehiclePath = demo->vehicles.front();
    }
    const std::shared_ptr<engine::Template> vehicle = LoadVehicleTemplate(vehiclePath, error);
    if (!vehicle) return false;

    // Where the copies stand: on the ground below each spawn point, upright to the ground.
    Vector3 spawn{};
    // Stays in force with --spawn. Without it the scene's spawn point replaces both position and
    // yaw, and a scene that has no such point leaves the cars at the origin with this yaw.
    float yaw = o.spawnYaw;
    if (o.spawn) {
        spawn = *o.spawn;
    } else if (engine::SceneObject* point = world.FindObject("Spawn point")) {
        spawn = point->transform().position();
        yaw = point->transform().eulerAngles().y;
    }
    const engine::Quaternion heading = engine::Quaternion::Euler(0, yaw, 0);
    // The line of copies turns with the heading, so they stand side by side whichever way they
    // face. With a spacing of 6 m the third copy is 12 m from the first.
    const Vector3 right = heading * Vector3::right();

    engine::SceneObject* holder = engine::SceneObject::Create("Vehicles");
    // Objects under an inactive parent are inactive themselves. The fields, inputs, AI drivers and
    // layers below are thus in place before SetActive(true) brings all vehicles up together.
    holder->SetActive(false);
    std::vector<SimVehicle> vehicles(static_cast<size_t>(o.count));
    for (int i = 0; i < o.count; ++i) {
        const Vector3 p = spawn + right * (static_cast<float>(i) * o.spacing);
        Orvik_CarControllerV4* car =
            SpawnVehicle(*vehicle, vehiclePath, p, heading, &holder->transform(), error, o.spawnRoll);
        if (!car) return false;
        car->sceneObject().setName(car->sceneObject().name() + " " + std::to_string(i + 1));
        // Set before activation so that the controller's own set-up already works with these
        // values; ReapplySets repeats them afterwards.
        for (const auto& [field, text] : o.sets)
            if (!ApplySet(*car, field, text, error)) return false;
        SimVehicle& v = vehicles[static_cast<size_t>(i)];
        v.car = car;
        v.drive.kind = o.drive;
        // Gives each copy its own random drive that repeats from run to run. Seed 1 yields 1000004
        // for the first copy and 1000005 for the second. Neighbouring seeds lie 1000003 apart,
        // more than the 1000 copies allowed, so their runs share no vehicle seed. Unsigned
        // overflow simply wraps.
        v.drive.seed = o.seed * 1000003u + static_cast<uint32_t>(i) + 1u;
        v.drive.targetKmh = o.targetKmh;
        v.drive.radius = o.radius;
        v.drive.brakeFromKmh = o.brakeFromKmh;
        // All players read the one timeline, which is declared before the vehicles and so outlives
        // them.
        v.player.timeline = &timeline;
        car->OverrideInputs(v.inputs);
        if (!o.ai.empty()) {
            // With chase and follow the first vehicle laps the course as the others' target.
            auto* ai = car->sceneObject().AddComponent<Orvik_AICarController>();
            if (o.ai == "chase" && i > 0)
                ai->navigationMode = Orvik_AICarController::NavigationMode::ChaseTarget;
            if (o.ai == "follow" && i > 0)
                ai->navigationMode = Orvik_AICarController::NavigationMode::FollowTarget;
            // Only the first car carries the player's tag. The others are set to "Untagged"
            // explicitly, which also clears a tag their template may have brought along.
            car->sceneObject().setTag(i == 0 ? "Player" : "Untagged");
        }
    }
    Orvik_Recorder* recorder = nullptr;
    if (!o.record.empty() || !o.replay.empty()) {
        // Added while the vehicle is still inactive; playing or recording starts just before the
        // loop, when the car is complete.
        recorder = vehicles.front().car->sceneObject().AddComponent<Orvik_Recorder>();
        recorder->SetCarController(vehicles.front().car);
    }
    const int layer = VehicleLayer();
    for (SimVehicle& v : vehicles) {
        // Covers the car's whole hierarchy, since the colliders may sit on child objects and
        // AboveGround leaves vehicles out by layer.
        if (layer >= 0) SetLayerRecursively(v.car->transform(), layer);
        v.layer = layer;
    }
    holder->SetActive(true);
    // AI drivers tell vehicles apart by their root objects: each vehicle stands at the top.
    if (!o.ai.empty())
        for (SimVehicle& v : vehicles) v.car->transform().SetParent(nullptr, true);
    if (!o.loadout.empty())
        for (SimVehicle& v : vehicles)
            if (!ApplyLoadout(*v.car, loadout, error)) return false;
    // Comes after activation and after the loadout, so a --set value wins over both the preset and
    // the loadout.
    for (size_t i = 0; i < vehicles.size(); ++i)
        if (!ReapplySets(*vehicles[i].car, o.sets, i == 0, error)) return false;
    for (SimVehicle& v : vehicles) {
        // Collected only now that the vehicle has been activated and fitted with its loadout.
        v.wheels = WheelsOf(*v.car);
        // Distance is measured from here. Left at zero, a car spawned 100 m from the origin would
        // start with 100 m already driven.
        v.lastPosition = v.car->transform().position();
    }

    std::unique_ptr<SimAudio> audio;
    // keepAudio asks for the samples in the result even when no file is to be written.
    if (!o.audio.empty() || o.keepAudio) {
        audio = std::make_unique<SimAudio>(world, *vehicles.front().car, o.audio, o.keepAudio);
        if (!audio->ok()) return error = audio->error(), false;
    }
    if (recorder && !o.replay.empty()) {
        recorder->SetClip(clip);
        recorder->Play();
    } else if (recorder) {
        recorder->Record();
    }

    // The progress line rewrites itself with a carriage return, which would only clutter a file or
    // a pipe.
    const bool showProgress = o.progress && isatty(fileno(stdout));
    // Rounded because dt is a float: 0.1f is slightly more than 0.1, so 10 s divided by it gives
    // 99.9999985, which truncation would turn into 99 steps instead of 100. A duration shorter
    // than half a step still runs one.
    long long frames = std::max(1LL, static_cast<long long>(std::llround(o.duration / dt)));
    // One clip frame is counted per step.
    if (!o.replay.empty() && !o.durationGiven) frames = static_cast<long long>(clip->frameCount());
    if (!o.replay.empty())
        result.clipFrames = static_cast<int>(std::min<long long>(frames, clip->frameCount()));
    auto lastProgress = std::chrono::steady_clock::now();
    double t = 0;
    for (long long f = 0; f < frames; ++f) {
        bool commandsRaised = false;
        for (SimVehicle& v : vehicles) {
            // The inputs are those for time `t`, the start of the step that follows. They must be
            // written before world.Step, or each would act one step late.
            if (o.drive == DriveKind::Script) {
                v.player.Advance(t, *v.inputs, !commandsRaised); // hub commands reach every vehicle once
                commandsRaised = true;
            } else {
                v.drive.Update(t, *v.car, *v.inputs);
            }
        }
        world.Step(dt);
        // The floor is measured once, after the first step, and is in place well before the first
        // ground check at f = 9. Static geometry added later does not change it.
        if (f == 0) {
            const float floor = StaticFloor(world);
            for (SimVehicle& v : vehicles) v.floor = floor;
        }
        // Worked out from the frame number instead of adding dt each time, so rounding errors do
        // not pile up over a long run.
        t = static_cast<double>(f + 1) * dt;
        if (audio) audio->AfterFrame(t);
        // True for frames 9, 19, 29 and so on, every 0.2 s at a step of 0.02 s, which spares most
        // of the ray casts. A run of fewer than ten frames has no ground check.
        const bool checkGround = (f % 10) == 9;
        for (size_t i = 0; i < vehicles.size(); ++i) {
            Sample s = TakeSample(static_cast<int>(i), t, vehicles[i]);
            Accumulate(vehicles[i], s, dt, checkGround);
            if (observer) observer(s);
        }
        if (showProgress) {
            auto now = std::chrono::steady_clock::now();
            // Refreshed about five times a second, and once more on the last frame so that the
            // line ends on the final figures.
            if (now - lastProgress > std::chrono::milliseconds(200) || f + 1 == frames) {
                lastProgress = now;
                const double wall = std::chrono::duration<double>(now - wallStart).count();
                // The trailing spaces cover what a longer previous line left behind. Without a
                // newline the text could stay in the buffer, hence the flush.
                std::printf("\rorvik-sim: %.1f / %.1f s simulated, %.1fx real time, %zu vehicle(s)   ", t,
                            static_cast<double>(frames) * dt, wall > 0 ? t / wall : 0.0, vehicles.size());
                std::fflush(stdout);
            }
        }
    }
    if (showProgress) std::printf("\n");
    if (recorder && !o.record.empty()) {
        recorder->Stop(); // saves the recording
        // With no recorded clip, clipJson stays empty, which RunSim takes as a file that could not
        // be written.
        if (const auto& recorded = recorder->recordedClip) {
            result.clipJson = Orvik_RecordedClipJson::Write(*recorded, dt);
            result.clipFrames = static_cast<int>(recorded->frameCount());
        }
    }
    result.simSeconds = t;
    for (SimVehicle& v : vehicles) {
        DamageSummary(*v.car, v.summary);
        // A car without an AI driver keeps the summary's initial values, and SummaryJson leaves
        // the AI entries out when aiLaps is negative.
        if (auto* ai = v.car->GetComponent<Orvik_AICarController>()) {
            v.summary.aiLaps = ai->lap;
            v.summary.aiWaypointsPassed = ai->totalWaypointPassed;
        }
        result.vehicles.push_back(v.summary);
    }
    if (audio) {
        result.audioWritten = audio->Finish(result.audioError);
        // Moves the samples out instead of copying them, so Finish has to be done with them first.
        result.audio = std::move(audio->samples());
        audio.reset(); // before the world it listens to
    }
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    return true;
}

std::string SummaryJson(const SimResult& r) {
    using J = nlohmann::ordered_json;
    // This JSON type keeps the keys in the order they are added, so the file reads in the order of
    // the lines below.
    J doc;
    doc["simSeconds"] = r.simSeconds;
    doc["wallSeconds"] = r.wallSeconds;
    J list = J::array();
    for (const VehicleSummary& v : r.vehicles) {
        J e;
        e["maxSpeedKmh"] = v.maxSpeedKmh;
        // null says that 100 km/h was never reached, which a 0 could not.
        e["timeTo100Kmh"] = v.timeTo100Kmh ? J(*v.timeTo100Kmh) : J(nullptr);
        e["distanceM"] = v.distanceM;
        e["finalPosition"] = J::array({v.finalPosition.x, v.finalPosition.y, v.finalPosition.z});
        e["finalSpeedKmh"] = v.finalSpeedKmh;
        J changes = J::array();
        for (const GearChange& g : v.gearChanges)
            changes.push_back({{"t", g.t}, {"from", g.from}, {"to", g.to}});
        e["gearChanges"] = changes;
        e["maxRpm"] = v.maxRpm;
        e["flipped"] = v.flipped;
        e["resets"] = v.resets;
        e["nanSeen"] = v.nanSeen;
        e["belowGround"] = v.belowGround;
        e["absSeconds"] = v.absSeconds;
        e["tcsSeconds"] = v.tcsSeconds;
        e["espSeconds"] = v.espSeconds;
        e["maxDent"] = v.maxDent;
        e["wheelsDetached"] = v.wheelsDetached;
        e["partsDetached"] = v.partsDetached;
        if (v.aiLaps >= 0) {
            e["aiLaps"] = v.aiLaps;
            e["aiWaypointsPassed"] = v.aiWaypointsPassed;
        }
        list.push_back(std::move(e));
    }
    doc["vehicles"] = std::move(list);
    return doc.dump(2) + "\n";
}

namespace {

const char* kWheelPrefixes[] = {"fl", "fr", "rl", "rr"};

// Must stay in step with WriteCsvRow: 19 fixed columns, then four for each wheel, so a
// four-wheeled car has 35.
void WriteCsvHeader(std::FILE* f, size_t wheels) {
    std::fputs(
        "vehicle,t,x,y,z,yaw,speedKmh,rpm,gear,direction,throttle,brake,steer,clutch,handbrake,boost,abs,"
        "tcs,esp",
        f);
    for (size_t w = 0; w < wheels; ++w) {
        // The first four wheels have names, the rest are numbered from 1: index 4 becomes "x1" and
        // index 5 "x2".
        const std::string p = w < 4 ? kWheelPrefixes[w] : "x" + std::to_string(w - 3);
        std::fprintf(f, ",%s_rpm,%s_forwardSlip,%s_sidewaysSlip,%s_grounded", p.c_str(), p.c_str(), p.c_str(),
                     p.c_str());
    }
    std::fputc('\n', f);
}

// Writes the columns in the header's order, with flags as 0 or 1. The yaw rate and the wheels'
// ground index are in the sample but not in the file.
void WriteCsvRow(std::FILE* f, const Sample& s) {
    std::fprintf(f, "%d,%.4f,%.4f,%.4f,%.4f,%.3f,%.3f,%.1f,%d,%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%d,%d,%d",
                 s.vehicle, s.t, s.position.x, s.position.y, s.position.z, s.yaw, s.speedKmh, s.rpm, s.gear,
                 s.direction, s.throttle, s.brake, s.steer, s.clutch, s.handbrake, s.boost, s.abs ? 1 : 0,
                 s.tcs ? 1 : 0, s.esp ? 1 : 0);
    for (const WheelSample& w : s.wheels)
        std::fprintf(f, ",%.2f,%.4f,%.4f,%d", w.rpm, w.forwardSlip, w.sidewaysSlip, w.grounded ? 1 : 0);
    std::fputc('\n', f);
}

} // namespace

int RunSim(const std::vector<std::string>& args) {
    SimOptions o;
    std::string error;
    if (!ParseSimOptions(args, o, error)) {
        std::fprintf(stderr, "orvik-sim: %s\n%s", error.c_str(), SimUsage().c_str());
        return 2;
    }
    if (o.help) {
        std::printf("%s", SimUsage().c_str());
        return 0;
    }
    std::FILE* csv = nullptr;
    if (!o.csv.empty()) {
        // Opened before the simulation, so a path that cannot be written is noticed at once and
        // not after a long run.
        csv = std::fopen(o.csv.c_str(), "wb");
        if (!csv) {
            std::fprintf(stderr, "orvik-sim: cannot write %s\n", o.csv.c_str());
            return 1;
        }
        // Static because the stream uses this 64 KiB buffer until it is closed. setvbuf has to be
        // called before anything is written to the file.
        static char buffer[1 << 16];
        std::setvbuf(csv, buffer, _IOFBF, sizeof buffer);
    }
    bool headerDone = false;
    SimResult result;
    TelemetryPlot plot;
    const bool ok = Simulate(o, result, error, [&](const Sample& s) {
        if (!o.plot.empty()) plot.Add(s);
        if (!csv) return;
        // The number of wheels is known only with the first sample. The header is written once and
        // fits all rows, as every vehicle comes from the same template.
        if (!headerDone) WriteCsvHeader(csv, s.wheels.size()), headerDone = true;
        WriteCsvRow(csv, s);
    });
    bool written = true;
    // fclose writes out what is still buffered, so a full disk may show up only here. It runs
    // before the test of `ok`, which closes the file after a failed run too.
    if (csv) written = std::fclose(csv) == 0 && written;
    if (!ok) {
        std::fprintf(stderr, "orvik-sim: %s\n", error.c_str());
        return 2;
    }
    // From here on a failed output is reported and the remaining ones are still tried; the exit
    // code turns to 1 at the end.
    if (!result.audioWritten) {
        std::fprintf(stderr, "orvik-sim: %s\n", result.audioError.c_str());
        written = false;
    }
    if (!o.plot.empty()) {
        std::string why;
        if (!plot.Write(o.plot, why, "orvik-sim: " + o.scene)) {
            std::fprintf(stderr, "orvik-sim: %s\n", why.c_str());
            written = false;
        }
    }
    if (!o.record.empty()) {
        std::ofstream out(o.record, std::ios::binary);
        out << result.clipJson;
        // An empty clip counts as a failure even when the stream itself reports none.
        if (!out || result.clipJson.empty()) {
            std::fprintf(stderr, "orvik-sim: cannot write %s\n", o.record.c_str());
            written = false;
        }
    }
    if (!o.summary.empty()) {
        std::ofstream out(o.summary, std::ios::binary);
        out << SummaryJson(result);
        if (!out) {
            std::fprintf(stderr, "orvik-sim: cannot write %s\n", o.summary.c_str());
            written = false;
        }
    }
    std::printf("orvik-sim: %.1f s simulated in %.2f s (%.0fx real time), %zu vehicle(s)\n",
                result.simSeconds, result.wallSeconds,
                result.wallSeconds > 0 ? result.simSeconds / result.wallSeconds : 0.0,
                result.vehicles.size());
    // Lists the first eight vehicles at most; the JSON summary has them all.
    for (size_t i = 0; i < result.vehicles.size() && i < 8; ++i) {
        const VehicleSummary& v = result.vehicles[i];
        // The time to 100 km/h is cut to five characters, not rounded: 4.98 prints as "4.980 s"
        // and 12.34 as "12.34 s". The temporary string behind c_str() lives until the call has
        // finished.
        std::printf(
            "  vehicle %zu: max %.1f km/h, 0-100 %s, %.0f m, final %.1f km/h at (%.1f, %.1f, %.1f)%s%s\n", i,
            v.maxSpeedKmh,
            v.timeTo100Kmh ? (std::to_string(*v.timeTo100Kmh).substr(0, 5) + " s").c_str() : "-", v.distanceM,
            v.finalSpeedKmh, v.finalPosition.x, v.finalPosition.y, v.finalPosition.z,
            v.nanSeen ? ", NaN seen" : "", v.belowGround ? ", below ground" : "");
        if (v.aiLaps >= 0)
            std::printf("    AI: %d laps, %d waypoints passed\n", v.aiLaps, v.aiWaypointsPassed);
    }
    return written ? 0 : 1;
}

} // namespace orvik_sim
