// Bounds on content: objects one template expands to, templates nested in templates, file size;
// and equivalent spellings of a path sharing one cache entry.
#include "engine/assets/Resources.h"
#include "engine/assets/SceneLoader.h"
#include "engine/assets/Template.h"

#include "AssetsTestTypes.h"

#include <gtest/gtest.h>

#include <string>

using engine::ContentLimits;
using engine::Resources;
using engine::Template;

// Writes small JSON assets through the fixture, loads them with Resources or SceneLoader, and
// checks which loads are refused and what the error names. The nesting and size tests derive their
// inputs from ContentLimits and so follow a changed constant. The doubling test uses fixed depths,
// and t15 and t16 must stay on either side of the object cap. WriteBomb has to run before the
// first load of a bomb path.
class ContentLimitsTest : public ContentFixture {
protected:
    /// bomb/t0 is one object; bomb/tN instances bomb/t(N-1) twice: 2^(N+1) - 1 objects.
    void WriteBomb(int levels) {
        write("bomb/t0", R"({"type": "Template", "root": {"name": "leaf"}})");
        // Each level adds its own root to two copies of the level below: t1 has 1 + 2 * 1 = 3
        // objects, t2 has 1 + 2 * 3 = 7, and t10 has 2047.
        for (int i = 1; i <= levels; ++i) {
            const std::string inner = "bomb/t" + std::to_string(i - 1);
            write("bomb/t" + std::to_string(i), R"({"type": "Template", "root": {"name": "n", "children": [
                {"template": ")" + inner + R"("}, {"template": ")" +
                                                    inner + R"("}]}})");
        }
    }
};

// 1.7 KB of templates that double at each level would make 524,287 objects at depth 18.
TEST_F(ContentLimitsTest, TemplateBombIsRefusedNamingTheFileAndTheCap) {
    WriteBomb(18);
    auto ok = Resources::TryLoad<Template>("bomb/t10");
    ASSERT_TRUE(ok.value) << "2047 objects are fine";
    EXPECT_EQ(ok.value->tree().objectCount, 2047u);

    auto r = Resources::TryLoad<Template>("bomb/t18");
    EXPECT_FALSE(r.value);
    bool named = false;
    // t15 expands to 65,535 objects and fits; t16 expands to 131,071 and is the first to exceed
    // the cap. The error must therefore name t16, although t18 was requested.
    for (const auto& e : r.errors)
        named |= e.file == "bomb/t16.json" &&
                 e.message.find(std::to_string(ContentLimits::kMaxObjectsPerExpansion)) != std::string::npos;
    EXPECT_TRUE(named) << "the first level over the cap is named with the cap";
    EXPECT_LT(world_.objects().size(), 10u) << "nothing was built";

    // A scene that instances an allowed template many times is held to the same cap.
    std::string objects;
    for (int i = 0; i < 50; ++i) objects += std::string(i ? "," : "") + R"({"template": "bomb/t15"})";
    // Fifty entries of 65,535 objects ask for 3,276,750. As t15 fits by itself, it is the scene's
    // total that is refused, and the first error names the scene file.
    write("scenes/many", R"({"type": "Scene", "objects": [)" + objects + "]}");
    std::vector<engine::ContentError> errors;
    EXPECT_FALSE(engine::SceneLoader::LoadSceneFile("scenes/many", "Many", -1, &errors));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].file, "scenes/many.json");
    EXPECT_LT(world_.objects().size(), 10u);
}

TEST_F(ContentLimitsTest, TemplatesNestedTooDeeplyAreRefused) {
    write("deep/d0", R"({"type": "Template", "root": {"name": "d0"}})");
    // d0 nests nothing and dN nests N templates, so the chain ends two past the limit. That leaves
    // a file exactly at the limit, which must load, and one just past it, which must be named.
    const int levels = ContentLimits::kMaxTemplateNesting + 2;
    for (int i = 1; i <= levels; ++i)
        write("deep/d" + std::to_string(i), R"({"type": "Template", "root": {"name": "d", "children": [
            {"template": "deep/d)" + std::to_string(i - 1) +
                                                R"("}]}})");
    const std::string deepest = std::to_string(ContentLimits::kMaxTemplateNesting);
    EXPECT_TRUE(Resources::TryLoad<Template>("deep/d" + deepest).value);
    auto r = Resources::TryLoad<Template>("deep/d" + std::to_string(levels));
    EXPECT_FALSE(r.value);
    bool named = false;
    for (const auto& e : r.errors)
        named |= e.file == "deep/d" + std::to_string(ContentLimits::kMaxTemplateNesting + 1) + ".json" &&
                 e.message.find("nests templates") != std::string::npos;
    EXPECT_TRUE(named);
}

TEST_F(ContentLimitsTest, OversizedFileIsRefusedBeforeItIsRead) {
    write("big/settings", R"({"type": "ProbeSettings", "fields": {"label": "x"}})");
    // Sparse: the size is there, the bytes are not.
    std::filesystem::resize_file(root_ / "big/settings.json", ContentLimits::kMaxFileBytes + 1);
    // The file is now one byte over the limit. The message has to mention MiB, so a parse error
    // about the zero-filled tail would not pass.
    auto r = Resources::TryLoad<ProbeSettings>("big/settings");
    EXPECT_FALSE(r.value);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].file, "big/settings.json");
    EXPECT_NE(r.errors[0].message.find("MiB"), std::string::npos) << r.errors[0].message;

    std::string text, why;
    // ReadText is held to the same limit when called directly, and gives its reason through a
    // string instead of an error list.
    EXPECT_FALSE(Resources::ReadText("big/settings", ".json", text, &why));
    EXPECT_NE(why.find("MiB"), std::string::npos);
}

TEST_F(ContentLimitsTest, EquivalentPathsShareOneCacheEntry) {
    write("a/s", R"({"type": "ProbeSettings", "fields": {"label": "one"}})");
    auto first = Resources::LoadShared<ProbeSettings>("a/s");
    ASSERT_TRUE(first);
    for (const char* spelling : {"./a/s", "a//s", "a/./s", "a/s/", "./a//./s"}) {
        SCOPED_TRACE(spelling);
        // Equal pointers show that no spelling parsed the file again into a second object.
        EXPECT_EQ(Resources::LoadShared<ProbeSettings>(spelling).get(), first.get());
    }
    EXPECT_EQ(first->assetPath(), "a/s");
    // Single dots and doubled slashes are dropped, but ".." is not folded away: this path would
    // end at a/s and is refused all the same.
    EXPECT_FALSE(Resources::Load<ProbeSettings>("a/../a/s")) << "still refused";
    EXPECT_FALSE(Resources::Load<ProbeSettings>("/a/s")) << "still absolute";
}
