// Resources by path: typed, cached, empty for missing or other-typed content, and confined to
// the content root.
#include "engine/assets/Resources.h"

#include "AssetsTestTypes.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using engine::Resources;

// Puts assets below a temporary content root and asks Resources for them by path and type. A load
// returns a cached asset or an empty handle, and TryLoad adds the errors that explain a failure.
// Handles from Load go empty when UnloadAll clears the cache, so code that keeps one has to test
// it again. Path checks belong to Resolve, which must give the same verdict as a full load.
class ResourcesTest : public ContentFixture {};

TEST_F(ResourcesTest, LoadsTypedAssetsByPathOnceAndEmptyOtherwise) {
    write("Orvik Assets/Probe_Settings",
          R"({"type": "ProbeSettings", "fields": {"label": "track", "laps": 5}})");
    auto a = Resources::Load<ProbeSettings>("Orvik Assets/Probe_Settings");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->label, "track");
    EXPECT_EQ(a->laps, 5);
    EXPECT_FLOAT_EQ(a->gravity, 9.81f); // not in the file: the declared default
    EXPECT_EQ(a->assetPath(), "Orvik Assets/Probe_Settings");
    EXPECT_EQ(Resources::Load<ProbeSettings>("Orvik Assets/Probe_Settings").get(), a.get()); // cached

    // The capture starts after the successful loads, so the check below covers just the three
    // failing ones.
    engine::LogCapture log;
    EXPECT_FALSE(Resources::Load<OtherSettings>("Orvik Assets/Probe_Settings")); // another type
    EXPECT_FALSE(Resources::Load<ProbeSettings>("Orvik Assets/Missing"));
    EXPECT_FALSE(Resources::Load<ProbeSettings>("Orvik Assets/Probe_Settings.json")); // no extensions
    EXPECT_TRUE(log.lines().empty()) << "missing or other-typed content is the caller's business";

    Resources::UnloadAll();
    EXPECT_FALSE(a) << "handles test false once the cache lets go";
}

TEST_F(ResourcesTest, PathsAreConfinedToTheContentRoot) {
    // The outside file holds valid settings of the requested type, so a refusal can come only from
    // its path.
    const std::string settings = R"({"type": "ProbeSettings", "fields": {"label": "x"}})";
    write("inside/ok", settings);
    // a file outside the root, reachable by "..", by an absolute path and through links
    std::ofstream(base_ / "secret.json") << settings;
    fs::create_directories(root_ / "links");
    fs::create_symlink(base_ / "secret.json", root_ / "links/escape.json");
    // Links a whole directory, so the path links/up/secret contains no ".." and still ends outside
    // the root.
    fs::create_directory_symlink(base_, root_ / "links/up");
    fs::create_symlink(root_ / "inside/ok.json", root_ / "links/within.json");

    struct Case {
        std::string path;
        bool loads;
        const char* reason;
    };
    // Refusals differ by how the path is caught: from its text alone ("..", absolute, empty,
    // backslash), or after following links on disk.
    const Case cases[] = {
        {"inside/ok", true, ""},
        {"links/within", true, ""}, // a link that stays inside is fine
        {"../secret", false, "leaves the content root"},
        {"inside/../../secret", false, "leaves the content root"},
        {(base_ / "secret").string(), false, "is absolute"},
        {"links/escape", false, "leads outside the content root"},
        {"links/up/secret", false, "leads outside the content root"},
        {"", false, "empty content path"},
        {"inside\\ok", false, "forbidden character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Empties the cache so that each path is checked and loaded anew.
        Resources::UnloadAll();
        auto r = Resources::TryLoad<ProbeSettings>(c.path);
        EXPECT_EQ(r.ok(), c.loads) << r.message();
        if (!c.loads) {
            ASSERT_FALSE(r.errors.empty());
            EXPECT_NE(r.errors[0].message.find(c.reason), std::string::npos) << r.errors[0].message;
        }
        std::string why;
        // Resolve runs without loading or a type, which shows that confinement does not depend on
        // the asset's content.
        EXPECT_EQ(Resources::Resolve(c.path, ".json", &why).has_value(), c.loads) << why;
    }
}

TEST_F(ResourcesTest, RegisteredLoadersServeOtherFileKinds) {
    std::ofstream(root_ / "numbers.txt") << "17";
    // A loader is registered for an extension together with a type. The request for "numbers"
    // names no extension, and the .txt file is found through this entry.
    Resources::RegisterLoader(
        ".txt", typeid(OtherSettings),
        [](const fs::path& file, const std::string&, std::vector<engine::ContentError>&) {
            // The loader returns a shared pointer to the object it filled; this file is plain text
            // and has no "type" entry to check.
            auto s = std::make_shared<OtherSettings>();
            std::ifstream(file) >> s->value;
            return s;
        });
    auto s = Resources::Load<OtherSettings>("numbers");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->value, 17);
}
