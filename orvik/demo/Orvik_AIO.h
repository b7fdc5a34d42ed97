#pragma once
// The demo's scene menu, the one object that lives across scene loads: three panels of scene
// buttons (levels, photonLevels, ZelvoLevels), a back button and a loading bar. A second menu
// arriving with a newly loaded scene destroys itself; the first one stays.
//
// The scene buttons are made at the first frame from the scene table (engine::SceneLoader): each
// row goes into the panel its "panel" member names ("levels" when it names none; "none" lists it
// nowhere). A scene button loads its scene and folds the menu down to the back button; the back
// button loads the menu's own scene, where the panels open again.
#include "engine/assets/Reflection.h"
#include "engine/assets/SceneLoader.h"
#include "orvik/foundation/Orvik_Core.h"

#include <functional>
#include <memory>
#include <string>

namespace engine {
class Slider;
class Scene;
} // namespace engine

class Orvik_AIO : public Orvik_Core {
public:
    std::string_view typeName() const override { return "Orvik_AIO"; }

    static inline engine::Ref<Orvik_AIO> instance; ///< the live menu
    int32_t aioSceneBuildIndex = -1;               ///< build index of the menu's own scene
    engine::Ref<engine::SceneObject> levels, photonLevels, ZelvoLevels; ///< panels of scene buttons
    std::string photonGameplaySceneName = "Orvik_City_Photon_PUN2";
    engine::Ref<engine::SceneObject> back;         ///< the back button
    std::shared_ptr<engine::AsyncOperation> async; ///< the scene load in progress, or none
    engine::Ref<engine::Slider> slider;            ///< the loading bar

    /// What the multiplayer client does before a load of `levelName`: when connected and the level
    /// is not `photonGameplaySceneName`, switch off its automatic scene synchronisation and
    /// disconnect. Installed by the multiplayer package; until then a load touches no connection.
    static inline std::function<void(const std::string& levelName,
                                     const std::string& photonGameplaySceneName)>
        leaveNetworkBeforeLoad;

    /// Shows the three panels and hides the back button.
    void CheckPanels();
    /// Hides the panels and the back button, then shows `menu`.
    void ToggleMenu(engine::SceneObject* menu);
    /// Starts loading `levelName` asynchronously in place of the current scene (kept in `async`).
    void LoadLevel(const std::string& levelName);
    void Quit();

    /// True while any of the three panels shows.
    bool PanelsShown() const;
    /// Name of the menu's own scene in the scene table (empty when it is not there).
    std::string MenuSceneName() const;
    /// The scene button made for `sceneName` (null when the table has no such row in a panel).
    engine::SceneObject* SceneButton(const std::string& sceneName) const;

    static void Describe(engine::Fields<Orvik_AIO>& f);

protected:
    void OnStart() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    void OnSceneLoaded(engine::Scene& scene);
    void MakeSceneButtons();
    void WireBackButton();
    engine::Connection sceneLoaded_ = 0;
    bool live_ = false; ///< this is the instance (a duplicate never subscribes)
};
