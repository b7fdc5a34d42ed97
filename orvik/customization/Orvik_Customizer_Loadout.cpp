/*
 * Gathers a vehicle's choices from its managers and turns them into JSON text and back.
 * UpdateLoadout pulls in the values of one manager at a time, ToJson appends them to a string by
 * hand, and FromJson lets nlohmann parse the text and then checks it member by member through
 * Reader. Writer and reader share no table of names: the keys are spelled out separately on both
 * sides, and one that only the writer knows makes its own output fail to load.
 */
#include "orvik/customization/Orvik_Customizer_Loadout.h"

#include "orvik/customization/Orvik_Customizer_CustomizationManager.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_PaintManager.h"
#include "orvik/customization/Orvik_Customizer_SirenManager.h"
#include "orvik/customization/Orvik_Customizer_SpoilerManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"
#include "orvik/customization/Orvik_Customizer_WheelManager.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

// The concrete type is found by trying the casts in turn, and the first match decides which
// members are copied; the rest keep their values. A manager has to be passed in again after its
// plain values change, since the loadout holds copies of them.
void Orvik_Customizer_Loadout::UpdateLoadout(engine::Component* component) {
    if (!component) return;
    if (auto* m = dynamic_cast<Orvik_Customizer_WheelManager*>(component)) {
        wheel = m->wheelIndex;
    } else if (auto* m = dynamic_cast<Orvik_Customizer_UpgradeManager*>(component)) {
        engineLevel = m->EngineLevel();
        brakeLevel = m->BrakeLevel();
        handlingLevel = m->HandlingLevel();
        speedLevel = m->SpeedLevel();
    } else if (auto* m = dynamic_cast<Orvik_Customizer_PaintManager*>(component)) {
        paint = m->color;
    } else if (auto* m = dynamic_cast<Orvik_Customizer_SpoilerManager*>(component)) {
        spoiler = m->spoilerIndex;
    } else if (auto* m = dynamic_cast<Orvik_Customizer_SirenManager*>(component)) {
        siren = m->sirenIndex;
    } else if (auto* m = dynamic_cast<Orvik_Customizer_CustomizationManager*>(component)) {
        // Takes over the pointer, not the contents, so later edits to that record show up in
        // ToJson without another call here. A manager with no record yet leaves the loadout's
        // current one in place.
        if (m->customizationData) customizationData = m->customizationData;
    } else if (auto* m = dynamic_cast<Orvik_Customizer_DecalManager*>(component)) {
        decalIndexFront = m->index_decalFront;
        decalIndexBack = m->index_decalBack;
        decalIndexLeft = m->index_decalLeft;
        decalIndexRight = m->index_decalRight;
    } else if (auto* m = dynamic_cast<Orvik_Customizer_NeonManager*>(component)) {
        neonIndex = m->index;
    }
}

// ------------------------------------------------------------------------------------------ writing

namespace {

// Without a precision argument, to_chars gives the shortest text that reads back to the same
// float, and it ignores the locale, so the decimal mark is a point. 1.2f comes out as 1.2, 1.0f as
// a bare 1 and 100000.0f as 1e+05, all valid JSON numbers.
void PutFloat(std::string& out, float v) {
    if (!std::isfinite(v)) v = 0.0f; // never stored: the setters refuse non-finite values
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}
void PutInt(std::string& out, int32_t v) {
    out += std::to_string(v);
}
void PutBool(std::string& out, bool v) {
    out += v ? "true" : "false";
}
void PutColor(std::string& out, const engine::Color& c) {
    out += "{\"r\":";
    PutFloat(out, c.r);
    out += ",\"g\":";
    PutFloat(out, c.g);
    out += ",\"b\":";
    PutFloat(out, c.b);
    out += ",\"a\":";
    PutFloat(out, c.a);
    out += '}';
}
// Writes the separating comma along with the name, so the first member after an opening brace must
// pass first as true. Names go out unescaped, which works only for plain literals without quotes
// or backslashes.
void Key(std::string& out, const char* name, bool first = false) {
    if (!first) out += ',';
    out += '"';
    out += name;
    out += "\":";
}

// In each line the comma operator finishes Key before the Put call starts, so name and value land
// in order. A new field of the record needs a line here and a branch in Reader::Data, which
// refuses names it does not know.
void PutData(std::string& out, const Orvik_CustomizationData& d) {
    out += '{';
    Key(out, "initialized", true), PutBool(out, d.initialized);
    Key(out, "suspensionDistanceFront"), PutFloat(out, d.suspensionDistanceFront);
    Key(out, "suspensionDistanceRear"), PutFloat(out, d.suspensionDistanceRear);
    Key(out, "suspensionSpringForceFront"), PutFloat(out, d.suspensionSpringForceFront);
    Key(out, "suspensionSpringForceRear"), PutFloat(out, d.suspensionSpringForceRear);
    Key(out, "suspensionDamperFront"), PutFloat(out, d.suspensionDamperFront);
    Key(out, "suspensionDamperRear"), PutFloat(out, d.suspensionDamperRear);
    Key(out, "suspensionTargetFront"), PutFloat(out, d.suspensionTargetFront);
    Key(out, "suspensionTargetRear"), PutFloat(out, d.suspensionTargetRear);
    Key(out, "cambersFront"), PutFloat(out, d.cambersFront);
    Key(out, "cambersRear"), PutFloat(out, d.cambersRear);
    Key(out, "gearShiftingThreshold"), PutFloat(out, d.gearShiftingThreshold);
    Key(out, "clutchThreshold"), PutFloat(out, d.clutchThreshold);
    Key(out, "counterSteering"), PutBool(out, d.counterSteering);
    Key(out, "steeringLimiter"), PutBool(out, d.steeringLimiter);
    Key(out, "ABS"), PutBool(out, d.ABS);
    Key(out, "ESP"), PutBool(out, d.ESP);
    Key(out, "TCS"), PutBool(out, d.TCS);
    Key(out, "SH"), PutBool(out, d.SH);
    Key(out, "NOS"), PutBool(out, d.NOS);
    Key(out, "revLimiter"), PutBool(out, d.revLimiter);
    Key(out, "automaticTransmission"), PutBool(out, d.automaticTransmission);
    Key(out, "headlightColor"), PutColor(out, d.headlightColor);
    Key(out, "wheelSmokeColor"), PutColor(out, d.wheelSmokeColor);
    out += '}';
}

} // namespace

std::string Orvik_Customizer_Loadout::ToJson() const {
    std::string out;
    out.reserve(900);
    out += '{';
    Key(out, "paint", true), PutColor(out, paint);
    Key(out, "spoiler"), PutInt(out, spoiler);
    Key(out, "siren"), PutInt(out, siren);
    Key(out, "wheel"), PutInt(out, wheel);
    Key(out, "engineLevel"), PutInt(out, engineLevel);
    Key(out, "handlingLevel"), PutInt(out, handlingLevel);
    Key(out, "brakeLevel"), PutInt(out, brakeLevel);
    Key(out, "speedLevel"), PutInt(out, speedLevel);
    Key(out, "decalIndexFront"), PutInt(out, decalIndexFront);
    Key(out, "decalIndexBack"), PutInt(out, decalIndexBack);
    Key(out, "decalIndexLeft"), PutInt(out, decalIndexLeft);
    Key(out, "decalIndexRight"), PutInt(out, decalIndexRight);
    Key(out, "neonIndex"), PutInt(out, neonIndex);
    Key(out, "customizationData");
    // A null record is written as a freshly constructed one, so the stored object has all its
    // members either way.
    PutData(out, customizationData ? *customizationData : Orvik_CustomizationData{});
    out += '}';
    return out;
}

// ------------------------------------------------------------------------------------------ reading

namespace {

using Json = nlohmann::json;

// Checks one JSON value at a time and stores it on success. On failure the path and the reason go
// into error, a reference to the caller's string, and the false is passed upward at once, so the
// first failure is the one reported.
struct Reader {
    std::string& error;

    bool Fail(const std::string& path, const std::string& what) {
        error = path + ": " + what;
        return false;
    }
    bool Int(const Json& v, const std::string& path, int32_t& out) {
        // 1.0 and 1e3 are parsed as floating point and refused here, as are integers too long for
        // 64 bits, which the parser also turns into floating point.
        if (!v.is_number_integer()) return Fail(path, "expected a whole number");
        // Unsigned values are capped at 2^40 before the cast to signed. Without the cap
        // 18446744073709551615 would wrap to -1, which passes the range test and reads as nothing
        // chosen; with it the value stays far above 2147483647 and is refused.
        const auto wide = v.is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                       v.get<unsigned long long>(), 1ull << 40))
                                                 : v.get<long long>();
        if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max())
            return Fail(path, "whole number outside the 32-bit range");
        out = static_cast<int32_t>(wide);
        return true;
    }
    bool Float(const Json& v, const std::string& path, float& out) {
        // Accepts integers too, because PutFloat writes 1.0f as 1.
        if (!v.is_number()) return Fail(path, "expected a number");
        const double d = v.get<double>();
        const float f = static_cast<float>(d);
        // The test runs on the narrowed value: 1e39 is finite as a double but becomes infinity as
        // a float.
        if (!std::isfinite(f)) return Fail(path, "number outside the 32-bit float range");
        out = f;
        return true;
    }
    bool Bool(const Json& v, const std::string& path, bool& out) {
        if (!v.is_boolean()) return Fail(path, "expected true or false");
        out = v.get<bool>();
        return true;
    }
    bool Color(const Json& v, const std::string& path, engine::Color& out) {
        if (!v.is_object()) return Fail(path, "expected a colour object {r, g, b, a}");
        // Works on a copy that starts from the current colour, so missing channels keep their
        // values and a failure leaves out untouched. An object holding only r as 0.5, read over
        // the unset paint (1, 1, 1, 0), gives (0.5, 1, 1, 0).
        engine::Color c = out;
        for (auto it = v.begin(); it != v.end(); ++it) {
            float* ch = it.key() == "r"   ? &c.r
                        : it.key() == "g" ? &c.g
                        : it.key() == "b" ? &c.b
                        : it.key() == "a" ? &c.a
                                          : nullptr;
            if (!ch) return Fail(path + "." + it.key(), "unknown member");
            if (!Float(*it, path + "." + it.key(), *ch)) return false;
        }
        out = c;
        return true;
    }
    // Unlike Color this writes straight into d, so a failure can leave the record half filled;
    // FromJson passes the record of a local loadout that it drops on failure. Members are visited
    // in the parser's sorted key order, so with several bad ones the reported one need not come
    // first in the text.
    bool Data(const Json& v, const std::string& path, Orvik_CustomizationData& d) {
        if (!v.is_object()) return Fail(path, "expected an object");
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& k = it.key();
            const std::string p = path + "." + k;
            bool ok = true;
            if (k == "initialized")
                ok = Bool(*it, p, d.initialized);
            else if (k == "suspensionDistanceFront")
                ok = Float(*it, p, d.suspensionDistanceFront);
            else if (k == "suspensionDistanceRear")
                ok = Float(*it, p, d.suspensionDistanceRear);
            else if (k == "suspensionSpringForceFront")
                ok = Float(*it, p, d.suspensionSpringForceFront);
            else if (k == "suspensionSpringForceRear")
                ok = Float(*it, p, d.suspensionSpringForceRear);
            else if (k == "suspensionDamperFront")
                ok = Float(*it, p, d.suspensionDamperFront);
            else if (k == "suspensionDamperRear")
                ok = Float(*it, p, d.suspensionDamperRear);
            else if (k == "suspensionTargetFront")
                ok = Float(*it, p, d.suspensionTargetFront);
            else if (k == "suspensionTargetRear")
                ok = Float(*it, p, d.suspensionTargetRear);
            else if (k == "cambersFront")
                ok = Float(*it, p, d.cambersFront);
            else if (k == "cambersRear")
                ok = Float(*it, p, d.cambersRear);
            else if (k == "gearShiftingThreshold")
                ok = Float(*it, p, d.gearShiftingThreshold);
            else if (k == "clutchThreshold")
                ok = Float(*it, p, d.clutchThreshold);
            else if (k == "counterSteering")
                ok = Bool(*it, p, d.counterSteering);
            else if (k == "steeringLimiter")
                ok = Bool(*it, p, d.steeringLimiter);
            else if (k == "ABS")
                ok = Bool(*it, p, d.ABS);
            else if (k == "ESP")
                ok = Bool(*it, p, d.ESP);
            else if (k == "TCS")
                ok = Bool(*it, p, d.TCS);
            else if (k == "SH")
                ok = Bool(*it, p, d.SH);
            else if (k == "NOS")
                ok = Bool(*it, p, d.NOS);
            else if (k == "revLimiter")
                ok = Bool(*it, p, d.revLimiter);
            else if (k == "automaticTransmission")
                ok = Bool(*it, p, d.automaticTransmission);
            else if (k == "headlightColor")
                ok = Color(*it, p, d.headlightColor);
            else if (k == "wheelSmokeColor")
                ok = Color(*it, p, d.wheelSmokeColor);
            else
                return Fail(p, "unknown member");
            if (!ok) return false;
        }
        return true;
    }
};

} // namespace

bool Orvik_Customizer_Loadout::FromJson(std::string_view text, Orvik_Customizer_Loadout& out,
                                        std::string& error) {
    // With exceptions off, bad syntax gives a discarded value instead of a throw; text after the
    // closing brace counts as bad syntax too. When a key occurs twice, the parser keeps the last
    // value.
    Json root = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (root.is_discarded()) return error = "not valid JSON", false;
    if (!root.is_object()) return error = "expected one JSON object", false;
    Reader r{error};
    // A fresh loadout brings the defaults for members missing from the text and a new record of
    // its own, so customizationData is not null when dereferenced below.
    Orvik_Customizer_Loadout l;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const std::string& k = it.key();
        bool ok = true;
        if (k == "paint")
            ok = r.Color(*it, k, l.paint);
        else if (k == "spoiler")
            ok = r.Int(*it, k, l.spoiler);
        else if (k == "siren")
            ok = r.Int(*it, k, l.siren);
        else if (k == "wheel")
            ok = r.Int(*it, k, l.wheel);
        else if (k == "engineLevel")
            ok = r.Int(*it, k, l.engineLevel);
        else if (k == "handlingLevel")
            ok = r.Int(*it, k, l.handlingLevel);
        else if (k == "brakeLevel")
            ok = r.Int(*it, k, l.brakeLevel);
        else if (k == "speedLevel")
            ok = r.Int(*it, k, l.speedLevel);
        else if (k == "decalIndexFront")
            ok = r.Int(*it, k, l.decalIndexFront);
        else if (k == "decalIndexBack")
            ok = r.Int(*it, k, l.decalIndexBack);
        else if (k == "decalIndexLeft")
            ok = r.Int(*it, k, l.decalIndexLeft);
        else if (k == "decalIndexRight")
            ok = r.Int(*it, k, l.decalIndexRight);
        else if (k == "neonIndex")
            ok = r.Int(*it, k, l.neonIndex);
        else if (k == "customizationData")
            ok = r.Data(*it, k, *l.customizationData);
        else
            return error = k + ": unknown member", false;
        if (!ok) return false;
    }
    // Reached only when every member was accepted. The move also replaces the record pointer in
    // out, so a holder of the earlier record no longer shares it with this loadout until
    // UpdateLoadout joins them again.
    out = std::move(l);
    return true;
}
