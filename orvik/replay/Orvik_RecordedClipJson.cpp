/*
 * Turns a recorded clip into JSON text and back. Writing builds one document out of the clip's
 * three per-step arrays. Reading parses the text, checks the header, then the array lengths, then
 * the entries one by one, and fills a local clip that reaches the caller only at the end. The
 * reading helpers share one convention: on failure they store a message that starts with the
 * entry's path and return false or null, and the caller returns at once, so the first problem
 * found is the one reported.
 */
#include "orvik/replay/Orvik_RecordedClipJson.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace Orvik_RecordedClipJson {

namespace {

using J = nlohmann::ordered_json;

J Vec(const engine::Vector3& v) {
    return J::array({v.x, v.y, v.z});
}

/// Reads numbers into `out`; false with `error` set (the entry's path first).
bool Number(const J& j, const std::string& where, float& out, std::string& error) {
    // The comma expression stores the message first and then yields false, so one statement both
    // reports and returns.
    if (!j.is_number()) return error = where + ": expected a number", false;
    const double v = j.get<double>();
    // The check is made on the double, before narrowing. The limit lies just under the largest
    // float, about 3.4e38, so the cast below cannot overflow: 1e39 is finite as a double but is
    // refused here.
    if (!std::isfinite(v) || std::fabs(v) > 3.0e38)
        return error = where + ": expected a finite number", false;
    out = static_cast<float>(v);
    return true;
}

// The length must match exactly: a position of four numbers fails just as one of two does. A bad
// element is named by its index, as in "transforms[2].position[1]". On failure `out` may already
// hold the elements before it.
bool Numbers(const J& j, const std::string& where, float* out, size_t n, std::string& error) {
    if (!j.is_array() || j.size() != n)
        return error = where + ": expected an array of " + std::to_string(n) + " numbers", false;
    for (size_t i = 0; i < n; ++i)
        if (!Number(j[i], where + "[" + std::to_string(i) + "]", out[i], error)) return false;
    return true;
}

// The result points into the parsed document, so it is valid only while that document lives.
// Members that are not asked for are never looked at, so extra names in a file are ignored.
const J* Member(const J& object, const char* name, const std::string& where, std::string& error) {
    auto it = object.find(name);
    if (it == object.end()) {
        error = where + ": missing \"" + name + "\"";
        return nullptr;
    }
    return &*it;
}

} // namespace

// Writes the clip as it stands, without checking it. For Read to accept the text, the three arrays
// must have the same length and the step must be above zero.
std::string Write(const Orvik_Recorder::RecordedClip& clip, float fixedDeltaTime) {
    J doc;
    doc["format"] = "orvik-clip";
    doc["version"] = kVersion;
    doc["recordName"] = clip.recordName;
    doc["fixedDeltaTime"] = fixedDeltaTime;
    J inputs = J::array(), transforms = J::array(), rigids = J::array();
    // In this JSON library a braced list of pairs that each start with a string becomes an object,
    // so every step is stored with named members.
    for (const auto& in : clip.inputs)
        inputs.push_back({{"throttleInput", in.throttleInput},
                          {"brakeInput", in.brakeInput},
                          {"steerInput", in.steerInput},
                          {"handbrakeInput", in.handbrakeInput},
                          {"clutchInput", in.clutchInput},
                          {"boostInput", in.boostInput}});
    for (const auto& t : clip.transforms)
        transforms.push_back(
            {{"position", Vec(t.position)},
             {"rotation", J::array({t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w})}});
    for (const auto& r : clip.rigids)
        rigids.push_back({{"velocity", Vec(r.velocity)}, {"angularVelocity", Vec(r.angularVelocity)}});
    doc["inputs"] = std::move(inputs);
    doc["transforms"] = std::move(transforms);
    doc["rigids"] = std::move(rigids);
    // Indents by one space per level and ends the text with a newline.
    return doc.dump(1) + "\n";
}

bool Read(const std::string& text, Orvik_Recorder::RecordedClip& clip, float& fixedDeltaTime,
          std::string& error) {
    // The last argument turns exceptions off: bad text gives a discarded value, which the next
    // line tests. Comments inside the JSON count as bad text too.
    const J doc = J::parse(text, nullptr, false);
    if (doc.is_discarded()) return error = "not valid JSON", false;
    if (!doc.is_object()) return error = "expected a JSON object", false;
    const J* format = Member(doc, "format", "clip", error);
    if (!format) return false;
    if (!format->is_string() || format->get<std::string>() != "orvik-clip")
        return error = "format: expected \"orvik-clip\"", false;
    const J* version = Member(doc, "version", "clip", error);
    if (!version) return false;
    // The version must be written as an integer: 1 passes, while 1.0 is parsed as a floating-point
    // number and is refused.
    if (!version->is_number_integer() || version->get<long long>() != kVersion)
        return error = "version: expected " + std::to_string(kVersion) + ", found " + version->dump(), false;

    Orvik_Recorder::RecordedClip out;
    // The name is optional; without it the clip keeps an empty one.
    if (auto it = doc.find("recordName"); it != doc.end()) {
        if (!it->is_string()) return error = "recordName: expected text", false;
        out.recordName = it->get<std::string>();
    }
    // Stays 0 when the file gives no step. As a given step must be above zero, a caller that gets
    // 0 knows it was absent.
    float step = 0.0f;
    if (auto it = doc.find("fixedDeltaTime"); it != doc.end()) {
        if (!Number(*it, "fixedDeltaTime", step, error)) return false;
        if (step <= 0.0f) return error = "fixedDeltaTime: expected a positive number of seconds", false;
    }

    // Each lookup runs only if the one before succeeded, so the error names the first missing
    // array and testing the last pointer covers all three.
    const J* inputs = Member(doc, "inputs", "clip", error);
    const J* transforms = inputs ? Member(doc, "transforms", "clip", error) : nullptr;
    const J* rigids = transforms ? Member(doc, "rigids", "clip", error) : nullptr;
    if (!rigids) return false;
    // The type is checked before the lengths are compared because size() also answers for objects
    // and plain values.
    for (auto [j, name] : {std::pair{inputs, "inputs"}, {transforms, "transforms"}, {rigids, "rigids"}})
        if (!j->is_array()) return error = std::string(name) + ": expected an array", false;
    if (inputs->size() != transforms->size() || inputs->size() != rigids->size())
        return error = "inputs, transforms and rigids: expected the same length (" +
                       std::to_string(inputs->size()) + ", " + std::to_string(transforms->size()) + ", " +
                       std::to_string(rigids->size()) + ")",
               false;

    // The order must match the members of PlayerInput, which is filled by position below: index 2
    // is the steering value in both.
    static const char* kInputNames[6] = {"throttleInput",  "brakeInput",  "steerInput",
                                         "handbrakeInput", "clutchInput", "boostInput"};
    for (size_t i = 0; i < inputs->size(); ++i) {
        const std::string where = "inputs[" + std::to_string(i) + "]";
        const J& e = (*inputs)[i];
        if (!e.is_object()) return error = where + ": expected an object", false;
        float v[6];
        for (int k = 0; k < 6; ++k) {
            const J* m = Member(e, kInputNames[k], where, error);
            if (!m || !Number(*m, where + "." + kInputNames[k], v[k], error)) return false;
        }
        out.inputs.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
    }
    for (size_t i = 0; i < transforms->size(); ++i) {
        const std::string where = "transforms[" + std::to_string(i) + "]";
        const J& e = (*transforms)[i];
        if (!e.is_object()) return error = where + ": expected an object", false;
        float p[3], q[4];
        const J* pos = Member(e, "position", where, error);
        if (!pos || !Numbers(*pos, where + ".position", p, 3, error)) return false;
        const J* rot = Member(e, "rotation", where, error);
        if (!rot || !Numbers(*rot, where + ".rotation", q, 4, error)) return false;
        // Rotations are scaled to unit length: (0, 0, 0, 2) has length 2 and becomes (0, 0, 0, 1).
        // A length of 1e-6 or less is refused, as dividing by it would give no usable direction.
        const float len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (!(len > 1e-6f)) return error = where + ".rotation: expected a rotation of non-zero length", false;
        out.transforms.push_back({{p[0], p[1], p[2]}, {q[0] / len, q[1] / len, q[2] / len, q[3] / len}});
    }
    for (size_t i = 0; i < rigids->size(); ++i) {
        const std::string where = "rigids[" + std::to_string(i) + "]";
        const J& e = (*rigids)[i];
        if (!e.is_object()) return error = where + ": expected an object", false;
        float v[3], w[3];
        const J* vel = Member(e, "velocity", where, error);
        if (!vel || !Numbers(*vel, where + ".velocity", v, 3, error)) return false;
        const J* ang = Member(e, "angularVelocity", where, error);
        if (!ang || !Numbers(*ang, where + ".angularVelocity", w, 3, error)) return false;
        out.rigids.push_back({{v[0], v[1], v[2]}, {w[0], w[1], w[2]}});
    }
    // Both outputs are set only here, after the last check, so a failed read leaves the step
    // untouched as well as the clip.
    clip = std::move(out);
    fixedDeltaTime = step;
    return true;
}

} // namespace Orvik_RecordedClipJson
