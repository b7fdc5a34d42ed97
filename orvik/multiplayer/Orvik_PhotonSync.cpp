/*
 * Streams the owner's vehicle state and replays it on the other clients' copies. Writing takes the
 * values straight from the car; reading only fills this component's fields and never writes to the
 * car. The physics step then works from those fields: RemoteMovement pulls the body toward the
 * predicted pose and RemoteInputs hands the rest to the controller. The steps therefore run on
 * between updates, with the last accepted state as their source. OnEnable seeds the fields from
 * the vehicle itself, so a step that comes before the first update has sensible values.
 */
#include "orvik/multiplayer/Orvik_PhotonSync.h"

#include "engine/physics/RigidBody.h"
#include "engine/render/Camera.h"
#include "engine/storage/SettingsStore.h"
#include "engine/ui/WorldText.h"
#include "orvik/camera/Orvik_MainCameraProvider.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <algorithm>
#include <cmath>

using engine::Quaternion;
using engine::Vector3;
namespace net = engine::net;

ORVIK_REGISTER_COMPONENT(Orvik_PhotonSync)

void Orvik_PhotonSync::Describe(engine::Fields<Orvik_PhotonSync>& f) {
    f.field("sendRate", &Orvik_PhotonSync::sendRate);
    f.field("teleportDistanceThreshold", &Orvik_PhotonSync::teleportDistanceThreshold);
    f.field("lagCompensationTime", &Orvik_PhotonSync::lagCompensationTime);
    f.field("positionInterpolationSpeed", &Orvik_PhotonSync::positionInterpolationSpeed);
    f.field("rotationInterpolationSpeed", &Orvik_PhotonSync::rotationInterpolationSpeed);
    f.field("useExtrapolation", &Orvik_PhotonSync::useExtrapolation);
    f.field("maxExtrapolationTime", &Orvik_PhotonSync::maxExtrapolationTime);
    f.field("useVelocitySmoothing", &Orvik_PhotonSync::useVelocitySmoothing);
    f.field("velocityDampening", &Orvik_PhotonSync::velocityDampening);
    f.field("createNameText", &Orvik_PhotonSync::createNameText);
    f.field("carController", &Orvik_PhotonSync::carController);
}

namespace {
/// The rotation of angular velocity `w` (rad/s) held for `seconds`, as Euler angles in degrees.
Quaternion Turn(const Vector3& w, float seconds) {
    // 57.29578 is 180/π: 1 rad/s about y held for 0.1 s gives about 5.7 degrees.
    return Quaternion::Euler(w * (seconds * 57.29578f));
}
float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
} // namespace

engine::NetView* Orvik_PhotonSync::photonView() const {
    return GetComponentInParent<engine::NetView>();
}

// A vehicle without a view has no other owner, so it counts as local and is never moved as a
// remote copy.
bool Orvik_PhotonSync::IsMine() const {
    engine::NetView* v = photonView();
    return !v || v->IsMine();
}

void Orvik_PhotonSync::OnCreate() {
    carController = engine::Ref<Orvik_CarControllerV4>(GetComponentInParent<Orvik_CarControllerV4>());
    const double now = engine::Time::time();
    // Fills every slot with the starting pose at rest, so none describes the world origin before
    // an update has arrived.
    for (NetworkState& s : stateBuffer)
        s = {transform().position(), transform().rotation(), {}, {}, static_cast<float>(now)};
    mCamera = engine::Ref<engine::Camera>(Orvik_MainCameraProvider::MainCamera());
    // The handler holds a reference instead of a bare `this` and checks it at each call, so a
    // camera change does nothing once the component can no longer be reached.
    engine::Ref<Orvik_PhotonSync> self(this);
    cameraChanged_ = Orvik_MainCameraProvider::AddMainCameraChanged([self](engine::Camera* c) {
        if (Orvik_PhotonSync* s = self.get()) s->mCamera = engine::Ref<engine::Camera>(c);
    });
}

void Orvik_PhotonSync::OnDestroy() {
    Orvik_MainCameraProvider::RemoveMainCameraChanged(cameraChanged_);
}

void Orvik_PhotonSync::OnEnable() {
    if (engine::NetClient* c = engine::NetClient::Current()) c->AddCallbackTarget(*this);
    // Until an update arrives a copy is steered toward these targets. Left at their defaults they
    // would send it to the world origin.
    targetPosition = transform().position();
    targetRotation = transform().rotation();
    // RemoteInputs may also run before the first update. With engineRunning at its default of
    // false, for instance, it would switch off a copy whose engine is running.
    if (Orvik_CarControllerV4* car = carController.get()) {
        gasInput = car->throttleInput;
        brakeInput = car->brakeInput;
        steerInput = car->steerInput;
        handbrakeInput = car->handbrakeInput;
        boostInput = car->boostInput;
        clutchInput = car->clutchInput;
        engineRPM = car->engineRPM;
        gear = car->currentGear;
        direction = car->direction;
        engineRunning = car->engineRunning;
        lowBeamHeadLightsOn = car->lowBeamHeadLightsOn;
        highBeamHeadLightsOn = car->highBeamHeadLightsOn;
        using I = Orvik_CarControllerV4::IndicatorsOn;
        indicatorsLeft = car->indicatorsOn == I::Left;
        indicatorsRight = car->indicatorsOn == I::Right;
        indicatorsAll = car->indicatorsOn == I::All;
    }
    ApplyOwnership();
}

void Orvik_PhotonSync::OnDisable() {
    if (engine::NetClient* c = engine::NetClient::Current()) c->RemoveCallbackTarget(*this);
}

void Orvik_PhotonSync::OnStart() {
    if (engine::NetView* v = photonView()) {
        bool listed = false;
        // The content may already list this component on the view, so it is added only when
        // absent.
        for (const auto& c : v->observedComponents) listed |= c.get() == this;
        if (!listed) v->observedComponents.push_back(engine::Ref<engine::Component>(this));
        // Each update carries the whole state, so a lost one is made good by the next and need not
        // be sent again.
        v->synchronization = engine::NetSynchronization::Unreliable;
    }
    if (createNameText) CreateNickText();
}

void Orvik_PhotonSync::ApplyOwnership() {
    Orvik_CarControllerV4* car = carController.get();
    engine::NetClient* c = engine::NetClient::Current();
    engine::NetView* v = photonView();
    // Outside a room, or while the view has no id, ownership does not say who drives, so the
    // controller and its loadout are left as they are.
    if (!car || !c || !c->InRoom() || !v || v->viewId == 0) return;
    car->externalController = !v->IsMine();
    if (!v->IsMine()) DisableLocalLoadoutOnRemoteVehicle();
}

void Orvik_PhotonSync::DisableLocalLoadoutOnRemoteVehicle() {
    // The stored loadout under the template's key is this player's own car: a copy of someone
    // else's car must neither show it nor save over it.
    Orvik_CarControllerV4* car = carController.get();
    Orvik_Customizer* customizer = car ? car->GetComponentInChildren<Orvik_Customizer>(true) : nullptr;
    if (!customizer) return;
    // Worked out before autoLoadLoadout is cleared, because it depends on that flag. Only when a
    // save exists under the key can the loadout have come from this player's store; otherwise the
    // copy keeps the one it has.
    const bool stored = customizer->autoLoadLoadout && !customizer->saveFileName.empty() &&
                        Orvik_Customizer::Store().HasKey(customizer->saveFileName);
    customizer->autoLoadLoadout = false;
    customizer->autoSave = false;
    if (stored) customizer->loadout = std::make_shared<Orvik_Customizer_Loadout>();
}

void Orvik_PhotonSync::CreateNickText() {
    engine::SceneObject* o = engine::SceneObject::Create("Talvo_NickName_TMP");
    o->transform().SetParent(&transform(), false);
    o->transform().setLocalPosition({0, 2, 0});
    o->transform().setLocalScale({0.25f, 0.25f, 0.25f});
    engine::WorldText* t = o->AddComponent<engine::WorldText>();
    t->alignment = engine::TextAnchor::MiddleCenter;
    t->fontSize = 25;
    t->text = "";
    t->color = {0, 0, 0, 0.75f};
    nicknameText = engine::Ref<engine::WorldText>(t);
    // The owner's car gets the label object too, but its text stays empty, so players do not see
    // their own name.
    if (engine::NetView* v = photonView(); v && !v->IsMine()) t->text = v->OwnerNickName();
}

void Orvik_PhotonSync::OnLateUpdate() {
    // The label always faces the screen.
    engine::WorldText* t = nicknameText.get();
    engine::Camera* cam = mCamera.get();
    if (!t || !cam || IsMine()) return;
    t->transform().setRotation(cam->transform().rotation());
}

// --- the stream --------------------------------------------------------------------------------------

void Orvik_PhotonSync::OnNetSerializeView(engine::NetStream& stream, const engine::NetMessageInfo& info) {
    // Both branches dereference the controller without a further check.
    if (!carController) return;
    if (stream.isWriting())
        WriteState(stream);
    else
        ReadState(stream, info);
}

// ReadState takes the values by position: six inputs and the RPM, gear, two flags, direction, five
// flags, pose, velocities, time. A value added or moved here must be added or moved there as well.
void Orvik_PhotonSync::WriteState(engine::NetStream& s) {
    Orvik_CarControllerV4& car = *carController;
    using I = Orvik_CarControllerV4::IndicatorsOn;
    s.SendNext(car.throttleInput);
    s.SendNext(car.brakeInput);
    s.SendNext(car.steerInput);
    s.SendNext(car.handbrakeInput);
    s.SendNext(car.boostInput);
    s.SendNext(car.clutchInput);
    s.SendNext(car.engineRPM);
    s.SendNext(car.currentGear);
    s.SendNext(car.changingGear);
    s.SendNext(car.engineRunning);
    s.SendNext(car.direction);
    s.SendNext(car.lowBeamHeadLightsOn);
    s.SendNext(car.highBeamHeadLightsOn);
    // The indicator state travels as three flags, at most one of them true; all three false means
    // off.
    s.SendNext(car.indicatorsOn == I::Left);
    s.SendNext(car.indicatorsOn == I::Right);
    s.SendNext(car.indicatorsOn == I::All);
    s.SendNext(transform().position());
    s.SendNext(transform().rotation());
    engine::RigidBody* body = car.Rigid();
    // Without a body zeros are sent, so the number of values stays the same.
    s.SendNext(body ? body->velocity() : Vector3{});
    s.SendNext(body ? body->angularVelocity() : Vector3{});
    // This is the sender's own clock. The reader keeps it with the buffered state but measures the
    // lag from the message's service time.
    s.SendNext(static_cast<float>(engine::Time::time()));
}

void Orvik_PhotonSync::ReadState(engine::NetStream& s, const engine::NetMessageInfo& info) {
    // Read everything first; apply only a whole, finite update.
    float in[7] = {};
    int32_t g = 0, dir = 0;
    bool flags[7] = {};
    Vector3 p, v, w;
    Quaternion r;
    float t = 0;
    bool ok = true;
    // `&=` does not short-circuit, so the reads go on after a failure and a single test below
    // decides on the whole update.
    for (float& x : in) ok &= s.ReceiveNext(x);
    ok &= s.ReceiveNext(g);
    ok &= s.ReceiveNext(flags[0]); // changing gear
    ok &= s.ReceiveNext(flags[1]); // engine running
    ok &= s.ReceiveNext(dir);
    for (int i = 2; i < 7; ++i) ok &= s.ReceiveNext(flags[i]);
    ok &= s.ReceiveNext(p);
    ok &= s.ReceiveNext(r);
    ok &= s.ReceiveNext(v);
    ok &= s.ReceiveNext(w);
    ok &= s.ReceiveNext(t);
    bool finite = std::isfinite(t);
    for (float x : in) finite &= std::isfinite(x);
    for (const Vector3& a : {p, v, w})
        finite &= std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
    finite &= std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w);
    const float rlen = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    // A rotation of almost zero length cannot be normalised, so it rejects the update too. The
    // return comes before any target or input is written, which keeps a bad update from being
    // applied in part.
    if (!ok || !finite || rlen < 1e-6f) {
        ++droppedUpdates;
        return;
    }
    r = Quaternion{r.x / rlen, r.y / rlen, r.z / rlen, r.w / rlen};

    Orvik_CarControllerV4& car = *carController;
    gasInput = Clamp01(in[0]);
    brakeInput = Clamp01(in[1]);
    steerInput = std::clamp(in[2], -1.0f, 1.0f);
    handbrakeInput = Clamp01(in[3]);
    boostInput = Clamp01(in[4]);
    clutchInput = Clamp01(in[5]);
    // Leaves room for over-revving: a maximum of 7000 admits up to 10500. The inner max keeps the
    // upper bound above the lower one when the car's maximum is zero.
    engineRPM = std::clamp(in[6], 0.0f, std::max(car.maxEngineRPM * 1.5f, 1.0f));
    const int32_t gearCount =
        car.gears.empty() ? std::max(car.totalGears, 1) : static_cast<int32_t>(car.gears.size());
    // gearCount is at least 1, so the upper bound never falls below 0. With six gears a received 9
    // becomes 5.
    gear = std::clamp(g, 0, gearCount - 1);
    changingGear = flags[0];
    engineRunning = flags[1];
    direction = dir == 0 ? 0 : (dir > 0 ? 1 : -1);
    lowBeamHeadLightsOn = flags[2];
    highBeamHeadLightsOn = flags[3];
    indicatorsLeft = flags[4];
    indicatorsRight = flags[5];
    indicatorsAll = flags[6];

    // The buffer is a ring: after slot 9 the index returns to 0 and the oldest state is
    // overwritten.
    stateBuffer[bufferIndex] = {p, r, v, w, t};
    bufferIndex = (bufferIndex + 1) % BUFFER_SIZE;

    engine::NetClient* c = engine::NetClient::Current();
    // Without a client the sent time stands in for the present, which makes the lag 0.
    const double now = c ? c->Time() : info.sentServerTime;
    networkLag = static_cast<float>(now - info.sentServerTime);

    // Where the owner's vehicle is now: the received pose carried forward by the lag and the
    // look-ahead at the received velocities.
    const float L = networkLag + lagCompensationTime;
    networkVelocity = v;
    networkAngularVelocity = w;
    // At 20 m/s, a lag of 0.10 s plus the default look-ahead of 0.05 s puts the target 3 m ahead
    // of the received position.
    targetPosition = p + v * L;
    targetRotation = r;
    // Turning slower than 0.1 rad/s is not carried forward; the received rotation is then the
    // target as it stands.
    if (w.magnitude() > 0.1f) targetRotation = r * Turn(w, L);
    // Taken from the local clock because RemoteMovement compares it with the same clock to get the
    // state's age.
    lastUpdateTime = static_cast<float>(engine::Time::time());
}

// --- each physics step -------------------------------------------------------------------------------

void Orvik_PhotonSync::OnFixedUpdate() {
    engine::NetClient* c = engine::NetClient::Current();
    Orvik_CarControllerV4* car = carController.get();
    if (!c || !c->IsConnectedAndReady() || !car) return;
    // Set in each step and not only in OnEnable, so a change of owner during play reaches the
    // controller.
    car->externalController = !IsMine();
    if (IsMine()) return;
    if (engine::RigidBody* body = car->Rigid()) RemoteMovement(*body);
    // The reference is resolved again after the body has moved, so the inputs are skipped if it no
    // longer leads to a car.
    if ((car = carController.get())) RemoteInputs(*car);
}

void Orvik_PhotonSync::RemoteMovement(engine::RigidBody& B) {
    const float dt = engine::Time::fixedDeltaTime();
    // A gap this large is closed in one jump, taking over pose and velocities together, since
    // smoothing would drag the copy visibly across the scene.
    if (Vector3::Distance(B.position(), targetPosition) > teleportDistanceThreshold) {
        B.setPosition(targetPosition);
        B.setRotation(targetRotation);
        B.setVelocity(networkVelocity);
        B.setAngularVelocity(networkAngularVelocity);
        // Clears the spring's own velocity, so the next smoothed step does not start with speed
        // built up before the jump.
        interpolatedVelocity = {};
        return;
    }
    Vector3 P = targetPosition;
    Quaternion Q = targetRotation;
    // Age of the last state, added on top of the lag already in the target: 0.04 s at 20 m/s moves
    // the goal another 0.8 m. Once the age reaches maxExtrapolationTime the plain target is used,
    // so the copy of an owner who has gone silent does not drive on without end.
    const float d = static_cast<float>(engine::Time::time()) - lastUpdateTime;
    if (useExtrapolation && d < maxExtrapolationTime) {
        P = P + networkVelocity * d;
        if (networkAngularVelocity.magnitude() > 0.1f) Q = Q * Turn(networkAngularVelocity, d);
    }
    // A critically damped spring toward the prediction, carrying its velocity between steps.
    const Vector3 newPosition =
        useVelocitySmoothing ? Vector3::SmoothDamp(B.position(), P, interpolatedVelocity, lagCompensationTime,
                                                   engine::Time::deltaTime())
                             : Vector3::Lerp(B.position(), P, Clamp01(dt * positionInterpolationSpeed));
    // With a 0.02 s step and the default speed of 10, each step closes a fifth of the remaining
    // angle. The clamp keeps a long step from overshooting.
    const Quaternion newRotation =
        Quaternion::Slerp(B.rotation(), Q, Clamp01(dt * rotationInterpolationSpeed));
    B.MovePosition(newPosition);
    B.MoveRotation(newRotation);
    if (useVelocitySmoothing) {
        // At the defaults and a 0.02 s step this is 0.016, so the body's velocities drift gently
        // toward the owner's while the pose smoothing does most of the correcting.
        const float k = Clamp01(dt * velocityDampening);
        B.setVelocity(Vector3::Lerp(B.velocity(), networkVelocity, k));
        B.setAngularVelocity(Vector3::Lerp(B.angularVelocity(), networkAngularVelocity, k));
    }
}

void Orvik_PhotonSync::RemoteInputs(Orvik_CarControllerV4& car) {
    using I = Orvik_CarControllerV4::IndicatorsOn;
    // Written in every physics step and not just when an update arrives, so whatever the copy's
    // controller changes in between is overwritten with the owner's values.
    car.throttleInput = gasInput;
    car.brakeInput = brakeInput;
    car.steerInput = steerInput;
    car.handbrakeInput = handbrakeInput;
    car.boostInput = boostInput;
    car.clutchInput = clutchInput;
    car.OverrideRPM(engineRPM);
    car.engineRunning = engineRunning;
    car.currentGear = gear;
    car.changingGear = changingGear;
    car.direction = direction;
    car.lowBeamHeadLightsOn = lowBeamHeadLightsOn;
    car.highBeamHeadLightsOn = highBeamHeadLightsOn;
    // The flags are received independently, so several could be true at once; all-on then wins
    // over left, and left over right.
    car.indicatorsOn = indicatorsAll     ? I::All
                       : indicatorsLeft  ? I::Left
                       : indicatorsRight ? I::Right
                                         : I::Off;
}
