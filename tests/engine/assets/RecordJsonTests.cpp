// JSON of plain records by field name: bit-exact floats, declaration order, and reading that
// skips what does not fit without touching the rest.
#include "engine/assets/RecordJson.h"

#include "AssetsTestTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using engine::FromJson;
using engine::Json;
using engine::ToJson;

namespace {

// Writes described records to JSON text, reads text back into them and compares the results. Part
// and Loadout list their members in Describe, and both ToJson and FromJson work from that list.
// Sentinel supplies a filled record for the reading tests, and ExpectSame compares two records
// through their written text. FromJson returns false for text that is not a JSON object; a member
// that does not fit keeps its old value, is reported by path when a list is passed, and the call
// still returns true.
struct Part {
    std::string name = "part";
    float weight = 1.5f;
    static void Describe(engine::Fields<Part>& f) {
        f.field("name", &Part::name);
        f.field("weight", &Part::weight);
    }
};

// Covers scalars, text, an enum, engine types, lists, a fixed array and nested records in one
// type. A new member needs a line in Describe, a value in Sentinel and a place in the key list of
// the order test; without the Describe line it would not be compared either.
struct Loadout {
    float f = 0;
    double d = 0;
    int32_t i = 0;
    uint8_t small = 0;
    bool b = false;
    std::string s;
    ProbeMode mode = ProbeMode::Idle;
    engine::Vector3 v{};
    engine::Quaternion q{};
    engine::Color c{};
    engine::AnimationCurve curve;
    engine::LayerMask mask;
    std::vector<float> list;
    std::array<int, 3> arr{};
    Part part;
    std::vector<Part> parts;
    static void Describe(engine::Fields<Loadout>& f) {
        f.field("f", &Loadout::f);
        f.field("d", &Loadout::d);
        f.field("i", &Loadout::i);
        f.field("small", &Loadout::small);
        f.field("b", &Loadout::b);
        f.field("s", &Loadout::s);
        f.field("mode", &Loadout::mode);
        f.field("v", &Loadout::v);
        f.field("q", &Loadout::q);
        f.field("c", &Loadout::c);
        f.field("curve", &Loadout::curve);
        f.field("mask", &Loadout::mask);
        f.field("list", &Loadout::list);
        f.field("arr", &Loadout::arr);
        f.field("part", &Loadout::part);
        f.field("parts", &Loadout::parts);
    }
};

/// A record with every member away from its default, to see what reading leaves alone.
Loadout Sentinel() {
    Loadout l;
    l.f = 2.5f;
    l.d = -7.25;
    l.i = 42;
    l.small = 7;
    l.b = true;
    l.s = "keep";
    l.mode = ProbeMode::Park;
    l.v = {1, 2, 3};
    l.q = engine::Quaternion::Euler(10, 20, 30);
    l.c = {0.1f, 0.2f, 0.3f, 0.4f};
    l.curve = engine::AnimationCurve::Linear(0, 0, 1, 2);
    l.mask = engine::LayerMask(5u);
    l.list = {1, 2};
    l.arr = {4, 5, 6};
    l.part = {"body", 3.0f};
    l.parts = {{"a", 1}, {"b", 2}};
    return l;
}

uint32_t Bits(float x) {
    // Comparing bits tells -0.0f (0x80000000) from 0.0f (0x00000000), which == treats as equal.
    return std::bit_cast<uint32_t>(x);
}

/// Compares by the written text, which is bit-exact for every float member.
void ExpectSame(const Loadout& a, const Loadout& b) {
    // NaN and infinity are both written as null, so two records that differ just in which of them
    // they hold would pass as the same.
    EXPECT_EQ(ToJson(a), ToJson(b));
}

} // namespace

TEST(RecordJson, AwkwardFloatsReadBackBitExact) {
    const float values[] = {0.1f,
                            1e-45f, // smallest denormal
                            std::numeric_limits<float>::denorm_min() * 3,
                            1.17549435e-38f, // smallest normal
                            3.4028235e38f,   // largest float
                            -3.4028235e38f,
                            -0.0f,
                            16777216.0f,
                            16777218.0f, // above 2^24: odd integers are not floats
                            0.3f,
                            1.0f / 3.0f,
                            123456.789f,
                            std::nextafter(1.0f, 2.0f)};
    for (float x : values) {
        Loadout in;
        in.f = x;
        // The same value goes through a plain member, a vector component and a list element, as
        // each must keep its bits. The negated y also covers the opposite sign, so -0.0f is tested
        // next to +0.0f.
        in.v = {x, -x, x};
        in.list = {x};
        const std::string text = ToJson(in);
        Loadout out;
        // 42 is not among the values, so a member that was skipped instead of read shows up in the
        // comparison below.
        out.f = 42;
        ASSERT_TRUE(FromJson(out, text)) << text;
        EXPECT_EQ(Bits(out.f), Bits(x)) << "float " << x << " written as " << text;
        EXPECT_EQ(Bits(out.v.y), Bits(-x)) << text;
        ASSERT_EQ(out.list.size(), 1u);
        EXPECT_EQ(Bits(out.list[0]), Bits(x)) << text;
    }
}

TEST(RecordJson, FloatsAreWrittenInTheFewestDigits) {
    Loadout l;
    // Float and double must both come out as 0.1. Widening the float to double before printing
    // would give 0.10000000149011612.
    l.f = 0.1f;
    l.d = 0.1;
    // The minus sign of zero and the trailing .0 have to survive; without the fraction the second
    // element would read as an integer.
    l.list = {-0.0f, 16777216.0f};
    Json j = Json::parse(ToJson(l));
    EXPECT_EQ(j["f"].dump(), "0.1");
    EXPECT_EQ(j["d"].dump(), "0.1");
    EXPECT_EQ(j["list"].dump(), "[-0.0,16777216.0]");
}

TEST(RecordJson, MembersInDeclarationOrderAndRoundTrip) {
    Loadout l = Sentinel();
    const std::string text = ToJson(l);
    Json j = Json::parse(text);
    std::vector<std::string> keys;
    // Walks the keys as they stand in the object. A Json type that sorted its keys would start
    // with "arr" instead of "f" and fail here.
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"f", "d", "i", "small", "b", "s", "mode", "v", "q", "c",
                                              "curve", "mask", "list", "arr", "part", "parts"}));
    // Enums are written by name; reading also takes a number, as the "enum by number" case below
    // shows.
    EXPECT_EQ(j["mode"], "Park");
    Loadout back;
    ASSERT_TRUE(FromJson(back, text));
    ExpectSame(back, l);
}

TEST(RecordJson, ReadingSkipsWhatDoesNotFitAndKeepsTheRest) {
    struct Case {
        const char* name;
        const char* json;
        std::function<void(Loadout&)> expectChange; ///< applied to the sentinel: what should differ
    };
    // Each case changes the sentinel only where its text holds a usable value. The bounds are
    // those of the member's own type: 300 cut to 8 bits would be 44 and -1 would be 255, yet small
    // must stay 7. 1e39 is past the float maximum of about 3.4e38 but would fit a double. Vectors,
    // lists and arrays are replaced whole or not at all, while a nested record is read member by
    // member.
    const Case cases[] = {
        {"missing members are kept", "{}", [](Loadout&) {}},
        {"wrong types are skipped, others read", R"({"f": "fast", "b": 1, "s": 5, "i": 9})",
         [](Loadout& l) { l.i = 9; }},
        {"int32 beyond range is kept, not truncated", R"({"i": 4294967338, "small": 300})", [](Loadout&) {}},
        {"negative into unsigned is kept", R"({"small": -1})", [](Loadout&) {}},
        {"fraction into an integer is kept", R"({"i": 3.5})", [](Loadout&) {}},
        {"float beyond the float range is kept", R"({"f": 1e39, "d": 2.0})", [](Loadout& l) { l.d = 2.0; }},
        {"null (a written NaN) is kept", R"({"f": null, "d": null})", [](Loadout&) {}},
        {"unknown enum name is kept, number accepted", R"({"mode": "Fly"})", [](Loadout&) {}},
        {"enum by number", R"({"mode": 1})", [](Loadout& l) { l.mode = ProbeMode::Drive; }},
        {"vector of the wrong size is kept whole", R"({"v": [9, 9]})", [](Loadout&) {}},
        {"list with one bad element is kept whole", R"({"list": [1, "x", 3]})", [](Loadout&) {}},
        {"array of the wrong length is kept", R"({"arr": [1, 2]})", [](Loadout&) {}},
        {"nested record: bad member skipped, good one read", R"({"part": {"weight": "x", "name": "hood"}})",
         [](Loadout& l) { l.part.name = "hood"; }},
        {"unknown members are ignored", R"({"zzz": 1, "b": false})", [](Loadout& l) { l.b = false; }},
        {"zero quaternion is kept", R"({"q": {"x": 0, "y": 0, "z": 0, "w": 0}})", [](Loadout&) {}},
        {"curve key without a time is kept", R"({"curve": [{"value": 1}]})", [](Loadout&) {}},
        {"unknown layer name is kept", R"({"mask": ["NoSuchLayer"]})", [](Loadout&) {}},
    };
    for (const Case& c : cases) {
        // Both records start from a fresh sentinel, so no case sees the result of an earlier one.
        Loadout l = Sentinel();
        Loadout expected = Sentinel();
        c.expectChange(expected);
        // Skipped members do not make the call fail; true means that the text was a JSON object.
        EXPECT_TRUE(FromJson(l, c.json)) << c.name;
        EXPECT_EQ(ToJson(l), ToJson(expected)) << c.name;
    }
}

TEST(RecordJson, UnparsableTextLeavesTheRecordUnchangedAndFails) {
    // The second text has a good f before it breaks off, so no member may be written until the
    // whole text has parsed. The array and the string are valid JSON but not objects. 1e999
    // overflows even a double and fails the entire text, unlike 1e39, which merely skips a float
    // member.
    const char* texts[] = {"", "{\"f\": 1,", "[1, 2]", "\"text\"", "{\"f\": 1e999}", "nul"};
    for (const char* t : texts) {
        Loadout l = Sentinel();
        std::vector<std::string> why;
        EXPECT_FALSE(FromJson(l, t, &why)) << t;
        EXPECT_FALSE(why.empty()) << t;
        ExpectSame(l, Sentinel());
    }
}

TEST(RecordJson, NonFiniteValuesAreWrittenAsNullAndNeverRead) {
    Loadout l;
    l.f = std::numeric_limits<float>::quiet_NaN();
    l.d = -std::numeric_limits<double>::infinity();
    l.v = {std::numeric_limits<float>::infinity(), 0, 0};
    Json j = Json::parse(ToJson(l));
    EXPECT_TRUE(j["f"].is_null());
    EXPECT_TRUE(j["d"].is_null());
    EXPECT_TRUE(j["v"][0].is_null());

    // A JSON value built in code can hold non-finite numbers; they are skipped.
    Json hostile = Json::object();
    // JSON text has no spelling for NaN or infinity, so the value is built in code and passed to
    // RecordFromJsonValue without going through the parser.
    hostile["f"] = std::numeric_limits<double>::quiet_NaN();
    hostile["d"] = std::numeric_limits<double>::infinity();
    hostile["v"] = Json::array({1.0, std::numeric_limits<double>::quiet_NaN(), 3.0});
    Loadout r = Sentinel();
    std::vector<std::string> skipped;
    EXPECT_TRUE(engine::RecordFromJsonValue(engine::TypeInfoOf<Loadout>(), &r, hostile, &skipped));
    ExpectSame(r, Sentinel());
    // One entry each for f, d and v. The vector counts once and is kept whole, although two of its
    // three numbers are usable.
    EXPECT_EQ(skipped.size(), 3u);
}

namespace {
struct TreeNode {
    int value = 0;
    // A record that holds a list of its own type lets the text decide how deep reading recurses.
    std::vector<TreeNode> kids;
    static void Describe(engine::Fields<TreeNode>& f) {
        f.field("value", &TreeNode::value);
        f.field("kids", &TreeNode::kids);
    }
};
} // namespace

TEST(RecordJson, HostileNestingIsSkippedNotAStackOverflow) {
    // One round of the loops gives {"value": 1, "kids": [{"kids": []}]}. Twenty thousand rounds
    // nest 40,000 arrays and objects, which a reader that recursed without a bound would follow
    // down the stack.
    std::string deep = "{\"value\": 1, \"kids\": ";
    for (int i = 0; i < 20000; ++i) deep += "[{\"kids\": ";
    deep += "[]";
    for (int i = 0; i < 20000; ++i) deep += "}]";
    deep += "}";
    TreeNode n;
    std::vector<std::string> skipped;
    EXPECT_TRUE(FromJson(n, deep, &skipped));
    EXPECT_EQ(n.value, 1);
    // The outermost list is dropped whole; the tree is not cut off at the deepest level allowed.
    EXPECT_TRUE(n.kids.empty());
    ASSERT_FALSE(skipped.empty());
    EXPECT_NE(skipped[0].find("nested too deeply"), std::string::npos);
}

TEST(RecordJson, SkippedMembersAreReportedByPath) {
    Loadout l;
    std::vector<std::string> skipped;
    // 1e3 equals 1000 but is written as a floating-point number, so an integer member refuses it.
    // The path of the second entry leads through the nested record to its member.
    ASSERT_TRUE(FromJson(l, R"({"i": 1e3, "part": {"weight": true}})", &skipped));
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0], "/i: expected an integer in [-2147483648, 2147483647], got 1000.0");
    EXPECT_EQ(skipped[1], "/part/weight: expected a number, got true");
}
