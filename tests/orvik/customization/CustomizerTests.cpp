// The customizer on the demo sedan: a fresh vehicle shows its authored look, every manager changes
// the vehicle and the stored entry, restore and delete return the authored car, unreadable or
// out-of-range stored loadouts keep the authored look and the stored text.
#include "CustomizationFixture.h"
#include "CustomizationLook.h"

#include "engine/core/Log.h"
#include "engine/render/DecalProjector.h"
#include "orvik/customization/Orvik_Customizer_CustomizationManager.h"
#include "orvik/customization/Orvik_Customizer_Decal.h"
#include "orvik/customization/Orvik_Customizer_DecalManager.h"
#include "orvik/customization/Orvik_Customizer_Neon.h"
#include "orvik/customization/Orvik_Customizer_NeonManager.h"
#include "orvik/customization/Orvik_Customizer_PaintManager.h"
#include "orvik/customization/Orvik_Customizer_Siren.h"
#include "orvik/customization/Orvik_Customizer_SirenManager.h"
#include "orvik/customization/Orvik_Customizer_Spoiler.h"
#include "orvik/customization/Orvik_Customizer_SpoilerManager.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"
#include "orvik/customization/Orvik_Customizer_WheelManager.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

namespace {

using namespace customization_test;

TEST_F(CustomizationTest, UnstoredVehicleKeepsItsAuthoredLookAndTuning) {
    Orvik_CarControllerV4* car = Spawn();
    ASSERT_NE(car, nullptr);
    // Taken before the first frame, while initialization has not yet touched the car, so it is the
    // true reference for the comparison below.
    const Look authored = Read(*car);
    Frames(3); // initialization at the first frame, tuning at its end
    Orvik_Customizer* c = car->Customizer();
    ASSERT_NE(c, nullptr);
    const Orvik_Customizer_Loadout& l = c->GetLoadout();
    // -1 means nothing chosen, since 0 is already the first entry of a list.
    EXPECT_EQ(l.spoiler, -1);
    EXPECT_EQ(l.wheel, -1);
    EXPECT_EQ(l.engineLevel, 0);
    EXPECT_TRUE(l.customizationData->initialized);
    // Capturing and re-applying the authored tuning changes nothing (ride height included).
    EXPECT_EQ(Read(*car), authored);
    EXPECT_FLOAT_EQ(l.customizationData->suspensionSpringForceFront, 60000);
    EXPECT_FLOAT_EQ(l.customizationData->suspensionTargetFront, 0.5f);
}

TEST_F(CustomizationTest, AuthoredSpringTargetSurvivesTheFirstInitialization) {
    // A spring target of 0.3 must stay 0.3: the record keeps 1 - 0.3 and the setter writes 1 - 0.7.
    Orvik_CarControllerV4* car = Spawn();
    // The targets are changed before any frame runs, so initialization captures 0.3 as the
    // authored value.
    for (const auto& w : car->AllWheelColliders()) {
        engine::JointSpring s = w->WheelCollider()->suspensionSpring();
        s.targetPosition = 0.3f;
        w->WheelCollider()->setSuspensionSpring(s);
    }
    Frames(3);
    for (const auto& w : car->AllWheelColliders())
        EXPECT_FLOAT_EQ(w->WheelCollider()->suspensionSpring().targetPosition, 0.3f);
    EXPECT_FLOAT_EQ(car->Customizer()->GetLoadout().customizationData->suspensionTargetFront, 0.7f);
}

TEST_F(CustomizationTest, EveryManagerChangesTheVehicleAndTheStoredEntry) {
    Orvik_CarControllerV4* car = Spawn();
    // A second sedan shares the paint material asset with the first. It shows whether painting one
    // car leaks into the other.
    Orvik_CarControllerV4* other = Spawn("Vehicles/Sedan", {10, 0.1f, 0});
    Frames(3);
    const Look before = Read(*car);
    Orvik_Customizer* c = car->Customizer();
    ChangeEverything(*c);
    const Look after = Read(*car);

    EXPECT_EQ(after.body, (engine::Color{0, 0, 1, 1}));
    EXPECT_EQ(BodyColour(*other), before.body) << "the shared paint material is never changed";
    // Each engine level adds 4 percent of the authored torque, not of the previous level: three
    // levels give 1 + 3 * 0.04 = 1.12.
    EXPECT_FLOAT_EQ(after.torque, before.torque * 1.12f);
    EXPECT_FLOAT_EQ(after.brake, before.brake * 1.04f);
    // Speed levels divide the final ratio, by 2 percent more per level: five levels give 1 + 5 *
    // 0.02 = 1.1.
    EXPECT_FLOAT_EQ(after.finalRatio, before.finalRatio / 1.1f);
    EXPECT_FLOAT_EQ(after.traction, before.traction * 1.04f);
    EXPECT_NEAR(after.radius[0], 0.38f, 0.002f) << "the offroad model is 0.38 m in radius";
    EXPECT_EQ(after.spoilers, (std::vector<bool>{false, true}));
    EXPECT_EQ(after.sirens, (std::vector<bool>{true}));
    EXPECT_EQ(after.decals, (std::vector<bool>{false, false, true, false}));
    EXPECT_TRUE(after.neon);
    EXPECT_FLOAT_EQ(after.spring[0], 80000);
    // Indices 0 and 3 stand for a front and a rear wheel here, which shows that the two axles are
    // tuned separately.
    EXPECT_FLOAT_EQ(after.spring[3], 70000);
    EXPECT_FLOAT_EQ(after.target[0], 0.6f) << "tuning 0.4 is the spring's 1 - 0.4";
    EXPECT_FLOAT_EQ(after.camber[2], 1.25f);
    // The shown spoiler follows the body paint.
    auto* spoiler = c->SpoilerManager()->spoilers[1].get();
    EXPECT_EQ(spoiler->bodyRenderer->sharedMaterials[0]->color, (engine::Color{0, 0, 1, 1}));

    Orvik_Customizer_Loadout stored;
    std::string why;
    ASSERT_TRUE(Orvik_Customizer_Loadout::FromJson(Store().GetString("Sedan"), stored, why)) << why;
    // Comparing the whole text covers the fields not checked one by one below, and shows that the
    // last manager's save did not drop what earlier ones stored.
    EXPECT_EQ(stored.ToJson(), c->GetLoadout().ToJson());
    EXPECT_EQ(stored.wheel, 1);
    EXPECT_EQ(stored.engineLevel, 3);
    EXPECT_EQ(stored.speedLevel, 5);
    EXPECT_EQ(stored.decalIndexLeft, 1);
    EXPECT_EQ(stored.neonIndex, 2);
    EXPECT_FLOAT_EQ(stored.customizationData->suspensionDamperRear, 4800);
}

TEST_F(CustomizationTest, DeleteReturnsTheAuthoredCarExactly) {
    Orvik_CarControllerV4* car = Spawn();
    Frames(3);
    const Look authored = Read(*car);
    Orvik_Customizer* c = car->Customizer();
    ChangeEverything(*c);
    // Guards against an empty pass: if the changes had no effect, the comparison after Delete
    // would hold without proving anything.
    ASSERT_NE(Read(*car), authored);
    c->Delete();
    EXPECT_EQ(Read(*car), authored);
    // The tuning restore saves the fresh loadout with the authored tuning again.
    Orvik_Customizer_Loadout stored;
    std::string why;
    ASSERT_TRUE(Orvik_Customizer_Loadout::FromJson(Store().GetString("Sedan"), stored, why)) << why;
    // The entry still exists after Delete, but its choices are back at their defaults; only the
    // captured tuning is filled in.
    EXPECT_EQ(stored.engineLevel, 0);
    EXPECT_EQ(stored.spoiler, -1);
    EXPECT_FALSE(Orvik_PaintIsSet(stored.paint));
    EXPECT_FLOAT_EQ(stored.customizationData->suspensionSpringForceFront, 60000);
    // Initializing again (the dashboard's restore button) keeps it so.
    c->Initialize();
    Frames(2);
    EXPECT_EQ(Read(*car), authored);
}

TEST_F(CustomizationTest, UnreadableStoredLoadoutKeepsAuthoredLookAndStoredText) {
    // In order: broken syntax, an array in place of an object, text where a number belongs, an
    // unknown key, and a number where a flag belongs. The fourth also carries a valid red paint,
    // so the unchanged look shows that a loadout is refused as a whole and not applied up to the
    // bad key.
    const std::string bad[] = {
        "{not json",
        "[1, 2]",
        R"({"spoiler": "1"})",
        R"({"paint": {"r": 1, "g": 0, "b": 0, "a": 1}, "turbo": true})",
        R"({"customizationData": {"ABS": 1}})",
    };
    for (const std::string& text : bad) {
        Store().SetString("Sedan", text);
        // Capturing starts before the spawn so that a message logged while the car is created is
        // counted as well.
        engine::LogCapture log;
        Orvik_CarControllerV4* car = Spawn();
        const Look authored = Read(*car);
        Frames(3);
        EXPECT_EQ(Read(*car), authored) << text;
        int lines = 0;
        for (const auto& line : log.lines())
            if (line.find("\"Sedan\"") != std::string::npos) ++lines;
        // Exactly one line: the problem must be reported, but not again by each manager or on each
        // frame.
        EXPECT_EQ(lines, 1) << text;
        EXPECT_EQ(Store().GetString("Sedan"), text)
            << "initialization does not overwrite what it could not read";
        // The player's first change replaces it.
        car->Customizer()->SpoilerManager()->Upgrade(0);
        Orvik_Customizer_Loadout stored;
        std::string why;
        EXPECT_TRUE(Orvik_Customizer_Loadout::FromJson(Store().GetString("Sedan"), stored, why)) << why;
        EXPECT_EQ(stored.spoiler, 0);
        // All passes share one world and one key, so the car has to be gone before the next text
        // is stored and the next sedan spawned.
        engine::Object::DestroyImmediate(&car->sceneObject());
    }
}

TEST_F(CustomizationTest, OutOfRangeStoredChoicesShowNothingAndLogTheKey) {
    Orvik_Customizer_Loadout l;
    // These values lie outside the demo content's lists on both sides, too high and below -1. The
    // text itself is well formed, so it parses and each manager has to reject its own choice.
    l.spoiler = 7, l.siren = -4, l.wheel = 9, l.neonIndex = 3, l.decalIndexFront = 12, l.decalIndexBack = -9;
    l.engineLevel = 7, l.brakeLevel = -3;
    Store().SetString("Sedan", l.ToJson());
    engine::LogCapture log;
    Orvik_CarControllerV4* car = Spawn();
    const Look authored = Read(*car);
    Frames(3);
    Orvik_Customizer* c = car->Customizer();
    EXPECT_EQ(c->SpoilerManager()->spoilerIndex, -1);
    EXPECT_EQ(c->SirenManager()->sirenIndex, -1);
    EXPECT_EQ(c->WheelManager()->wheelIndex, 0) << "restored (index 0, as a restore leaves it)";
    EXPECT_EQ(c->NeonManager()->index, -1);
    EXPECT_EQ(c->DecalManager()->index_decalFront, -1);
    EXPECT_EQ(c->DecalManager()->index_decalBack, -1);
    EXPECT_EQ(c->UpgradeManager()->BrakeLevel(), 0);
    EXPECT_EQ(c->UpgradeManager()->EngineLevel(), 0) << "a level above 5 keeps the current one";
    EXPECT_EQ(Read(*car), authored);
    int named = 0;
    // rfind with start 0 matches only at the beginning of the line, so this counts lines that
    // carry the prefix and also name the key.
    for (const auto& line : log.lines())
        named += line.rfind("Orvik: ", 0) == 0 && line.find("\"Sedan\"") != std::string::npos;
    EXPECT_GE(named, 6);
}

TEST_F(CustomizationTest, UpgradeLevelsScaleTheAuthoredValues) {
    Orvik_CarControllerV4* car = Spawn();
    // Round numbers set before the first frame become the authored base that all levels scale
    // from.
    car->maxEngineTorque = 400;
    car->finalRatio = 3.3f;
    car->brakeTorque = 2000;
    Frames(3);
    auto* u = car->Customizer()->UpgradeManager();
    u->UpgradeEngine();
    EXPECT_FLOAT_EQ(car->maxEngineTorque, 416);
    // Five more calls after the first make six requests. The level stops at 5, so the torque is
    // 400 * 1.2 = 480 and not 496.
    for (int i = 0; i < 5; ++i) u->UpgradeEngine();
    EXPECT_FLOAT_EQ(car->maxEngineTorque, 480) << "a sixth request changes nothing";
    EXPECT_EQ(u->EngineLevel(), 5);
    for (int i = 0; i < 5; ++i) u->UpgradeSpeed();
    EXPECT_NEAR(car->finalRatio, 3.0f, 1e-5f);
    const std::string storedBefore = Store().GetString("Sedan");
    // A direct request for 5 leaves the level at 0, while 3 is taken and gives 2000 * 1.12 = 2240.
    // Neither may touch the stored text, which is compared below.
    u->UpgradeBrakeWithoutSave(5);
    EXPECT_EQ(u->BrakeLevel(), 0);
    u->UpgradeBrakeWithoutSave(3);
    EXPECT_EQ(u->BrakeLevel(), 3);
    EXPECT_FLOAT_EQ(car->brakeTorque, 2240);
    EXPECT_EQ(Store().GetString("Sedan"), storedBefore);
    // Restore must write back the remembered 400. Undoing the factor on the current value would
    // give 999 / 1.2 instead.
    car->maxEngineTorque = 999; // another operation in between
    u->Restore();
    EXPECT_FLOAT_EQ(car->maxEngineTorque, 400);
    EXPECT_FLOAT_EQ(car->finalRatio, 3.3f);
}

TEST_F(CustomizationTest, SavesInQuickSuccessionCostOneFlushHalfASecondLater) {
    Orvik_CarControllerV4* car = Spawn();
    Frames(30); // past the initialization's own flush
    Orvik_Customizer* c = car->Customizer();
    auto storedOnDisk = [&] {
        // A separate store opened on the same file sees only what has been flushed, whereas
        // Store() would already show the pending save.
        engine::SettingsStore reader(dir / "settings.db");
        Orvik_Customizer_Loadout l;
        std::string why;
        Orvik_Customizer_Loadout::FromJson(reader.GetString("Sedan"), l, why);
        return l.spoiler;
    };
    c->SpoilerManager()->Upgrade(0);
    Frames(5);
    // The second save comes 0.1 s after the first and does not start the wait again: at 0.54 s it
    // is only 0.44 s old, yet it is already on disk.
    c->SpoilerManager()->Upgrade(1);
    EXPECT_TRUE(c->flushRoutineRunning);
    Frames(10); // 0.3 s after the first request
    EXPECT_NE(storedOnDisk(), 1);
    Frames(12); // 0.54 s
    EXPECT_EQ(storedOnDisk(), 1);
    EXPECT_FALSE(c->pendingPrefsFlush);
    // Disabling with a flush owed flushes at once.
    c->SpoilerManager()->Upgrade(0);
    // No frame runs between this line and the check, so the flush has to happen inside the call
    // and cannot be left to the routine.
    c->setEnabled(false);
    EXPECT_EQ(storedOnDisk(), 0);
    EXPECT_FALSE(c->flushRoutineRunning);
}

} // namespace
