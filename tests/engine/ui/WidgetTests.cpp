// Pointer routing and widget values, driven by injected pointers with no graphics at all.
#include "UiTestScene.h"

#include "engine/ui/PointerEvents.h"

#include <SDL2/SDL.h>

#include <string>
#include <vector>

namespace uitest {
namespace {

// One press, drag and release, with the number of clicks it must produce.
struct ClickCase {
    const char* name;
    Vector2 down, up;
    std::vector<Vector2> moves; ///< between down and up
    int clicks;
};

// All the cases share one button, so besides the click count each one checks that the button was
// let go; a press left over from one case would leak into the next.
TEST_F(UiScene, ButtonClicksOnlyWhenPressAndReleaseAreBothOnIt) {
    Button* button = MakeButton("OK", 100, 100, 200, 50);
    int clicks = 0;
    button->onClick.Connect([&] { ++clicks; });
    // The button covers x 100 to 300 and y 100 to 150. The edge case presses on its lower left
    // corner and releases on its upper right one, so both limits count as inside.
    const ClickCase cases[] = {
        {"down and up inside", {150, 120}, {250, 130}, {}, 1},
        {"up outside", {150, 120}, {400, 120}, {}, 0},
        {"down outside, up inside", {50, 50}, {150, 120}, {}, 0},
        {"leaves and comes back while held", {150, 120}, {160, 125}, {{500, 500}, {160, 125}}, 1},
        {"on the edge pixel", {100, 100}, {300, 150}, {}, 1},
    };
    for (const ClickCase& c : cases) {
        clicks = 0;
        ui.InjectPointerDown(kMouseLeft, c.down);
        // The moves run while the pointer is held. Wandering off to (500, 500) must not cancel the
        // press for good, because the release position decides the click.
        for (Vector2 m : c.moves) ui.InjectPointerMove(kMouseLeft, m);
        ui.InjectPointerUp(kMouseLeft, c.up);
        EXPECT_EQ(clicks, c.clicks) << c.name;
        EXPECT_FALSE(button->isPressed()) << c.name;
    }
    button->interactable = false;
    clicks = 0;
    Click(kMouseLeft, {150, 120}, {150, 120});
    EXPECT_EQ(clicks, 0) << "a non-interactable button does not click";
}

// Front is created after Back under the same canvas, so it lies on top where they overlap. Its
// label covers it completely and has no click handler, so a click at (150, 150) counts only if it
// is passed up from the label to the button.
TEST_F(UiScene, TopmostWidgetTakesThePointerAndLabelsPassItToTheirButton) {
    Button* back = MakeButton("Back", 0, 0, 400, 400);
    Button* front = MakeButton("Front", 100, 100, 100, 100);
    SceneObject* label = Widget("Label", 0, 0, 100, 100, &front->sceneObject());
    label->AddComponent<Text>()->text = "Go";
    int backClicks = 0, frontClicks = 0;
    back->onClick.Connect([&] { ++backClicks; });
    front->onClick.Connect([&] { ++frontClicks; });

    Click(kMouseLeft, {150, 150}, {150, 150});
    Click(kMouseLeft, {50, 50}, {50, 50});
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 1);

    // A second canvas sorted above takes the pointer before anything on the first.
    SceneObject* overlay = SceneObject::Create("Overlay");
    // The order in which canvases are searched comes from sortingOrder: 1 here against the first
    // canvas's unchanged value.
    auto* top = overlay->AddComponent<Canvas>();
    top->scaleMode = CanvasScaleMode::ConstantPixelSize;
    top->sortingOrder = 1;
    SceneObject* shield = SceneObject::Create("Shield");
    shield->transform().SetParent(&overlay->transform(), false);
    // Stretching makes the shield cover the whole screen. Its image has no handler, yet being hit
    // is enough to keep the click from Front, whose count stays at 1.
    shield->AddComponent<RectTransform>()->StretchToParent();
    shield->AddComponent<Image>();
    Click(kMouseLeft, {150, 150}, {150, 150});
    EXPECT_EQ(frontClicks, 1);
}

// Drives the slider by pointer first and then by its setters. Both routes must clamp, snap to
// whole numbers and report a value only when it differs from the current one.
TEST_F(UiScene, SliderValueFollowsTheDragSnapsAndReportsEachChangeOnce) {
    // 0..10 over 200 px starting at x = 100: one unit per 20 px.
    SceneObject* o = Widget("Volume", 100, 100, 200, 20);
    o->AddComponent<Image>();
    Slider* slider = o->AddComponent<Slider>();
    slider->setMaxValue(10);
    slider->setWholeNumbers(true);
    SceneObject* fill = Widget("Fill", 0, 0, 0, 0, o);
    // The fill starts with no size of its own; the slider moves its anchor instead. At value 7 of
    // 10 the right anchor must be 0.7.
    slider->fillRect = fill->GetComponent<RectTransform>();
    std::vector<float> reported;
    slider->onValueChanged.Connect([&](float v) { reported.push_back(v); });

    struct Step {
        Vector2 at;
        float value;
    };
    const Step drag[] = {
        {{160, 110}, 3},  // press: 60 px in
        {{165, 110}, 3},  // 3.25 snaps back to 3: no report
        {{171, 110}, 4},  // 3.55 → 4
        {{250, 400}, 8},  // far above the slider: still captured, x alone counts
        {{900, 110}, 10}, // clamped at the end
        {{20, 110}, 0},   // and at the start
        {{231, 110}, 7},  // 6.55 rounds up
    };
    // The press alone already moves the value: (160 - 100) / 20 = 3, with no move needed. The loop
    // therefore starts at the second step.
    ui.InjectPointerDown(0, drag[0].at);
    EXPECT_FLOAT_EQ(slider->value(), drag[0].value);
    for (size_t i = 1; i < std::size(drag); ++i) {
        ui.InjectPointerMove(0, drag[i].at);
        EXPECT_FLOAT_EQ(slider->value(), drag[i].value) << "step " << i;
    }
    // Released exactly where the last move ended, so the release has no new value to add to the
    // reports.
    ui.InjectPointerUp(0, {231, 110});
    // Seven steps give six reports, because the step to x = 165 snaps back to the 3 already held.
    EXPECT_EQ(reported, (std::vector<float>{3, 4, 8, 10, 0, 7}));
    EXPECT_FLOAT_EQ(fill->GetComponent<RectTransform>()->anchorMax.x, 0.7f);

    reported.clear();
    // Sets 2 silently, so the calls that follow have nothing to report: 2 is equal, 2.4 snaps to
    // 2, and NaN is ignored instead of reaching the value.
    slider->SetValueWithoutNotify(2);
    slider->setValue(2);
    slider->setValue(2.4f);
    slider->setValue(std::nanf(""));
    EXPECT_TRUE(reported.empty());
    EXPECT_FLOAT_EQ(slider->value(), 2);
    slider->setMaxValue(1); // shrinking the range moves the value: reported once
    EXPECT_EQ(reported, (std::vector<float>{1}));
}

// Follows the three ways the caption changes: a silent set, a refresh after the option text was
// edited, and a pick from the open list. Only the pick may raise onValueChanged.
TEST_F(UiScene, DropdownSetWithoutNotifyRefreshesCaptionSilently) {
    SceneObject* o = Widget("Quality", 100, 300, 200, 30);
    o->AddComponent<Image>();
    Dropdown* dropdown = o->AddComponent<Dropdown>();
    Text* caption = Widget("Caption", 0, 0, 200, 30, o)->AddComponent<Text>();
    // The caption is linked before the options are added, so adding them already shows the first
    // one, "Low".
    dropdown->captionText = caption;
    dropdown->AddOptions({"Low", "Medium", "High"});
    std::vector<int> reported;
    dropdown->onValueChanged.Connect([&](int v) { reported.push_back(v); });
    EXPECT_EQ(caption->text, "Low");

    dropdown->SetValueWithoutNotify(2);
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(dropdown->value(), 2);
    EXPECT_EQ(caption->text, "High");

    // Overwriting the caption first makes sure that the "Ultra" below comes from the refresh
    // reading the option again.
    caption->text = "stale";
    dropdown->options[2].text = "Ultra";
    dropdown->RefreshShownValue();
    EXPECT_EQ(caption->text, "Ultra");
    EXPECT_TRUE(reported.empty());

    dropdown->setValue(99); // clamped to the last option, which it already shows
    EXPECT_TRUE(reported.empty());

    // Open, pick "Medium" (second row of 30 units below the dropdown), closed again.
    Click(kMouseLeft, {150, 310}, {150, 310});
    ASSERT_TRUE(dropdown->isExpanded());
    // The dropdown's bottom edge is at y = 300. "Low" takes 300 down to 270 and "Medium" 270 down
    // to 240, so 255 is the middle of the second row, index 1.
    Click(kMouseLeft, {150, 300 - 45}, {150, 300 - 45});
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(reported, (std::vector<int>{1}));
    EXPECT_EQ(caption->text, "Medium");

    // A click outside the open list closes it without a change.
    Click(kMouseLeft, {150, 310}, {150, 310});
    ASSERT_TRUE(dropdown->isExpanded());
    // (700, 50) lies off both the dropdown and its list. The report count stays at the single
    // entry from the pick.
    Click(kMouseLeft, {700, 50}, {700, 50});
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(reported.size(), 1u);
    // Without this frame the closed lists would still exist, and the lookup at the end could find
    // one of them instead of the newly opened list.
    world.Step(0.02f); // the closed lists are destroyed at the end of the frame

    Click(kMouseLeft, {150, 310}, {150, 310}); // left open: the world's teardown closes it safely
    EXPECT_NE(canvas->FindWidget("Dropdown List"), nullptr);
}

// Each pointer id keeps its own pressed object from down to up, whatever it passes over in
// between. The steps interleave two fingers to show that neither one's move or release disturbs
// the other.
TEST_F(UiScene, TwoPointersHoldTwoWidgetsEachWithItsOwnCapture) {
    Button* left = MakeButton("Brake", 0, 0, 200, 200);
    Button* right = MakeButton("Throttle", 600, 0, 200, 200);
    int leftClicks = 0, rightClicks = 0;
    left->onClick.Connect([&] { ++leftClicks; });
    right->onClick.Connect([&] { ++rightClicks; });

    ui.InjectPointerDown(0, {100, 100});
    ui.InjectPointerDown(1, {700, 100});
    EXPECT_TRUE(left->isPressed());
    EXPECT_TRUE(right->isPressed());

    // Finger 0 wanders onto the other button: captures do not swap.
    ui.InjectPointerMove(0, {650, 150});
    // pointerPress names the object that took the press, not the one now under the finger: pointer
    // 0 is over Throttle and still holds Brake.
    EXPECT_EQ(ui.pointer(0)->pointerPress.get(), &left->sceneObject());
    EXPECT_EQ(ui.pointer(1)->pointerPress.get(), &right->sceneObject());

    ui.InjectPointerUp(1, {700, 120});
    EXPECT_EQ(rightClicks, 1);
    EXPECT_TRUE(left->isPressed()) << "finger 0 still holds its button";
    EXPECT_FALSE(right->isPressed());

    ui.InjectPointerUp(0, {650, 150}); // released over the other button: neither clicks
    EXPECT_EQ(leftClicks, 0);
    EXPECT_EQ(rightClicks, 1);
    EXPECT_FALSE(left->isPressed());
    // Looking up a lifted finger gives null, so its position cannot be read after the release. The
    // left mouse pointer, by contrast, can still be looked up after its button goes up, as the SDL
    // test does.
    EXPECT_EQ(ui.pointer(0), nullptr) << "a lifted finger is forgotten";
}

// Feeds raw SDL events, so the conversion to canvas coordinates is tested along with the routing.
// On the 800×600 screen a finger at x = 0.25 is at 200 px, on Left, and one at 0.75 is at 600 px,
// on Right.
TEST_F(UiScene, FingersAndMouseArriveThroughSdlEvents) {
    Button* left = MakeButton("Left", 0, 0, 400, 600);
    Button* right = MakeButton("Right", 400, 0, 400, 600);
    int leftClicks = 0, rightClicks = 0;
    left->onClick.Connect([&] { ++leftClicks; });
    right->onClick.Connect([&] { ++rightClicks; });

    // Expects each finger event to be reported as handled. The ids used are large and far apart,
    // so they must work as keys, not as small indices.
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x; // normalised, y down
        e.tfinger.y = y;
        EXPECT_TRUE(ui.HandleSdlEvent(e));
    };
    finger(SDL_FINGERDOWN, 1001, 0.25f, 0.5f);
    finger(SDL_FINGERDOWN, 2002, 0.75f, 0.5f);
    EXPECT_TRUE(left->isPressed() && right->isPressed());
    finger(SDL_FINGERUP, 1001, 0.25f, 0.5f);
    finger(SDL_FINGERUP, 2002, 0.75f, 0.5f);
    EXPECT_EQ(leftClicks, 1);
    EXPECT_EQ(rightClicks, 1);

    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.button = SDL_BUTTON_LEFT;
    m.button.x = 700;
    m.button.y = 10; // window y runs down: near the top, still on the right button
    ui.HandleSdlEvent(m);
    // The same event is reused with only its type changed, so the release keeps the button and
    // position of the press.
    m.type = SDL_MOUSEBUTTONUP;
    ui.HandleSdlEvent(m);
    EXPECT_EQ(rightClicks, 2);
    // Window y = 10 becomes 600 - 10 = 590 with the origin at the bottom.
    EXPECT_NEAR(ui.pointer(kMouseLeft)->position.y, 590.0f, 1e-3f);
}

// Group settings for one click at a point where Front covers Back, and the clicks each button must
// get.
struct GroupCase {
    const char* name;
    bool groupEnabled, interactable, blocksRaycasts;
    float alpha;
    int frontClicks, backClicks;
};

// Back lies under the panel and Front is a child of it, so one click at (150, 150) shows whether
// the group let Front act, swallowed the click or passed it down to Back. Alpha plays no part: at
// 0 the front button still clicks.
TEST_F(UiScene, CanvasGroupGatesAndPassesPointers) {
    Button* back = MakeButton("Back", 0, 0, 400, 400);
    SceneObject* panel = Widget("Panel", 0, 0, 400, 400);
    auto* group = panel->AddComponent<CanvasGroup>();
    Button* front = MakeButton("Front", 100, 100, 100, 100, panel);
    int frontClicks = 0, backClicks = 0;
    front->onClick.Connect([&] { ++frontClicks; });
    back->onClick.Connect([&] { ++backClicks; });

    const GroupCase cases[] = {
        {"plain group", true, true, true, 1, 1, 0},
        {"not interactable: still blocks", true, false, true, 1, 0, 0},
        {"disabled group lets pointers through", true, false, false, 1, 0, 1},
        {"invisible but blocking", true, true, true, 0, 1, 0},
        {"group component off has no effect", false, false, false, 0, 1, 0},
    };
    // Every row writes all four settings, so nothing carries over from the row before. In the last
    // row interactable and blocksRaycasts are both false, yet Front clicks because the group
    // component itself is off.
    for (const GroupCase& c : cases) {
        group->setEnabled(c.groupEnabled);
        group->interactable = c.interactable;
        group->blocksRaycasts = c.blocksRaycasts;
        group->alpha = c.alpha;
        frontClicks = backClicks = 0;
        Click(0, {150, 150}, {150, 150});
        EXPECT_EQ(frontClicks, c.frontClicks) << c.name;
        EXPECT_EQ(backClicks, c.backClicks) << c.name;
    }
}

// Records every event an object receives, with the pointer's delta.
struct Recorder {
    std::vector<std::string> log;
    // The handlers keep a pointer to this recorder, so it must stay in place for as long as the
    // events can fire.
    void Attach(PointerEvents& e) {
        auto add = [this](const char* what) {
            // The delta is cut to a whole number and only x is logged: a move by (2, 1) reads as
            // 2.
            return [this, what](PointerEventData& d) {
                log.push_back(std::string(what) + "(" + std::to_string(int(d.delta.x)) + ")");
            };
        };
        e.onPointerEnter.Connect(add("enter"));
        e.onPointerExit.Connect(add("exit"));
        e.onPointerDown.Connect(add("down"));
        e.onPointerUp.Connect(add("up"));
        e.onPointerClick.Connect(add("click"));
        e.onBeginDrag.Connect(add("begin"));
        e.onDrag.Connect(add("drag"));
        e.onEndDrag.Connect(add("end"));
    }
};

// Checks the exact order of events as well as their deltas. Each delta is measured from the
// pointer's previous position, while the threshold is measured from the press.
TEST_F(UiScene, DragBeginsPastTheThresholdAndEndsAtTheCapturingObject) {
    SceneObject* knob = Widget("Knob", 100, 100, 100, 100);
    knob->AddComponent<Image>();
    Recorder rec;
    rec.Attach(*knob->AddComponent<PointerEvents>());
    ui.dragThreshold = 10;

    ui.InjectPointerMove(kMouseLeft, {90, 150});  // outside
    ui.InjectPointerMove(kMouseLeft, {120, 150}); // enters
    ui.InjectPointerDown(kMouseLeft, {120, 150});
    ui.InjectPointerMove(kMouseLeft, {125, 150}); // 5 px: below the threshold
    ui.InjectPointerMove(kMouseLeft, {135, 150}); // 15 px from the press: the drag begins
    ui.InjectPointerMove(kMouseLeft, {300, 150}); // off the knob: exit, but the drag continues
    ui.InjectPointerUp(kMouseLeft, {300, 150});
    // The move to x = 125 leaves no entry, being only 5 px from the press. At 135 the drag begins
    // with delta 10, and at 300 the exit comes before the drag, both with 165. The release gives
    // up and then end, with no click.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"enter(30)", "down(0)", "begin(10)", "drag(10)", "exit(165)",
                                                 "drag(165)", "up(0)", "end(0)"}));

    rec.log.clear();
    // Coming back from x = 300 gives 150 - 300 = -150. The release is about 2 px from the press,
    // under the threshold, so this time there is a click and no drag.
    ui.InjectPointerMove(kMouseLeft, {150, 150});
    ui.InjectPointerDown(kMouseLeft, {150, 150});
    ui.InjectPointerUp(kMouseLeft, {152, 151});
    EXPECT_EQ(rec.log, (std::vector<std::string>{"enter(-150)", "down(0)", "up(2)", "click(2)"}));
}

// A new toggle starts on, so the first click turns it off. The silent set back to on updates the
// checkmark but adds no report, which is why the list holds two falses in a row.
TEST_F(UiScene, ToggleFlipsOnClickAndShowsItsCheckmark) {
    SceneObject* o = Widget("Mute", 10, 10, 40, 40);
    o->AddComponent<Image>();
    Toggle* toggle = o->AddComponent<Toggle>();
    auto* check = Widget("Check", 5, 5, 30, 30, o)->AddComponent<Image>();
    toggle->checkmark = check;
    std::vector<bool> reported;
    toggle->onValueChanged.Connect([&](bool on) { reported.push_back(on); });

    Click(kMouseLeft, {20, 20}, {20, 20});
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(check->enabled());
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(check->enabled());
    Click(kMouseLeft, {20, 20}, {20, 20});
    EXPECT_EQ(reported, (std::vector<bool>{false, false}));
}

// Objects are removed while the UI still refers to them: first a button in the middle of a press,
// then just the RectTransform of a laid-out image.
TEST_F(UiScene, DestroyingAWidgetWhilePressedIsSafe) {
    Button* button = MakeButton("Gone", 0, 0, 100, 100);
    int clicks = 0;
    button->onClick.Connect([&] { ++clicks; });
    ui.InjectPointerDown(0, {50, 50});
    // From here on the button pointer dangles and must not be used. The move and release still
    // arrive for pointer 0, whose captured object is gone, and must pass without a click.
    Object::DestroyImmediate(&button->sceneObject());
    ui.InjectPointerMove(0, {60, 50});
    ui.InjectPointerUp(0, {60, 50});
    EXPECT_EQ(clicks, 0);

    SceneObject* loose = Widget("Loose", 0, 0, 50, 50); // its placement destroyed on its own
    loose->AddComponent<Image>();
    // The layout runs first so that the image has a place on screen before its RectTransform is
    // destroyed. Nothing may then be drawn or hit there.
    ui.UpdateLayout();
    Object::DestroyImmediate(loose->GetComponent<RectTransform>());
    EXPECT_TRUE(ui.BuildDrawList().commands.empty());
    EXPECT_EQ(ui.Raycast({10, 10}), nullptr);

    // Pointer 0 was lifted above, so a null lookup here shows that the NaN press did not create a
    // new one.
    ui.InjectPointerDown(0, {std::nanf(""), 10}); // refused, no pointer created
    EXPECT_EQ(ui.pointer(0), nullptr);
}

} // namespace
} // namespace uitest
