/*
 * Finds the player's vehicle and customizer, ties click handlers to the life of their owner, and
 * builds the showroom screen object by object. Build lays the drag area under the controls, then
 * makes the category buttons with their hidden panels and fills each panel. The panel and button
 * references live in Orvik_UI_Canvas_Customizer, which the category clicks call to choose a panel.
 * Each item control carries a small component that holds its choice, such as an index, a colour or
 * a material. The showroom camera is made last and only then linked to the drag area.
 */
#include "orvik/customization/Orvik_CustomizationScreen.h"

#include "engine/assets/Reflection.h"
#include "engine/assets/Resources.h"
#include "engine/core/Core.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "orvik/customization/Orvik_ColorPickerBySliders.h"
#include "orvik/customization/Orvik_CustomizationDemo.h"
#include "orvik/customization/Orvik_CustomizationManager.h"
#include "orvik/customization/Orvik_CustomizationTrigger.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_WheelManager.h"
#include "orvik/customization/Orvik_ShowroomCamera.h"
#include "orvik/customization/Orvik_UI_Canvas_Customizer.h"
#include "orvik/customization/Orvik_UI_Color.h"
#include "orvik/customization/Orvik_UI_CustomizationSlider.h"
#include "orvik/customization/Orvik_UI_Decal.h"
#include "orvik/customization/Orvik_UI_DecalSetLocation.h"
#include "orvik/customization/Orvik_UI_Neon.h"
#include "orvik/customization/Orvik_UI_ShowroomCameraDrag.h"
#include "orvik/customization/Orvik_UI_Siren.h"
#include "orvik/customization/Orvik_UI_Spoiler.h"
#include "orvik/customization/Orvik_UI_Upgrade.h"
#include "orvik/customization/Orvik_UI_Wheel.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

namespace Orvik_CustomizationScreen {

Orvik_CarControllerV4* PlayerVehicle() {
    Orvik_SceneManager* m = Orvik_SceneManager::Instance();
    return m ? m->activePlayerVehicle.get() : nullptr;
}

Orvik_Customizer* PlayerCustomizer() {
    Orvik_CarControllerV4* car = PlayerVehicle();
    return car ? car->Customizer() : nullptr;
}

// The handler tests on each click that the owner still exists and is active and enabled, so a
// disabled owner ignores clicks although its connection stays in place. The caller keeps the
// returned connection for Unbind.
engine::Connection BindClick(engine::Behaviour& owner, std::function<void()> action) {
    engine::Button* button = owner.GetComponent<engine::Button>();
    if (!button) return 0;
    engine::Ref<engine::Behaviour> self(&owner);
    return button->onClick.Connect([self, action = std::move(action)] {
        if (engine::Behaviour* b = self.get(); b && b->isActiveAndEnabled()) action();
    });
}

// Accepts the 0 that BindClick returns when there is no button, so callers need not test for it.
void Unbind(engine::Behaviour& owner, engine::Connection connection) {
    if (!connection) return;
    if (engine::Button* button = owner.GetComponent<engine::Button>()) button->onClick.Disconnect(connection);
}

// ------------------------------------------------------------------------------------------ building

namespace {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;

const Color kPanel{0.05f, 0.06f, 0.08f, 0.72f};
const Color kButton{0.22f, 0.25f, 0.3f, 0.95f};

// The base of the panels, buttons, labels and sliders: a new child of parent, placed in units of
// the 1280×720 reference layout. Positions count from the parent's lower left corner with y
// upward, which is why the close button at {1140, 656} ends up top right and rows further down
// have a smaller y.
SceneObject* Rect(const std::string& name, SceneObject* parent, Vector2 at, Vector2 size) {
    SceneObject* o = SceneObject::Create(name);
    o->transform().SetParent(&parent->transform(), false);
    o->AddComponent<engine::RectTransform>()->Place({0, 0}, at, size);
    return o;
}

engine::Text* Label(SceneObject* parent, const std::string& text, Vector2 at, Vector2 size,
                    float fontSize = 16) {
    SceneObject* o = Rect(text + " label", parent, at, size);
    auto* t = o->AddComponent<engine::Text>();
    t->text = text;
    t->fontSize = fontSize;
    t->alignment = engine::TextAnchor::MiddleCenter;
    // Without wrapping, a text too long for its box stays on one line instead of breaking into a
    // second.
    t->wrap = false;
    return t;
}

/// A button with a tinted background and a centred label filling it.
SceneObject* MakeButton(SceneObject* parent, const std::string& text, Vector2 at, Vector2 size,
                        Color colour = kButton) {
    SceneObject* o = Rect(text, parent, at, size);
    o->AddComponent<engine::Image>()->color = colour;
    o->AddComponent<engine::Button>();
    // The label is a child with the button's own size at {0, 0}, so it keeps covering the button
    // wherever that is placed.
    Label(o, text, {0, 0}, size);
    return o;
}

SceneObject* Panel(SceneObject* parent, const std::string& name) {
    // Every panel takes the same place, just right of the category buttons, which end at x = 20 +
    // 160 = 180. Two active panels would therefore lie on top of each other.
    SceneObject* p = Rect(name, parent, {200, 20}, {420, 680});
    p->AddComponent<engine::Image>()->color = kPanel;
    p->SetActive(false);
    return p;
}

/// Grid cell n of a panel: three columns of 130×44 from the top.
Vector2 Cell(int n) {
    // Cell 4 is column 1 of row 1: x = 10 + 136 = 146 and y = 620 - 52 = 568. The steps leave gaps
    // of 6 across and 8 down, and the third column ends at 10 + 272 + 130 = 412, inside the
    // panel's 420. Twelve rows fit, n = 0 to 35; cell 36 would start at y = -4.
    return {10.0f + static_cast<float>(n % 3) * 136.0f, 620.0f - static_cast<float>(n / 3) * 52.0f};
}

// One row of the tuning table: the setting a slider stands for, the text used both as its label
// and as its object name, and the slider's range.
struct SliderSpec {
    Orvik_UI_CustomizationSlider::CustomizationClass kind;
    const char* name;
    float min, max;
};

} // namespace

Screen Build(const std::vector<std::string>& decalMaterials, const std::vector<std::string>& neonMaterials,
             int spoilerCount, int sirenCount) {
    Screen s;
    SceneObject* root = SceneObject::Create("Customization Canvas");
    // Hidden before anything is added, so the half-built screen never shows. Build does not
    // activate it again; that is left to whoever opens the showroom.
    root->SetActive(false);
    auto* canvas = root->AddComponent<engine::Canvas>();
    canvas->scaleMode = engine::CanvasScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = {1280, 720};
    canvas->sortingOrder = 10;
    s.canvas = root;

    // The drag area first, so every control lies on top of it.
    SceneObject* drag = Rect("Showroom drag", root, {0, 0}, {1280, 720});
    // Alpha 0 makes the area invisible; the image gives the drag component a surface over the
    // whole layout.
    drag->AddComponent<engine::Image>()->color = Color{0, 0, 0, 0};
    drag->AddComponent<Orvik_UI_ShowroomCameraDrag>();

    auto* ui = root->AddComponent<Orvik_UI_Canvas_Customizer>();
    s.customizer = ui;

    // The three arrays run in parallel: entry i of each belongs to one category. A new category or
    // another order has to be made in all three, and the two loops below count to 8.
    const char* categories[] = {"Paint",    "Wheels", "Tuning", "Upgrades",
                                "Spoilers", "Sirens", "Decals", "Neon"};
    // Pointers to the component's own fields, so that writing through them in the loop fills in
    // the references of Orvik_UI_Canvas_Customizer.
    engine::Ref<SceneObject>* panels[] = {&ui->colorClass,    &ui->wheelClass,   &ui->modificationClass,
                                          &ui->upgradesClass, &ui->spoilerClass, &ui->sirenClass,
                                          &ui->decalsClass,   &ui->neonsClass};
    engine::Ref<engine::Button>* buttons[] = {
        &ui->bodyPaintButton, &ui->rimButton,    &ui->customizationButton, &ui->upgradeButton,
        &ui->spoilersButton,  &ui->sirensButton, &ui->decalsButton,        &ui->neonsButton};
    for (int i = 0; i < 8; ++i) {
        SceneObject* b =
            MakeButton(root, categories[i], {20, 650.0f - 52.0f * static_cast<float>(i)}, {160, 44});
        *buttons[i] = b->GetComponent<engine::Button>();
        *panels[i] = Panel(root, std::string(categories[i]) + " panel");
    }
    ui->orgButtonColor = kButton;
    engine::Ref<Orvik_UI_Canvas_Customizer> uiRef(ui);
    for (int i = 0; i < 8; ++i) {
        // Copied out of the local arrays, which no longer exist when a click arrives. The handler
        // captures the references by value and resolves them at the click.
        engine::Ref<SceneObject> panel = *panels[i];
        engine::Ref<engine::Button> button = *buttons[i];
        (*buttons[i])->onClick.Connect([uiRef, panel, button] {
            if (Orvik_UI_Canvas_Customizer* c = uiRef.get()) {
                c->ChooseClass(panel.get());
                c->CheckButtonColors(button.get());
            }
        });
    }

    // Paint: the nine colours, each button tinted with its paint.
    const char* paints[] = {"Orange", "Red", "Green", "Blue", "Black", "White", "Cyan", "Magenta", "Pink"};
    for (int i = 0; i < 9; ++i) {
        // The loop index is cast to the enum, so the names in paints must keep the order of
        // PickedColor. The clamped colour is only the button's tint; the component receives the
        // picked value itself.
        const auto picked = static_cast<Orvik_UI_Color::PickedColor>(i);
        Color c = Orvik_UI_Color::ClampedDisplay(Orvik_UI_Color::ColorOf(picked));
        SceneObject* b = MakeButton(ui->colorClass.get(), paints[i], Cell(i), {130, 44}, c);
        b->AddComponent<Orvik_UI_Color>()->_pickedColor = picked;
    }

    // Wheels: the authored ones, then each model of the list.
    {
        // Index -1 stands for the vehicle's own wheels. The model buttons follow one cell later
        // and are named from 1 while their index counts from 0: the button Wheels 1 has wheelIndex
        // 0 and lies in cell 1.
        SceneObject* own = MakeButton(ui->wheelClass.get(), "Own wheels", Cell(0), {130, 44});
        own->AddComponent<Orvik_UI_Wheel>()->wheelIndex = -1;
        for (int i = 0; i < Orvik_Customizer_WheelManager::ListCount(); ++i) {
            SceneObject* b =
                MakeButton(ui->wheelClass.get(), "Wheels " + std::to_string(i + 1), Cell(i + 1), {130, 44});
            b->AddComponent<Orvik_UI_Wheel>()->wheelIndex = i;
        }
    }

    // Tuning: ten sliders, label on the left, value on the right.
    using K = Orvik_UI_CustomizationSlider::CustomizationClass;
    // Each row ties a setting to its range, so a slider cannot send a value outside it. Front and
    // rear of a setting share the same limits. The loop below counts to 10 and must change with
    // the table.
    const SliderSpec sliders[] = {
        {K::Cambers_Front, "Camber front", -8, 8},
        {K::Cambers_Rear, "Camber rear", -8, 8},
        {K::SuspensionSprings_Front, "Spring front", 10000, 200000},
        {K::SuspensionSprings_Rear, "Spring rear", 10000, 200000},
        {K::SuspensionDistances_Front, "Travel front", 0, 0.5f},
        {K::SuspensionDistances_Rear, "Travel rear", 0, 0.5f},
        {K::SuspensionDampers_Front, "Damper front", 500, 20000},
        {K::SuspensionDampers_Rear, "Damper rear", 500, 20000},
        {K::SuspensionTargets_Front, "Target front", 0, 1},
        {K::SuspensionTargets_Rear, "Target rear", 0, 1},
    };
    for (int i = 0; i < 10; ++i) {
        const SliderSpec& entry = sliders[i];
        // Rows are 62 apart: the first at 625, the tenth at 625 - 558 = 67, so the ten rows fill
        // the panel's height of 680 with no room for an eleventh of the same kind above y = 5.
        const float y = 625.0f - 62.0f * static_cast<float>(i);
        Label(ui->modificationClass.get(), entry.name, {10, y}, {120, 30}, 14);
        // Raised by 5 so that the bar, 20 high, is centred on the labels, which are 30 high.
        SceneObject* o = Rect(entry.name, ui->modificationClass.get(), {135, y + 5}, {200, 20});
        o->AddComponent<engine::Image>()->color = kButton;
        SceneObject* fill = Rect("Fill", o, {0, 0}, {0, 20});
        fill->AddComponent<engine::Image>()->color = Color{0.2f, 0.7f, 0.3f, 1};
        // The two anchors pin the fill to the slider's left edge over its full height, with no
        // width of its own at first; the slider receives it as fillRect below.
        fill->GetComponent<engine::RectTransform>()->anchorMin = {0, 0};
        fill->GetComponent<engine::RectTransform>()->anchorMax = {0, 1};
        // The fill lies on top of the slider's image, so it must not take the pointer events meant
        // for the slider.
        fill->GetComponent<engine::Image>()->raycastTarget = false;
        auto* slider = o->AddComponent<engine::Slider>();
        slider->fillRect = fill->GetComponent<engine::RectTransform>();
        slider->setMinValue(entry.min);
        slider->setMaxValue(entry.max);
        // Sits on the same object as the slider, while its value label is a separate child of the
        // panel that shows a dash until a value is written to it.
        auto* control = o->AddComponent<Orvik_UI_CustomizationSlider>();
        control->customizationClass = entry.kind;
        control->sliderValue = Label(ui->modificationClass.get(), "-", {340, y}, {70, 30}, 14);
    }

    // Upgrades: four areas with their levels.
    const char* areas[] = {"Engine", "Handling", "Brake", "Speed"};
    for (int i = 0; i < 4; ++i) {
        const Vector2 at{10, 620.0f - 60.0f * static_cast<float>(i)};
        SceneObject* b =
            MakeButton(ui->upgradesClass.get(), std::string("Upgrade ") + areas[i], at, {260, 44});
        auto* up = b->AddComponent<Orvik_UI_Upgrade>();
        // The index is cast to the enum, so areas must keep the order of UpgradeClass; otherwise a
        // button would carry the name of one area and raise another.
        up->upgradeClass = static_cast<Orvik_UI_Upgrade::UpgradeClass>(i);
        up->levelText = Label(ui->upgradesClass.get(), "-", {at.x + 270, at.y}, {80, 44}, 20);
    }

    // Spoilers and sirens: none, then each.
    for (int i = -1; i < spoilerCount; ++i) {
        // Index -1 is the button for none, hence the shift by one: spoiler 0 is named Spoiler 1
        // and lies in cell 1. With a count of 0 only the button for none is made.
        SceneObject* b =
            MakeButton(ui->spoilerClass.get(), i < 0 ? "No spoiler" : "Spoiler " + std::to_string(i + 1),
                       Cell(i + 1), {130, 44});
        b->AddComponent<Orvik_UI_Spoiler>()->index = i;
    }
    // Same numbering as the spoilers: -1 removes the siren and takes cell 0.
    for (int i = -1; i < sirenCount; ++i) {
        SceneObject* b =
            MakeButton(ui->sirenClass.get(), i < 0 ? "No siren" : "Siren " + std::to_string(i + 1),
                       Cell(i + 1), {130, 44});
        b->AddComponent<Orvik_UI_Siren>()->index = i;
    }

    // Decals: the location selectors, then the materials.
    const char* locations[] = {"Front", "Back", "Left", "Right"};
    for (int i = 0; i < 4; ++i) {
        // Four buttons do not fit the three columns of Cell, so this row has its own spacing: x =
        // 10, 111, 212 and 313, the last ending at 409.
        SceneObject* b = MakeButton(ui->decalsClass.get(), locations[i],
                                    {10.0f + 101.0f * static_cast<float>(i), 620}, {96, 44});
        b->AddComponent<Orvik_UI_DecalSetLocation>()->location = i;
    }
    for (size_t i = 0; i < decalMaterials.size(); ++i) {
        // The shift by 3 skips the first grid row, which the location buttons occupy: the first
        // decal goes to cell 3, at y = 568.
        SceneObject* b = MakeButton(ui->decalsClass.get(), "Decal " + std::to_string(i + 1),
                                    Cell(static_cast<int>(i) + 3), {130, 44});
        auto* d = b->AddComponent<Orvik_UI_Decal>();
        d->material.path = decalMaterials[i];
        d->material.asset = engine::Resources::LoadShared<engine::Material>(decalMaterials[i]);
    }
    for (size_t i = 0; i < neonMaterials.size(); ++i) {
        auto material = engine::Resources::LoadShared<engine::Material>(neonMaterials[i]);
        // A material that could not be loaded still gets its button, in the ordinary button colour
        // and with an empty asset.
        Color tint = material ? Orvik_UI_Color::ClampedDisplay(material->color) : kButton;
        SceneObject* b = MakeButton(ui->neonsClass.get(), "Neon " + std::to_string(i + 1),
                                    Cell(static_cast<int>(i)), {130, 44}, tint);
        auto* n = b->AddComponent<Orvik_UI_Neon>();
        n->material.path = neonMaterials[i];
        n->material.asset = material;
    }

    // Leaving the showroom.
    s.closeButton = MakeButton(root, "Close", {1140, 656}, {120, 44});
    s.closeButton->GetComponent<engine::Button>()->onClick.Connect([uiRef] {
        if (Orvik_UI_Canvas_Customizer* c = uiRef.get()) c->DisableCustomization();
    });

    // The showroom camera, hidden until the showroom opens.
    SceneObject* cam = SceneObject::Create("Showroom Camera");
    // Made inactive before the Camera is added, so it cannot draw over the game's view before the
    // showroom opens.
    cam->SetActive(false);
    cam->AddComponent<engine::Camera>()->depth = 5;
    s.showroomCamera = cam->AddComponent<Orvik_ShowroomCamera>();
    s.showroomCamera->orbitingNow = true;
    s.showroomCamera->orbitY = 15;
    s.showroomCamera->orbitX = 35;
    // The link has to wait until here, because the drag area was created first and the camera did
    // not exist then.
    drag->GetComponent<Orvik_UI_ShowroomCameraDrag>()->showroomCamera = s.showroomCamera;
    // The Screen holds plain pointers to scene objects, so they are valid only as long as those
    // objects live.
    return s;
}

} // namespace Orvik_CustomizationScreen

// The strings are the names under which content files refer to the components, so changing one
// breaks the content that uses it. Orvik_RegisterCustomizationTypes calls this along with its own
// registrations.
void Orvik_RegisterCustomizationScreenTypes() {
    engine::RegisterComponent<Orvik_CustomizationManager>("Orvik_CustomizationManager");
    engine::RegisterComponent<Orvik_UI_Canvas_Customizer>("Orvik_UI_Canvas_Customizer");
    engine::RegisterComponent<Orvik_UI_CustomizationSlider>("Orvik_UI_CustomizationSlider");
    engine::RegisterComponent<Orvik_UI_Color>("Orvik_UI_Color");
    engine::RegisterComponent<Orvik_UI_Wheel>("Orvik_UI_Wheel");
    engine::RegisterComponent<Orvik_UI_Spoiler>("Orvik_UI_Spoiler");
    engine::RegisterComponent<Orvik_UI_Siren>("Orvik_UI_Siren");
    engine::RegisterComponent<Orvik_UI_Decal>("Orvik_UI_Decal");
    engine::RegisterComponent<Orvik_UI_DecalSetLocation>("Orvik_UI_DecalSetLocation");
    engine::RegisterComponent<Orvik_UI_Neon>("Orvik_UI_Neon");
    engine::RegisterComponent<Orvik_UI_Upgrade>("Orvik_UI_Upgrade");
    engine::RegisterComponent<Orvik_ColorPickerBySliders>("Orvik_ColorPickerBySliders");
    engine::RegisterComponent<Orvik_CustomizationDemo>("Orvik_CustomizationDemo");
    engine::RegisterComponent<Orvik_CustomizationTrigger>("Orvik_CustomizationTrigger");
    engine::RegisterComponent<Orvik_ShowroomCamera>("Orvik_ShowroomCamera");
    engine::RegisterComponent<Orvik_UI_ShowroomCameraDrag>("Orvik_UI_ShowroomCameraDrag");
}
