/*
 * Keeps the scene-wide state of the vehicle system: the player's vehicle, camera and dashboard,
 * the known vehicles and recorders, the terrain layer maps and the slow-motion time scale.
 * OnCreate applies settings and collects first references; OnEnable attaches the handlers through
 * which Orvik_Events delivers spawns, destructions and driver commands. A spawned vehicle goes
 * through AddVehicle, which provides a recorder when recording is in use, and may then become the
 * player's through RegisterPlayer. OnUpdate polls for a changed player vehicle and announces it.
 * OnDisable detaches the hub handlers and ends slow motion.
 */
#include "orvik/foundation/Orvik_SceneManager.h"

#include "engine/assets/Reflection.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/TerrainData.h"
#include "engine/physics/WheelCollider.h"
#include "engine/platform/Window.h"
#include "engine/render/Camera.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/camera/Orvik_MainCameraProvider.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/replay/Orvik_Recorder.h"
#include "orvik/ui/Orvik_UI_DashboardDisplay.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>
#include <cmath>

namespace {
// Tags a stored connection with its signal, because the token alone does not tell OnDisable where
// to disconnect it. A new tag needs its own case there; otherwise the default branch skips it and
// the handler stays attached.
enum HubEvent {
    kCameraSpawned,
    kPlayerSpawned,
    kAISpawned,
    kPlayerDestroyed,
    kAIDestroyed,
    kSlowMotion,
    kRecord,
    kReplay,
};
} // namespace

template <> struct engine::EnumNames<Orvik_SceneManager::RecordMode> {
    static constexpr const char* names[] = {"Neutral", "Play", "Record"};
};

Orvik_SceneManager::Orvik_SceneManager() = default;
Orvik_SceneManager::~Orvik_SceneManager() = default;

void Orvik_SceneManager::Describe(engine::Fields<Orvik_SceneManager>& f) {
    using S = Orvik_SceneManager;
    // Only references and options are listed; the vehicle, recorder and terrain lists are rebuilt
    // at run time and stay out of reflection.
    f.field("activePlayerVehicle", &S::activePlayerVehicle);
    f.field("activePlayerCamera", &S::activePlayerCamera);
    f.field("activeMainCamera", &S::activeMainCamera);
    f.field("registerLastSpawnedVehicleAsPlayerVehicle", &S::registerLastSpawnedVehicleAsPlayerVehicle);
    f.field("disableUIWhenNoPlayerVehicle", &S::disableUIWhenNoPlayerVehicle);
    f.field("loadCustomizationAtFirst", &S::loadCustomizationAtFirst);
    f.field("useRecord", &S::useRecord);
    f.field("recordMode", &S::recordMode);
}

void Orvik_RegisterSceneManagerType() {
    engine::RegisterComponent<Orvik_SceneManager>("Orvik_SceneManager");
}

// ---------------------------------------------------------------------------------------- lifecycle

void Orvik_SceneManager::OnCreate() {
    Orvik_Settings* settings = Settings();
    if (settings) {
        if (settings->overrideFixedTimeStep) engine::Time::setFixedDeltaTime(settings->fixedTimeStep);
        if (settings->overrideFPS) engine::Time::setTargetFrameRate(settings->maxFPS);
        // The telemetry overlay is built from its template when the program has one.
        if (settings->useTelemetry && !settings->OrvikTelemetry.empty()) {
            auto telemetry = engine::Resources::TryLoad<engine::Template>(settings->OrvikTelemetry);
            if (telemetry.value)
                engine::Instantiate(*telemetry.value, engine::Vector3::zero(),
                                    engine::Quaternion::identity());
        }
    }
    // A camera assigned beforehand wins; the scene is searched only when there is none.
    if (!activePlayerCamera) FindPlayerCamera();
    activeMainCamera = Orvik_MainCameraProvider::MainCamera();
    // The handler captures this object, so the token is kept and given back in OnDestroy.
    mainCameraConnection_ =
        Orvik_MainCameraProvider::AddMainCameraChanged([this](engine::Camera* c) { MainCameraChanged(c); });
    if (Orvik_UI_DashboardDisplay* canvas = world().FindObjectOfType<Orvik_UI_DashboardDisplay>())
        activePlayerCanvas = canvas;
    // Read after the settings were applied. It gives OnSlowMotion a scale to return to even if a
    // release arrives before the first press.
    orgTimeScale = engine::Time::timeScale();
    if (settings && settings->lockAndUnlockCursor) {
        if (auto* window = world().GetSubsystem<engine::Window>())
            window->SetCursorLock(engine::CursorLockMode::Locked);
    }
}

void Orvik_SceneManager::OnEnable() {
    // Handlers attached in this order; detached in OnDisable.
    connections_.clear();
    // Each handler captures this object, so its token must be stored here to be detached again; a
    // connection made without an entry would outlive the component.
    connections_.push_back(
        {kCameraSpawned, Orvik_Events::OnZelvoCameraSpawned.Connect(
                             [this](engine::SceneObject* o) { Orvik_Camera_OnZelvoCameraSpawned(o); })});
    connections_.push_back(
        {kPlayerSpawned, Orvik_Events::OnOrvikPlayerSpawned.Connect([this](Orvik_CarControllerV4* v) {
             Orvik_CarControllerV4_OnOrvikPlayerSpawned(v);
         })});
    connections_.push_back(
        {kAISpawned, Orvik_Events::OnOrvikAISpawned.Connect(
                         [this](Orvik_AICarController* a) { Orvik_AI_OnOrvikAISpawned(a); })});
    connections_.push_back(
        {kPlayerDestroyed, Orvik_Events::OnOrvikPlayerDestroyed.Connect([this](Orvik_CarControllerV4* v) {
             Orvik_CarControllerV4_OnOrvikPlayerDestroyed(v);
         })});
    connections_.push_back(
        {kAIDestroyed, Orvik_Events::OnOrvikAIDestroyed.Connect(
                           [this](Orvik_AICarController* a) { Orvik_AI_OnOrvikAIDestroyed(a); })});
    connections_.push_back(
        {kSlowMotion, Orvik_Events::OnSlowMotion.Connect([this](bool s) { OnSlowMotion(s); })});
    connections_.push_back({kRecord, Orvik_Events::OnRecord.Connect([this] { OnRecord(); })});
    connections_.push_back({kReplay, Orvik_Events::OnReplay.Connect([this] { OnReplay(); })});
    // The on-foot character's own spawn and destruction events join once the character exists.
}

void Orvik_SceneManager::OnDisable() {
    for (auto [event, id] : connections_) {
        switch (event) {
        case kCameraSpawned:
            Orvik_Events::OnZelvoCameraSpawned.Disconnect(id);
            break;
        case kPlayerSpawned:
            Orvik_Events::OnOrvikPlayerSpawned.Disconnect(id);
            break;
        case kAISpawned:
            Orvik_Events::OnOrvikAISpawned.Disconnect(id);
            break;
        case kPlayerDestroyed:
            Orvik_Events::OnOrvikPlayerDestroyed.Disconnect(id);
            break;
        case kAIDestroyed:
            Orvik_Events::OnOrvikAIDestroyed.Disconnect(id);
            break;
        case kSlowMotion:
            Orvik_Events::OnSlowMotion.Disconnect(id);
            break;
        case kRecord:
            Orvik_Events::OnRecord.Disconnect(id);
            break;
        case kReplay:
            Orvik_Events::OnReplay.Disconnect(id);
            break;
        default:
            break;
        }
    }
    connections_.clear();
    // With the handlers gone the release of a held slow-motion command can no longer arrive, so
    // the time scale is put back here; otherwise the whole game would stay slowed.
    RestoreTimeScale();
    slowMotionActive = false;
}

void Orvik_SceneManager::OnDestroy() {
    Orvik_Singleton<Orvik_SceneManager>::OnDestroy();
    // This subscription runs from OnCreate to OnDestroy, so unlike the hub handlers it keeps
    // activeMainCamera current while the component is disabled.
    Orvik_MainCameraProvider::RemoveMainCameraChanged(mainCameraConnection_);
    mainCameraConnection_ = 0;
}

void Orvik_SceneManager::OnStart() {
    StartRoutine(GetAllTerrains());
}

void Orvik_SceneManager::OnUpdate() {
    // The last vehicle is remembered across gaps without a player vehicle: going from A to none
    // and back to A raises nothing, while A, none, B raises one event when B appears.
    if (Orvik_CarControllerV4* vehicle = activePlayerVehicle.get()) {
        if (vehicle != lastActivePlayerVehicle.get()) Orvik_Events::Event_OnVehicleChanged();
        // Stores the vehicle read before the event was raised. If a handler registers another one
        // meanwhile, the next update still sees a difference and announces it.
        lastActivePlayerVehicle = vehicle;
    }
    if (disableUIWhenNoPlayerVehicle) {
        if (auto* canvas = dynamic_cast<Orvik_UI_DashboardDisplay*>(activePlayerCanvas.get())) {
            const Orvik_CarControllerV4* v = activePlayerVehicle.get();
            using D = Orvik_UI_DashboardDisplay::DisplayType;
            // A vehicle that cannot be driven switches the display off, even out of Customization.
            // While it can be driven, Customization is left alone and any other mode becomes Full.
            if (v && v->canControl && v->sceneObject().activeInHierarchy() && v->enabled()) {
                if (canvas->displayType != D::Customization) canvas->displayType = D::Full;
            } else {
                canvas->displayType = D::Off;
            }
        }
    }
    // The first recorder stands for the whole list, since Record, Play and Stop address all of
    // them. Without a first recorder, recordMode keeps its last value.
    if (useRecord && !allRecorders.empty() && allRecorders.front()) {
        // The two enumerations number Record and Play the other way round: map by name.
        switch (allRecorders.front()->mode) {
        case Orvik_Recorder::RecorderMode::Neutral:
            recordMode = RecordMode::Neutral;
            break;
        case Orvik_Recorder::RecorderMode::Record:
            recordMode = RecordMode::Record;
            break;
        case Orvik_Recorder::RecorderMode::Play:
            recordMode = RecordMode::Play;
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------- terrains

engine::Routine Orvik_SceneManager::GetAllTerrains() {
    // Waiting a physics step gives the scene's terrains time to come up before they are collected.
    co_await engine::NextPhysicsStep{};
    allTerrains.clear();
    for (engine::TerrainCollider* t : world().FindObjectsOfType<engine::TerrainCollider>())
        allTerrains.emplace_back(t);
    co_await engine::NextPhysicsStep{};

    if (allTerrains.empty()) co_return;
    // A collider may have vanished during the second wait. One that is gone or has no data ends
    // the routine, leaving terrains and terrainsInitialized as they were.
    for (auto& t : allTerrains)
        if (!t || !t->terrainData()) co_return;

    // Filled apart and moved in whole, so terrains never holds a partly built list, and the flag
    // is set only after it is in place.
    std::vector<Terrains> built;
    built.reserve(allTerrains.size());
    for (auto& t : allTerrains) {
        Terrains record;
        record.terrain = t;
        record.mTerrainData = t->terrainData();
        // Holds the collider's physics material despite the field's name; a TerrainFrictions entry
        // identifies its terrain by that same kind of material.
        record.terrainCollider = t->sharedMaterial();
        record.alphamapWidth = record.mTerrainData->alphamapWidth();
        record.alphamapHeight = record.mTerrainData->alphamapHeight();
        const int layers = record.mTerrainData->alphamapLayers();
        const int w = record.alphamapWidth, h = record.alphamapHeight;
        // Indexed as [x][y][layer]. Negative sizes are clamped to zero before the cast, which
        // would otherwise turn them into huge counts.
        record.mSplatmapData.assign(static_cast<size_t>(std::max(0, w)),
                                    std::vector<std::vector<float>>(static_cast<size_t>(std::max(0, h)),
                                                                    std::vector<float>(std::max(0, layers))));
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                for (int l = 0; l < layers; ++l)
                    record.mSplatmapData[x][y][l] = record.mTerrainData->GetAlphamap(x, y, l);
        // Widened before multiplying, so a large map does not overflow int.
        const long long area = static_cast<long long>(w) * h;
        // Comes out as the layer count: 512 x 512 cells give 262144, times 4 layers 1048576,
        // divided by the area 4.0. An empty map gives 0 instead of a division by zero.
        record.mNumTextures = area > 0 ? static_cast<float>(area * layers) / static_cast<float>(area) : 0.0f;
        built.push_back(std::move(record));
    }
    terrains = std::move(built);
    terrainsInitialized = true;
}

// ---------------------------------------------------------------------------------------- registration

void Orvik_SceneManager::FindPlayerCamera() {
    // When the search finds nothing, the current reference stays untouched.
    if (Orvik_Camera* camera = world().FindObjectOfType<Orvik_Camera>()) activePlayerCamera = camera;
}

void Orvik_SceneManager::RegisterPlayer(Orvik_CarControllerV4* vehicle) {
    // The vehicle it replaces loses control unless something else drives it.
    Orvik_CarControllerV4* previous = activePlayerVehicle.get();
    // The previous vehicle keeps its control if the new one is null, no longer alive or externally
    // controlled, or if it is itself externally controlled or fed by overridden inputs.
    // Registering the same vehicle again changes no control flag either.
    if (vehicle && vehicle->alive() && !vehicle->externalController && previous && previous != vehicle &&
        !previous->externalController && !previous->overrideInputs)
        previous->canControl = false;

    if (!activePlayerCamera) FindPlayerCamera();
    activePlayerVehicle = vehicle;
    if (Orvik_Camera* camera = activePlayerCamera.get()) camera->SetTarget(vehicle);
    // Runs on each registration, not just the first, and after the vehicle has become the active
    // one, so the loader finds it registered.
    if (loadCustomizationAtFirst && customizationStatsLoader)
        if (Orvik_CarControllerV4* v = activePlayerVehicle.get()) customizationStatsLoader(v);
}

void Orvik_SceneManager::RegisterPlayer(Orvik_CarControllerV4* vehicle, bool isControllable) {
    // The shorter overload runs first, so the flag set here has the last word over anything it or
    // the customization loader did to canControl.
    RegisterPlayer(vehicle);
    if (Orvik_CarControllerV4* v = activePlayerVehicle.get()) v->canControl = isControllable;
}

void Orvik_SceneManager::RegisterPlayer(Orvik_CarControllerV4* vehicle, bool isControllable,
                                        bool engineState) {
    RegisterPlayer(vehicle, isControllable);
    // The engine state comes last, once the vehicle is registered and its control flag is settled.
    if (Orvik_CarControllerV4* v = activePlayerVehicle.get()) v->SetEngine(engineState);
}

void Orvik_SceneManager::DeRegisterPlayer() {
    // Control must be taken away before the reset, which drops the reference to the vehicle.
    // OnUpdate raises no vehicle change for the empty state, but it does turn the dashboard off if
    // disableUIWhenNoPlayerVehicle is set.
    if (Orvik_CarControllerV4* v = activePlayerVehicle.get()) v->canControl = false;
    activePlayerVehicle.reset();
    if (Orvik_Camera* camera = activePlayerCamera.get()) camera->RemoveTarget();
}

void Orvik_SceneManager::SetBehavior(int index) {
    if (Orvik_Settings* settings = Settings()) {
        // The choice is written into the settings object, not into this manager, so it must be
        // stored before the event below lets handlers react to it.
        settings->overrideBehavior = true;
        settings->behaviorSelectedIndex = index;
    }
    Orvik_Events::Event_OnBehaviorChanged();
}

void Orvik_SceneManager::ChangeCamera() {
    if (Orvik_Camera* camera = activePlayerCamera.get()) camera->ChangeCamera();
}

// ---------------------------------------------------------------------------------------- announcements

void Orvik_SceneManager::AddVehicle(Orvik_CarControllerV4* vehicle) {
    // A vehicle already listed leaves here, so repeated announcements add neither a second entry
    // nor a second recorder. It also means a vehicle listed while useRecord was off gets no
    // recorder from a later call.
    for (auto& v : allVehicles)
        if (v.get() == vehicle) return;
    allVehicles.emplace_back(vehicle);
    if (!useRecord) return;
    // The list is refreshed first, so a recorder already present on this object or its children is
    // found and reused rather than doubled.
    RebuildRecorders();
    for (auto& r : allRecorders)
        if (r && r->CarController() == vehicle) return;
    // Placed on the manager's own object because that is where RebuildRecorders searches; a
    // recorder added elsewhere would drop out of the list at the next rebuild.
    auto* recorder = sceneObject().AddComponent<Orvik_Recorder>();
    recorder->SetCarController(vehicle);
    allRecorders.emplace_back(recorder);
}

void Orvik_SceneManager::RebuildRecorders() {
    allRecorders.clear();
    for (Orvik_Recorder* r : sceneObject().GetComponentsInChildren<Orvik_Recorder>(false))
        allRecorders.emplace_back(r);
}

void Orvik_SceneManager::RemoveVehicle(Orvik_CarControllerV4* vehicle) {
    // Also drops entries whose vehicle has gone without an announcement, so each removal tidies
    // the whole list.
    allVehicles.erase(std::remove_if(allVehicles.begin(), allVehicles.end(),
                                     [vehicle](const engine::Ref<Orvik_CarControllerV4>& v) {
                                         return v.get() == vehicle || !v;
                                     }),
                      allVehicles.end());
}

void Orvik_SceneManager::Orvik_CarControllerV4_OnOrvikPlayerSpawned(Orvik_CarControllerV4* vehicle) {
    // The spawn event comes at the end of the enabling frame, by which time the vehicle may
    // already have been destroyed.
    if (!vehicle || !vehicle->alive()) return;
    AddVehicle(vehicle);
    StartRoutine(CheckRecorders());
    // The latest spawn takes over: if A and then B appear, B ends up as the player vehicle and A
    // loses control, subject to the conditions in RegisterPlayer.
    if (registerLastSpawnedVehicleAsPlayerVehicle) RegisterPlayer(vehicle);
    // Handing the player camera to the vehicle's enter/exit component needs the on-foot system.
}

void Orvik_SceneManager::AISpawned(Orvik_CarControllerV4* vehicle) {
    if (!vehicle || !vehicle->alive()) return;
    AddVehicle(vehicle);
    if (useRecord) StartRoutine(CheckRecorders());
}

void Orvik_SceneManager::AIDestroyed(Orvik_CarControllerV4* vehicle) {
    // No liveness check here, as a vehicle being destroyed must still be removed; the removal only
    // compares pointers and does not touch the vehicle.
    RemoveVehicle(vehicle);
    StartRoutine(CheckRecorders());
}

void Orvik_SceneManager::Orvik_AI_OnOrvikAISpawned(Orvik_AICarController* aiController) {
    // The event carries the AI component, while the lists hold vehicles. The resolver translates
    // between them, and until one is set AI spawns are ignored.
    if (aiController && aiVehicleResolver) AISpawned(aiVehicleResolver(aiController));
}

void Orvik_SceneManager::Orvik_CarControllerV4_OnOrvikPlayerDestroyed(Orvik_CarControllerV4* vehicle) {
    RemoveVehicle(vehicle);
    StartRoutine(CheckRecorders());
}

void Orvik_SceneManager::Orvik_AI_OnOrvikAIDestroyed(Orvik_AICarController* aiController) {
    // If the resolver returns null, the call still clears out empty entries and starts the
    // recorder check.
    if (aiController && aiVehicleResolver) AIDestroyed(aiVehicleResolver(aiController));
}

engine::Routine Orvik_SceneManager::CheckRecorders() {
    if (!useRecord) co_return;
    co_await engine::NextPhysicsStep{};
    // Rebuild from this object and its active children, destroying recorders whose vehicle is gone.
    RebuildRecorders();
    // Destroying does not alter allRecorders, so the loop can safely walk it; the destroyed
    // entries leave the list with the rebuild after the next wait.
    for (auto& r : allRecorders) {
        Orvik_CarControllerV4* car = r ? r->CarController() : nullptr;
        if (r && (!car || !car->alive())) engine::Object::Destroy(r.get());
    }
    co_await engine::NextPhysicsStep{};
    RebuildRecorders();
}

void Orvik_SceneManager::Orvik_Camera_OnZelvoCameraSpawned(engine::SceneObject* camera) {
    if (!camera || !camera->alive()) return;
    // A camera object without the Orvik_Camera component leaves the player camera as it is.
    if (Orvik_Camera* rig = camera->GetComponent<Orvik_Camera>()) activePlayerCamera = rig;
}

void Orvik_SceneManager::MainCameraChanged(engine::Camera* camera) {
    activeMainCamera = camera;
}

// ---------------------------------------------------------------------------------------- slow motion

void Orvik_SceneManager::OnSlowMotion(bool state) {
    if (state) {
        const float current = engine::Time::timeScale();
        // The tolerance is relative: with a slow scale of 0.2 and the clock at 0.2 it is 2e-7,
        // enough to absorb float rounding.
        const bool alreadySlow = std::fabs(current - slowMotionTimeScale) <=
                                 1e-6f * std::max(std::fabs(current), slowMotionTimeScale);
        // The scale is saved on the first press only. Starting at 1.0 with a slow scale of 0.2, a
        // press saves 1.0 and sets 0.2; a second press finds the flag set and keeps 1.0. Saving
        // again would store 0.2, and the release could never return to full speed.
        if (!slowMotionActive && !alreadySlow) orgTimeScale = current;
        engine::Time::setTimeScale(slowMotionTimeScale);
        slowMotionActive = true;
    } else {
        slowMotionActive = false;
        engine::Time::setTimeScale(orgTimeScale);
    }
}

void Orvik_SceneManager::RestoreTimeScale() {
    // Unlike a release in OnSlowMotion, this touches the clock only while slow motion is on, so
    // disabling the manager does not undo a scale set by other code.
    if (slowMotionActive) engine::Time::setTimeScale(orgTimeScale);
    slowMotionActive = false;
}

// ---------------------------------------------------------------------------------------- record and replay

void Orvik_SceneManager::OnRecord() {
    Record();
}
void Orvik_SceneManager::OnReplay() {
    Play();
}

// Every recorder in list order; the list is copied first, as a recorder's call may change it.
void Orvik_SceneManager::Record() {
    if (!useRecord || allRecorders.empty()) return;
    // An entry whose recorder has gone since the last rebuild is empty and is skipped.
    for (auto r : std::vector<engine::Ref<Orvik_Recorder>>(allRecorders))
        if (r) r->Record();
}
void Orvik_SceneManager::Play() {
    if (!useRecord || allRecorders.empty()) return;
    for (auto r : std::vector<engine::Ref<Orvik_Recorder>>(allRecorders))
        if (r) r->Play();
}
// No hub event leads here; unlike Record and Play, stopping takes a direct call.
void Orvik_SceneManager::Stop() {
    if (!useRecord || allRecorders.empty()) return;
    for (auto r : std::vector<engine::Ref<Orvik_Recorder>>(allRecorders))
        if (r) r->Stop();
}

// ---------------------------------------------------------------------------------------- transport

void Orvik_SceneManager::Transport(const engine::Vector3& position, const engine::Quaternion& rotation) {
    // Without an active player vehicle this passes null, and the other overload returns without
    // doing anything.
    Transport(activePlayerVehicle.get(), position, rotation);
}

void Orvik_SceneManager::Transport(Orvik_CarControllerV4* vehicle, const engine::Vector3& position,
                                   const engine::Quaternion& rotation) {
    if (!vehicle || !vehicle->alive()) return;
    // Checked before anything is changed, so a refused call leaves the vehicle as it was. A NaN
    // position would otherwise spread through the physics state.
    if (!engine::IsFinite(position) || !engine::IsFinite(rotation)) {
        engine::LogWarning("Orvik: Transport refused a non-finite position or rotation");
        return;
    }
    engine::RigidBody* body = vehicle->Rigid();
    if (body) {
        body->setVelocity(engine::Vector3::zero());
        body->setAngularVelocity(engine::Vector3::zero());
        body->MovePosition(position);
        body->MoveRotation(rotation);
    } else {
        vehicle->transform().SetPositionAndRotation(position, rotation);
    }

    // Puts the drivetrain into a resting state: gear index 0, lowest engine speed, no throttle and
    // the brake fully applied, so the vehicle does not drive on from its new place.
    vehicle->currentGear = 0;
    vehicle->engineRPM = vehicle->minEngineRPM;
    vehicle->throttleInput = 0.0f;
    vehicle->brakeInput = 1.0f;

    // Torque set before the move would still turn the wheels, so it is cleared on each one that
    // has a collider.
    for (auto& wheel : vehicle->AllWheelColliders())
        if (wheel && wheel->WheelCollider()) wheel->WheelCollider()->setMotorTorque(0.0f);

    // Cleared once more after the move, so the body ends at rest whatever the calls in between did
    // to its velocity.
    if (body) {
        body->setVelocity(engine::Vector3::zero());
        body->setAngularVelocity(engine::Vector3::zero());
    }
    // Bodies attached below the vehicle carry their own velocity and would tug at it after the
    // stop. Passing true includes inactive children; the main body is skipped as already done.
    for (engine::RigidBody* other : vehicle->sceneObject().GetComponentsInChildren<engine::RigidBody>(true)) {
        if (other == body) continue;
        other->setVelocity(engine::Vector3::zero());
        other->setAngularVelocity(engine::Vector3::zero());
    }
    // Brings physics in line with the changed transforms now, which matters most for the branch
    // without a body, where only the transform was set.
    engine::Physics::SyncTransforms();
}
