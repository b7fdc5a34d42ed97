/*
 * Checks the static event lists of Orvik_Events: handler order, unsubscribing in the middle of a
 * raise, delivery to the right list, and emptying through the start-up hooks. The lists are shared
 * by the whole process, so the fixture clears them on both sides of each test. A table built by
 * AllEvents pairs one subscribing lambda with one raising lambda per event. The last two tests
 * walk that table by index and keep one counter per row, so a raise that lands in a wrong list
 * shows up as a wrong counter.
 */
#include "orvik/foundation/Orvik_Events.h"

#include "engine/core/StartupHooks.h"
#include "engine/physics/Collision.h"
#include "orvik/foundation/Orvik_Core.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class EventsTest : public ::testing::Test {
protected:
    // Handlers capture locals of the test body by reference, so one left connected after its test
    // would write to a dead stack frame on a later raise. Clearing before as well removes
    // subscribers left behind by other code in the same process.
    void SetUp() override { Orvik_Events::ResetEvents(); }
    void TearDown() override { Orvik_Events::ResetEvents(); }
};

// Each handler appends its letter and the flag it received, so one string vector records both
// order and argument. A1 B1 A0 B0 means the first raise finished with both handlers before the
// second began.
TEST_F(EventsTest, HandlersRunInSubscriptionOrderWithEachRaiseInTurn) {
    std::vector<std::string> calls;
    Orvik_Events::OnNGear.Connect([&](bool s) { calls.push_back(std::string("A") + (s ? "1" : "0")); });
    Orvik_Events::OnNGear.Connect([&](bool s) { calls.push_back(std::string("B") + (s ? "1" : "0")); });
    Orvik_Events::Event_OnNGear(true);
    Orvik_Events::Event_OnNGear(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"A1", "B1", "A0", "B0"}));
}

// A handler unsubscribed by an earlier one (its object destroyed, say) does not run in that raise.
TEST_F(EventsTest, UnsubscribedDuringRaiseDoesNotRunInIt) {
    int first = 0, second = 0;
    // Declared before the first handler because that lambda captures it by reference. It gets its
    // real id only when the second Connect returns, which is before the first raise.
    engine::Connection secondId = 0;
    Orvik_Events::OnGearShiftUp.Connect([&] {
        ++first;
        Orvik_Events::OnGearShiftUp.Disconnect(secondId);
    });
    secondId = Orvik_Events::OnGearShiftUp.Connect([&] { ++second; });
    Orvik_Events::Event_OnGearShiftUp();
    // The second raise shows that the disconnect lasts and that repeating it with an already
    // removed id does no harm to the first handler.
    Orvik_Events::Event_OnGearShiftUp();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
}

// Every event: its raise reaches its own subscribers only; with none it does nothing; reset and
// the start-up hooks empty every list.
struct EventCase {
    // Used only in failure messages, to name the event that was raised and the one it reached.
    const char* name;
    // Connects a handler that adds to the given counter. The handler keeps a reference to it, so
    // the counter must stay at the same address for as long as the subscription is raised.
    std::function<void(int&)> subscribe;
    std::function<void()> raise;
};

std::vector<EventCase> AllEvents() {
    using E = Orvik_Events;
    // A made-up address that is compared and never dereferenced here. It differs from null, so the
    // handlers can tell that the very pointer passed to the raise arrived.
    auto* vehicle = reinterpret_cast<Orvik_CarControllerV4*>(0x10);
    return {
        {"OnOrvikPlayerSpawned",
         [=](int& n) {
             // Adds 1 when the expected pointer arrives and 0 otherwise, so a lost or altered
             // argument fails the count just as a missing call does. The bool events below use the
             // same trick with the flag: they are raised with true and add the flag itself.
             E::OnOrvikPlayerSpawned.Connect([&n, vehicle](Orvik_CarControllerV4* v) { n += v == vehicle; });
         },
         [=] { E::Event_OnOrvikPlayerSpawned(vehicle); }},
        {"OnOrvikPlayerDestroyed",
         [=](int& n) {
             E::OnOrvikPlayerDestroyed.Connect(
                 [&n, vehicle](Orvik_CarControllerV4* v) { n += v == vehicle; });
         },
         [=] { E::Event_OnOrvikPlayerDestroyed(vehicle); }},
        {"OnOrvikPlayerCollision",
         [=](int& n) {
             E::OnOrvikPlayerCollision.Connect(
                 [&n, vehicle](Orvik_CarControllerV4* v, const engine::Collision&) { n += v == vehicle; });
         },
         [=] {
             static const engine::Collision collision;
             E::Event_OnOrvikPlayerCollision(vehicle, collision);
         }},
        {"OnOrvikAISpawned",
         [](int& n) { E::OnOrvikAISpawned.Connect([&n](Orvik_AICarController*) { ++n; }); },
         [] { E::Event_OnOrvikAISpawned(nullptr); }},
        {"OnOrvikAIDestroyed",
         [](int& n) { E::OnOrvikAIDestroyed.Connect([&n](Orvik_AICarController*) { ++n; }); },
         [] { E::Event_OnOrvikAIDestroyed(nullptr); }},
        {"OnZelvoCameraSpawned",
         [](int& n) { E::OnZelvoCameraSpawned.Connect([&n](engine::SceneObject*) { ++n; }); },
         [] { E::Event_OnZelvoCameraSpawned(nullptr); }},
        {"OnBehaviorChanged", [](int& n) { E::OnBehaviorChanged.Connect([&n] { ++n; }); },
         [] { E::Event_OnBehaviorChanged(); }},
        {"OnVehicleChanged", [](int& n) { E::OnVehicleChanged.Connect([&n] { ++n; }); },
         [] { E::Event_OnVehicleChanged(); }},
        {"OnStartStopEngine", [](int& n) { E::OnStartStopEngine.Connect([&n] { ++n; }); },
         [] { E::Event_OnStartStopEngine(); }},
        {"OnLowBeamHeadlights", [](int& n) { E::OnLowBeamHeadlights.Connect([&n] { ++n; }); },
         [] { E::Event_OnLowBeamHeadlights(); }},
        {"OnHighBeamHeadlights", [](int& n) { E::OnHighBeamHeadlights.Connect([&n] { ++n; }); },
         [] { E::Event_OnHighBeamHeadlights(); }},
        {"OnChangeCamera", [](int& n) { E::OnChangeCamera.Connect([&n] { ++n; }); },
         [] { E::Event_OnChangeCamera(); }},
        {"OnIndicatorLeft", [](int& n) { E::OnIndicatorLeft.Connect([&n] { ++n; }); },
         [] { E::Event_OnIndicatorLeft(); }},
        {"OnIndicatorRight", [](int& n) { E::OnIndicatorRight.Connect([&n] { ++n; }); },
         [] { E::Event_OnIndicatorRight(); }},
        {"OnIndicatorHazard", [](int& n) { E::OnIndicatorHazard.Connect([&n] { ++n; }); },
         [] { E::Event_OnIndicatorHazard(); }},
        {"OnInteriorlights", [](int& n) { E::OnInteriorlights.Connect([&n] { ++n; }); },
         [] { E::Event_OnInteriorlights(); }},
        {"OnGearShiftUp", [](int& n) { E::OnGearShiftUp.Connect([&n] { ++n; }); },
         [] { E::Event_OnGearShiftUp(); }},
        {"OnGearShiftDown", [](int& n) { E::OnGearShiftDown.Connect([&n] { ++n; }); },
         [] { E::Event_OnGearShiftDown(); }},
        {"OnNGear", [](int& n) { E::OnNGear.Connect([&n](bool s) { n += s; }); },
         [] { E::Event_OnNGear(true); }},
        {"OnSlowMotion", [](int& n) { E::OnSlowMotion.Connect([&n](bool s) { n += s; }); },
         [] { E::Event_OnSlowMotion(true); }},
        {"OnRecord", [](int& n) { E::OnRecord.Connect([&n] { ++n; }); }, [] { E::Event_OnRecord(); }},
        {"OnReplay", [](int& n) { E::OnReplay.Connect([&n] { ++n; }); }, [] { E::Event_OnReplay(); }},
        {"OnLookBack", [](int& n) { E::OnLookBack.Connect([&n](bool s) { n += s; }); },
         [] { E::Event_OnLookBack(true); }},
        {"OnTrailerDetach", [](int& n) { E::OnTrailerDetach.Connect([&n] { ++n; }); },
         [] { E::Event_OnTrailerDetach(); }},
        {"OnPlayerEnteredVehicle",
         [](int& n) {
             E::OnPlayerEnteredVehicle.Connect(
                 [&n](Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*) { ++n; });
         },
         [] { E::Event_OnPlayerEnteredVehicle(nullptr, nullptr); }},
        {"OnPlayerExitedVehicle",
         [](int& n) {
             E::OnPlayerExitedVehicle.Connect([&n](Orvik_EnterExitPlayer*, Orvik_EnterExitVehicle*) { ++n; });
         },
         [] { E::Event_OnPlayerExitedVehicle(nullptr, nullptr); }},
    };
}

TEST_F(EventsTest, EachRaiseReachesOnlyItsOwnSubscribers) {
    auto events = AllEvents();
    // Ties the table to the event count of the class: an event added there without a row here
    // stops the test instead of going unchecked.
    ASSERT_EQ(events.size(), static_cast<size_t>(Orvik_Events::kEventCount));
    for (auto& e : events) e.raise(); // nobody listens: nothing happens
    // Sized once and never resized afterwards, because each handler holds a reference to its own
    // element and a reallocation would leave it dangling.
    std::vector<int> counts(events.size(), 0);
    for (size_t i = 0; i < events.size(); ++i) events[i].subscribe(counts[i]);
    for (size_t i = 0; i < events.size(); ++i) {
        events[i].raise();
        // Events are raised in index order, so after raise i the counters 0 to i hold 1 and the
        // rest still hold 0. With i = 2 the expected start is 1, 1, 1, 0. A stray delivery breaks
        // this at once, whether it hits an earlier row (2) or a later one (1 too soon).
        for (size_t j = 0; j < events.size(); ++j)
            EXPECT_EQ(counts[j], j <= i ? 1 : 0)
                << "raising " << events[i].name << " reached " << events[j].name;
    }
}

TEST_F(EventsTest, ResetAndStartupHooksEmptyEveryList) {
    auto events = AllEvents();
    std::vector<int> counts(events.size(), 0);
    for (size_t i = 0; i < events.size(); ++i) events[i].subscribe(counts[i]);
    // One handler per row, so the total must equal the row count. This proves the lists were
    // filled before the hooks are expected to empty them.
    EXPECT_EQ(Orvik_Events::SubscriberCount(), events.size());
    // Registering comes first, since running the hooks can only call what has been registered by
    // then.
    Orvik_RegisterStartupHooks();
    engine::RunStartupHooks();
    EXPECT_EQ(Orvik_Events::SubscriberCount(), 0u);
    // Raising after the clear confirms through the handlers themselves what the subscriber count
    // claims: no counter moves from 0.
    for (auto& e : events) e.raise();
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(counts[i], 0) << events[i].name;
}

} // namespace
