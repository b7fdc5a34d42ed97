// The wheel component: creation (pivot, frictions, axle defaults, skid sound, ground effects),
// the per-step work (wheel speed, powered axle, ground kind, frictions, slips, skid marks,
// particles, sounds, deflation, stability braking), the controller's torque / brake / steer calls
// and the visual wheel.
//
// Skid marks go through a hook the skid-mark manager installs (the wheel library does not know
// the accessories); the ground-particle list keeps one slot per ground material, empty where the
// material names no effect.
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include "engine/assets/Reflection.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Template.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/TerrainData.h"
#include "engine/render/ParticleSystem.h"
#include "orvik/foundation/Orvik_Events.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_GetBounds.h"
#include "orvik/vehicle/Orvik_VehicleAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns the ground contact reported by a physics wheel collider into grip, smoothed slip, effects
// and sound, and passes the vehicle's torque, brake and steering requests back to that collider.
// Each physics step reads the contact once into wheelHit, isGrounded and groundIndex; the later
// stages work from these and from totalSlip, so their order matters. Settings, the ground table
// and the controller are looked up on use, and most stages cope with one being absent. The frame
// update only poses the visual model. Enabling and disabling both return the wheel to a state
// without torque, slip or skid sound.
ORVIK_REGISTER_COMPONENT(Orvik_WheelCollider)

using engine::Clamp;
using engine::Clamp01;
using engine::Lerp;
using engine::Quaternion;
using engine::Vector3;
namespace Snd = Orvik_VehicleAudio;

namespace {

// Replaces NaN and infinity before they reach smoothed values. A Lerp starts from its own last
// result, so a single NaN in totalSlip or a volume would otherwise stay there for good. Factors
// that are multiplied pass 1 as the fallback, which leaves the product unchanged.
float Finite(float v, float fallback = 0.0f) {
    return std::isfinite(v) ? v : fallback;
}

/// Bit-for-bit the same float (a cache key: tells -0 from +0, matches a NaN with itself).
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Compares all five numbers of a friction curve by their bits, so a curve holding a NaN still
// equals itself and Frictions does not hand it to the collider again on every step.
bool SameCurve(const engine::WheelFrictionCurve& a, const engine::WheelFrictionCurve& b) {
    return SameBits(a.extremumSlip, b.extremumSlip) && SameBits(a.extremumValue, b.extremumValue) &&
           SameBits(a.asymptoteSlip, b.asymptoteSlip) && SameBits(a.asymptoteValue, b.asymptoteValue) &&
           SameBits(a.stiffness, b.stiffness);
}

// The limit is on the squared length, so a vector shorter than 0.00001 counts as zero. Callers use
// it on a hit point or normal to recognise a contact record that was not filled in.
bool IsZero(const Vector3& v) {
    return v.sqrMagnitude() < 1e-10f;
}

/// "Sounds/Wheel Flat" -> "Wheel Flat": sources are named after their clip.
std::string ClipName(const std::string& clip) {
    const size_t slash = clip.find_last_of('/');
    return slash == std::string::npos ? clip : clip.substr(slash + 1);
}

// The handler lives in a function-local static, so it is constructed on first use and can be
// installed from another file's start-up code. It is empty until then, which SkidMarks tests
// before calling it.
Orvik_WheelCollider::SkidmarkHandler& SkidHandler() {
    static Orvik_WheelCollider::SkidmarkHandler handler;
    return handler;
}

// Ground() returns a reference, so the fallback for a missing or empty table has to outlive the
// call. This one object serves every wheel.
const Orvik_GroundMaterials::GroundMaterialFrictions kNeutralGround{};

} // namespace

Orvik_WheelCollider::Orvik_WheelCollider() = default;
Orvik_WheelCollider::~Orvik_WheelCollider() = default;

// Ties each field to the name under which reflection sees it; that name is the string, not the C++
// identifier. Working caches such as side_, steerGeometry_, skidSilenced_ and particlesQuiet_ are
// left out, as they are rebuilt from other state while the wheel runs.
void Orvik_WheelCollider::Describe(engine::Fields<Orvik_WheelCollider>& f) {
    using W = Orvik_WheelCollider;
    f.field("wheelModel", &W::wheelModel);
    f.field("isGrounded", &W::isGrounded);
    f.field("groundIndex", &W::groundIndex);
    f.field("alignWheel", &W::alignWheel);
    f.field("drawSkid", &W::drawSkid);
    f.field("wheelPosition", &W::wheelPosition);
    f.field("wheelRotation", &W::wheelRotation);
    f.field("canPower", &W::canPower);
    f.field("powerMultiplier", &W::powerMultiplier);
    f.field("canSteer", &W::canSteer);
    f.field("steeringMultiplier", &W::steeringMultiplier);
    f.field("canBrake", &W::canBrake);
    f.field("brakingMultiplier", &W::brakingMultiplier);
    f.field("canHandbrake", &W::canHandbrake);
    f.field("handbrakeMultiplier", &W::handbrakeMultiplier);
    f.field("wheelWidth", &W::wheelWidth);
    f.field("wheelOffset", &W::wheelOffset);
    f.field("wheelRPM2Speed", &W::wheelRPM2Speed);
    f.field("camber", &W::camber);
    f.field("caster", &W::caster);
    f.field("toe", &W::toe);
    f.field("lastSkidmark", &W::lastSkidmark);
    f.field("lastSkidGroundIndex", &W::lastSkidGroundIndex);
    f.field("wheelSlipAmountForward", &W::wheelSlipAmountForward);
    f.field("wheelSlipAmountSideways", &W::wheelSlipAmountSideways);
    f.field("totalSlip", &W::totalSlip);
    f.field("forwardFrictionCurve", &W::forwardFrictionCurve);
    f.field("sidewaysFrictionCurve", &W::sidewaysFrictionCurve);
    f.field("forwardFrictionCurve_Org", &W::forwardFrictionCurve_Org);
    f.field("sidewaysFrictionCurve_Org", &W::sidewaysFrictionCurve_Org);
    f.field("audioClip", &W::audioClip);
    f.field("audioVolume", &W::audioVolume);
    f.field("tractionHelpedSidewaysStiffness", &W::tractionHelpedSidewaysStiffness);
    f.field("forwardGrip", &W::forwardGrip);
    f.field("sidewaysGrip", &W::sidewaysGrip);
    f.field("bumpForce", &W::bumpForce);
    f.field("oldForce", &W::oldForce);
    f.field("RotationValue", &W::RotationValue);
    f.field("deflated", &W::deflated);
    f.field("deflateRadiusMultiplier", &W::deflateRadiusMultiplier);
    f.field("deflatedStiffnessMultiplier", &W::deflatedStiffnessMultiplier);
    f.field("defRadius", &W::defRadius);
    f.field("ackermanWheelBase", &W::ackermanWheelBase);
    f.field("ackermanSteerReference", &W::ackermanSteerReference);
    f.field("ackermanTrackWidth", &W::ackermanTrackWidth);
}

// ---------------------------------------------------------------------------------------- accessors

engine::WheelCollider* Orvik_WheelCollider::FindWheelCollider() {
    _wheelCollider = GetComponent<engine::WheelCollider>();
    return _wheelCollider.get();
}

// The body belongs to the vehicle, not to the wheel. It is asked for again as long as the handle
// is empty, so a call made before the controller can supply one does no lasting harm; callers must
// still expect null.
engine::RigidBody* Orvik_WheelCollider::Rigid() {
    if (!_rigid) {
        if (auto* car = CarController()) _rigid = car->Rigid();
    }
    return _rigid.get();
}

// This and the three getters after it return an empty string without settings. Deflate and Inflate
// test for that and then skip the sound or the effect.
std::string Orvik_WheelCollider::DeflateAudio() {
    const Orvik_Settings* s = Settings();
    return s ? s->wheelDeflateClip : std::string();
}
std::string Orvik_WheelCollider::InflateAudio() {
    const Orvik_Settings* s = Settings();
    return s ? s->wheelInflateClip : std::string();
}
std::string Orvik_WheelCollider::FlatAudio() {
    const Orvik_Settings* s = Settings();
    return s ? s->wheelFlatClip : std::string();
}
std::string Orvik_WheelCollider::WheelDeflateParticles() {
    const Orvik_Settings* s = Settings();
    return s ? s->wheelDeflateParticles : std::string();
}

// A missing collider and a non-finite reading both give 0, so callers treat the wheel as standing
// still.
float Orvik_WheelCollider::WheelRPM() {
    if (auto* wc = WheelCollider()) return Finite(wc->rpm());
    return 0.0f;
}

float Orvik_WheelCollider::WheelRadius() {
    if (auto* wc = WheelCollider()) return wc->radius();
    return 0.0f;
}

// One handler is shared by all wheels, and a later call replaces the earlier one. Passing an empty
// handler switches the marks off.
void Orvik_WheelCollider::SetSkidmarkHandler(SkidmarkHandler handler) {
    SkidHandler() = std::move(handler);
}

// Works on a copy and leaves stiffness as it was in the given curve. That split matters: a
// behaviour preset sets the shape of the curve, while Frictions recomputes the stiffness on each
// step.
engine::WheelFrictionCurve Orvik_WheelCollider::SetFrictionCurves(const engine::WheelFrictionCurve& curve,
                                                                  float extremumSlip, float extremumValue,
                                                                  float asymptoteSlip, float asymptoteValue) {
    engine::WheelFrictionCurve c = curve;
    c.extremumSlip = extremumSlip;
    c.extremumValue = extremumValue;
    c.asymptoteSlip = asymptoteSlip;
    c.asymptoteValue = asymptoteValue;
    return c;
}

// Gives a fractional position in the terrain's texture-weight map, with y unused. With a terrain
// corner at x = -250, a size of 500 and a map 512 wide, a wheel at x = 0 lands on (0 + 250) / 500
// × 512 = 256. The result is neither rounded nor limited to the map, so a position off the terrain
// gives a value outside it and the caller must clamp.
Vector3 Orvik_WheelCollider::ConvertToSplatMapCoordinate(const engine::TerrainCollider& terrain,
                                                         const Vector3& position) {
    const engine::TerrainData* data = terrain.terrainData().get();
    if (!data || data->alphamapWidth() <= 0 || data->alphamapHeight() <= 0) return Vector3::zero();
    const Vector3 corner = terrain.transform().position();
    const Vector3& size = data->size();
    return {(position.x - corner.x) / size.x * static_cast<float>(data->alphamapWidth()), 0.0f,
            (position.z - corner.z) / size.z * static_cast<float>(data->alphamapHeight())};
}

// ---------------------------------------------------------------------------------------- helpers

const Orvik_GroundMaterials::GroundMaterialFrictions& Orvik_WheelCollider::Ground() const {
    // Falls back in two stages: without a usable table the neutral defaults apply, and with an
    // index outside the table its first entry does. Callers can therefore use the result without a
    // check, even if the table shrank after groundIndex was set.
    const Orvik_GroundMaterials* table = GroundMaterials();
    if (!table || table->frictions.empty()) return kNeutralGround;
    if (groundIndex >= 0 && static_cast<size_t>(groundIndex) < table->frictions.size())
        return table->frictions[static_cast<size_t>(groundIndex)];
    return table->frictions.front();
}

// Finds the side from the sign of x in the vehicle's space; exactly 0 counts as right. The answer
// is cached together with the chain of transforms from the wheel up to, but not including, the
// vehicle. The vehicle's own movement does not matter, since the side is measured relative to it.
bool Orvik_WheelCollider::IsLeft() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return transform().localPosition().x < 0.0f;
    const engine::Transform* vehicle = &car->transform();
    const engine::Transform* t = &transform();
    if (side_.depth >= 0 && side_.vehicle == vehicle) {
        int i = 0;
        // Walks the parents again and compares both the pointer and the version at each level. A
        // changed pointer reveals a new parent, a changed version a transform that was altered;
        // either one ends the walk early and the side is worked out afresh.
        while (i < side_.depth && t == side_.chain[i] && t->version() == side_.versions[i]) {
            t = t->parent();
            ++i;
        }
        if (i == side_.depth && t == vehicle) return side_.left;
        t = &transform();
    }
    const bool left = vehicle->InverseTransformPoint(t->position()).x < 0.0f;
    // Marks the cache invalid before its arrays are overwritten. It becomes valid again only if
    // the walk reaches the vehicle within kDepth levels; a deeper wheel, or one not below the
    // vehicle, still gets a correct answer but computes it on each call.
    side_.depth = -1;
    int n = 0;
    for (; t && t != vehicle && n < SideCache::kDepth; t = t->parent(), ++n) {
        side_.chain[n] = t;
        side_.versions[n] = t->version();
    }
    if (t == vehicle) {
        side_.vehicle = vehicle;
        side_.depth = n;
        side_.left = left;
    }
    return left;
}

// Front and rear are decided by which of the controller's four wheel slots holds this wheel, not
// by position. A wheel in none of them, such as an extra axle, is neither front nor rear. The
// const_cast is there because CarController() is not a const method.
bool Orvik_WheelCollider::IsFront() const {
    auto* car = const_cast<Orvik_WheelCollider*>(this)->CarController();
    return car && (car->FrontLeftWheelCollider.get() == this || car->FrontRightWheelCollider.get() == this);
}

bool Orvik_WheelCollider::IsRear() const {
    auto* car = const_cast<Orvik_WheelCollider*>(this)->CarController();
    return car && (car->RearLeftWheelCollider.get() == this || car->RearRightWheelCollider.get() == this);
}

// ---------------------------------------------------------------------------------------- lifecycle

void Orvik_WheelCollider::OnStart() {
    // Creation work waits for the first step so the vehicle has named its four wheels and handed
    // out the models (the wheel objects are often created before the vehicle's own set-up runs).
    engine::WheelCollider* wc = WheelCollider();
    Orvik_CarControllerV4* car = CarController();
    const Orvik_Settings* settings = Settings();

    // Ties the wheel's mass to the body's, for example 1500 / 25 = 60, so that the ratio between
    // the two stays the same for light and heavy vehicles.
    if (settings && settings->useFixedWheelColliders && wc)
        if (engine::RigidBody* body = Rigid()) wc->setMass(body->mass() / 25.0f);
    CreatePivotOfTheWheel();
    UpdateWheelFrictions();
    if (car && !car->overrideAllWheels) OverrideWheelSettings();
    CreateAudio();
    CreateParticles();
    if (wc) {
        // Read back only after UpdateWheelFrictions, so these reference curves already include the
        // behaviour preset. Drift scales its targets from them; taken earlier, they would pull the
        // grip toward the collider's untouched values.
        forwardFrictionCurve_Org = wc->forwardFriction();
        sidewaysFrictionCurve_Org = wc->sidewaysFriction();
    }
}

// Starts from what the collider holds now, replaces the curve shapes if a preset is selected and
// the vehicle does not override it, and writes the result back. It runs at start and again on each
// behaviour change while the wheel is enabled, through the connection made in OnEnable.
void Orvik_WheelCollider::UpdateWheelFrictions() {
    engine::WheelCollider* wc = WheelCollider();
    if (!wc) return;
    forwardFrictionCurve = wc->forwardFriction();
    sidewaysFrictionCurve = wc->sidewaysFriction();
    Orvik_CarControllerV4* car = CarController();
    const Orvik_Settings* settings = Settings();
    const Orvik_Settings::BehaviorType* preset = settings ? settings->selectedBehaviorType() : nullptr;
    if (preset && car && !car->overrideBehavior) {
        const auto& p = *preset;
        forwardFrictionCurve =
            SetFrictionCurves(forwardFrictionCurve, p.forwardExtremumSlip, p.forwardExtremumValue,
                              p.forwardAsymptoteSlip, p.forwardAsymptoteValue);
        sidewaysFrictionCurve =
            SetFrictionCurves(sidewaysFrictionCurve, p.sidewaysExtremumSlip, p.sidewaysExtremumValue,
                              p.sidewaysAsymptoteSlip, p.sidewaysAsymptoteValue);
    }
    wc->setForwardFriction(forwardFrictionCurve);
    wc->setSidewaysFriction(sidewaysFrictionCurve);
}

// Puts a new parent at the visual centre of the model, so that spinning the wheel turns it about
// its hub even if the mesh was built with its origin elsewhere. Without it such a model would
// swing around that origin.
void Orvik_WheelCollider::CreatePivotOfTheWheel() {
    if (!wheelModel) return;
    engine::Transform& model = *wheelModel;
    const engine::Bounds b = Orvik_GetBounds::GetBounds(model);
    // A model without renderers has no visual centre: it turns about its own origin.
    const Vector3 centre = b.size().sqrMagnitude() > 0.0f ? b.center : model.position();

    engine::SceneObject* pivot =
        engine::SceneObject::Create("Pivot_" + std::string(model.sceneObject().name()));
    // The pivot gets its world pose first and then joins the model's parent, keeping that pose.
    // The model's parent has to be read before the model itself moves under the pivot in the next
    // step.
    pivot->transform().SetPositionAndRotation(centre, transform().rotation());
    pivot->transform().SetParent(model.parent(), true);
    model.SetParent(&pivot->transform(), true);
    // From here on wheelModel means the pivot, so WheelAlign and the enable and disable calls act
    // on the pivot and carry the model along.
    wheelModel = &pivot->transform();
}

// Only switches abilities on: a rear wheel configured to steer keeps steering, and a front wheel
// with a handbrake keeps it. The brake multipliers are overwritten, giving the rear three quarters
// of the front's.
void Orvik_WheelCollider::OverrideWheelSettings() {
    if (IsFront()) {
        canSteer = true;
        canBrake = true;
        brakingMultiplier = 1.0f;
    }
    if (IsRear()) {
        canHandbrake = true;
        canBrake = true;
        brakingMultiplier = 0.75f;
    }
}

// The source hangs on the vehicle, so the wheel's position is converted to the vehicle's space. It
// starts looping at volume 0; Audio then only has to fade it in and out.
void Orvik_WheelCollider::CreateAudio() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    const Vector3 local = car->transform().InverseTransformPoint(transform().position());
    audioSource =
        Snd::NewSource(*car, "Skid Sound AudioSource", local, 5.0f, 50.0f, 0.0f, audioClip, true, true);
}

void Orvik_WheelCollider::CreateParticles() {
    const Orvik_Settings* settings = Settings();
    // Returns before the list is touched, so with effects turned off it stays as it was, and
    // Particles leaves early on the same setting.
    if (settings && settings->dontUseAnyParticleEffects) return;
    const Orvik_GroundMaterials* table = GroundMaterials();
    allWheelParticles.clear();
    particlesQuiet_ = {}; // a new list: its systems are looked at again
    if (!table) return;
    // One slot per ground material, in list order, so a slot's index is its ground index.
    for (const auto& m : table->frictions) {
        engine::Ref<engine::ParticleSystem> slot;
        if (!m.groundParticles.empty()) {
            if (auto tpl = engine::Resources::Load<engine::Template>(m.groundParticles)) {
                if (engine::SceneObject* o = engine::Instantiate(*tpl, transform().position(),
                                                                 transform().rotation(), &transform())) {
                    o->transform().setLocalPosition(Vector3::zero());
                    o->transform().setLocalRotation(Quaternion::identity());
                    if (auto* ps = o->GetComponentInChildren<engine::ParticleSystem>(true)) {
                        // Effects are created silent; Particles turns on the one that belongs to
                        // the current ground once the wheel slips.
                        ps->emissionEnabled = false;
                        slot = ps;
                        emission = ps;
                    } else {
                        // A template without a particle system is of no use here, so its object is
                        // removed instead of staying on the wheel. The slot is still added below,
                        // empty, to keep the later indices in line with the ground table.
                        engine::Object::Destroy(o);
                    }
                }
            }
        }
        allWheelParticles.push_back(slot);
    }
}

// Clears what would otherwise carry over a pause: the slip memory, the force memory for bumps, the
// sound and the collider's last inputs. The collider keeps the torque and angle it was last given,
// so without the zeros a disabled wheel could go on driving or braking. Clearing skidSilenced_
// makes Audio look at the source again.
void Orvik_WheelCollider::ResetState() {
    wheelSlipAmountForward = wheelSlipAmountSideways = 0.0f;
    totalSlip = bumpForce = oldForce = 0.0f;
    skidSilenced_ = nullptr;
    Snd::SetVolume(audioSource, 0.0f);
    Snd::Stop(audioSource);
    if (engine::WheelCollider* wc = WheelCollider()) {
        wc->setMotorTorque(0.0f);
        wc->setBrakeTorque(0.0f);
        wc->setSteerAngle(0.0f);
    }
}

void Orvik_WheelCollider::OnEnable() {
    // Dropping the old connection first means that enabling twice in a row cannot leave two
    // subscriptions, each rewriting the frictions. The lambda captures this, so OnDisable has to
    // disconnect it as well.
    Orvik_Events::OnBehaviorChanged.Disconnect(behaviorConnection_);
    behaviorConnection_ = Orvik_Events::OnBehaviorChanged.Connect([this] { UpdateWheelFrictions(); });
    if (wheelModel && !wheelModel->sceneObject().activeSelf()) wheelModel->sceneObject().SetActive(true);
    ResetState();
}

void Orvik_WheelCollider::OnDisable() {
    Orvik_Events::OnBehaviorChanged.Disconnect(behaviorConnection_);
    behaviorConnection_ = 0;
    ResetState();
    if (wheelModel && wheelModel->sceneObject().activeSelf()) wheelModel->sceneObject().SetActive(false);
}

// ---------------------------------------------------------------------------------------- frame

void Orvik_WheelCollider::OnUpdate() {
    Orvik_CarControllerV4* car = CarController();
    if (!car || !car->isActiveAndEnabled() || !alignWheel || !wheelModel) return;
    WheelAlign();
}

// Poses the model from the collider's suspension position and an angle kept here. The rotation is
// rebuilt from RotationValue and the steer angle instead of taken from wheelRotation, which is
// merely stored.
void Orvik_WheelCollider::WheelAlign() {
    engine::WheelCollider* wc = WheelCollider();
    if (!wc || !wheelModel) return;
    wc->GetWorldPose(wheelPosition, wheelRotation);

    // Kept within one turn: a long drive must not eat the angle's precision.
    const float spun = RotationValue + wc->rpm() * 6.0f * engine::Time::deltaTime();
    // One rpm is 6 degrees per second, so 600 rpm over a 0.02 s frame adds 72 degrees. fmod keeps
    // the sign of its input, hence the correction after it: rolling backward to -10 becomes 350. A
    // non-finite speed restarts the angle at 0 instead of spoiling it for good.
    RotationValue = std::isfinite(spun) ? std::fmod(spun, 360.0f) : 0.0f;
    if (RotationValue < 0.0f) RotationValue += 360.0f;

    engine::Transform& model = *wheelModel;
    // Sets the full rotation anew in each frame. The camber and caster turns below are relative,
    // so without this fresh start they would add up from frame to frame.
    model.SetPositionAndRotation(wheelPosition, transform().rotation() *
                                                    Quaternion::Euler(RotationValue, wc->steerAngle(), 0.0f));
    // Mirrors the tilt between the two sides of the car, so one positive camber leans a left and a
    // right wheel in opposite directions.
    const float side = IsLeft() ? -1.0f : 1.0f;
    if (camber != 0.0f && std::isfinite(camber))
        model.RotateAround(model.position(), transform().forward(), side * camber);
    if (caster != 0.0f && std::isfinite(caster))
        model.RotateAround(model.position(), transform().right(), side * caster);
}

// ---------------------------------------------------------------------------------------- physics step

void Orvik_WheelCollider::OnFixedUpdate() {
    Orvik_CarControllerV4* car = CarController();
    engine::WheelCollider* wc = WheelCollider();
    if (!car || !car->isActiveAndEnabled() || !wc) return;

    const float rpm = WheelRPM();
    // Circumference times turns per hour, in kilometres: radius 0.35 at 800 rpm gives 0.35 × 6.283
    // × 800 × 60 / 1000, about 105.6 km/h. The sign follows the rolling direction, so
    // CheckOvertorque takes the absolute value.
    wheelRPM2Speed =
        std::fabs(rpm) > 0.01f ? Finite(wc->radius() * 6.2831855f * rpm * 60.0f / 1000.0f) : 0.0f;

    // 2. Powered axle from the vehicle's layout.
    if (!car->overrideAllWheels) {
        using WT = Orvik_CarControllerV4::WheelType;
        // Decided again on each step, so a change of layout takes effect at once and a canPower
        // set by hand lasts only on a vehicle with overrideAllWheels.
        switch (car->wheelTypeChoise) {
        case WT::AWD:
        case WT::BIASED:
            canPower = true;
            break;
        case WT::RWD:
            canPower = IsRear();
            break;
        case WT::FWD:
            canPower = IsFront();
            break;
        }
    }

    // GroundMaterial must come first, as it fills the contact and the ground index for the rest.
    // TotalSlip has to precede the marks, particles and audio, which all compare its result with
    // the ground's slip threshold; run earlier, they would react one step late.
    GroundMaterial();
    Frictions();
    TotalSlip();
    SkidMarks();
    Particles();
    Audio();
    CheckDeflate();
    ESP();
}

void Orvik_WheelCollider::GroundMaterial() {
    engine::WheelCollider* wc = WheelCollider();
    isGrounded = wc && wc->GetGroundHit(wheelHit);
    // Index 0 is set before any test, so each early return below, such as a wheel in the air or a
    // collider without a material, ends on the first ground of the table.
    groundIndex = 0;
    if (!isGrounded || IsZero(wheelHit.point) || !wheelHit.collider) return;

    const Orvik_GroundMaterials* table = GroundMaterials();
    const engine::PhysicsMaterial* material = wheelHit.collider->sharedMaterial();
    // Grounds are told apart by their material: a collider without one is the fallback ground.
    if (!table || !material) return;

    // Materials are compared by identity, not by name or values, and the first match wins. This
    // list is searched before the terrain entries, so a material present in both is treated as a
    // plain ground.
    for (size_t i = 0; i < table->frictions.size(); ++i) {
        if (table->frictions[i].groundMaterial.get() == material) {
            groundIndex = static_cast<int32_t>(i);
            return;
        }
    }

    // A terrain: the ground of its dominant texture layer under the wheel.
    const auto* terrain = dynamic_cast<const engine::TerrainCollider*>(wheelHit.collider.get());
    if (!terrain) return;
    const engine::TerrainData* data = terrain->terrainData().get();
    if (!data || data->alphamapWidth() <= 0 || data->alphamapHeight() <= 0) return;
    for (const auto& entry : table->terrainFrictions) {
        if (entry.groundMaterial.get() != material) continue;
        const Vector3 c = ConvertToSplatMapCoordinate(*terrain, transform().position());
        const int w = data->alphamapWidth(), h = data->alphamapHeight();
        // Limits the float before the cast, because converting an out-of-range float to int is
        // undefined in C++. The integer clamp after it then picks a real cell: on a map 512 wide,
        // the far edge at 512.0 becomes cell 511. A non-finite coordinate uses cell 0.
        const int x = std::isfinite(c.x) ? static_cast<int>(Clamp(c.x, -1.0f, static_cast<float>(w))) : 0;
        const int z = std::isfinite(c.z) ? static_cast<int>(Clamp(c.z, -1.0f, static_cast<float>(h))) : 0;
        const int tx = std::clamp(x, 0, w - 1), tz = std::clamp(z, 0, h - 1);
        int dominant = 0;
        // Starting below zero lets a layer of weight 0 be taken, so the first layer wins on an
        // unpainted cell. The strict comparison keeps the lower layer on a tie.
        float best = -1.0f;
        for (int layer = 0; layer < data->alphamapLayers(); ++layer) {
            const float weight = data->GetAlphamap(tx, tz, layer);
            if (weight > best) {
                best = weight;
                dominant = layer;
            }
        }
        // Translates the texture layer into a ground index. A layer with no entry gives 0, and so
        // does an entry pointing outside the ground table, which keeps groundIndex usable as a
        // direct index into a filled table.
        int32_t index = static_cast<size_t>(dominant) < entry.splatmapIndexes.size()
                            ? entry.splatmapIndexes[static_cast<size_t>(dominant)].index
                            : 0;
        if (index < 0 || static_cast<size_t>(index) >= table->frictions.size()) index = 0;
        groundIndex = index;
        return;
    }
}

// Builds both stiffness values from scratch on each step out of ground, grip settings, handbrake
// and tyre state, so no factor can accumulate. For example, sideways stiffness 1 with the
// handbrake pulled and a deflated multiplier of 0.5 gives 0.75 × 0.5 = 0.375.
void Orvik_WheelCollider::Frictions() {
    engine::WheelCollider* wc = WheelCollider();
    Orvik_CarControllerV4* car = CarController();
    if (!wc || !car) return;
    const auto& m = Ground();

    // Only a wheel that has a handbrake loses side grip, and only above three quarters of the
    // lever's travel; this lets the rear step out while the front keeps its hold.
    const float h = (car->handbrakeInput > 0.75f && canHandbrake) ? 0.75f : 1.0f;
    float forward = Finite(m.forwardStiffness, 1.0f) * Finite(forwardGrip, 1.0f);
    float sideways = h * Finite(m.sidewaysStiffness, 1.0f) * Finite(tractionHelpedSidewaysStiffness, 1.0f) *
                     Finite(sidewaysGrip, 1.0f);
    if (deflated) {
        const float k = Finite(deflatedStiffnessMultiplier, 1.0f);
        forward *= k;
        sideways *= k;
    }
    forwardFrictionCurve.stiffness = std::max(0.0f, forward);
    sidewaysFrictionCurve.stiffness = std::max(0.0f, sideways);

    // The flag belongs to the vehicle, yet each wheel clears it here and Drift sets it again. The
    // condition below depends on vehicle and settings alone, so the wheels of one car agree on the
    // result.
    car->driftMode = false;
    if (!car->overrideBehavior) {
        const Orvik_Settings* settings = Settings();
        const Orvik_Settings::BehaviorType* preset = settings ? settings->selectedBehaviorType() : nullptr;
        if (preset && preset->applyExternalWheelFrictions) Drift();
    }

    // A curve the collider already holds bit for bit is not handed in again: the setter
    // would check it and store the very same values.
    if (!SameCurve(wc->forwardFriction(), forwardFrictionCurve)) wc->setForwardFriction(forwardFrictionCurve);
    if (!SameCurve(wc->sidewaysFriction(), sidewaysFrictionCurve))
        wc->setSidewaysFriction(sidewaysFrictionCurve);
    // Damping fades as the throttle opens: a ground damp of 1 gives 0.75 at quarter throttle and 0
    // at full throttle, so the ground slows a coasting wheel without eating drive torque.
    wc->setWheelDampingRate(std::max(0.0f, Finite(m.damp, 1.0f) * (1.0f - Clamp01(car->throttleInput))));
}

void Orvik_WheelCollider::Drift() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return;
    // Share of the remaining distance covered in one step: 0.02 s × 15 moves the curves 30 % of
    // the way to their targets. The clamp stops a long step from overshooting.
    const float t = Clamp01(engine::Time::fixedDeltaTime() * 15.0f);
    const float fs = Finite(wheelHit.forwardSlip), ss = Finite(wheelHit.sidewaysSlip);

    // Grip falls with slip, toward the creation-time curves.
    car->driftMode = true;
    const bool rear = IsRear();
    // Slips of 0.6 sideways and 0.2 forward give a total of 0.8, so the side target is 0.72 of the
    // reference and the forward target 0.8. On a wheel that is not a rear one the forward factor
    // is cut further by 1 - 0.55 × 0.6 = 0.67, to about 0.54.
    const float total = std::min(std::fabs(ss) + std::fabs(fs), 1.0f);
    const float sideFactor = 1.0f - 0.35f * total;
    float fwdFactor = 1.0f - 0.25f * total;
    if (!rear) fwdFactor *= 1.0f - 0.55f * std::min(std::fabs(ss), 1.0f);

    sidewaysFrictionCurve.extremumValue =
        Lerp(sidewaysFrictionCurve.extremumValue, sideFactor * sidewaysFrictionCurve_Org.extremumValue, t);
    sidewaysFrictionCurve.asymptoteValue =
        Lerp(sidewaysFrictionCurve.asymptoteValue, sideFactor * sidewaysFrictionCurve_Org.asymptoteValue, t);
    forwardFrictionCurve.extremumValue =
        Lerp(forwardFrictionCurve.extremumValue, fwdFactor * forwardFrictionCurve_Org.extremumValue, t);
    forwardFrictionCurve.asymptoteValue =
        Lerp(forwardFrictionCurve.asymptoteValue, fwdFactor * forwardFrictionCurve_Org.asymptoteValue, t);

    // 4. Power-slide push on the driven rear axle.
    engine::RigidBody* body = Rigid();
    if (!body || !rear || car->wheelTypeChoise != Orvik_CarControllerV4::WheelType::RWD) return;
    // The push needs both a nearly full throttle and a clear side slip, so ordinary cornering is
    // left alone.
    if (std::fabs(car->throttleInput) < 0.8f || std::fabs(ss) < 0.3f) return;
    const float F = std::fabs(ss) * 600.0f;
    // The push goes the way the body already slides, seen from the wheel. A side slip of 0.5 gives
    // F = 300: 105 is applied at the wheel, which also turns the body, and the full 300 at the
    // centre of mass, which moves it sideways without turning it.
    const float s = transform().InverseTransformDirection(body->velocity()).x < 0.0f ? -1.0f : 1.0f;
    const Vector3 right = transform().right();
    body->AddForceAtPosition(right * (s * F * 0.35f), transform().position());
    if (car->COM) body->AddForceAtPosition(right * (s * F), car->COM->position());
}

void Orvik_WheelCollider::TotalSlip() {
    if (isGrounded && !IsZero(wheelHit.point)) {
        wheelSlipAmountForward = Finite(wheelHit.forwardSlip);
        wheelSlipAmountSideways = Finite(wheelHit.sidewaysSlip);
    } else {
        wheelSlipAmountForward = wheelSlipAmountSideways = 0.0f;
    }
    const float target = (std::fabs(wheelSlipAmountSideways) + std::fabs(wheelSlipAmountForward)) / 2.0f;
    totalSlip = Finite(Lerp(totalSlip, target, Clamp01(engine::Time::fixedDeltaTime() * 10.0f)));
}

void Orvik_WheelCollider::SkidMarks() {
    const Orvik_Settings* settings = Settings();
    if (!drawSkid || (settings && settings->dontUseSkidmarks)) return;

    // Written as a negated comparison so that a NaN threshold also counts as not skidding.
    // Resetting lastSkidmark to -1 ends the current strip, so the next skid starts a new one
    // instead of being joined to the old end.
    if (!(totalSlip > Ground().slip)) {
        lastSkidmark = -1;
        return;
    }
    // A change of ground also breaks the strip, since the mark is handed over together with its
    // ground index and one strip should not run across two grounds.
    if (groundIndex != lastSkidGroundIndex) {
        lastSkidmark = -1;
        lastSkidGroundIndex = groundIndex;
    }
    engine::RigidBody* body = Rigid();
    const Vector3 v = body ? body->velocity() : Vector3::zero();
    // Moves the mark ahead by one step of travel, 0.4 m at 20 m/s and 0.02 s, because the contact
    // was taken before the body moved on.
    const Vector3 p = wheelHit.point + v * engine::Time::fixedDeltaTime();
    const SkidmarkHandler& handler = SkidHandler();
    // A mark needs a ground hit under a rolling wheel. The hit point's place in the world does not
    // matter: a point near the world's axes is as good as any other.
    if (handler && v.magnitude() > 1.0f && isGrounded && !IsZero(wheelHit.normal))
        lastSkidmark = handler(p, wheelHit.normal, totalSlip, wheelWidth, lastSkidmark, groundIndex);
    else
        lastSkidmark = -1;
}

void Orvik_WheelCollider::Particles() {
    const Orvik_Settings* settings = Settings();
    if (settings && settings->dontUseAnyParticleEffects) return;
    const Orvik_GroundMaterials* table = GroundMaterials();
    // The index is checked here because this method reads the table directly, without the fallback
    // in Ground(). Without a valid entry nothing slips, and the loop below switches the emitters
    // off.
    const bool valid =
        table && groundIndex >= 0 && static_cast<size_t>(groundIndex) < table->frictions.size();
    const bool slipping = valid && totalSlip > table->frictions[static_cast<size_t>(groundIndex)].slip;
    // Nothing to emit, and the last pass over this very list left every system switched off and
    // empty: such a system neither emits nor shows anything, so there is nothing to switch or place.
    // (The list sits apart from the wheel: reading it alone is a cache miss per wheel and step.)
    if (!slipping && particlesQuiet_.list == allWheelParticles.data() &&
        particlesQuiet_.size == allWheelParticles.size())
        return;
    const bool place = isGrounded && !IsZero(wheelHit.point);
    Vector3 at{};
    bool atKnown = false;
    // Stays true only if the wheel does not slip and no system still shows particles. Systems that
    // are fading out therefore keep the full pass running until the last particle is gone.
    bool quiet = !slipping;
    for (size_t i = 0; i < allWheelParticles.size(); ++i) {
        engine::ParticleSystem* ps = allWheelParticles[i].get();
        if (!ps) continue; // a ground without an effect
        const bool emit = slipping && static_cast<size_t>(groundIndex) == i;
        ps->emissionEnabled = emit;
        const bool shows = ps->particleCount() > 0;
        quiet = quiet && !shows;
        // Only a system that emits or still shows particles follows the wheel; a quiet one is
        // placed again in the step it starts to emit, before it emits.
        if (!place || (!emit && !shows)) continue;
        if (!atKnown) {
            at = wheelHit.point + transform().up() * 0.05f;
            atKnown = true;
        }
        ps->transform().setPosition(at);
    }
    // A null list marks the effects as active and forces the full pass next time. Storing address
    // and size ties the shortcut to this very list; CreateParticles clears the record because a
    // rebuilt list may reuse the same memory.
    particlesQuiet_.list = quiet ? allWheelParticles.data() : nullptr;
    particlesQuiet_.size = quiet ? allWheelParticles.size() : 0;
}

void Orvik_WheelCollider::Audio() {
    const auto& m = Ground();
    // Mostly the same ground as the last step: an equal name is left as it is rather than copied
    // over itself, which would dirty the wheel's string memory every step.
    if (audioClip != m.groundSound) audioClip = m.groundSound;
    audioVolume = m.volume;
    const float k = Clamp01(engine::Time::fixedDeltaTime() * 5.0f);

    // While slipping, the volume follows the slip in steps of 10 % of the gap at 0.02 s. The
    // memory of silence is dropped first, so that the fade-out branch runs again once the slip
    // ends.
    if (totalSlip > m.slip) {
        skidSilenced_ = nullptr;
        if (Snd::Exists(audioSource)) {
            // The clip is swapped only when the ground sound changes; calling PlayClip on each
            // step would keep restarting it.
            if (skidSourceClip_ != audioClip) {
                Snd::PlayClip(audioSource, audioClip);
                skidSourceClip_ = audioClip;
            }
            Snd::PlayIfStopped(audioSource);
            engine::RigidBody* body = Rigid();
            const float s = Clamp01(totalSlip);
            // Below 1 m/s the sound fades out even though the wheel slips, as with wheels spinning
            // on the spot. Above that the pitch moves toward a value between 0.9 and 1.1,
            // depending on the slip.
            if (body && body->velocity().magnitude() > 1.0f) {
                Snd::SetVolume(audioSource, Lerp(Snd::Volume(audioSource), audioVolume * s, k));
                Snd::SetPitch(audioSource, Lerp(Snd::Pitch(audioSource), 0.9f + 0.2f * s, k));
            } else {
                Snd::SetVolume(audioSource, Lerp(Snd::Volume(audioSource), 0.0f, k));
            }
        }
    } else if (skidSilenced_ != audioSource.identity()) {
        // Faded out: stopped, and at zero volume, so that the steps after it change nothing (the
        // next slip fades it in from silence). Checking the source is a cache miss per wheel.
        if (Snd::Exists(audioSource)) {
            Snd::SetVolume(audioSource, Lerp(Snd::Volume(audioSource), 0.0f, k));
            if (Snd::Volume(audioSource) <= 0.05f) {
                Snd::Stop(audioSource);
                Snd::SetVolume(audioSource, 0.0f);
                skidSilenced_ = audioSource.identity();
            }
        } else {
            skidSilenced_ = audioSource.identity(); // a destroyed source stays destroyed
        }
    }

    // Bump: a sharp rise of the suspension force.
    bumpForce = Finite(wheelHit.force) - oldForce;
    // Compares the force with the previous step's. A rise of 6500 plays the bump at (6500 - 5000)
    // / 3000 = 0.5 volume, and a rise of exactly 5000 is silent.
    if (bumpForce >= 5000.0f) {
        if (Orvik_CarControllerV4* car = CarController()) {
            const Orvik_Settings* settings = Settings();
            const std::string clip = settings ? settings->bumpClip : std::string();
            const Vector3 local = car->transform().InverseTransformPoint(transform().position());
            auto source = Snd::NewOneShot(*car, "Bump Sound AudioSource", local, 5.0f, 50.0f,
                                          (bumpForce - 5000.0f) / 3000.0f, clip);
            if (Snd::Exists(source)) Snd::SetPitch(source, engine::Random::Global().Range(0.95f, 1.05f));
        }
    }
    // Stored on each pass, bump or not, so the next difference always spans a single step.
    oldForce = Finite(wheelHit.force);
}

void Orvik_WheelCollider::CheckDeflate() {
    const float rpm = WheelRPM();
    if (deflated) {
        // The flat-tyre loop is created on first need and kept for later punctures; it is made
        // again only if the source has been destroyed.
        if (!Snd::Exists(flatSource)) {
            const std::string clip = FlatAudio();
            flatSource =
                Snd::NewSource(*this, ClipName(clip), Vector3::zero(), 1.0f, 15.0f, 0.5f, clip, true, false);
        }
        // Volume grows with wheel speed: 400 rpm gives 0.4, and from 1000 rpm on it stays at 1. In
        // the air it is 0 while the loop keeps running, so it returns without a restart on
        // landing.
        Snd::SetVolume(flatSource, isGrounded ? std::min(std::fabs(rpm * 0.001f), 1.0f) : 0.0f);
        Snd::PlayIfStopped(flatSource);
    } else if (Snd::IsPlaying(flatSource)) {
        Snd::Stop(flatSource);
    }

    if (engine::ParticleSystem* ps = _wheelDeflateParticles.get())
        ps->emissionEnabled = deflated && std::fabs(rpm) > 100.0f && isGrounded;

    if (!isGrounded || IsZero(wheelHit.point) || !wheelHit.collider) return;
    const engine::PhysicsMaterial* material = wheelHit.collider->sharedMaterial();
    const Orvik_GroundMaterials* table = GroundMaterials();
    if (!material || !table) return;
    // Calling Deflate repeatedly on the same ground is harmless, as it returns at once on a flat
    // wheel. A wheel inflated while still standing on such ground goes flat again on the next
    // step.
    for (const auto& m : table->frictions)
        if (m.deflate && m.groundMaterial.get() == material) Deflate();
}

void Orvik_WheelCollider::Deflate() {
    if (deflated) return;
    engine::WheelCollider* wc = WheelCollider();

    deflated = true;
    // The full radius is recorded only while none is known, so repeated punctures always shrink
    // from the same value. With 0.4 and a multiplier of 0.8 the flat radius is 0.32. The negated
    // test also replaces a NaN.
    if (!(defRadius > 0.0f) && wc) defRadius = wc->radius();
    const float flat = deflateRadiusMultiplier * defRadius;
    if (wc && std::isfinite(flat) && flat > 0.0f) wc->setRadius(flat);

    if (const std::string clip = DeflateAudio(); !clip.empty())
        Snd::NewOneShot(*this, ClipName(clip), Vector3::zero(), 5.0f, 50.0f, 1.0f, clip);

    const std::string effect = WheelDeflateParticles();
    // The effect is created at the first puncture and reused afterwards. CheckDeflate controls its
    // emission, so nothing has to be removed when the tyre is inflated.
    if (!_wheelDeflateParticles && !effect.empty()) {
        if (auto tpl = engine::Resources::Load<engine::Template>(effect)) {
            if (engine::SceneObject* o =
                    engine::Instantiate(*tpl, transform().position(), transform().rotation(), &transform())) {
                o->transform().setLocalPosition({0.0f, -0.2f, 0.0f});
                o->transform().setLocalRotation(Quaternion::identity());
                _wheelDeflateParticles = o->GetComponentInChildren<engine::ParticleSystem>(true);
            }
        }
    }

    // 5. The body lurches toward a random side.
    if (engine::RigidBody* body = Rigid())
        body->AddForceAtPosition(transform().right() * (engine::Random::Global().Range(-1.0f, 1.0f) * 30.0f),
                                 transform().position(), engine::ForceMode::Acceleration);
}

// Restores the radius saved by Deflate and leaves it alone if none was saved. The flat-tyre loop
// and its particles are not handled here: CheckDeflate sees the cleared flag on the next step and
// stops them.
void Orvik_WheelCollider::Inflate() {
    if (!deflated) return;
    deflated = false;
    if (engine::WheelCollider* wc = WheelCollider(); wc && defRadius > 0.0f && std::isfinite(defRadius))
        wc->setRadius(defRadius);
    if (const std::string clip = InflateAudio(); !clip.empty())
        Snd::NewOneShot(*this, ClipName(clip), Vector3::zero(), 5.0f, 50.0f, 1.0f, clip);
}

// Answers for the whole vehicle: one slipping wheel is enough, each judged by the threshold of the
// ground it stands on. Only without a controller does the wheel speak for itself alone.
bool Orvik_WheelCollider::IsSkidding() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return totalSlip > Ground().slip;
    for (auto& wheel : car->AllWheelColliders())
        if (wheel && wheel->totalSlip > wheel->Ground().slip) return true;
    return false;
}

// Firm braking by the driver takes priority, which matters because ApplyBrakeTorque replaces the
// torque instead of adding to it. With a brake torque of 2000 and a strength of 0.5, B is 1000; a
// rear slip of -0.3 while understeering then brakes the front left wheel with 300 and gives the
// front right 0.
void Orvik_WheelCollider::ESP() {
    Orvik_CarControllerV4* car = CarController();
    if (!car || !car->ESP || car->brakeInput >= 0.5f || car->handbrakeInput >= 0.5f) return;
    const float fSlip = car->frontSlip, rSlip = car->rearSlip;
    const float B = car->brakeTorque * car->ESPStrength;

    // Front wheels brake against the rear axle's slide, rear wheels against the front's.
    if (car->underSteering) {
        if (car->FrontLeftWheelCollider.get() == this) ApplyBrakeTorque(B * std::max(0.0f, -rSlip));
        if (car->FrontRightWheelCollider.get() == this) ApplyBrakeTorque(B * std::max(0.0f, rSlip));
    }
    if (car->overSteering) {
        if (car->RearLeftWheelCollider.get() == this) ApplyBrakeTorque(B * std::max(0.0f, -fSlip));
        if (car->RearRightWheelCollider.get() == this) ApplyBrakeTorque(B * std::max(0.0f, fSlip));
    }
}

// ---------------------------------------------------------------------------------------- controller calls

bool Orvik_WheelCollider::CheckOvertorque() {
    Orvik_CarControllerV4* car = CarController();
    if (!car) return false;
    if (!car->engineRunning) return true;
    if (car->limitMaxSpeed && car->speed >= car->limitMaxSpeedAt) return true;
    if (car->speed >= car->maxspeed) return true;
    const float wheelSpeed = std::fabs(wheelRPM2Speed);
    if (wheelSpeed >= static_cast<float>(car->CurrentGearRecord().maxSpeed)) return true;
    // Reverse runs on first gear, limited to 65 % of its top speed.
    if (car->currentGear == 0 && car->direction == -1 && !car->gears.empty() &&
        wheelSpeed >= 0.65f * static_cast<float>(car->gears.front().maxSpeed))
        return true;
    return false;
}

void Orvik_WheelCollider::ApplyMotorTorque(float torque) {
    engine::WheelCollider* wc = WheelCollider();
    Orvik_CarControllerV4* car = CarController();
    // A non-finite request becomes 0 here, before the comparisons below, so it counts as no
    // torque.
    float T = Finite(torque);

    // 1. Traction control: less torque the more the wheel spins. A forward torque on a wheel
    //    rolling forward is cut by the wheel collider inside its solve, from the slip at the end of
    //    the step (cutting by the last step's slip for a whole step made a launch on grass 13 %
    //    slower at 30 Hz than at 100 Hz); TCSAct reports that it cut. The other cases keep the
    //    cut by the last step's slip.
    float tractionSlip = -1.0f, tractionStrength = 0.0f;
    if (car && car->TCS && T > 0.0f && WheelRPM() > 1.0f) {
        tractionSlip = std::max(0.0f, Ground().slip);
        tractionStrength = Finite(car->TCSStrength);
        car->TCSAct = wc && wc->tractionCut();
    } else if (car && car->TCS) {
        const float rpm = WheelRPM();
        // A nearly still wheel, or one within the ground's slip threshold, keeps its full torque
        // and reports no intervention.
        if (std::fabs(rpm) < 1.0f || std::fabs(wheelHit.forwardSlip) <= Ground().slip) {
            car->TCSAct = false;
        } else {
            car->TCSAct = true;
            const float s = std::fabs(wheelSlipAmountForward);
            const float k = Finite(car->TCSStrength);
            // The cut is applied twice. In reverse with T = -400, a slip of 0.3 and a strength of
            // 0.5, the first pass leaves -340 and the second takes off 51 more, giving -289. The
            // outer min keeps the result from changing sign.
            const float T1 = T - s * T * k;
            if (rpm > 1.0f)
                T = std::max(0.0f, T1 - std::max(0.0f, T1 * s * k));
            else
                T = std::min(0.0f, T1 + std::max(0.0f, -T1 * s * k));
        }
    }
    // Comes after the traction cut so that the speed limits have the last word. Torques of 1 or
    // less are dropped next, which keeps tiny leftovers from creeping the car.
    if (CheckOvertorque()) T = 0.0f;
    if (!std::isfinite(T) || std::fabs(T) <= 1.0f) T = 0.0f;
    if (wc) {
        wc->setMotorTorque(T);
        // Written on each call, even when no cut is wanted: the collider would otherwise keep the
        // limit from an earlier step. The slip limit goes along only with a positive torque; -1
        // turns it off.
        wc->setTractionControl(T > 0.0f ? tractionSlip : -1.0f, tractionStrength);
    }
}

void Orvik_WheelCollider::ApplyBrakeTorque(float torque) {
    engine::WheelCollider* wc = WheelCollider();
    Orvik_CarControllerV4* car = CarController();
    float T = Finite(torque);

    // 1. Anti-lock (not while the handbrake is pulled): the brake is released whenever the
    //    wheel's slip reaches the threshold. The wheel collider does the releasing inside its
    //    solve, continuously, so that the slip is held at the threshold however long the physics
    //    step is (releasing for whole steps made the stopping distance follow the step: 10 %
    //    longer at 30 Hz than at 100 Hz). ABSAct reports that it held the brake back.
    float antiLock = -1.0f;
    // With the handbrake beyond a tenth of its travel, antiLock stays at -1 and the wheel may
    // lock, which a handbrake turn needs.
    if (car && car->ABS && car->handbrakeInput <= 0.1f) {
        const float share = Clamp01(T);
        // The share reaches 1 at a torque of 1, so a real braking request uses ABSThreshold as it
        // is. The test for a share above 0 avoids dividing by zero when there is no braking.
        antiLock = share > 0.0f ? std::max(0.0f, car->ABSThreshold) / share : -1.0f;
        car->ABSAct = wc && wc->antiLocked() && T > 1.0f;
    }
    if (std::fabs(T) <= 1.0f) T = 0.0f;
    if (wc) {
        wc->setBrakeTorque(T);
        wc->setAntiLockSlip(std::isfinite(antiLock) ? antiLock : -1.0f);
    }
}

void Orvik_WheelCollider::ApplySteering(float steerInput, float angle) {
    engine::WheelCollider* wc = WheelCollider();
    if (!wc) return;
    // Neither steering nor toe: the angle is +0 on either side (0 + ±0 is +0), so the side is not
    // asked for. This is every step's call for a wheel that does not steer.
    if (steerInput == 0.0f && toe == 0.0f) {
        wc->setSteerAngle(0.0f);
        return;
    }
    const bool left = IsLeft();
    constexpr float kDeg2Rad = 3.14159265358979f / 180.0f;
    constexpr float kRad2Deg = 180.0f / 3.14159265358979f;

    // 1. Steering geometry: the inner wheel of a turn is the one nearer the turning centre.
    float steer = 0.0f;
    if (steerInput != 0.0f) {
        // Shifts the reference by half the track, so the two sides get different angles. With a
        // reference of 6 and a track of 1.5, the left wheel uses 6.75 and the right one 5.25.
        const float o = (left ? 0.5f : -0.5f) * ackermanTrackWidth;
        const float reference = ackermanSteerReference + o;
        SteerGeometry& g = steerGeometry_;
        // The arctangent is recomputed only when one of its two inputs changes. They are compared
        // by bits, so a NaN input matches itself and does not defeat the cache.
        if (!g.valid || !SameBits(g.wheelBase, ackermanWheelBase) || !SameBits(g.reference, reference)) {
            g.wheelBase = ackermanWheelBase;
            g.reference = reference;
            g.turn = std::atan(ackermanWheelBase / reference);
            g.valid = true;
        }
        steer = angle * kDeg2Rad * ackermanWheelBase * g.turn * kRad2Deg * steerInput;
    }
    // Toe is mirrored between the sides, so a setting of 2 adds 2 degrees on the left and takes 2
    // off on the right. It applies without steering input too, which is why the shortcut above
    // also requires toe to be 0.
    steer += left ? toe : -toe;
    wc->setSteerAngle(std::isfinite(steer) ? steer : 0.0f);
}
