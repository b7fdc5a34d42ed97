/*
 * Decides which scene a run starts in, loads it, and handles Esc afterwards. The Esc handler
 * depends on whether an Orvik_AIO menu is alive and which scene is active, so the same key can
 * quit, load the menu scene, or open and fold the panels.
 */
#include "apps/orvik-demo/DemoMenus.h"

#include "engine/assets/SceneLoader.h"
#include "engine/core/Core.h"
#include "engine/storage/SettingsStore.h"
#include "orvik/demo/Orvik_AIO.h"
#include "orvik/demo/Orvik_LevelLoader.h"
#include "orvik/demo/Orvik_StoredOptions.h"

#include <cstdio>
#include <vector>

namespace orvik_demo {

std::string DemoStartScene(const DemoOptions& o, bool interactive) {
    if (!o.scene.empty()) return o.scene;
    if (interactive && !o.garage && !o.onFoot) return kMenuScene;
    return kTrackScene;
}

bool StartDemoScene(const std::string& name) {
    // The table is checked before the test track's early return, so even that name must be listed.
    const engine::SceneTable* table = engine::SceneLoader::Table();
    if (!table || table->indexOf(name) < 0) {
        std::string names;
        if (table)
            for (const engine::SceneEntry& e : table->scenes()) names += (names.empty() ? "" : ", ") + e.name;
        std::fprintf(stderr, "orvik-demo: no scene \"%s\" in the scene table (%s)\n", name.c_str(),
                     names.empty() ? "the table did not load" : names.c_str());
        return false;
    }
    if (name == kTrackScene) return true;
    std::vector<engine::ContentError> errors;
    if (!engine::SceneLoader::LoadScene(name, &errors)) {
        std::fprintf(stderr, "orvik-demo: the scene \"%s\" did not load%s%s\n", name.c_str(),
                     errors.empty() ? "" : ": ", errors.empty() ? "" : errors.front().text().c_str());
        return false;
    }
    return true;
}

// Without a live menu the menu scene is recognised by its name; with one, by the build index the
// menu holds.
void OpenDemoMenu(engine::World& world) {
    Orvik_AIO* menu = Orvik_AIO::instance.get();
    if (!menu) {
        if (world.activeScene().name() == kMenuScene)
            world.Quit();
        else
            Orvik_LevelLoader::Load(kMenuScene);
        return;
    }
    if (world.activeScene().buildIndex() == menu->aioSceneBuildIndex) {
        world.Quit();
        return;
    }
    if (menu->PanelsShown())
        menu->ToggleMenu(menu->back.get());
    else
        menu->CheckPanels();
}

void RestoreDemoOptions(DemoOptions& o) {
    engine::SettingsStore& store = engine::SettingsStore::Default();
    if (!o.qualityGiven && store.HasKey(Orvik_StoredOptions::kQualityKey)) {
        const int q = store.GetInt(Orvik_StoredOptions::kQualityKey, o.quality);
        // A stored value outside 0 to 5 is ignored: 7 leaves the quality already in the options.
        if (q >= 0 && q <= 5) o.quality = q;
    }
}

} // namespace orvik_demo
