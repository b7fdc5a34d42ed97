// Malformed content files and the error each must produce: the file, the JSON path and what
// was expected. None of them may load, and none may crash.
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"

#include "AssetsTestTypes.h"

#include <gtest/gtest.h>

using engine::ContentError;
using engine::Resources;

namespace {

// Chooses the loader a case goes through, since templates, settings and scenes are read by
// different calls.
enum class Kind { Template, Settings, Scene };

// One malformed text and the start of the error it must give. The name only labels the case in
// failure output.
struct BadFile {
    const char* name;
    Kind kind;
    std::string json;
    const char* error; ///< expected "file: /path: message" (the message may be cut short)
};

// Wraps a fields object, pasted in as raw JSON, into a template that is otherwise valid, so the
// fault lies in the fields alone. The ids matter to the reference cases: 1 is object A, 2 its
// Probe and 3 the child B, which has no Probe. So "partner": 3 finds an object of the wrong kind,
// while 99 and 77 match nothing. The probe is the first component, hence the paths under
// /root/components/0/fields.
std::string Probe1(const char* fields) {
    return std::string(
               R"({"type": "Template", "root": {"id": 1, "name": "A", "components": [{"type": "Probe", "id": 2, "fields": )") +
           fields + "}], \"children\": [{\"id\": 3, \"name\": \"B\"}]}}";
}

} // namespace

class ContentErrors : public ContentFixture {};

TEST_F(ContentErrors, EachMalformedFileGivesItsError) {
    // Valid content for the reference cases: it exists and loads, so a ProbeSettings reference or
    // a nested template that names it fails on its type and not because it is missing.
    write("other/settings", R"({"type": "OtherSettings", "fields": {"value": 1}})");
    write("other/tmpl", R"({"type": "Template", "root": {"name": "T"}})");
    // Two templates that nest each other. The case enters from t/bad, goes through cycle/a to
    // cycle/b and meets cycle/a again. The error therefore names cycle/b.json, whose reference
    // closes the loop, and the chain begins at cycle/a and not at t/bad.
    write("cycle/a", R"({"type": "Template", "root": {"name": "A", "children": [{"template": "cycle/b"}]}})");
    write("cycle/b", R"({"type": "Template", "root": {"name": "B", "children": [{"template": "cycle/a"}]}})");

    // A path points at the faulty value, but when a member is missing it points at the object that
    // lacks it: a template without a root reports "/", a component without a type
    // /root/components/0. An unknown member is named in the path itself. In the list [1, 77] the
    // first id resolves, so the error is at others/1. The number cases lie just past the target
    // type: 3000000000 is over the int maximum of 2147483647, and 1e300 fits a double but not a
    // float, whose limit is about 3.4e38.
    const std::vector<BadFile> cases = {
        {"not JSON", Kind::Template, R"({"type": "Template", )",
         "t/bad.json: /: not valid JSON: parse error at line 1"},
        {"not an object", Kind::Template, "[1, 2]", "t/bad.json: /: expected a content object"},
        {"no type", Kind::Template, R"({"root": {}})", "t/bad.json: /: missing required member \"type\""},
        {"type not a string", Kind::Template, R"({"type": 3})",
         "t/bad.json: /type: expected a type name, got number"},
        {"unknown asset type", Kind::Settings, R"({"type": "Nope"})",
         "t/bad.json: /type: unknown asset type \"Nope\""},
        {"template without root", Kind::Template, R"({"type": "Template"})",
         "t/bad.json: /: missing required member \"root\""},
        {"root not an object", Kind::Template, R"({"type": "Template", "root": []})",
         "t/bad.json: /root: expected an object entry, got array"},
        {"unknown member of an object", Kind::Template, R"({"type": "Template", "root": {"nmae": "x"}})",
         "t/bad.json: /root/nmae: unknown member \"nmae\" of an object entry"},
        {"unknown component type", Kind::Template,
         R"({"type": "Template", "root": {"components": [{"type": "Wheel"}]}})",
         "t/bad.json: /root/components/0/type: unknown component type \"Wheel\""},
        {"a reference to the id of a component of unknown type", Kind::Template,
         R"({"type": "Template", "root": {"components": [{"type": "Nope", "id": 2},
             {"type": "Probe", "fields": {"partner": 2}}]}})",
         "t/bad.json: /root/components/0/type: unknown component type \"Nope\""},
        {"transform as a component", Kind::Template,
         R"({"type": "Template", "root": {"components": [{"type": "Transform"}]}})",
         "t/bad.json: /root/components/0/type: the transform is not a component entry"},
        {"component without type", Kind::Template,
         R"({"type": "Template", "root": {"components": [{"id": 2}]}})",
         "t/bad.json: /root/components/0: missing required member \"type\""},
        {"enabled flag on a plain component", Kind::Template,
         R"({"type": "Template", "root": {"components": [{"type": "Marker", "enabled": false}]}})",
         "t/bad.json: /root/components/0/enabled: Marker has no enabled flag"},
        {"wrong field type", Kind::Template, Probe1(R"({"mass": "heavy"})"),
         "t/bad.json: /root/components/0/fields/mass: expected a number, got string"},
        {"unknown field", Kind::Template, Probe1(R"({"mas": 1})"),
         "t/bad.json: /root/components/0/fields/mas: unknown field \"mas\" of Probe"},
        {"integer out of range", Kind::Template, Probe1(R"({"count": 3000000000})"),
         "t/bad.json: /root/components/0/fields/count: expected an integer in [-2147483648, 2147483647], got "
         "3000000000"},
        {"non-finite-sized number", Kind::Template, Probe1(R"({"mass": 1e300})"),
         "t/bad.json: /root/components/0/fields/mass: expected a finite number within the float range"},
        {"unknown enum name", Kind::Template, Probe1(R"({"mode": "Fly"})"),
         "t/bad.json: /root/components/0/fields/mode: unknown ProbeMode \"Fly\" (expected one of Idle, "
         "Drive, Park)"},
        {"vector of two", Kind::Template, Probe1(R"({"offset": [1, 2]})"),
         "t/bad.json: /root/components/0/fields/offset: expected a Vector3 (3 numbers), got 2 elements"},
        {"dangling id", Kind::Template, Probe1(R"({"target": 99})"),
         "t/bad.json: /root/components/0/fields/target: dangling id 99"},
        {"dangling id in a list", Kind::Template, Probe1(R"({"others": [1, 77]})"),
         "t/bad.json: /root/components/0/fields/others/1: dangling id 77"},
        {"reference to an object of the wrong kind", Kind::Template, Probe1(R"({"partner": 3})"),
         "t/bad.json: /root/components/0/fields/partner: id 3 is not (and has no) Probe"},
        {"path where an id belongs", Kind::Template, Probe1(R"({"target": "t/x"})"),
         "t/bad.json: /root/components/0/fields/target: expected a local id (number) or null for "
         "Ref<Transform>"},
        {"duplicate id", Kind::Template,
         R"({"type": "Template", "root": {"id": 1, "children": [{"id": 1}]}})",
         "t/bad.json: /root/children/0/id: duplicate id 1 (also at /root/id)"},
        {"asset reference to nothing", Kind::Template, Probe1(R"({"settings": "t/none"})"),
         "t/bad.json: /root/components/0/fields/settings: no content at \"t/none\""},
        {"asset reference to another type", Kind::Template, Probe1(R"({"settings": "other/settings"})"),
         "t/bad.json: /root/components/0/fields/settings: \"other/settings\" is not a ProbeSettings"},
        {"asset reference leaving the root", Kind::Template, Probe1(R"({"settings": "../outside"})"),
         "t/bad.json: /root/components/0/fields/settings: content path \"../outside\" leaves the content "
         "root"},
        {"nested template of another type", Kind::Template,
         R"({"type": "Template", "root": {"children": [{"template": "other/settings"}]}})",
         "t/bad.json: /root/children/0/template: holds a OtherSettings, not a Template"},
        {"nested template missing", Kind::Template,
         R"({"type": "Template", "root": {"children": [{"template": "t/missing"}]}})",
         "t/bad.json: /root/children/0/template: no content at \"t/missing\""},
        {"reference cycle in templates", Kind::Template,
         R"({"type": "Template", "root": {"children": [{"template": "cycle/a"}]}})",
         "cycle/b.json: /root/children/0/template: reference cycle: cycle/a -> cycle/b -> cycle/a"},
        {"settings: wrong type", Kind::Settings,
         R"({"type": "ProbeSettings", "fields": {"label": "x", "gravity": true}})",
         "t/bad.json: /fields/gravity: expected a number, got true"},
        {"settings: missing required field", Kind::Settings,
         R"({"type": "ProbeSettings", "fields": {"laps": 2}})",
         "t/bad.json: /fields: missing required field \"label\" of ProbeSettings"},
        {"settings: unknown member", Kind::Settings, R"({"type": "ProbeSettings", "feilds": {}})",
         "t/bad.json: /feilds: unknown member \"feilds\""},
        {"scene without objects", Kind::Scene, R"({"type": "Scene"})",
         "t/bad.json: /: missing required member \"objects\""},
        {"scene object of the wrong kind", Kind::Scene, R"({"type": "Scene", "objects": [3]})",
         "t/bad.json: /objects/0: expected an object entry (an object), got number"},
        {"scene: bad layer", Kind::Scene, R"({"type": "Scene", "objects": [{"layer": "NoSuchLayer"}]})",
         "t/bad.json: /objects/0/layer: unknown layer name \"NoSuchLayer\""},
        {"scene: rotation of four numbers", Kind::Scene,
         R"({"type": "Scene", "objects": [{"rotation": [0, 0, 0, 1]}]})",
         "t/bad.json: /objects/0/rotation: expected a rotation"},
    };
    for (const BadFile& c : cases) {
        // Adds the case name to failures until the end of this round; without it they would all
        // point at the same lines of the loop.
        SCOPED_TRACE(c.name);
        // Every case reuses the path t/bad, so what was loaded in the previous round has to go
        // before the file is replaced, or an old result could answer for the new text.
        Resources::UnloadAll();
        write("t/bad", c.json);
        // The loaders return different result types, so each branch copies its errors here and the
        // comparison below is written once.
        std::vector<ContentError> errors;
        switch (c.kind) {
        case Kind::Template: {
            auto r = Resources::TryLoad<engine::Template>("t/bad");
            EXPECT_FALSE(r.ok());
            errors = r.errors;
            break;
        }
        // Also takes the case with an unknown asset type: the name in the file is checked even
        // though the caller asks for ProbeSettings.
        case Kind::Settings: {
            auto r = Resources::TryLoad<ProbeSettings>("t/bad");
            EXPECT_FALSE(r.ok());
            errors = r.errors;
            break;
        }
        case Kind::Scene: {
            // Scenes are parsed straight from the text, not through Resources. The second argument
            // is the name that errors carry, so it must be "t/bad.json" to match the expected
            // strings.
            auto r = engine::SceneData::FromJson(c.json, "t/bad.json");
            EXPECT_FALSE(r.ok());
            errors = r.errors;
            break;
        }
        }
        // Collects the text of all errors, so a failure shows what was reported in place of the
        // expected one.
        std::string all;
        bool found = false;
        // One matching error is enough, and others may stand beside it. A fault can bring further
        // errors with it, as when a reference names the id of a component whose type is unknown.
        for (const ContentError& e : errors) {
            all += e.text() + "\n";
            found = found || e.text().rfind(c.error, 0) == 0;
        }
        EXPECT_TRUE(found) << "expected: " << c.error << "\ngot:\n" << all;
    }
}

TEST_F(ContentErrors, BadContentIsLoggedOnceAndLoadsAsEmpty) {
    // The required label is present, so laps is the only fault and one log line is all this file
    // should cause.
    write("t/bad", R"({"type": "ProbeSettings", "fields": {"label": "x", "laps": "many"}})");
    // The capture has to exist before the first load, which is the one that logs.
    engine::LogCapture log;
    // Three loads of the same path, each giving an empty result. The second and third must not
    // report the fault again, so the failure has to be remembered and not only the successful
    // loads. Nothing calls UnloadAll in between.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Resources::Load<ProbeSettings>("t/bad"));
    EXPECT_EQ(log.count("Orvik: t/bad.json: /fields/laps: expected an integer"), 1);
    // The count above looks only for the expected message; this one also rules out any other line,
    // such as a differently worded report from a later load.
    EXPECT_EQ(log.lines().size(), 1u);
}
