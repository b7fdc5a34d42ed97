/*
 * Keeps one scene menu alive across loads and runs its panels, back button and loading bar.
 * OnStart decides which instance stays, subscribes to scene loads and builds the buttons from the
 * scene table. A click on a scene button goes through ToggleMenu to LoadLevel, which leaves its
 * operation in async; OnUpdate polls that for the bar, and OnSceneLoaded reopens the panels when
 * the menu's own scene returns. The callbacks hold a Ref to the menu and check it when they run,
 * as they may fire after it is gone.
 */
#include "orvik/demo/Orvik_AIO.h"

#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

void Orvik_AIO::Describe(engine::Fields<Orvik_AIO>& f) {
    using C = Orvik_AIO;
    f.field("aioSceneBuildIndex", &C::aioSceneBuildIndex);
    f.field("levels", &C::levels);
    f.field("photonLevels", &C::photonLevels);
    f.field("ZelvoLevels", &C::ZelvoLevels);
    f.field("photonGameplaySceneName", &C::photonGameplaySceneName);
    f.field("back", &C::back);
    f.field("slider", &C::slider);
}

namespace {

// Accepts an unset reference and calls SetActive only when the state really changes.
void Show(const engine::Ref<engine::SceneObject>& o, bool on) {
    if (engine::SceneObject* p = o.get(); p && p->activeSelf() != on) p->SetActive(on);
}

constexpr float kRowHeight = 40.0f, kRowGap = 6.0f; ///< canvas units

} // namespace

void Orvik_AIO::OnStart() {
    // A duplicate leaves before it sets live_ or subscribes, so its OnDestroy has nothing to undo.
    if (Orvik_AIO* live = instance.get(); live && live != this) {
        engine::Object::Destroy(&sceneObject());
        return;
    }
    instance = this;
    live_ = true;
    engine::Transform* root = transform().root();
    // The menu may be nested, so the top of its hierarchy is what gets kept.
    world().DontDestroyOnLoad(root ? &root->sceneObject() : &sceneObject());
    // Replaces any authored value. It must be read while the menu's own scene is still the active
    // one, since OnSceneLoaded and MenuSceneName rely on it later.
    aioSceneBuildIndex = world().activeScene().buildIndex();
    engine::Ref<Orvik_AIO> self(this);
    sceneLoaded_ = world().sceneLoaded.Connect([self](engine::Scene& scene) {
        if (Orvik_AIO* menu = self.get()) menu->OnSceneLoaded(scene);
    });
    MakeSceneButtons();
    WireBackButton();
    CheckPanels();
}

void Orvik_AIO::OnDestroy() {
    if (sceneLoaded_) {
        // The world may already be gone at shutdown, and then there is no signal left to
        // disconnect from.
        if (engine::World* w = engine::World::currentOrNull()) w->sceneLoaded.Disconnect(sceneLoaded_);
        sceneLoaded_ = 0;
    }
    // A duplicate on its way out must not clear the reference to the menu that stays.
    if (live_ && instance.get() == this) instance = nullptr;
}

void Orvik_AIO::OnSceneLoaded(engine::Scene& scene) {
    if (scene.buildIndex() == aioSceneBuildIndex) CheckPanels();
}

void Orvik_AIO::CheckPanels() {
    Show(levels, true);
    Show(photonLevels, true);
    Show(ZelvoLevels, true);
    Show(back, false);
}

// Hiding all four first lets `menu` be one of them: a scene button passes the back button, which
// is hidden and then shown again. Null leaves everything hidden.
void Orvik_AIO::ToggleMenu(engine::SceneObject* menu) {
    Show(levels, false);
    Show(photonLevels, false);
    Show(ZelvoLevels, false);
    Show(back, false);
    if (menu) menu->SetActive(true);
}

bool Orvik_AIO::PanelsShown() const {
    for (const auto* p : {&levels, &photonLevels, &ZelvoLevels})
        if (p->get() && p->get()->activeSelf()) return true;
    return false;
}

void Orvik_AIO::LoadLevel(const std::string& levelName) {
    // The hook runs before the load starts; an empty std::function tests false and is skipped.
    if (leaveNetworkBeforeLoad) leaveNetworkBeforeLoad(levelName, photonGameplaySceneName);
    // A second load replaces the handle of the first, so the bar follows the latest one.
    async = engine::SceneLoader::LoadSceneAsync(levelName);
}

void Orvik_AIO::OnUpdate() {
    engine::Slider* bar = slider.get();
    if (!bar) return;
    engine::SceneObject& o = bar->sceneObject();
    if (async && !async->isDone()) {
        if (!o.activeSelf()) o.SetActive(true);
        // Reached only while a load is unfinished; a finished load, or none at all, takes the
        // branch that hides the bar.
        bar->setValue(async->progress());
    } else if (o.activeSelf()) {
        o.SetActive(false);
    }
}

void Orvik_AIO::Quit() {
    world().Quit();
}

std::string Orvik_AIO::MenuSceneName() const {
    const engine::SceneTable* table = engine::SceneLoader::Table();
    // With five scenes in the table, indices 0 to 4 have a name, while -1 and 5 give an empty one.
    if (!table || aioSceneBuildIndex < 0 || static_cast<size_t>(aioSceneBuildIndex) >= table->scenes().size())
        return {};
    return table->scenes()[static_cast<size_t>(aioSceneBuildIndex)].name;
}

engine::SceneObject* Orvik_AIO::SceneButton(const std::string& sceneName) const {
    for (const auto* p : {&levels, &photonLevels, &ZelvoLevels})
        if (engine::SceneObject* panel = p->get())
            for (engine::Transform* child : panel->transform().children())
                if (child->sceneObject().name() == "Scene " + sceneName) return &child->sceneObject();
    // The "Scene " prefix searched for above must stay the same as the one MakeSceneButtons gives
    // its rows, and only direct children of a panel are looked at.
    return nullptr;
}

void Orvik_AIO::MakeSceneButtons() {
    const engine::SceneTable* table = engine::SceneLoader::Table();
    if (!table) return;
    // One counter per panel, so each panel stacks its rows from its own top.
    int rows[3] = {0, 0, 0};
    for (const engine::SceneEntry& entry : table->scenes()) {
        const std::string& p = entry.panel;
        const int which = p.empty() || p == "levels" ? 0
                          : p == "photonLevels"      ? 1
                          : p == "ZelvoLevels"       ? 2
                                                     : -1;
        // Both "none" and an unknown name arrive here as -1, but only the unknown name is logged.
        if (which < 0) {
            if (p != "none")
                engine::LogWarning("Orvik: the scene \"" + entry.name + "\" names no menu panel \"" + p +
                                   "\" (levels, photonLevels, ZelvoLevels or none); it is not listed");
            continue;
        }
        engine::SceneObject* panel = (which == 0 ? levels : which == 1 ? photonLevels : ZelvoLevels).get();
        if (!panel) continue;
        engine::SceneObject* row = engine::SceneObject::Create("Scene " + entry.name);
        row->transform().SetParent(&panel->transform(), false);
        auto* rt = row->AddComponent<engine::RectTransform>();
        rt->anchorMin = {0, 1};
        rt->anchorMax = {1, 1};
        rt->pivot = {0.5f, 1};
        // Rows step down by 46 units (40 high plus a gap of 6), so the first three sit at -48, -94
        // and -140.
        rt->anchoredPosition = {0, -48.0f - static_cast<float>(rows[which]++) * (kRowHeight + kRowGap)};
        rt->sizeDelta = {-20, kRowHeight};
        row->AddComponent<engine::Image>()->color = {0.16f, 0.30f, 0.52f, 0.95f};
        auto* button = row->AddComponent<engine::Button>();

        engine::SceneObject* label = engine::SceneObject::Create("Label");
        label->transform().SetParent(&row->transform(), false);
        label->AddComponent<engine::RectTransform>()->StretchToParent();
        auto* text = label->AddComponent<engine::Text>();
        text->text = entry.title.empty() ? entry.name : entry.title;
        text->fontSize = 18.0f;
        text->alignment = engine::TextAnchor::MiddleCenter;
        // The label covers the whole row, so it must not catch the pointer in place of the button.
        text->raycastTarget = false;

        engine::Ref<Orvik_AIO> self(this);
        // The click comes long after this loop, so the handler owns a copy of the name and no
        // reference to the table entry.
        const std::string name = entry.name;
        button->onClick.Connect([self, name] {
            Orvik_AIO* menu = self.get();
            if (!menu) return;
            menu->ToggleMenu(menu->back.get());
            menu->LoadLevel(name);
        });
    }
}

void Orvik_AIO::WireBackButton() {
    engine::SceneObject* b = back.get();
    engine::Button* button = b ? b->GetComponent<engine::Button>() : nullptr;
    if (!button) return;
    engine::Ref<Orvik_AIO> self(this);
    button->onClick.Connect([self] {
        Orvik_AIO* menu = self.get();
        if (!menu) return;
        const std::string name = menu->MenuSceneName();
        // The name is looked up at click time; when the menu's scene is not in the table the
        // button does nothing.
        if (!name.empty()) menu->LoadLevel(name);
    });
}
