#pragma once
// The scene-wide registry: every vehicle that announced itself, which one the player drives, the
// vehicle camera that follows it, the main camera, the recorders and whether slow motion is on.
// Reach it through Orvik_Core::OrvikSceneManager() or Orvik_SceneManager::Instance().
//
// On creation it applies the settings' physics step, frame-rate cap and cursor lock; at its first
// frame it caches the terrains' texture-layer maps for the wheels' ground detection; it turns the
// input manager's slow-motion, record and replay events into actions.
//
// The player vehicle changes only through RegisterPlayer / DeRegisterPlayer (directly, through the
// Orvik facade, or on a spawn announcement while registerLastSpawnedVehicleAsPlayerVehicle is set).
// The change is announced (OnVehicleChanged) by the next per-frame step, not by RegisterPlayer.
//
// Known limits: the dashboard canvas, the on-foot character, the telemetry
// overlay and the customization statistics are optional companions; while their components are
// not part of the program, the steps that use them are skipped as for an absent reference (the
// handles below stay empty). Computer-driven vehicles are resolved to their controller through
// `aiVehicleResolver`, which the AI driver installs.
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Signal.h"
#include "engine/math/Math.h"
#include "orvik/foundation/Orvik_Singleton.h"

#include <functional>
#include <memory>
#include <vector>

namespace engine {
class Camera;
class Collider;
class TerrainCollider;
class TerrainData;
class PhysicsMaterial;
class SceneObject;
template <class T> class Fields;
} // namespace engine
class Orvik_CarControllerV4;
class Orvik_Camera;
class Orvik_AICarController;
class Orvik_Recorder;

class Orvik_SceneManager : public Orvik_Singleton<Orvik_SceneManager> {
public:
    Orvik_SceneManager();
    ~Orvik_SceneManager() override;
    std::string_view typeName() const override { return "Orvik_SceneManager"; }

    enum class RecordMode : int32_t { Neutral = 0, Play = 1, Record = 2 };

    /// Texture-layer map of one terrain, read once at start.
    struct Terrains {
        engine::Ref<engine::TerrainCollider> terrain;
        std::shared_ptr<engine::TerrainData> mTerrainData;
        /// Shared physics material of the terrain's collider (empty: the default material).
        engine::Ref<engine::PhysicsMaterial> terrainCollider;
        int alphamapWidth = 0;
        int alphamapHeight = 0;
        /// Weights [x][y][layer] of the whole map.
        std::vector<std::vector<std::vector<float>>> mSplatmapData;
        /// Element count of mSplatmapData / (width × height); 0 when width × height is 0.
        float mNumTextures = 0.0f;
    };

    // ------------------------------------------------------------------ fields (declaration order)
    engine::Ref<Orvik_CarControllerV4> activePlayerVehicle;     ///< the vehicle the player drives now
    engine::Ref<Orvik_Camera> activePlayerCamera;               ///< the vehicle camera following it
    engine::Ref<engine::Behaviour> activePlayerCanvas;          ///< the dashboard canvas, when one exists
    engine::Ref<engine::Camera> activeMainCamera;               ///< the current main camera
    engine::Ref<Orvik_CarControllerV4> lastActivePlayerVehicle; ///< previous frame's player vehicle
    bool registerLastSpawnedVehicleAsPlayerVehicle =
        true;                                  ///< each newly spawned vehicle becomes the player's
    bool disableUIWhenNoPlayerVehicle = false; ///< dashboard off while no controllable player vehicle
    bool loadCustomizationAtFirst = false;     ///< load stored tuning statistics on registration
    bool useRecord = false;                    ///< one recorder per vehicle; honour record and replay
    std::vector<engine::Ref<Orvik_Recorder>> allRecorders; ///< recorders on this object and children
    RecordMode recordMode = RecordMode::Neutral;           ///< mirror of the first recorder's mode
    float orgTimeScale = 1.0f;                             ///< time scale restored after slow motion
    static constexpr float slowMotionTimeScale = 0.2f;     ///< time scale while slow motion is held
    bool slowMotionActive = false;
    std::vector<engine::Ref<Orvik_CarControllerV4>> allVehicles;   ///< every spawned vehicle, each once
    engine::Ref<engine::Behaviour> activePlayerCharacter;          ///< the on-foot character, when one exists
    std::vector<engine::Ref<engine::TerrainCollider>> allTerrains; ///< active terrains found at start
    std::vector<Terrains> terrains;                                ///< one record per terrain, same order
    bool terrainsInitialized = false;                              ///< `terrains` is complete

    // ------------------------------------------------------------------ operations
    /// Makes `vehicle` the player vehicle; its canControl is left as it is.
    void RegisterPlayer(Orvik_CarControllerV4* vehicle);
    /// The same, then canControl ← isControllable.
    void RegisterPlayer(Orvik_CarControllerV4* vehicle, bool isControllable);
    /// The same, then the vehicle's SetEngine(engineState).
    void RegisterPlayer(Orvik_CarControllerV4* vehicle, bool isControllable, bool engineState);
    /// Takes control from the player vehicle, forgets it and detaches the camera from it.
    void DeRegisterPlayer();
    /// Selects behavior preset `index` (overrideBehavior on) and raises OnBehaviorChanged.
    void SetBehavior(int index);
    /// Asks the player camera for its next view.
    void ChangeCamera();
    /// Puts the player vehicle at rest at a new place (see the other overload).
    void Transport(const engine::Vector3& position, const engine::Quaternion& rotation);
    /// Puts `vehicle` at rest at `position`/`rotation`: velocities zero, gear 0, engine at idle,
    /// throttle 0, brake 1, no motor torque. No-op without a vehicle or with non-finite values.
    void Transport(Orvik_CarControllerV4* vehicle, const engine::Vector3& position,
                   const engine::Quaternion& rotation);
    void Record();
    void Play();
    void Stop();
    /// Ends slow motion: the time scale saved before it is restored.
    void RestoreTimeScale();

    // ------------------------------------------------------------------ event handlers
    void Orvik_Camera_OnZelvoCameraSpawned(engine::SceneObject* camera);
    void Orvik_CarControllerV4_OnOrvikPlayerSpawned(Orvik_CarControllerV4* vehicle);
    void Orvik_AI_OnOrvikAISpawned(Orvik_AICarController* aiController);
    void Orvik_CarControllerV4_OnOrvikPlayerDestroyed(Orvik_CarControllerV4* vehicle);
    void Orvik_AI_OnOrvikAIDestroyed(Orvik_AICarController* aiController);
    void OnSlowMotion(bool state);
    void OnRecord();
    void OnReplay();
    /// Stores the provider's new main camera.
    void MainCameraChanged(engine::Camera* camera);

    /// The vehicle an AI controller drives; installed by the AI driver. Without it computer-driven
    /// announcements are ignored.
    using AIVehicleResolver = std::function<Orvik_CarControllerV4*(Orvik_AICarController*)>;
    static inline AIVehicleResolver aiVehicleResolver;
    /// Loads the stored tuning statistics into a vehicle (loadCustomizationAtFirst); installed by
    /// the customization library. Without it nothing is loaded.
    using CustomizationStatsLoader = std::function<void(Orvik_CarControllerV4*)>;
    static inline CustomizationStatsLoader customizationStatsLoader;

    /// List and recorder bookkeeping of a computer-driven vehicle (the AI announcement resolved).
    void AISpawned(Orvik_CarControllerV4* vehicle);
    void AIDestroyed(Orvik_CarControllerV4* vehicle);

    // routines
    engine::Routine GetAllTerrains();
    engine::Routine CheckRecorders();

    static void Describe(engine::Fields<Orvik_SceneManager>& f);

protected:
    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnStart() override;
    void OnUpdate() override;

private:
    void AddVehicle(Orvik_CarControllerV4* vehicle);
    void RemoveVehicle(Orvik_CarControllerV4* vehicle);
    /// allRecorders from the recorders on this object and its active children.
    void RebuildRecorders();
    void FindPlayerCamera();

    std::vector<std::pair<int, engine::Connection>> connections_;
    engine::Connection mainCameraConnection_ = 0;
};

/// Registers Orvik_SceneManager by name for content files.
void Orvik_RegisterSceneManagerType();
