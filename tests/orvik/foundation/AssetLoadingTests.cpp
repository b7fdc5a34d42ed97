/*
 * Checks how the shared settings assets are loaded, cached and reported when they are bad. One
 * group of tests reads the real content and pins the values and relations other code relies on;
 * the other writes broken files into a scratch folder and points the resource root at it. The
 * loaded objects are kept in statics, so both fixtures reset them before and after each test.
 * After a change of files or root, the resource cache and these statics must both be dropped, or
 * the old objects would be seen again.
 */
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "orvik/foundation/Orvik_Core.h"
#include "orvik/foundation/Orvik_GroundMaterials.h"
#include "orvik/foundation/Orvik_InitialSettings.h"
#include "orvik/foundation/Orvik_Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Orvik_Core is reset along with the three assets because the tests also read through its
// accessors, which must not go on returning an object from before the reset.
void ResetAll() {
    Orvik_Settings::ResetInstance();
    Orvik_GroundMaterials::ResetInstance();
    Orvik_InitialSettings::ResetInstance();
    Orvik_Core::ResetStaticReferences();
}

class ShippedContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Setting the root also drops the resource cache, so it comes before the reset and each
        // test loads its assets anew.
        engine::Resources::SetRoot({});
        ResetAll();
    }
    void TearDown() override { ResetAll(); }
    engine::World world;
};

TEST_F(ShippedContentTest, SettingsCarryThreePresetsLayersAndVolumeLimits) {
    engine::LogCapture log;
    Orvik_Settings* s = Orvik_Core::Settings();
    // On failure the first captured log line is printed, which gives the loader's own reason.
    ASSERT_NE(s, nullptr) << (log.lines().empty() ? "" : log.lines().front());
    // An assertion that ends the test, because entries 0 and 2 are indexed right below.
    ASSERT_GE(s->behaviorTypes.size(), 3u);
    EXPECT_EQ(s->behaviorTypes[0].behaviorName, "Forgiving");
    EXPECT_EQ(s->behaviorTypes[2].behaviorName, "Drift");
    EXPECT_TRUE(s->behaviorTypes[2].applyExternalWheelFrictions);
    ASSERT_NE(s->selectedBehaviorType(), nullptr);
    EXPECT_EQ(s->OrvikLayer, "Orvik_Vehicle");
    EXPECT_EQ(s->PropLayer, "Orvik_Prop");
    for (float v : {s->maxGearShiftingSoundVolume, s->maxCrashSoundVolume, s->maxWindSoundVolume,
                    s->maxBrakeSoundVolume}) {
        EXPECT_GT(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ShippedContentTest, RunTimeChangesNeverReachTheLoadedAsset) {
    Orvik_Settings* copy = Orvik_Settings::Instance();
    ASSERT_NE(copy, nullptr);
    copy->behaviorSelectedIndex = 2;
    copy->mobileController = Orvik_Settings::MobileController::Gyro;
    // LoadShared hands out the loaded asset, while Instance() gives a copy made from it. The
    // changes above must show in the copy only: index 2 there, still 1 here.
    auto shipped = engine::Resources::LoadShared<Orvik_Settings>(Orvik_Settings::kPath);
    ASSERT_NE(shipped, nullptr);
    EXPECT_NE(shipped.get(), copy);
    EXPECT_EQ(shipped->behaviorSelectedIndex, 1);
    EXPECT_EQ(shipped->mobileController, Orvik_Settings::MobileController::TouchScreen);
    EXPECT_EQ(Orvik_Core::Settings(), copy) << "every reader shares the one copy";

    // Both are needed for a fresh start: the first drops the changed copy, the second the
    // reference Orvik_Core may still hold. The index then goes from 2 back to the shipped 1.
    Orvik_Settings::ResetInstance();
    Orvik_Core::ResetStaticReferences();
    EXPECT_EQ(Orvik_Core::Settings()->behaviorSelectedIndex, 1) << "a new run starts from a fresh copy";
}

TEST_F(ShippedContentTest, GroundTableStartsWithAsphaltAndEachGroundHasItsOwnMaterial) {
    Orvik_GroundMaterials* g = Orvik_Core::GroundMaterials();
    ASSERT_NE(g, nullptr);
    ASSERT_GE(g->frictions.size(), 4u);
    EXPECT_EQ(g->frictions[0].groundMaterial.path, "Orvik Assets/PhysicsMaterials/Orvik_Asphalt");
    for (size_t i = 0; i < g->frictions.size(); ++i) {
        const auto& f = g->frictions[i];
        ASSERT_TRUE(f.groundMaterial) << "ground " << i << " has no physics material";
        // Comparing with earlier entries covers each pair once: ground 3 is checked against 0, 1
        // and 2.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(f.groundMaterial.get(), g->frictions[j].groundMaterial.get());
        EXPECT_GT(f.forwardStiffness, 0.0f);
        // Ground 0 is compared with itself too, so the bound has to allow equality.
        EXPECT_LE(f.forwardStiffness, g->frictions[0].forwardStiffness)
            << "no ground grips better than asphalt";
    }
    EXPECT_EQ(Orvik_GroundMaterials::Instance(), g) << "the table itself is cached, not a copy";
}

TEST_F(ShippedContentTest, InitialSettingsHaveTheSetupValues) {
    Orvik_InitialSettings* i = Orvik_InitialSettings::Instance();
    ASSERT_NE(i, nullptr);
    EXPECT_FLOAT_EQ(i->forwardExtremumSlip, 0.375f);
    EXPECT_FLOAT_EQ(i->sidewaysExtremumSlip, 0.275f);
    EXPECT_FLOAT_EQ(i->suspensionSpring, 45000.0f);
    EXPECT_FLOAT_EQ(i->mass, 1500.0f);
    EXPECT_EQ(i->interpolation, 1);
    EXPECT_EQ(i->collisionDetectionMode, 0);
}

// Bad content under a scratch root: the accessor yields empty and the log names the file and
// the member; asking again does not repeat the report.
class BadContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name contains the running test's name, so the tests of this fixture do not
        // share files.
        root = std::filesystem::temp_directory_path() /
               ("orvik_foundation_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The subfolder must exist before Write is called, since opening a file stream does not
        // create directories.
        std::filesystem::create_directories(root / "Orvik Assets");
        engine::Resources::SetRoot(root);
        ResetAll();
    }
    void TearDown() override {
        // The objects and the scratch root are let go before the folder is deleted, so nothing is
        // left pointing at files that are gone.
        ResetAll();
        engine::Resources::SetRoot({});
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when the test loads it. Writing the same name again replaces the earlier text.
        std::ofstream(root / "Orvik Assets" / (name + ".json")) << text;
    }
    std::filesystem::path root;
    engine::World world;
};

TEST_F(BadContentTest, MalformedSettingsAreReportedByFileAndMemberAndYieldEmpty) {
    // The cases go from a wrong value type and an unknown enum name, through a fault nested inside
    // a preset, to text that is not JSON and a valid file of another type. The last two have no
    // member to blame, so the asset's name is what must appear.
    struct Case {
        const char* what;
        std::string text;
        const char* mustMention;
    } cases[] = {
        {"wrong type", R"({"type": "Orvik_Settings", "fields": {"maxFPS": "sixty"}})", "maxFPS"},
        {"bad enum", R"({"type": "Orvik_Settings", "fields": {"units": "Furlongs"}})", "units"},
        {"bad preset member",
         R"({"type": "Orvik_Settings", "fields": {"behaviorTypes": [{"steeringCurve": 5}]}})",
         "steeringCurve"},
        {"not json", "{ this is not json", "Orvik_Settings"},
        {"other type", R"({"type": "Orvik_InitialSettings", "fields": {}})", "Orvik_Settings"},
    };
    for (const Case& c : cases) {
        Write("Orvik_Settings", c.text);
        engine::Resources::SetRoot(root); // drops the resource cache
        ResetAll();
        engine::LogCapture log;
        EXPECT_EQ(Orvik_Core::Settings(), nullptr) << c.what;
        EXPECT_GE(log.count("Orvik_Settings"), 1) << c.what;
        EXPECT_GE(log.count(c.mustMention), 1) << c.what;
        // The second request must again yield null but add no line, so the failure has to be
        // remembered and not just the success.
        const size_t reported = log.lines().size();
        EXPECT_EQ(Orvik_Core::Settings(), nullptr);
        EXPECT_EQ(log.lines().size(), reported) << c.what << ": reported again";
    }
}

// Nothing is written here, so the scratch root has the folder but no ground table in it.
TEST_F(BadContentTest, MissingGroundTableIsReportedAndYieldsEmpty) {
    engine::LogCapture log;
    EXPECT_EQ(Orvik_Core::GroundMaterials(), nullptr);
    EXPECT_GE(log.count("Orvik_GroundMaterials"), 1);
}

} // namespace
