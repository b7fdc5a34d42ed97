// Layout of rect transforms under a scaling canvas, the geometry images draw, world text
// placement, and finding widgets by name.
#include "UiTestScene.h"

#include "engine/assets/Reflection.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/WorldText.h"

#include <cmath>

namespace uitest {
namespace {

// One row of the table below. Both anchors are fractions of the parent, (0, 0) at its bottom left
// and (1, 1) at its top right. The size is added to the span between the anchors, so with equal
// anchors it is the size itself and with stretched ones a negative value is a margin. Position and
// size are in canvas units, the rotation in degrees.
struct LayoutCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, position, size;
    float rotation;
    Rect expected; ///< screen pixels
};

// A single widget is reused for the whole table. Every case writes all the layout fields and the
// rotation, so the quarter turn does not carry over into the NaN case after it.
TEST_F(UiScene, RectTransformPlacesWidgetsByAnchorsPivotAndScale) {
    // Reference 400×300 on an 800×600 screen: two pixels per canvas unit.
    canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = {400, 300};
    SceneObject* o = Widget("W", 0, 0, 0, 0);
    auto* rt = o->GetComponent<RectTransform>();
    // The stretched case, traced: the anchors span 400×300 units, the size takes 20 off each side
    // length, 380×280 units are 760×560 pixels, and the centred pivot leaves 20 pixels at every
    // edge. The top bar's pivot is on its upper edge, so its 60 pixels hang down from 600 and its
    // y is 540, as y grows upward.
    const LayoutCase cases[] = {
        {"centred fixed size", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {50, 20}, 0, {350, 280, 100, 40}},
        {"bottom-left corner, offset", {0, 0}, {0, 0}, {0, 0}, {10, 5}, {50, 20}, 0, {20, 10, 100, 40}},
        {"top-right pivot at top right", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {50, 20}, 0, {700, 560, 100, 40}},
        {"stretched with a margin", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-20, -20}, 0, {20, 20, 760, 560}},
        {"top bar", {0, 1}, {1, 1}, {.5f, 1}, {0, 0}, {0, 30}, 0, {0, 540, 800, 60}},
        {"quarter turn swaps the sides",
         {.5f, .5f},
         {.5f, .5f},
         {.5f, .5f},
         {0, 0},
         {50, 20},
         90,
         {380, 250, 40, 100}},
        {"NaN anchors fall back to the centre",
         {NAN, NAN},
         {NAN, NAN},
         {.5f, .5f},
         {0, 0},
         {50, 20},
         0,
         {350, 280, 100, 40}},
    };
    for (const LayoutCase& c : cases) {
        rt->anchorMin = c.anchorMin;
        rt->anchorMax = c.anchorMax;
        rt->pivot = c.pivot;
        rt->anchoredPosition = c.position;
        rt->sizeDelta = c.size;
        // Turning about z keeps the widget in the canvas plane. At 90° the 100×40 pixels around
        // the centre (400, 300) reach from 380 to 420 across and from 250 to 350 up, which is the
        // upright rectangle expected of screenRect.
        o->transform().setLocalEulerAngles({0, 0, c.rotation});
        // Layout runs after the last field of the case is written and before the rectangle is
        // read.
        ui.UpdateLayout();
        const Rect r = rt->screenRect();
        EXPECT_NEAR(r.x, c.expected.x, 1e-3f) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, 1e-3f) << c.name;
        EXPECT_NEAR(r.width, c.expected.width, 1e-3f) << c.name;
        EXPECT_NEAR(r.height, c.expected.height, 1e-3f) << c.name;
    }
    // 800/400 and 600/300 are both 2, so the result does not depend on how width and height are
    // weighted.
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f);
}

// At 1600×600 the width ratio is 2 and the height ratio 1. Match 0 takes the width, 1 the height,
// and 0.5 must give 2^0.5 × 1^0.5 ≈ 1.414, where an arithmetic mean would give 1.5.
TEST_F(UiScene, CanvasScaleBlendsWidthAndHeightGeometrically) {
    canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = {800, 600};
    struct Case {
        float match, w, h, scale;
    } cases[] = {
        {0, 1600, 600, 2}, {1, 1600, 600, 1}, {0.5f, 1600, 600, std::sqrt(2.0f)}, {0.5f, 800, 600, 1}};
    for (const Case& c : cases) {
        canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->ComputeScaleFactor(c.w, c.h), c.scale, 1e-5f);
    }
    // The match is still 0.5 from the last case, so the zero width and the NaN height would both
    // enter the blend; neither may reach the scale.
    canvas->referenceResolution = {0, NAN};
    EXPECT_FLOAT_EQ(canvas->ComputeScaleFactor(800, 600), 1.0f) << "unusable reference: unscaled";
}

// Sums half the absolute cross product of each triangle's edges, so the winding does not matter.
// Overlapping triangles count twice, which makes an overlap show up as too much area.
float Area(const UiDrawCommand& c) {
    float a = 0;
    // Written as i + 2 < size because size() - 2 would wrap around for an empty list.
    for (size_t i = 0; i + 2 < c.positions.size(); i += 3) {
        const Vector2 p = c.positions[i], q = c.positions[i + 1], r = c.positions[i + 2];
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
    }
    return a;
}
// Averages the triangles' centres weighted by their areas, so the result does not depend on how
// the shape is cut into triangles.
Vector2 Centroid(const UiDrawCommand& c) {
    Vector2 sum;
    float total = 0;
    for (size_t i = 0; i + 2 < c.positions.size(); i += 3) {
        const Vector2 p = c.positions[i], q = c.positions[i + 1], r = c.positions[i + 2];
        const float a = std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
        sum += (p + q + r) * (a / 3.0f);
        total += a;
    }
    // With no area there is no centre; the zero vector avoids a division by zero.
    return total > 0 ? sum / total : Vector2{};
}

// Two zeros are markers: an areaFraction of 0 expects no draw command at all, and a centroid with
// x 0 is not compared. The image starts at x 100, so no real centroid can have x 0.
struct FillCase {
    const char* name;
    FillMethod method;
    int origin;
    bool clockwise;
    float amount, areaFraction;
    Vector2 centroid; ///< screen pixels of the 100×100 image at 100, 100
};

// Area alone cannot tell which part of the image is drawn, so the centroid pins down the side. The
// right quarter covers x 175 to 200, centre 187.5; the top-right quadrant covers 150 to 200 both
// ways, centre (175, 175).
TEST_F(UiScene, FilledImagesDrawTheirFillAmount) {
    SceneObject* o = Widget("Gauge", 100, 100, 100, 100);
    auto* image = o->AddComponent<Image>();
    image->type = ImageType::Filled;
    const FillCase cases[] = {
        {"left half", FillMethod::Horizontal, 0, true, 0.5f, 0.5f, {125, 150}},
        {"right quarter", FillMethod::Horizontal, 1, true, 0.25f, 0.25f, {187.5f, 150}},
        {"bottom fifth", FillMethod::Vertical, 0, true, 0.2f, 0.2f, {150, 110}},
        {"clockwise from the top: the top-right quadrant",
         FillMethod::Radial360,
         2,
         true,
         0.25f,
         0.25f,
         {175, 175}},
        {"counter-clockwise from the bottom: an eighth",
         FillMethod::Radial360,
         0,
         false,
         0.125f,
         0.125f,
         {150 + 50.0f / 3, 100 + 50.0f / 3}}, // triangle centre (150,150) (150,100) (200,100)
        {"three quarters sweep past three corners", FillMethod::Radial360, 3, true, 0.75f, 0.75f, {0, 0}},
        {"empty", FillMethod::Radial360, 0, true, 0.0f, 0.0f, {0, 0}},
        {"NaN draws all", FillMethod::Vertical, 0, true, NAN, 1.0f, {150, 150}},
    };
    for (const FillCase& c : cases) {
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        image->fillClockwise = c.clockwise;
        image->fillAmount = c.amount;
        // The list is rebuilt for each case, after the fill fields are written.
        const UiDrawList& list = ui.BuildDrawList();
        if (c.areaFraction == 0) {
            EXPECT_TRUE(list.commands.empty()) << c.name;
            continue;
        }
        // Asserted, not just expected, because the checks below index the first command.
        ASSERT_EQ(list.commands.size(), 1u) << c.name;
        EXPECT_NEAR(Area(list.commands[0]), c.areaFraction * 100 * 100, 1e-1f) << c.name;
        if (c.centroid.x != 0) {
            EXPECT_NEAR(Centroid(list.commands[0]).x, c.centroid.x, 0.05f) << c.name;
            EXPECT_NEAR(Centroid(list.commands[0]).y, c.centroid.y, 0.05f) << c.name;
        }
    }
}

// A parent is drawn before its children, so the commands come as panel, button, label. The group
// sits on the panel itself and still fades the panel's own image as well as what is below it.
TEST_F(UiScene, DrawListFollowsHierarchyWithGroupAlphaAndPressedTint) {
    SceneObject* panel = Widget("Panel", 0, 0, 400, 400);
    panel->AddComponent<Image>()->color = Color::red();
    panel->AddComponent<CanvasGroup>()->alpha = 0.5f;
    Button* b = MakeButton("B", 10, 10, 50, 50, panel);
    b->colors.pressedColor = {0.5f, 0.5f, 0.5f, 1};
    Text* t = Widget("T", 0, 0, 50, 50, &b->sceneObject())->AddComponent<Text>();
    t->text = "Hi";
    t->fontSize = 10;
    canvas->scaleMode = CanvasScaleMode::ConstantPixelSize;
    canvas->constantScaleFactor = 2;

    // At scale 2 the button covers pixels 20 to 120 both ways, so (40, 40) is on it. The pointer
    // is not released, so the button is still pressed when the list is built.
    ui.InjectPointerDown(0, {40, 40});
    const UiDrawList& list = ui.BuildDrawList();
    ASSERT_EQ(list.commands.size(), 3u);
    EXPECT_EQ(list.commands[0].source, panel);
    EXPECT_FLOAT_EQ(list.commands[0].color.a, 0.5f);
    EXPECT_EQ(list.commands[1].source, &b->sceneObject());
    // The pressed colour has alpha 1, so the 0.5 alpha checked next comes from the panel's group,
    // not from the tint.
    EXPECT_FLOAT_EQ(list.commands[1].color.r, 0.5f) << "pressed tint";
    EXPECT_FLOAT_EQ(list.commands[1].color.a, 0.5f);
    EXPECT_EQ(list.commands[2].kind, UiDrawCommand::Kind::Text);
    EXPECT_FLOAT_EQ(list.commands[2].fontSize, 20.0f) << "font scales with the canvas";
    EXPECT_FLOAT_EQ(list.commands[2].box.width, 100.0f);
}

// The expected alpha is the product of the groups that count: 0.5 × 0.5 = 0.25 for two nested
// ones. A switched-off group is skipped, and one that ignores its parents cuts off everything
// above it, so 0.8 stays 0.8.
struct NestedGroupCase {
    const char* name;
    float outer, inner;
    bool innerIgnoresParents, innerOn;
    float above; ///< a group on an object holding the canvas
    bool aboveInteractable;
    float alpha; ///< of the button's image
    bool disabled;
};

// The chain is holder, canvas, panel, inner, button, with a group on the holder, the panel and the
// inner object. The inner object has no image, so the list holds just two commands: the panel's
// and the button's.
TEST_F(UiScene, NestedCanvasGroupsCombineForEveryDrawnWidget) {
    SceneObject* holder = SceneObject::Create("Holder");
    canvas->transform().SetParent(&holder->transform(), false);
    auto* aboveGroup = holder->AddComponent<CanvasGroup>();
    SceneObject* panel = Widget("Panel", 0, 0, 400, 400);
    panel->AddComponent<Image>();
    auto* outerGroup = panel->AddComponent<CanvasGroup>();
    SceneObject* inner = Widget("Inner", 0, 0, 400, 400, panel);
    auto* innerGroup = inner->AddComponent<CanvasGroup>();
    Button* b = MakeButton("B", 10, 10, 50, 50, inner);
    b->colors.disabledColor = {0.2f, 0.2f, 0.2f, 1};

    const NestedGroupCase cases[] = {
        {"outer only", 0.5f, 1, false, true, 1, true, 0.5f, false},
        {"nested groups multiply", 0.5f, 0.5f, false, true, 1, true, 0.25f, false},
        {"inner ignores its parents", 0.5f, 0.8f, true, true, 0.5f, true, 0.8f, false},
        {"inner switched off", 0.5f, 0.1f, false, false, 1, true, 0.5f, false},
        {"a group above the canvas counts", 0.5f, 1, false, true, 0.5f, true, 0.25f, false},
        {"not interactable above the canvas: disabled tint", 1, 1, false, true, 1, false, 1, true},
        {"ignoring the parents ignores that too", 1, 1, true, true, 1, false, 1, false},
    };
    // All six group settings are written for every case, so none is left over from the case
    // before.
    for (const NestedGroupCase& c : cases) {
        outerGroup->alpha = c.outer;
        innerGroup->alpha = c.inner;
        innerGroup->ignoreParentGroups = c.innerIgnoresParents;
        innerGroup->setEnabled(c.innerOn);
        aboveGroup->alpha = c.above;
        aboveGroup->interactable = c.aboveInteractable;
        const UiDrawList& list = ui.BuildDrawList();
        ASSERT_EQ(list.commands.size(), 2u) << c.name;
        // Covers the panel too, whose alpha the table does not list: in the "ignores its parents"
        // case it is 0.5 × 0.5, while the button has 0.8.
        for (const UiDrawCommand& cmd : list.commands) // as pointers and interaction see it
            EXPECT_NEAR(cmd.color.a, EffectiveGroupState(*cmd.source).alpha, 1e-6f) << c.name;
        EXPECT_NEAR(list.commands[1].color.a, c.alpha, 1e-6f) << c.name;
        EXPECT_FLOAT_EQ(list.commands[1].color.r, c.disabled ? 0.2f : 1.0f) << c.name;
        // The state is read after the list is built, and must agree with the tint just checked.
        EXPECT_EQ(b->state() == SelectionState::Disabled, c.disabled) << c.name;
    }
}

// Fills one command of each kind with values away from the defaults, clears the list and adds
// again. Whatever a reused command kept from before would show as a difference from a new one.
TEST(UiDrawListStorage, ACommandTakenFromLastFrameStartsAtItsDefaults) {
    UiDrawList list;
    UiDrawCommand& shape = list.Add(UiDrawCommand::Kind::Triangles);
    shape.positions = {{0, 0}, {1, 0}, {0, 1}};
    shape.uvs = shape.positions;
    shape.texture = std::make_shared<Texture>(2, 2, Color::red());
    shape.color = Color::red();
    UiDrawCommand& label = list.Add(UiDrawCommand::Kind::Text);
    label.text = "a label long enough not to sit inside the string itself";
    label.fontSize = 30;
    label.alignment = TextAnchor::LowerRight;
    label.box = {1, 2, 3, 4};
    label.wrap = true;
    list.clear();
    EXPECT_TRUE(list.commands.empty());

    // A newly constructed command supplies the expected defaults, so the test need not repeat
    // their values.
    const UiDrawCommand fresh;
    // The kinds come in the opposite order to the first round, so a slot reused in order changes
    // its kind: a text command must not keep triangles, nor a triangle command a label.
    for (auto kind : {UiDrawCommand::Kind::Text, UiDrawCommand::Kind::Triangles}) {
        const UiDrawCommand& c = list.Add(kind);
        EXPECT_EQ(c.kind, kind);
        EXPECT_TRUE(c.positions.empty() && c.uvs.empty());
        EXPECT_EQ(c.texture, nullptr);
        EXPECT_EQ(c.source, nullptr);
        EXPECT_EQ(c.color, fresh.color);
        EXPECT_TRUE(c.text.empty());
        EXPECT_EQ(c.fontSize, fresh.fontSize);
        EXPECT_EQ(c.alignment, fresh.alignment);
        EXPECT_EQ(c.box.width, 0.0f);
        EXPECT_EQ(c.wrap, fresh.wrap);
    }
    EXPECT_EQ(list.commands.size(), 2u);
}

// The rim is made of chords, and a chord spanning the angle 2a sags r × (1 - cos a) inside the
// curve. Keeping that within a quarter pixel takes more segments as the radius grows: at least 9
// at 8 pixels across, 20 at 40 and 45 at 200.
TEST_F(UiScene, EllipseRimStaysWithinAQuarterPixelOfTheCurve) {
    SceneObject* o = Widget("Dial", 100, 100, 10, 10);
    auto* image = o->AddComponent<Image>();
    image->shape = ImageShape::Ellipse;
    // The largest count is written for both 40 and 200 pixels; the later one, 200, is what the
    // last check compares.
    size_t smallest = 0, largest = 0;
    for (float diameter : {8.0f, 40.0f, 200.0f}) {
        // Only the size changes, with no call to UpdateLayout, so BuildDrawList has to lay the
        // widget out itself. The lower-left corner stays at (100, 100), which puts the centre at
        // 100 + r.
        o->GetComponent<RectTransform>()->sizeDelta = {diameter, diameter};
        const UiDrawList& list = ui.BuildDrawList();
        ASSERT_EQ(list.commands.size(), 1u);
        const UiDrawCommand& c = list.commands[0];
        const float r = diameter * 0.5f;
        const Vector2 centre{100 + r, 100 + r};
        ASSERT_EQ(c.positions.size() % 3, 0u);
        // The cap is 48 triangles of three positions each, just above the 45 the largest dial
        // needs.
        EXPECT_LE(c.positions.size(), 48u * 3) << diameter;
        for (size_t i = 0; i < c.positions.size(); i += 3) {
            // The second and third corners of each triangle are taken as the ends of a rim chord.
            // The distance from the centre to the chord's midpoint gives the sag.
            const Vector2 p = c.positions[i + 1], q = c.positions[i + 2];
            EXPECT_NEAR((p - centre).magnitude(), r, 1e-3f) << diameter;
            EXPECT_LE(r - ((p + q) * 0.5f - centre).magnitude(), 0.25f + 1e-3f) << "chord sags, " << diameter;
        }
        // A rim within a quarter pixel misses at most a quarter pixel's band along the perimeter.
        EXPECT_NEAR(Area(c), kPi * r * r, 2 * kPi * r * 0.25f) << diameter;
        (diameter == 8.0f ? smallest : largest) = c.positions.size();
    }
    EXPECT_LT(smallest, largest) << "a small lamp needs fewer triangles than a big dial";
}

// Nothing here asks for layout or a draw list; a single world step has to do both through the
// renderer. The objects are declared so that the UI system is destroyed before the renderer and
// the world it was given.
TEST(UiFrame, RendererDrawsTheWidgetsAfterTheCameras) {
    World world;
    Renderer renderer(world); // null backend
    renderer.SetScreenSize(640, 480);
    UiSystem ui(world, nullptr, &renderer);
    SceneObject* root = SceneObject::Create("Canvas");
    root->AddComponent<Canvas>()->referenceResolution = {320, 240};
    SceneObject* bar = SceneObject::Create("Bar");
    bar->transform().SetParent(&root->transform(), false);
    bar->AddComponent<RectTransform>()->StretchToParent();
    bar->AddComponent<Image>();
    world.Step(0.02f);
    ASSERT_EQ(ui.drawList().commands.size(), 1u);
    EXPECT_EQ(ui.screenWidth(), 640) << "follows the renderer's screen";
    // The bar stretches over its parent canvas, so its rectangle shows that the canvas took the
    // renderer's 640×480.
    Rect covered = bar->GetComponent<RectTransform>()->screenRect();
    EXPECT_FLOAT_EQ(covered.width, 640);
    EXPECT_FLOAT_EQ(covered.height, 480);
}

// With a 90° view the visible height at distance d is 2 × d × tan 45° = 2d. At 10 m that is 20 m
// over 720 pixels, so 1 m of text takes 36 pixels. The tag stays on the camera's axis, hence the
// screen centre.
TEST_F(UiScene, WorldTextSitsWhereTheCameraSeesItsObject) {
    SceneObject* camObj = SceneObject::Create("Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 90;
    SceneObject* tag = SceneObject::Create("Tag");
    auto* text = tag->AddComponent<WorldText>();
    text->text = "P1";
    text->camera = cam;
    text->characterSize = 1.0f;
    // Without a renderer cameras assume 1280×720.
    tag->transform().setPosition({0, 0, 10});
    Vector2 at;
    float size = 0;
    ASSERT_TRUE(text->ScreenPlacement(at, size));
    EXPECT_NEAR(at.x, 640, 1e-2f);
    EXPECT_NEAR(at.y, 360, 1e-2f);
    EXPECT_NEAR(size, 720.0f / 20.0f, 1e-2f) << "1 m at 10 m with a 90° view: 1/20 of the height";

    // Twice the distance halves the size, to 18 pixels.
    tag->transform().setPosition({0, 0, 20});
    ASSERT_TRUE(text->ScreenPlacement(at, size));
    EXPECT_NEAR(size, 720.0f / 40.0f, 1e-2f);
    // A perspective divide by a negative depth would still give a point on the screen, so the
    // placement has to report failure here. The outputs are not read after that.
    tag->transform().setPosition({0, 0, -5});
    EXPECT_FALSE(text->ScreenPlacement(at, size)) << "behind the camera";
}

// A widget nested under another is found by its bare name as well as by its path with slashes; an
// unknown name gives null.
TEST_F(UiScene, WidgetsAreFoundByNameAndDescribedForContent) {
    SceneObject* dash = Widget("Dashboard", 0, 0, 10, 10);
    SceneObject* speed = Widget("Speed", 0, 0, 10, 10, dash);
    EXPECT_EQ(canvas->FindWidget("Speed"), speed);
    EXPECT_EQ(canvas->FindWidget("Dashboard/Speed"), speed);
    EXPECT_EQ(canvas->FindWidget("Missing"), nullptr);

    // Registration comes before the lookups by type name below.
    RegisterUiTypes();
    const struct {
        const char* type;
        const char* field;
    } described[] = {{"Canvas", "referenceResolution"},
                     {"RectTransform", "anchorMin"},
                     {"Image", "fillAmount"},
                     {"Image", "color"},
                     {"Text", "alignment"},
                     {"Slider", "wholeNumbers"},
                     {"Slider", "interactable"},
                     {"Dropdown", "options"},
                     {"Toggle", "isOn"},
                     {"CanvasGroup", "blocksRaycasts"},
                     {"WorldText", "characterSize"}};
    // Checks only that each field can be found under its name, not its type or value. The type is
    // asserted first because it is dereferenced on the next line.
    for (const auto& d : described) {
        const TypeInfo* info = FindComponentType(d.type);
        ASSERT_NE(info, nullptr) << d.type;
        EXPECT_NE(info->find(d.field), nullptr) << d.type << "." << d.field;
    }
}

} // namespace
} // namespace uitest
