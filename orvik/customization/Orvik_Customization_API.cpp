/*
 * Applies tuning straight to a vehicle (wheels, suspension, lights, engine limits, driving aids),
 * switches customization mode on and off, and keeps the settings in the store under the vehicle's
 * name. The setters ignore a null vehicle, refuse non-finite numbers and in some cases clamp, but
 * do not save. SaveStats writes the vehicle's current values, LoadStats puts them back through the
 * setters, and ResetStats copies them from a second vehicle and saves. A new stored setting
 * therefore needs a line in all three.
 */
#include "orvik/customization/Orvik_Customization_API.h"

#include "engine/assets/Template.h"
#include "engine/core/Core.h"
#include "engine/physics/WheelCollider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/storage/SettingsStore.h"
#include "orvik/accessories/Orvik_Exhaust.h"
#include "orvik/accessories/Orvik_Light.h"
#include "orvik/camera/Orvik_Camera.h"
#include "orvik/customization/Orvik_Customizer.h"
#include "orvik/customization/Orvik_Customizer_WheelManager.h"
#include "orvik/customization/Orvik_PrefsX.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/vehicle/Orvik_GetBounds.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>
#include <cmath>

namespace {

using Wheel = Orvik_WheelCollider;
using engine::JointSpring;

// Gives null both for an absent wheel and for a wheel without an engine collider, so callers cover
// the two cases with one test.
engine::WheelCollider* EngineWheel(Wheel* w) {
    return w ? w->WheelCollider() : nullptr;
}

/// The wheels under the vehicle (AllWheelColliders; copies, as callers may run user code).
std::vector<engine::Ref<Wheel>> WheelsOf(Orvik_CarControllerV4& car) {
    return car.AllWheelColliders();
}

// Runs before any clamping, because NaN fails every comparison and a clamp would not reliably stop
// it. The text in what names the refused value in the log.
bool Finite(float v, const char* what) {
    if (std::isfinite(v)) return true;
    engine::LogWarning(std::string("Orvik: refused a non-finite ") + what);
    return false;
}

} // namespace

void Orvik_Customization_API::SetDisplayType(Orvik_UI_DashboardDisplay* canvas,
                                             Orvik_UI_DashboardDisplay::DisplayType type) {
    if (canvas) canvas->SetDisplayType(type);
}

// Going in only takes the controls away. Coming out also ends the smoke and flame previews before
// the controls are given back, so that no preview keeps running on the road. Both ways put the
// player camera into TPS mode.
void Orvik_Customization_API::SetCustomizationMode(Vehicle* vehicle, bool state) {
    if (!vehicle) return;
    Orvik_SceneManager* manager = Orvik_SceneManager::Instance();
    // The scene manager, the camera and the dashboard may each be absent; the vehicle's own part
    // of the switch still takes place.
    Orvik_Camera* camera = manager ? manager->activePlayerCamera.get() : nullptr;
    Orvik_UI_DashboardDisplay* canvas = Orvik_UI_DashboardDisplay::ActivePlayerCanvas();
    if (state) {
        vehicle->canControl = false;
    } else {
        SetSmokeParticle(vehicle, false);
        SetExhaustFlame(vehicle, false);
        vehicle->canControl = true;
    }
    if (camera) camera->cameraMode = Orvik_Camera::CameraMode::TPS;
    SetDisplayType(canvas, state ? Orvik_UI_DashboardDisplay::DisplayType::Customization
                                 : Orvik_UI_DashboardDisplay::DisplayType::Full);
}

void Orvik_Customization_API::SetSmokeParticle(Vehicle* vehicle, bool state) {
    if (vehicle) vehicle->PreviewSmokeParticle(state);
}

void Orvik_Customization_API::SetExhaustFlame(Vehicle* vehicle, bool state) {
    if (!vehicle) return;
    for (Orvik_Exhaust* e : vehicle->sceneObject().GetComponentsInChildren<Orvik_Exhaust>(true))
        e->previewFlames = state;
}

// The integer argument is ignored: the colour goes to all particles of every wheel. Each emitter
// keeps its own alpha, so {1, 0, 0, 1} given to an emitter with alpha 0.4 results in {1, 0, 0,
// 0.4}.
void Orvik_Customization_API::SetSmokeColor(Vehicle* vehicle, int, const engine::Color& color) {
    if (!vehicle) return;
    for (const auto& ref : WheelsOf(*vehicle)) {
        Wheel* w = ref.get();
        if (!w) continue;
        for (const auto& p : w->allWheelParticles)
            if (engine::ParticleSystem* ps = p.get())
                ps->startColor = engine::Color{color.r, color.g, color.b, ps->startColor.a};
    }
}

void Orvik_Customization_API::SetHeadlightsColor(Vehicle* vehicle, const engine::Color& color) {
    if (!vehicle) return;
    // Turns the low beams on so that the new colour can be seen. This also happens when LoadStats
    // applies a stored colour and when ResetStats returns the lights to white.
    vehicle->lowBeamHeadLightsOn = true;
    using LT = Orvik_Light::LightType;
    // High beams take the same colour as the headlights; lights of other types are left as they
    // are.
    for (Orvik_Light* l : vehicle->sceneObject().GetComponentsInChildren<Orvik_Light>(true))
        if (l->lightType == LT::HeadLight || l->lightType == LT::HighBeamHeadLight)
            if (engine::Light* source = l->LightSource()) source->color = color;
}

// Front means exactly the two wheels referenced as front left and front right. SetRearCambers
// takes all the others, so extra axles follow the rear camber.
void Orvik_Customization_API::SetFrontCambers(Vehicle* vehicle, float angle) {
    if (!vehicle || !Finite(angle, "camber")) return;
    for (const auto& ref : WheelsOf(*vehicle)) {
        Wheel* w = ref.get();
        if (w && (w == vehicle->FrontLeftWheelCollider.get() || w == vehicle->FrontRightWheelCollider.get()))
            w->camber = angle;
    }
}

void Orvik_Customization_API::SetRearCambers(Vehicle* vehicle, float angle) {
    if (!vehicle || !Finite(angle, "camber")) return;
    for (const auto& ref : WheelsOf(*vehicle)) {
        Wheel* w = ref.get();
        if (w && w != vehicle->FrontLeftWheelCollider.get() && w != vehicle->FrontRightWheelCollider.get())
            w->camber = angle;
    }
}

// Hangs a copy of the template under each wheel's model transform. The previous look is hidden,
// not destroyed, and wheels without a model are passed over. With applyRadius the collider is also
// fitted to the new model's size.
void Orvik_Customization_API::ChangeWheels(Vehicle* vehicle, const engine::Template* wheel,
                                           bool applyRadius) {
    if (!vehicle || !wheel) return;
    for (const auto& ref : WheelsOf(*vehicle)) {
        Wheel* w = ref.get();
        if (!w || !w->wheelModel) continue;
        engine::Transform& model = *w->wheelModel;
        if (auto* r = model.sceneObject().GetComponent<engine::MeshRenderer>()) r->setEnabled(false);
        // Has to come before Instantiate: the copy becomes a child of the same transform and would
        // otherwise be switched off along with the old parts. Copies from earlier calls are
        // children too and are hidden here.
        for (int i = 0; i < model.childCount(); ++i) model.GetChild(i)->sceneObject().SetActive(false);
        engine::SceneObject* copy = engine::Instantiate(*wheel, model.position(), model.rotation(), &model);
        if (!copy) continue;
        // Wheels on the positive x side get a mirrored copy, scale {1, 1, 1} becoming {-1, 1, 1},
        // so that one template serves both sides of the car.
        if (model.localPosition().x > 0.0f) {
            engine::Vector3 s = copy->transform().localScale();
            s.x = -s.x;
            copy->transform().setLocalScale(s);
        }
        if (applyRadius)
            if (engine::WheelCollider* wc = w->WheelCollider()) {
                const float r = Orvik_Customizer_WheelManager::ModelRadius(copy->transform());
                // A radius of 0 or less is no usable measurement, so the collider keeps the one it
                // had.
                if (r > 0.0f) wc->setRadius(r);
            }
    }
}

namespace {
// Changes both wheels or, if either has no collider, neither. The scale is turned round: a value
// of 0.3 becomes a targetPosition of 0.7. Callers clamp the value to 0..1 first, which keeps the
// result in that range as well.
void TargetPair(Wheel* a, Wheel* b, float value) {
    engine::WheelCollider* wa = EngineWheel(a);
    engine::WheelCollider* wb = EngineWheel(b);
    if (!wa || !wb) return;
    for (engine::WheelCollider* wc : {wa, wb}) {
        // The spring struct is read, changed in one field and written back whole, so that each
        // wheel keeps its own spring force and damper.
        JointSpring s = wc->suspensionSpring();
        s.targetPosition = 1.0f - value;
        wc->setSuspensionSpring(s);
    }
}
// Changes the spring force or, with damper set, the damping. The right wheel receives the left
// wheel's complete struct, so the pair ends up equal in target position and in the other value
// too, not only in the one passed in. Nothing happens unless both colliders exist.
void SpringPair(Wheel* left, Wheel* right, float value, bool damper) {
    engine::WheelCollider* l = EngineWheel(left);
    engine::WheelCollider* r = EngineWheel(right);
    if (!l || !r) return;
    JointSpring s = l->suspensionSpring();
    (damper ? s.damper : s.spring) = value;
    l->setSuspensionSpring(s);
    r->setSuspensionSpring(s);
}
// Keeps the suspension from losing its travel: 0.01 or less, negative values included, becomes
// 0.05, while 0.02 stays 0.02. There is no upper limit.
float SaneDistance(float d) {
    return d <= 0.01f ? 0.05f : d;
}
} // namespace

void Orvik_Customization_API::SetFrontSuspensionsTargetPos(Vehicle* vehicle, float value) {
    if (!vehicle || !Finite(value, "suspension target")) return;
    TargetPair(vehicle->FrontLeftWheelCollider.get(), vehicle->FrontRightWheelCollider.get(),
               engine::Clamp01(value));
}

void Orvik_Customization_API::SetRearSuspensionsTargetPos(Vehicle* vehicle, float value) {
    if (!vehicle || !Finite(value, "suspension target")) return;
    TargetPair(vehicle->RearLeftWheelCollider.get(), vehicle->RearRightWheelCollider.get(),
               engine::Clamp01(value));
}

// Sets the same target on the four main wheels. Extra rear wheels are not touched.
void Orvik_Customization_API::SetAllSuspensionsTargetPos(Vehicle* vehicle, float value) {
    if (!vehicle || !Finite(value, "suspension target")) return;
    Wheel* wheels[] = {vehicle->RearLeftWheelCollider.get(), vehicle->RearRightWheelCollider.get(),
                       vehicle->FrontLeftWheelCollider.get(), vehicle->FrontRightWheelCollider.get()};
    // All four are checked before the first is changed, so a vehicle without one of the colliders
    // is left entirely as it was.
    for (Wheel* w : wheels)
        if (!EngineWheel(w)) return;
    value = engine::Clamp01(value);
    for (Wheel* w : wheels) {
        JointSpring s = EngineWheel(w)->suspensionSpring();
        s.targetPosition = 1.0f - value;
        EngineWheel(w)->setSuspensionSpring(s);
    }
}

void Orvik_Customization_API::SetFrontSuspensionsDistances(Vehicle* vehicle, float distance) {
    if (!vehicle || !Finite(distance, "suspension distance")) return;
    engine::WheelCollider* a = EngineWheel(vehicle->FrontLeftWheelCollider.get());
    engine::WheelCollider* b = EngineWheel(vehicle->FrontRightWheelCollider.get());
    if (!a || !b) return;
    a->setSuspensionDistance(SaneDistance(distance));
    b->setSuspensionDistance(SaneDistance(distance));
}

void Orvik_Customization_API::SetRearSuspensionsDistances(Vehicle* vehicle, float distance) {
    if (!vehicle || !Finite(distance, "suspension distance")) return;
    engine::WheelCollider* a = EngineWheel(vehicle->RearLeftWheelCollider.get());
    engine::WheelCollider* b = EngineWheel(vehicle->RearRightWheelCollider.get());
    if (!a || !b) return;
    const float d = SaneDistance(distance);
    a->setSuspensionDistance(d);
    b->setSuspensionDistance(d);
    // Extra rear wheels follow the main pair. One without a collider is skipped by itself, whereas
    // a main wheel without one has already ended the call above.
    for (const auto& extra : vehicle->ExtraRearWheelsCollider)
        if (engine::WheelCollider* wc = EngineWheel(extra.get())) wc->setSuspensionDistance(d);
}

void Orvik_Customization_API::SetFrontSuspensionsSpringForce(Vehicle* vehicle, float value) {
    if (!vehicle || !Finite(value, "spring force")) return;
    SpringPair(vehicle->FrontLeftWheelCollider.get(), vehicle->FrontRightWheelCollider.get(), value, false);
}
// Unlike the rear distance, the spring force reaches only the main rear pair; extra rear wheels
// keep theirs. The same holds for the damper.
void Orvik_Customization_API::SetRearSuspensionsSpringForce(Vehicle* vehicle, float value) {
    if (!vehicle || !Finite(value, "spring force")) return;
    SpringPair(vehicle->RearLeftWheelCollider.get(), vehicle->RearRightWheelCollider.get(), value, false);
}
void Orvik_Customization_API::SetFrontSuspensionsSpringDamper(Vehicle* vehicle, float value) {
    if (!vehicle || !Finite(value, "damper")) return;
    SpringPair(vehicle->FrontLeftWheelCollider.get(), vehicle->FrontRightWheelCollider.get(), value, true);
}
void Orvik_Customization_API::SetRearSuspensionsSpringDamper(Vehicle* vehicle, float value) {
    if (!vehicle || !Finite(value, "damper")) return;
    SpringPair(vehicle->RearLeftWheelCollider.get(), vehicle->RearRightWheelCollider.get(), value, true);
}

void Orvik_Customization_API::SetDrivetrainMode(Vehicle* v, WheelType mode) {
    if (v) v->wheelTypeChoise = mode;
}
void Orvik_Customization_API::SetGearShiftingThreshold(Vehicle* v, float value) {
    if (v && Finite(value, "gear shifting threshold")) v->gearShiftingThreshold = value;
}
// The value lives in clutchInertia; SaveStats stores that field under the suffix
// _ClutchingThreshold.
void Orvik_Customization_API::SetClutchThreshold(Vehicle* v, float value) {
    if (v && Finite(value, "clutch threshold")) v->clutchInertia = value;
}
void Orvik_Customization_API::SetCounterSteering(Vehicle* v, bool s) {
    if (v) v->useCounterSteering = s;
}
void Orvik_Customization_API::SetSteeringLimit(Vehicle* v, bool s) {
    if (v) v->useSteeringLimiter = s;
}
void Orvik_Customization_API::SetNOS(Vehicle* v, bool s) {
    if (v) v->useNOS = s;
}
void Orvik_Customization_API::SetTurbo(Vehicle* v, bool s) {
    if (v) v->useTurbo = s;
}
void Orvik_Customization_API::SetUseExhaustFlame(Vehicle* v, bool s) {
    if (v) v->useExhaustFlame = s;
}
void Orvik_Customization_API::SetRevLimiter(Vehicle* v, bool s) {
    if (v) v->useRevLimiter = s;
}
// Held to 10..400 km/h, so 5 becomes 10 and 450 becomes 400. LoadStats and ResetStats pass through
// here as well, so values from the store or from another vehicle obey the same limits.
void Orvik_Customization_API::SetMaximumSpeed(Vehicle* v, float kmh) {
    if (v && Finite(kmh, "maximum speed")) v->limitMaxSpeedAt = engine::Clamp(kmh, 10.0f, 400.0f);
}
// The lower limit of 50 keeps an engine from ending up without torque; the brake torque below, in
// contrast, may go down to 0.
void Orvik_Customization_API::SetMaximumTorque(Vehicle* v, float nm) {
    if (v && Finite(nm, "maximum torque")) v->maxEngineTorque = engine::Clamp(nm, 50.0f, 50000.0f);
}
void Orvik_Customization_API::SetMaximumBrake(Vehicle* v, float nm) {
    if (v && Finite(nm, "maximum brake")) v->brakeTorque = engine::Clamp(nm, 0.0f, 50000.0f);
}
void Orvik_Customization_API::Repair(Vehicle* v) {
    if (v) v->Repair();
}
void Orvik_Customization_API::SetESP(Vehicle* v, bool s) {
    if (v) v->ESP = s;
}
void Orvik_Customization_API::SetABS(Vehicle* v, bool s) {
    if (v) v->ABS = s;
}
void Orvik_Customization_API::SetTCS(Vehicle* v, bool s) {
    if (v) v->TCS = s;
}
void Orvik_Customization_API::SetSH(Vehicle* v, bool s) {
    if (v) v->steeringHelper = s;
}
// Gives the linear and the angular part the same strength and switches the helper on, even if
// SetSH had turned it off. SaveStats stores only the on or off state, not these strengths.
void Orvik_Customization_API::SetSHStrength(Vehicle* v, float value) {
    if (!v || !Finite(value, "steering helper strength")) return;
    v->steerHelperLinearVelStrength = value;
    v->steerHelperAngularVelStrength = value;
    v->steeringHelper = true;
}
void Orvik_Customization_API::SetTransmission(Vehicle* v, bool automatic) {
    if (v) v->automaticGear = automatic;
}

// The match is exact and case-sensitive: awd in small letters returns false and leaves out as it
// was. Each successful line assigns out first and then, through the comma operator, returns true.
bool Orvik_Customization_API::DrivetrainFromName(const std::string& name, WheelType& out) {
    if (name == "FWD") return out = WheelType::FWD, true;
    if (name == "RWD") return out = WheelType::RWD, true;
    if (name == "AWD") return out = WheelType::AWD, true;
    if (name == "BIASED") return out = WheelType::BIASED, true;
    return false;
}

// The reverse of DrivetrainFromName. These texts are what the store holds, so both functions must
// spell them alike, and changing one makes older saved entries unreadable.
const char* Orvik_Customization_API::DrivetrainName(WheelType mode) {
    switch (mode) {
    case WheelType::FWD:
        return "FWD";
    case WheelType::RWD:
        return "RWD";
    case WheelType::AWD:
        return "AWD";
    case WheelType::BIASED:
        return "BIASED";
    }
    // Reached only by a value outside the four enumerators.
    return "RWD";
}

// ------------------------------------------------------------------------------------------ statistics

namespace {

// The precondition of SaveStats and LoadStats, which afterwards use the front left and rear left
// wheels without further tests. Extra rear wheels do not count.
bool FourWheels(Orvik_CarControllerV4& v) {
    return EngineWheel(v.FrontLeftWheelCollider.get()) && EngineWheel(v.FrontRightWheelCollider.get()) &&
           EngineWheel(v.RearLeftWheelCollider.get()) && EngineWheel(v.RearRightWheelCollider.get());
}

/// The first smoke emitter of a wheel, null when it has none.
engine::ParticleSystem* FirstEmitter(Wheel* w) {
    if (!w) return nullptr;
    for (const auto& p : w->allWheelParticles)
        if (p) return p.get();
    return nullptr;
}

} // namespace

// Keys are the object's name plus a suffix: an object named Truck stores its front camber under
// Truck_FrontCamber. Vehicles with the same name therefore share one set of values, and a renamed
// one no longer finds its own. The left wheel of each axle speaks for the whole axle, since the
// setters give both sides the same values.
void Orvik_Customization_API::SaveStats(Vehicle* v) {
    if (!v || !FourWheels(*v)) return;
    engine::SettingsStore& store = Orvik_Customizer::Store();
    const std::string n = v->sceneObject().name();
    Wheel* fl = v->FrontLeftWheelCollider.get();
    Wheel* rl = v->RearLeftWheelCollider.get();
    engine::WheelCollider* efl = EngineWheel(fl);
    engine::WheelCollider* erl = EngineWheel(rl);
    store.SetFloat(n + "_FrontCamber", fl->camber);
    store.SetFloat(n + "_RearCamber", rl->camber);
    store.SetFloat(n + "_FrontSuspensionsDistance", efl->suspensionDistance());
    store.SetFloat(n + "_RearSuspensionsDistance", erl->suspensionDistance());
    store.SetFloat(n + "_FrontSuspensionsSpring", efl->suspensionSpring().spring);
    store.SetFloat(n + "_RearSuspensionsSpring", erl->suspensionSpring().spring);
    store.SetFloat(n + "_FrontSuspensionsDamper", efl->suspensionSpring().damper);
    store.SetFloat(n + "_RearSuspensionsDamper", erl->suspensionSpring().damper);
    store.SetFloat(n + "_MaximumSpeed", v->limitMaxSpeedAt);
    store.SetFloat(n + "_MaximumBrake", v->brakeTorque);
    store.SetFloat(n + "_MaximumTorque", v->maxEngineTorque);
    store.SetString(n + "_DrivetrainMode", DrivetrainName(v->wheelTypeChoise));
    store.SetFloat(n + "_GearShiftingThreshold", v->gearShiftingThreshold);
    store.SetFloat(n + "_ClutchingThreshold", v->clutchInertia);
    Orvik_PrefsX::SetBool(n + "_CounterSteering", v->useCounterSteering);
    // The first headlight with a light source is enough, because SetHeadlightsColor gives them all
    // one colour. If there is none, the key is not written.
    for (const auto& l : v->AllLights())
        if (l && l->lightType == Orvik_Light::LightType::HeadLight && l->LightSource()) {
            Orvik_PrefsX::SetColor(n + "_HeadlightsColor", l->LightSource()->color);
            break;
        }
    // One emitter of the rear left wheel stands for all of them, as SetSmokeColor colours every
    // wheel alike apart from alpha.
    if (engine::ParticleSystem* smoke = FirstEmitter(rl))
        Orvik_PrefsX::SetColor(n + "_WheelsSmokeColor", smoke->startColor);
    Orvik_PrefsX::SetBool(n + "_ABS", v->ABS);
    Orvik_PrefsX::SetBool(n + "_ESP", v->ESP);
    Orvik_PrefsX::SetBool(n + "_TCS", v->TCS);
    Orvik_PrefsX::SetBool(n + "_SH", v->steeringHelper);
    // From here on the suffixes have no leading underscore. LoadStats spells them the same way; a
    // change on one side alone would make it miss the stored value.
    Orvik_PrefsX::SetBool(n + "NOS", v->useNOS);
    Orvik_PrefsX::SetBool(n + "Turbo", v->useTurbo);
    Orvik_PrefsX::SetBool(n + "ExhaustFlame", v->useExhaustFlame);
    Orvik_PrefsX::SetBool(n + "RevLimiter", v->useRevLimiter);
    // Flushed once, after the whole set is in the store.
    store.Flush();
}

// Each current value serves as the default for its key, so a setting that was never stored stays
// as it is, apart from the limits the setters impose. Because everything goes through the setters,
// non-finite stored numbers are refused and out-of-range ones clamped.
void Orvik_Customization_API::LoadStats(Vehicle* v) {
    if (!v || !FourWheels(*v)) return;
    engine::SettingsStore& store = Orvik_Customizer::Store();
    const std::string n = v->sceneObject().name();
    Wheel* fl = v->FrontLeftWheelCollider.get();
    Wheel* rl = v->RearLeftWheelCollider.get();
    engine::WheelCollider* efl = EngineWheel(fl);
    engine::WheelCollider* erl = EngineWheel(rl);
    SetFrontCambers(v, store.GetFloat(n + "_FrontCamber", fl->camber));
    // The value stored from the rear left wheel goes to every wheel that is not a front one.
    SetRearCambers(v, store.GetFloat(n + "_RearCamber", rl->camber));
    SetFrontSuspensionsDistances(v,
                                 store.GetFloat(n + "_FrontSuspensionsDistance", efl->suspensionDistance()));
    SetRearSuspensionsDistances(v, store.GetFloat(n + "_RearSuspensionsDistance", erl->suspensionDistance()));
    SetFrontSuspensionsSpringForce(
        v, store.GetFloat(n + "_FrontSuspensionsSpring", efl->suspensionSpring().spring));
    SetRearSuspensionsSpringForce(
        v, store.GetFloat(n + "_RearSuspensionsSpring", erl->suspensionSpring().spring));
    SetFrontSuspensionsSpringDamper(
        v, store.GetFloat(n + "_FrontSuspensionsDamper", efl->suspensionSpring().damper));
    SetRearSuspensionsSpringDamper(
        v, store.GetFloat(n + "_RearSuspensionsDamper", erl->suspensionSpring().damper));
    SetMaximumSpeed(v, store.GetFloat(n + "_MaximumSpeed", v->limitMaxSpeedAt));
    SetMaximumBrake(v, store.GetFloat(n + "_MaximumBrake", v->brakeTorque));
    SetMaximumTorque(v, store.GetFloat(n + "_MaximumTorque", v->maxEngineTorque));
    // All four drivetrains the save writes are read back ("BIASED" included); other text keeps it.
    WheelType mode = v->wheelTypeChoise;
    if (DrivetrainFromName(store.GetString(n + "_DrivetrainMode", DrivetrainName(v->wheelTypeChoise)), mode))
        SetDrivetrainMode(v, mode);
    SetGearShiftingThreshold(v, store.GetFloat(n + "_GearShiftingThreshold", v->gearShiftingThreshold));
    SetClutchThreshold(v, store.GetFloat(n + "_ClutchingThreshold", v->clutchInertia));
    SetCounterSteering(v, Orvik_PrefsX::GetBool(n + "_CounterSteering", v->useCounterSteering));
    SetABS(v, Orvik_PrefsX::GetBool(n + "_ABS", v->ABS));
    SetESP(v, Orvik_PrefsX::GetBool(n + "_ESP", v->ESP));
    SetTCS(v, Orvik_PrefsX::GetBool(n + "_TCS", v->TCS));
    SetSH(v, Orvik_PrefsX::GetBool(n + "_SH", v->steeringHelper));
    SetNOS(v, Orvik_PrefsX::GetBool(n + "NOS", v->useNOS));
    SetTurbo(v, Orvik_PrefsX::GetBool(n + "Turbo", v->useTurbo));
    SetUseExhaustFlame(v, Orvik_PrefsX::GetBool(n + "ExhaustFlame", v->useExhaustFlame));
    SetRevLimiter(v, Orvik_PrefsX::GetBool(n + "RevLimiter", v->useRevLimiter));
    // The two colours are applied only when their key exists. Passing a default would not be
    // neutral here: it would repaint every emitter in one colour, and for the headlights it would
    // turn on the low beams.
    if (store.HasKey(n + "_WheelsSmokeColor"))
        SetSmokeColor(v, 0, Orvik_PrefsX::GetColor(n + "_WheelsSmokeColor"));
    if (store.HasKey(n + "_HeadlightsColor"))
        SetHeadlightsColor(v, Orvik_PrefsX::GetColor(n + "_HeadlightsColor"));
}

// The vehicle d supplies the values and is only read; v receives them. The same setters as in
// LoadStats are used, so their limits apply here as well.
void Orvik_Customization_API::ResetStats(Vehicle* v, Vehicle* d) {
    if (!v || !d) return;
    Wheel* fl = d->FrontLeftWheelCollider.get();
    Wheel* rl = d->RearLeftWheelCollider.get();
    engine::WheelCollider* efl = EngineWheel(fl);
    engine::WheelCollider* erl = EngineWheel(rl);
    // Only the left colliders of d are needed, one for each axle. The test comes before the first
    // change, so v is never left half reset.
    if (!efl || !erl) return;
    SetFrontCambers(v, fl->camber);
    SetRearCambers(v, rl->camber);
    SetFrontSuspensionsDistances(v, efl->suspensionDistance());
    SetRearSuspensionsDistances(v, erl->suspensionDistance());
    SetFrontSuspensionsSpringForce(v, efl->suspensionSpring().spring);
    SetRearSuspensionsSpringForce(v, erl->suspensionSpring().spring);
    SetFrontSuspensionsSpringDamper(v, efl->suspensionSpring().damper);
    SetRearSuspensionsSpringDamper(v, erl->suspensionSpring().damper);
    SetMaximumSpeed(v, d->limitMaxSpeedAt);
    SetMaximumBrake(v, d->brakeTorque);
    SetMaximumTorque(v, d->maxEngineTorque);
    SetDrivetrainMode(v, d->wheelTypeChoise);
    SetGearShiftingThreshold(v, d->gearShiftingThreshold);
    SetClutchThreshold(v, d->clutchInertia);
    SetCounterSteering(v, d->useCounterSteering);
    SetABS(v, d->ABS);
    SetESP(v, d->ESP);
    SetTCS(v, d->TCS);
    SetSH(v, d->steeringHelper);
    SetNOS(v, d->useNOS);
    SetTurbo(v, d->useTurbo);
    SetUseExhaustFlame(v, d->useExhaustFlame);
    SetRevLimiter(v, d->useRevLimiter);
    // The colours do not come from d: smoke and headlights both go back to white, the smoke
    // keeping each emitter's alpha.
    SetSmokeColor(v, 0, engine::Color{1, 1, 1, 1});
    SetHeadlightsColor(v, engine::Color{1, 1, 1, 1});
    // Stored at once, so that the next LoadStats brings back the reset values and not the earlier
    // tuning. If v lacks one of its four main wheel colliders, SaveStats returns without writing.
    SaveStats(v);
}
