// The dashboard's rows in the demo, clicked through the window's event pump: Close hands a car in
// the showroom back (controllable, the chase camera on), Customize opens the customization screen
// over the drive, Restore returns the authored car and Close shuts the screen again; then the
// options panel's vehicle choice spawns the utility car in place of the player's. The networked
// dashboard shows the networked vehicle list instead, in its options menu once in a room.
#include "apps/orvik-demo/DemoApp.h"
#include "apps/orvik-demo/DemoScreen.h"

#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/RectTransform.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_UpgradeManager.h"
#include "orvik/customization/Orvik_ShowroomCamera.h"
#include "orvik/customization/Orvik_UI_Canvas_Customizer.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/registry/Orvik_RegisterTypes.h"
#include "orvik/ui/Orvik_UI_DashboardButton.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <unistd.h>

using namespace orvik_demo;
using Display = Orvik_UI_DashboardDisplay::DisplayType;
using Type = Orvik_UI_DashboardButton::ButtonType;

namespace {

constexpr int kW = 640, kH = 360;

struct Garage {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvik-dash-custom-" + std::to_string(getpid()));
    Garage() { std::filesystem::create_directories(dir); }
    ~Garage() { std::filesystem::remove_all(dir); }
    /// The demo starting in the garage's showroom, the player's car without a drive of its own; false when
    /// there is no offscreen GL here.
    bool Run(int frames, const DemoObserver& observer) {
        std::vector<std::string> args{"--garage",   "--offscreen",
                                      "--frames",   std::to_string(frames),
                                      "--width",    std::to_string(kW),
                                      "--height",   std::to_string(kH),
                                      "--vehicles", "1",
                                      "--quality",  "1",
                                      "--data-dir", (dir / "data").string(),
                                      "--drive",    "idle"}; // the player's car stands unless driven
        ::testing::internal::CaptureStdout();
        const int rc = RunDemo(args, observer);
        const std::string out = ::testing::internal::GetCapturedStdout();
        return rc == 0 && out.find("Orvik demo:") != std::string::npos;
    }
};

/// Where each customization row of the dashboard sits, in SDL window pixels (origin top left).
std::map<Type, engine::Vector2> RowCentres() {
    std::map<Type, engine::Vector2> out;
    for (auto* b : engine::World::current().FindObjectsOfType<Orvik_UI_DashboardButton>())
        if (b->_buttonType == Type::CustomizeOn || b->_buttonType == Type::CustomizeOff ||
            b->_buttonType == Type::Restore)
            if (auto* rt = b->GetComponent<engine::RectTransform>()) {
                const engine::Vector2 c = rt->screenRect().center();
                out[b->_buttonType] = {c.x, kH - c.y};
            }
    return out;
}

/// The centre of a widget of the dashboard canvas, in window pixels.
engine::Vector2 WidgetCentre(const char* name) {
    auto* d = Orvik_UI_DashboardDisplay::ActivePlayerCanvas();
    auto* canvas = d ? d->GetComponent<engine::Canvas>() : nullptr;
    engine::SceneObject* o = canvas ? canvas->FindWidget(name) : nullptr;
    auto* rt = o ? o->GetComponent<engine::RectTransform>() : nullptr;
    if (!rt) return {-1, -1};
    const engine::Vector2 c = rt->screenRect().center();
    return {c.x, kH - c.y};
}

/// The left button at `at` (window pixels), pressed or released through the window's event pump.
void Pointer(bool down, engine::Vector2 at) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GL_GetCurrentWindow() ? SDL_GetWindowID(SDL_GL_GetCurrentWindow()) : 0;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<int>(at.x), e.button.y = static_cast<int>(at.y);
    SDL_PushEvent(&e);
}

struct State {
    std::string player; ///< the player vehicle's object
    engine::Vector3 position{}, forward{};
    int cars = 0;
    Display display = Display::Off;
    bool screenShown = false, canControl = false, chaseCamera = false, showroomCamera = false;
    int engineLevel = -1;
};

State Now() {
    State s;
    engine::World& world = engine::World::current();
    if (auto* d = Orvik_UI_DashboardDisplay::ActivePlayerCanvas()) s.display = d->displayType;
    if (auto* screen = world.FindObjectOfType<Orvik_UI_Canvas_Customizer>(true))
        s.screenShown = screen->sceneObject().activeInHierarchy();
    Orvik_SceneManager* m = Orvik_SceneManager::Instance();
    s.cars = static_cast<int>(world.FindObjectsOfType<Orvik_CarControllerV4>().size());
    if (Orvik_CarControllerV4* car = m ? m->activePlayerVehicle.get() : nullptr) {
        s.player = car->sceneObject().name();
        s.position = car->transform().position();
        s.forward = car->transform().forward();
        s.canControl = car->canControl;
        if (auto* c = car->Customizer())
            if (auto* u = c->UpgradeManager()) s.engineLevel = u->EngineLevel();
    }
    if (auto* rig = world.FindObjectOfType<Orvik_Camera>(true))
        s.chaseCamera = rig->sceneObject().activeInHierarchy();
    if (auto* cam = world.FindObjectOfType<Orvik_ShowroomCamera>(true))
        s.showroomCamera = cam->sceneObject().activeInHierarchy();
    return s;
}

TEST(DemoDashboard, CustomizationRowsReachTheShowroomAndTheCustomizerAndTheMenuSpawnsACar) {
    Garage garage;
    // Close in the showroom; Customize while driving; raise the engine level (as the screen's
    // upgrade button would) and Restore; Close. Each row is clicked where the layout put it.
    const std::map<int, Type> clicks{
        {3, Type::CustomizeOff}, {8, Type::CustomizeOn}, {16, Type::Restore}, {21, Type::CustomizeOff}};
    // Then the utility car is chosen in the options panel's list and spawned with its button.
    const std::map<int, const char*> widgetClicks{{28, "TopButtons/Options"}, {31, "Spawn Button"}};
    engine::Vector2 widgetAt{-1, -1};
    std::string seenOnDashboard;
    std::map<int, State> at; // by tenths of a second
    std::map<Type, engine::Vector2> rows;
    std::set<Type> found;
    auto observe = [&](const DemoFrame& f) {
        const int tenth = static_cast<int>(f.t * 10.0 + 0.5);
        if (std::abs(f.t * 10.0 - tenth) > 0.09 || at.count(tenth)) return;
        at[tenth] = Now();
        if (auto c = clicks.find(tenth); c != clicks.end()) {
            rows = RowCentres();
            if (rows.count(c->second)) Pointer(true, rows[c->second]), found.insert(c->second);
        } else if (auto c = clicks.find(tenth - 1); c != clicks.end() && rows.count(c->second)) {
            Pointer(false, rows[c->second]);
        }
        if (tenth == 27)
            if (auto* d = Orvik_UI_DashboardDisplay::ActivePlayerCanvas())
                if (auto* list = d->carSelectionDropdown.get()) {
                    for (const auto& o : list->options) seenOnDashboard += o.text + ",";
                    list->setValue(1);
                }
        if (auto w = widgetClicks.find(tenth); w != widgetClicks.end()) {
            widgetAt = WidgetCentre(w->second);
            Pointer(true, widgetAt);
        } else if (widgetClicks.count(tenth - 1)) {
            Pointer(false, widgetAt);
        }
        if (tenth == 12) // on the open screen: an upgrade the Restore below must take back
            if (auto* car = Orvik_SceneManager::Instance()->activePlayerVehicle.get())
                car->Customizer()->UpgradeManager()->UpgradeEngine();
    };
    if (!garage.Run(216, observe)) GTEST_SKIP() << "no offscreen GL here";
    ASSERT_EQ(found.size(), 3u) << "Customize, Restore and Close were on the screen when clicked";

    const State& showroom = at[2];
    EXPECT_EQ(showroom.display, Display::Customization);
    EXPECT_TRUE(showroom.screenShown);
    EXPECT_FALSE(showroom.canControl) << "a car in the showroom cannot be driven";
    EXPECT_TRUE(showroom.showroomCamera);
    EXPECT_FALSE(showroom.chaseCamera);

    const State& closed = at[6];
    EXPECT_EQ(closed.display, Display::Full) << "Close hands the car back";
    EXPECT_FALSE(closed.screenShown);
    EXPECT_TRUE(closed.canControl);
    EXPECT_TRUE(closed.chaseCamera);
    EXPECT_FALSE(closed.showroomCamera);

    const State& open = at[11];
    EXPECT_EQ(open.display, Display::Customization) << "Customize opens the screen over the drive";
    EXPECT_TRUE(open.screenShown);
    EXPECT_TRUE(open.chaseCamera) << "outside the showroom the chase camera stays";
    EXPECT_EQ(open.engineLevel, 0);
    EXPECT_EQ(at[14].engineLevel, 1);
    EXPECT_EQ(at[19].engineLevel, 0) << "Restore returned the authored car";
    EXPECT_TRUE(at[19].screenShown);

    ASSERT_TRUE(at.count(25));
    const State& done = at[25];
    EXPECT_EQ(done.display, Display::Full);
    EXPECT_FALSE(done.screenShown);
    EXPECT_TRUE(done.canControl);

    // The vehicle list offers the demo vehicles; the spawn replaces the player's car where it stood.
    std::string demoVehicles; // the list's entries, by the templates' names
    for (const std::string& path : Orvik_DemoVehicles::Instance()->vehicles)
        demoVehicles += engine::Resources::Load<engine::Template>(path)->root().name + ",";
    EXPECT_EQ(seenOnDashboard, demoVehicles);
    EXPECT_EQ(seenOnDashboard.rfind("Sedan,Utility,", 0), 0u);
    ASSERT_TRUE(at.count(30) && at.count(35));
    const State &before = at[30], &after = at[35];
    EXPECT_EQ(before.player.rfind("Sedan", 0), 0u) << before.player;
    EXPECT_EQ(after.player, "Utility") << "spawned from the options panel";
    EXPECT_EQ(after.cars, before.cars) << "in place of the old car";
    const engine::Vector3 moved = after.position - before.position;
    EXPECT_LT(std::hypot(moved.x, moved.z), 2.0f) << "where the old car stood";
    EXPECT_GT(engine::Vector3::Dot(after.forward, before.forward), 0.95f) << "facing its way";
    EXPECT_TRUE(after.canControl);
}

} // namespace

namespace {

/// Stands in for the room client's "in a room" while it lives.
struct InRoomStub {
    bool inRoom = false;
    std::function<bool()> saved = Orvik_UI_DashboardDisplay::isInRoom;
    InRoomStub() {
        Orvik_UI_DashboardDisplay::isInRoom = [this] { return inRoom; };
    }
    ~InRoomStub() { Orvik_UI_DashboardDisplay::isInRoom = saved; }
};

} // namespace

TEST(DemoDashboard, TheNetworkedDashboardOffersTheNetworkedVehicleListOnceInARoom) {
    Orvik_RegisterTypes();
    engine::World world;
    world.BeginPlay();
    InRoomStub room;
    std::string why;
    Orvik_UI_DashboardDisplay* d = SetUpNetworkedDashboard(why);
    ASSERT_NE(d, nullptr) << why;
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(Orvik_UI_DashboardDisplay::ActivePlayerCanvas(), d);
    ASSERT_TRUE(d->carSelectionDropdown && d->carSelectionDropdown_Photon && d->spawn && d->spawn_Photon &&
                d->optionsMenu);
    EXPECT_FALSE(d->carSelectionDropdown->sceneObject().activeSelf()) << "the offline pair is hidden";
    EXPECT_FALSE(d->spawn->activeSelf());
    EXPECT_TRUE(d->carSelectionDropdown_Photon->sceneObject().activeSelf()) << "the networked pair shown";
    EXPECT_TRUE(d->spawn_Photon->activeSelf());
    EXPECT_EQ(d->carSelectionDropdown_Photon->options.size(),
              Orvik_DemoVehicles::Instance()->vehicles.size());
    EXPECT_FALSE(d->optionsMenu->activeSelf()) << "hidden until the client is in a room";
    for (int i = 0; i < 3; ++i) world.Step(1.0f / 60.0f);
    EXPECT_FALSE(d->optionsMenu->activeSelf());
    room.inRoom = true;
    for (int i = 0; i < 2; ++i) world.Step(1.0f / 60.0f);
    EXPECT_TRUE(d->optionsMenu->activeSelf()) << "in the room: the options menu with the vehicle list";
}
