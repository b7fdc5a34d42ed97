#include "engine/physics/WheelCollider.h"

#include "engine/core/ChangeEpochs.h"
#include "engine/core/Log.h"
#include "engine/physics/PhysicsInternal.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace engine {

// ------------------------------------------------------------------------------------------------
// Curves

float WheelFrictionCurve::Evaluate(float slip) const {
    const float s = std::fabs(slip);
    if (!std::isfinite(s)) return asymptoteValue;
    const float es = std::max(extremumSlip, 1e-4f);
    if (s <= es) {
        const float t = s / es;
        return extremumValue * t * (2.0f - t);
    }
    const float as = std::max(asymptoteSlip, es + 1e-4f);
    if (s >= as) return asymptoteValue;
    const float t = (s - es) / (as - es);
    return extremumValue + (asymptoteValue - extremumValue) * t * t * (3.0f - 2.0f * t);
}

float WheelFrictionCurve::Peak() const {
    return std::max(extremumValue, asymptoteValue);
}

void WheelFrictionCurve::Describe(Fields<WheelFrictionCurve>& f) {
    f.field("extremumSlip", &WheelFrictionCurve::extremumSlip);
    f.field("extremumValue", &WheelFrictionCurve::extremumValue);
    f.field("asymptoteSlip", &WheelFrictionCurve::asymptoteSlip);
    f.field("asymptoteValue", &WheelFrictionCurve::asymptoteValue);
    f.field("stiffness", &WheelFrictionCurve::stiffness);
}

void JointSpring::Describe(Fields<JointSpring>& f) {
    f.field("spring", &JointSpring::spring);
    f.field("damper", &JointSpring::damper);
    f.field("targetPosition", &JointSpring::targetPosition);
}

void WheelHit::Describe(Fields<WheelHit>& f) {
    f.field("point", &WheelHit::point);
    f.field("normal", &WheelHit::normal);
    f.field("forwardDir", &WheelHit::forwardDir);
    f.field("sidewaysDir", &WheelHit::sidewaysDir);
    f.field("force", &WheelHit::force);
    f.field("forwardSlip", &WheelHit::forwardSlip);
    f.field("sidewaysSlip", &WheelHit::sidewaysSlip);
    f.field("collider", &WheelHit::collider);
}

// ------------------------------------------------------------------------------------------------
// Component

namespace {
enum WarnBits : uint32_t {
    WarnRadius = 1u << 0,
    WarnMass = 1u << 1,
    WarnDistance = 1u << 2,
    WarnSpring = 1u << 3,
    WarnMotor = 1u << 4,
    WarnBrake = 1u << 5,
    WarnSteer = 1u << 6,
    WarnDamping = 1u << 7,
    WarnCurve = 1u << 8,
    WarnNoBody = 1u << 9,
    WarnApp = 1u << 10,
    WarnRpm = 1u << 11,
};
constexpr float kStickSpeed = 0.3f;    ///< m/s: below this (at the start of a step) the tyre sticks
constexpr float kUnstickSpeed = 0.6f;  ///< m/s: a stuck tyre stays stuck below this
constexpr float kRestSpeed = 0.02f;    ///< m/s of wheel surface speed a body at rest may keep
constexpr float kSlipReference = 1.0f; ///< m/s: floor of the slip denominator
constexpr float kStickSoftness = 0.1f; ///< compliance of a stuck tyre, share of its own response
constexpr float kStickRestore = 0.2f;  ///< share of the stuck slip distance restored per step
bool Finite(float v) {
    return std::isfinite(v);
}
} // namespace

WheelCollider::WheelCollider() {
    state_.extension = settings_.suspensionDistance;
}
WheelCollider::~WheelCollider() {
    if (internalWorld()) internalWorld()->internalRemoveWheel(*this);
}

bool WheelCollider::warn(uint32_t bit, const char* what) const {
    if (warned_ & bit) return false;
    warned_ |= bit;
    const std::string& name = sceneObject().name();
    LogWarning(std::string("Physics: WheelCollider '") + name + "': " + what);
    return true;
}

void WheelCollider::internalActivate() {
    live_ = true;
    sanitized_ = false;
    if (!enabled_ || internalWorld()) return;
    if (PhysicsWorld* pw = PhysicsWorld::Of(sceneObject().world())) pw->internalAddWheel(*this);
}

void WheelCollider::internalDeactivate() {
    live_ = false;
    sanitized_ = false;
    if (internalWorld()) internalWorld()->internalRemoveWheel(*this);
    state_.grounded = false;
    state_.hit = WheelHit{};
    state_.extension = settings_.suspensionDistance;
    state_.lastP = state_.lastQ = 0.0f;
}

RigidBody* WheelCollider::attachedRigidbody() const {
    if (body_) return body_;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (RigidBody* b = t->sceneObject().GetComponent<RigidBody>()) return b;
    return nullptr;
}

void WheelCollider::setRadius(float r) {
    if (!Finite(r) || r <= 0) {
        warn(WarnRadius, "radius must be > 0; value refused");
        return;
    }
    settings_.radius = r;
}
void WheelCollider::setMass(float m) {
    if (!Finite(m) || m <= 0) {
        warn(WarnMass, "mass must be > 0; value refused");
        return;
    }
    settings_.mass = m;
}
void WheelCollider::setWheelDampingRate(float d) {
    if (!Finite(d) || d < 0) {
        warn(WarnDamping, "wheelDampingRate must be >= 0; value refused");
        return;
    }
    settings_.wheelDampingRate = d;
}
void WheelCollider::setSuspensionDistance(float d) {
    if (!Finite(d) || d <= 0) {
        warn(WarnDistance, "suspensionDistance must be > 0; value refused");
        return;
    }
    settings_.suspensionDistance = d;
    if (!state_.grounded) state_.extension = d;
    state_.extension = std::min(state_.extension, d);
}
void WheelCollider::setSuspensionSpring(const JointSpring& s) {
    if (!Finite(s.spring) || !Finite(s.damper) || !Finite(s.targetPosition) || s.spring < 0 || s.damper < 0) {
        warn(WarnSpring, "suspension spring and damper must be finite and >= 0; value refused");
        return;
    }
    settings_.suspensionSpring = s;
    settings_.suspensionSpring.targetPosition = Clamp01(s.targetPosition);
}
void WheelCollider::setForceAppPointDistance(float d) {
    if (!Finite(d)) {
        warn(WarnApp, "forceAppPointDistance must be finite; value refused");
        return;
    }
    settings_.forceAppPointDistance = d;
}
static bool CurveOk(const WheelFrictionCurve& c) {
    return Finite(c.extremumSlip) && Finite(c.extremumValue) && Finite(c.asymptoteSlip) &&
           Finite(c.asymptoteValue) && Finite(c.stiffness) && c.extremumSlip > 0 && c.asymptoteSlip > 0 &&
           c.extremumValue >= 0 && c.asymptoteValue >= 0 && c.stiffness >= 0;
}
void WheelCollider::setForwardFriction(const WheelFrictionCurve& c) {
    if (!CurveOk(c)) {
        warn(WarnCurve, "friction curve needs finite values, slips > 0, values and stiffness >= 0; refused");
        return;
    }
    settings_.forwardFriction = c;
}
void WheelCollider::setSidewaysFriction(const WheelFrictionCurve& c) {
    if (!CurveOk(c)) {
        warn(WarnCurve, "friction curve needs finite values, slips > 0, values and stiffness >= 0; refused");
        return;
    }
    settings_.sidewaysFriction = c;
}
void WheelCollider::setMotorTorque(float t) {
    if (!Finite(t)) {
        warn(WarnMotor, "motorTorque must be finite; value refused");
        return;
    }
    state_.motorTorque = t;
}
void WheelCollider::setBrakeTorque(float t) {
    if (!Finite(t)) {
        warn(WarnBrake, "brakeTorque must be finite; value refused");
        return;
    }
    state_.brakeTorque = std::fabs(t);
}
void WheelCollider::setSteerAngle(float a) {
    if (!Finite(a)) {
        warn(WarnSteer, "steerAngle must be finite; value refused");
        return;
    }
    state_.steerAngle = a;
}
void WheelCollider::setAntiLockSlip(float slip) {
    if (std::isnan(slip)) {
        warn(WarnBrake, "antiLockSlip must be a number; value refused");
        return;
    }
    state_.antiLockSlip = slip;
}
void WheelCollider::setTractionControl(float slip, float strength) {
    if (std::isnan(slip) || !Finite(strength)) {
        warn(WarnMotor, "traction control needs a slip and a finite strength; turned off");
        state_.tractionSlip = -1.0f;
        return;
    }
    state_.tractionSlip = slip;
    state_.tractionStrength = std::max(strength, 0.0f);
}
void WheelCollider::setRpm(float r) {
    if (!Finite(r)) {
        warn(WarnRpm, "rpm must be finite; value refused");
        return;
    }
    state_.omega = r * 2.0f * kPi / 60.0f;
}

void WheelCollider::internalSanitize() {
    // Fields can be written directly by content; bring them back into range once, loudly. Such a
    // write moves the field-write epoch (the setters check what they are given): while the epoch
    // stands since the last pass here, nothing can be out of range and the pass is skipped.
    const uint32_t fields = ChangeEpochs::Read(ChangeEpochs::fieldWrites);
    if (sanitized_ && fields == sanitizedFields_) return;
    sanitized_ = true;
    sanitizedFields_ = fields;
    if (!Finite(settings_.radius) || settings_.radius <= 0) {
        warn(WarnRadius, "radius must be > 0; using 0.5");
        settings_.radius =
            Finite(settings_.radius) && settings_.radius < 0 ? std::max(-settings_.radius, 0.05f) : 0.5f;
    }
    if (!Finite(settings_.mass) || settings_.mass <= 0) {
        warn(WarnMass, "mass must be > 0; using 20");
        settings_.mass = 20.0f;
    }
    if (!Finite(settings_.suspensionDistance) || settings_.suspensionDistance <= 0) {
        warn(WarnDistance, "suspensionDistance must be > 0; using 0.01");
        settings_.suspensionDistance = 0.01f;
    }
    if (!Finite(settings_.wheelDampingRate) || settings_.wheelDampingRate < 0) {
        warn(WarnDamping, "wheelDampingRate must be >= 0; using 0");
        settings_.wheelDampingRate = 0.0f;
    }
    JointSpring& s = settings_.suspensionSpring;
    if (!Finite(s.spring) || s.spring < 0 || !Finite(s.damper) || s.damper < 0 || !Finite(s.targetPosition)) {
        warn(WarnSpring, "suspension spring and damper must be finite and >= 0; clamped");
        s.spring = Finite(s.spring) ? std::max(s.spring, 0.0f) : 0.0f;
        s.damper = Finite(s.damper) ? std::max(s.damper, 0.0f) : 0.0f;
        s.targetPosition = Finite(s.targetPosition) ? s.targetPosition : 0.5f;
    }
    s.targetPosition = Clamp01(s.targetPosition);
    if (!Finite(settings_.forceAppPointDistance)) {
        warn(WarnApp, "forceAppPointDistance must be finite; using 0");
        settings_.forceAppPointDistance = 0.0f;
    }
    for (WheelFrictionCurve* c : {&settings_.forwardFriction, &settings_.sidewaysFriction}) {
        if (CurveOk(*c)) continue;
        warn(WarnCurve, "friction curve out of range; clamped");
        auto fix = [](float v, float lo, float fallback) { return Finite(v) ? std::max(v, lo) : fallback; };
        c->extremumSlip = fix(c->extremumSlip, 1e-3f, 0.4f);
        c->asymptoteSlip = fix(c->asymptoteSlip, 1e-3f, 0.8f);
        c->extremumValue = fix(c->extremumValue, 0.0f, 1.0f);
        c->asymptoteValue = fix(c->asymptoteValue, 0.0f, 0.5f);
        c->stiffness = fix(c->stiffness, 0.0f, 1.0f);
    }
    if (!Finite(state_.motorTorque)) {
        warn(WarnMotor, "motorTorque must be finite; using 0");
        state_.motorTorque = 0.0f;
    }
    if (!Finite(state_.brakeTorque)) {
        warn(WarnBrake, "brakeTorque must be finite; using 0");
        state_.brakeTorque = 0.0f;
    }
    state_.brakeTorque = std::fabs(state_.brakeTorque);
    if (std::isnan(state_.antiLockSlip)) state_.antiLockSlip = -1.0f;
    if (std::isnan(state_.tractionSlip) || !Finite(state_.tractionStrength)) state_.tractionSlip = -1.0f;
    if (!Finite(state_.steerAngle)) {
        warn(WarnSteer, "steerAngle must be finite; using 0");
        state_.steerAngle = 0.0f;
    }
    if (!Finite(state_.omega)) state_.omega = 0.0f;
    if (!body_ && live_) {
        if (warn(WarnNoBody, "no RigidBody above it; the wheel does nothing")) {
        }
        state_.grounded = false;
        state_.hit = WheelHit{};
        state_.extension = settings_.suspensionDistance;
    }
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!state_.grounded) {
        hit = WheelHit{};
        return false;
    }
    hit = state_.hit;
    return true;
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    const Transform& t = transform();
    const Quaternion q = t.rotation();
    position = t.position() - (q * Vector3::up()) * state_.extension;
    // Quaternion::Euler(spin, steer, 0) by its own arithmetic, with the sines and cosines of the
    // half angles kept while an angle stays the same (the steer mostly does; callers ask per frame).
    constexpr double kHalfDegree = 3.14159265358979323846 / 360.0;
    if (!(poseSpin_ == state_.spinAngle)) {
        const double h = static_cast<double>(state_.spinAngle) * kHalfDegree;
        poseSx_ = std::sin(h);
        poseCx_ = std::cos(h);
        poseSpin_ = state_.spinAngle;
    }
    if (!(poseSteer_ == state_.steerAngle)) {
        const double h = static_cast<double>(state_.steerAngle) * kHalfDegree;
        poseSy_ = std::sin(h);
        poseCy_ = std::cos(h);
        poseSteer_ = state_.steerAngle;
    }
    const Quaternion local{static_cast<float>(poseCy_ * poseSx_), static_cast<float>(poseSy_ * poseCx_),
                           static_cast<float>(-poseSy_ * poseSx_), static_cast<float>(poseCy_ * poseCx_)};
    rotation = q * local;
}

void WheelCollider::Describe(Fields<WheelCollider>& f) {
    f.field("enabled", static_cast<bool WheelCollider::*>(&WheelCollider::enabled_));
    f.field("radius", &WheelCollider::settings_, &WheelSettings::radius);
    f.field("mass", &WheelCollider::settings_, &WheelSettings::mass);
    f.field("wheelDampingRate", &WheelCollider::settings_, &WheelSettings::wheelDampingRate);
    f.field("suspensionDistance", &WheelCollider::settings_, &WheelSettings::suspensionDistance);
    f.field("forceAppPointDistance", &WheelCollider::settings_, &WheelSettings::forceAppPointDistance);
    f.field("suspensionSpring", &WheelCollider::settings_, &WheelSettings::suspensionSpring);
    f.field("forwardFriction", &WheelCollider::settings_, &WheelSettings::forwardFriction);
    f.field("sidewaysFriction", &WheelCollider::settings_, &WheelSettings::sidewaysFriction);
}

// ------------------------------------------------------------------------------------------------
// Solve

namespace {

/// Closest hit that is not the body itself, not a trigger and on a layer the wheel collides with.
struct WheelRay : btCollisionWorld::RayResultCallback {
    const RigidBody* self = nullptr;
    uint32_t layers = 0xFFFFFFFFu;
    btVector3 point, normal;
    int childIndex = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const CollisionOwner* ow = OwnerOf(o);
        if (!ow || ow->trigger || (ow->body == self && self)) return false;
        if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
        return (layers >> ow->layer) & 1u;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normalInWorld ? r.m_hitNormalLocal
                               : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        childIndex = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        return r.m_hitFraction;
    }
};

/// One wheel ray against the objects near its body: boxes (the usual ground) are hit
/// analytically, anything else through Bullet's exact single-object ray test.
struct WheelRayWalk {
    WheelRay* ray;
    btTransform from, to;
    btVector3 a, b; // segment ends
    btVector3 m_rayDirectionInverse;
    unsigned int m_signs[3];
    btScalar m_lambda_max;
    /// Tests one candidate; false once nothing can be closer (the ray starts inside).
    bool process(btCollisionObject* o) {
        if (ray->m_closestHitFraction == 0.0f) return false;
        if (!((ray->layers >> OwnerOf(o)->layer) & 1u)) return true;
        const btCollisionShape* shape = o->getCollisionShape();
        if (shape->getShapeType() == BOX_SHAPE_PROXYTYPE) {
            const btTransform& x = o->getWorldTransform();
            const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            const btVector3 la = x.invXform(a), lb = x.invXform(b);
            const btVector3 d = lb - la;
            float enter = -1e30f, exit = 1e30f;
            int axis = -1;
            float sign = 1.0f;
            for (int i = 0; i < 3; ++i) {
                if (std::fabs(d[i]) < 1e-12f) {
                    if (la[i] < -h[i] || la[i] > h[i]) return true;
                    continue;
                }
                float t0 = (-h[i] - la[i]) / d[i], t1 = (h[i] - la[i]) / d[i];
                float s = -1.0f; // entering through the -h face
                if (t0 > t1) {
                    std::swap(t0, t1);
                    s = 1.0f;
                }
                if (t0 > enter) {
                    enter = t0;
                    axis = i;
                    sign = s;
                }
                exit = std::min(exit, t1);
            }
            if (enter > exit || exit < 0.0f || enter > 1.0f) return true;
            float fraction = enter;
            btVector3 n;
            if (enter < 0.0f || axis < 0) { // starts inside: bottomed out
                fraction = 0.0f;
                n = (a - b).normalized();
            } else {
                btVector3 ln(0, 0, 0);
                ln[axis] = sign;
                n = x.getBasis() * ln;
            }
            if (fraction < ray->m_closestHitFraction) {
                ray->m_closestHitFraction = fraction;
                ray->m_collisionObject = o;
                ray->normal = n;
                ray->childIndex = -1;
            }
            return true;
        }
        btCollisionWorld::rayTestSingle(from, to, o, shape, o->getWorldTransform(), *ray);
        return true;
    }
};

/// Root of an increasing function g on [lo, hi] (g(lo) <= 0 <= g(hi)) by Newton's method from
/// `x`, kept inside the shrinking bracket (bisection when a step leaves it). g returns its value and
/// slope; the tyre equations have slope >= 1, so a few steps suffice. The tolerance, 1e-4 of the
/// bracket (the tyre's peak impulse both ways), is a newton or so on a loaded wheel: far below
/// anything the tyre model resolves, and it saves an iteration in three.
template <class G> float Newton(const G& g, float lo, float hi, float x) {
    const float tol = (hi - lo) * 1e-4f;
    for (int i = 0; i < 32; ++i) {
        float dg;
        const float gx = g(x, dg);
        if (gx == 0.0f) return x;
        if (gx > 0)
            hi = x;
        else
            lo = x;
        float next = x - gx / dg;
        if (!(next > lo && next < hi)) next = 0.5f * (lo + hi);
        if (std::fabs(next - x) <= tol || hi - lo <= tol) return next;
        x = next;
    }
    return x;
}

/// A friction curve's constants for one step: the clamps and divisions of the monotone curve and
/// its slope are done once per wheel and step instead of at every Newton iteration.
struct CurveK {
    float xs = 0;              ///< authored extremum slip (the monotone hold starts past it)
    float es = 0, invEs = 0;   ///< extremum slip as evaluated, and its inverse
    float as = 0, invSpan = 0; ///< asymptote slip as evaluated, 1 / (as - es)
    float ev = 0, av = 0;      ///< extremum and asymptote values
    bool rising = false;       ///< the curve climbs from the extremum to the asymptote

    void Set(const WheelFrictionCurve& c) {
        xs = c.extremumSlip;
        es = std::max(c.extremumSlip, 1e-4f);
        invEs = 1.0f / es;
        as = std::max(c.asymptoteSlip, es + 1e-4f);
        invSpan = 1.0f / (as - es);
        ev = c.extremumValue;
        av = c.asymptoteValue;
        rising = av > ev;
    }
    /// The curve made non-decreasing (the extremum value past the extremum when the curve falls)
    /// at s >= 0, and its slope there.
    float Monotone(float s, float& slope) const {
        if (s <= es) {
            const float t = s * invEs;
            slope = ev * (2.0f - 2.0f * t) * invEs;
            const float v = ev * t * (2.0f - t);
            return s > xs ? std::max(v, ev) : v;
        }
        if (!std::isfinite(s)) {
            slope = std::isnan(s) && rising ? s : 0.0f;
            return std::isnan(s) ? av : std::max(av, ev);
        }
        if (s >= as) {
            slope = 0.0f;
            return std::max(av, ev);
        }
        const float t = (s - es) * invSpan;
        slope = rising ? (av - ev) * 6.0f * t * (1.0f - t) * invSpan : 0.0f;
        return std::max(ev + (av - ev) * t * t * (3.0f - 2.0f * t), ev);
    }
};

/// A dynamic (or kinematic) body under one or more wheels, as the step's solve sees it: its
/// response (zero inverse mass for a kinematic one) and the velocity change of the impulses so far.
struct GroundBody {
    btRigidBody* rb = nullptr;
    float invM = 0;
    btMatrix3x3 invI;
    btVector3 com, v, w;
    btVector3 dv{0, 0, 0}, dw{0, 0, 0};
    bool responds = false; ///< dynamic: takes the opposite impulses
};

/// One wheel's contact for one step: geometry, the solved impulses and the solve's constants.
struct WheelContact {
    WheelCollider* w;
    bool grounded = false;
    btVector3 up, fwd, right;
    btVector3 from, to;                 ///< cast segment
    float length = 0;                   ///< cast length, metres
    float travelLeft = 0;               ///< m to full compression (< 0: already past it)
    btVector3 point, normal, fd, sd, r; // r: application point relative to the centre of mass
    btVector3 rg{0, 0, 0};              ///< contact point relative to the ground body's centre of mass
    int ground = -1;                    ///< index into the step's ground bodies, -1 for static ground
    btRigidBody* groundBody = nullptr;
    Collider* groundCollider = nullptr;
    float extension = 0;
    // Suspension along the normal (impulses in N·s): spring and damper, and the stop.
    float cosine = 1;       ///< n·up, kept away from 0
    float kn = 0;           ///< inverse effective mass along the normal (both bodies)
    float springBias = 0;   ///< dt/(n·up) × k × (rest − extension)
    float springGain = 0;   ///< dt/(n·up)² × (k·dt + c)
    float stopVelocity = 0; ///< least normal velocity the stop allows at the end of the step
    float springImpulse = 0, stopImpulse = 0;
    float load = 0;              ///< normal force, N
    float ux = 0, uy = 0;        ///< contact velocity at the start of the step, forward and sideways
    float kx = 0, ky = 0, D = 1; ///< inverse effective masses forward and sideways; slip denominator
    bool stick = false;
    float P = 0, Q = 0, omega = 0;
    float targetX = 0, targetY = 0;
    float lastVx = 0, lastVy = 0; ///< free contact velocities of the last solve (skip unchanged)
    float guessP = 0, guessQ = 0; ///< first Newton guesses: the last solve's impulses (last step's at first)
    // Per-step constants of the tyre solve.
    CurveK fc, sc;         ///< forward and sideways curves
    float I = 0, invJ = 0; ///< wheel inertia; 1 / (inertia + dt × damping)
    float fx = 0, fy = 0;  ///< stiffness × load, forward and sideways
    float pm = 0, qm = 0;  ///< impulse bounds (peak × stiffness × load × dt)
    float invD = 1;        ///< 1 / D
    float lockVel = -1;    ///< m/s: anti-lock's largest braking slip velocity (limit × D), < 0 none
    bool antiLocked = false;
    bool tractionCut = false;
};

thread_local std::vector<WheelContact> tScratch;
thread_local std::vector<GroundBody> tGrounds;

/// An object near a body's wheels and its broadphase leaf (the volume the ray is culled by).
struct NearObject {
    btCollisionObject* object;
    const btDbvtNode* leaf;
};
thread_local std::vector<NearObject> tNear;
thread_local std::vector<const btDbvtNode*> tStack;

/// Objects whose broadphase leaves overlap `box` that a wheel of `self` may stand on: not the body
/// itself, no triggers, nothing without contact response (the wheel's layer is checked per wheel).
/// One walk of the broadphase serves all wheels of a body; the leaves come in the order a ray walk
/// of the broadphase meets them, so ties between equally near hits resolve as before.
void GatherNear(const btDbvtBroadphase& bp, const btDbvtVolume& box, const RigidBody* self,
                const btBroadphaseProxy* selfProxy, std::vector<NearObject>& out) {
    out.clear();
    auto& stack = tStack;
    for (const btDbvt& set : bp.m_sets) {
        if (!set.m_root) continue;
        stack.clear();
        stack.push_back(set.m_root);
        while (!stack.empty()) {
            const btDbvtNode* n = stack.back();
            stack.pop_back();
            if (!Intersect(n->volume, box)) continue;
            if (n->isinternal()) {
                // Both children are tested: ask for the second while the first is looked at.
                __builtin_prefetch(n->childs[0]);
                __builtin_prefetch(n->childs[1]);
                stack.push_back(n->childs[0]);
                stack.push_back(n->childs[1]);
                continue;
            }
            // The body's own leaf always overlaps its wheels' casts; known by its proxy, it is
            // passed over without reading the proxy, the object and its owner.
            if (selfProxy && n->data == static_cast<const void*>(selfProxy)) continue;
            auto* o =
                static_cast<btCollisionObject*>(static_cast<btBroadphaseProxy*>(n->data)->m_clientObject);
            const CollisionOwner* ow = OwnerOf(o);
            if (!ow || ow->trigger || (ow->body == self && self)) continue;
            if (o->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) continue;
            out.push_back({o, n});
        }
    }
}

} // namespace

class WheelSolver {
public:
    /// Wheel axes and the cast segment from the wheel's pose and steer.
    static void Aim(WheelCollider& w, WheelContact& s) {
        const Transform& t = w.transform();
        const Quaternion q = t.rotation();
        const Vector3 origin = t.position();
        const Quaternion qs =
            w.state_.steerAngle != 0.0f ? q * Quaternion::AngleAxis(w.state_.steerAngle, Vector3::up()) : q;
        s.up = bt::ToBt(q * Vector3::up());
        s.fwd = bt::ToBt(qs * Vector3::forward());
        s.right = bt::ToBt(qs * Vector3::right());
        s.length = w.settings_.suspensionDistance + w.settings_.radius;
        s.from = bt::ToBt(origin);
        s.to = s.from - s.up * s.length;
    }

    /// The cast against the objects near the body (GatherNear), then the contact frame.
    static void Cast(WheelCollider& w, WheelContact& s, const std::vector<NearObject>& near,
                     const PhysicsWorld& pw, const RigidBody& body) {
        const float length = s.length;
        const btVector3 from = s.from, to = s.to;
        WheelRay ray;
        ray.m_flags |= btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
        ray.self = &body;
        ray.layers = pw.layerCollisionMask(w.sceneObject().layer());
        WheelRayWalk walk;
        walk.ray = &ray;
        walk.a = from;
        walk.b = to;
        walk.from.setIdentity();
        walk.from.setOrigin(from);
        walk.to.setIdentity();
        walk.to.setOrigin(to);
        const btVector3 dir = (to - from).normalized();
        for (int i = 0; i < 3; ++i)
            walk.m_rayDirectionInverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : 1.0f / dir[i];
        for (int i = 0; i < 3; ++i) walk.m_signs[i] = walk.m_rayDirectionInverse[i] < 0.0f;
        walk.m_lambda_max = dir.dot(to - from);
        for (const NearObject& n : near) {
            // The broadphase's own cull of a ray against a leaf.
            const btVector3 bounds[2] = {n.leaf->volume.Mins(), n.leaf->volume.Maxs()};
            btScalar tmin = 1.0f;
            if (!btRayAabb2(from, walk.m_rayDirectionInverse, walk.m_signs, bounds, tmin, 0.0f,
                            walk.m_lambda_max))
                continue;
            if (!walk.process(n.object)) break;
        }
        s.grounded = ray.hasHit();
        if (!s.grounded) {
            s.extension = w.settings_.suspensionDistance;
            return;
        }
        const float dist = ray.m_closestHitFraction * length;
        s.travelLeft = dist - w.settings_.radius;
        s.extension = Clamp(s.travelLeft, 0.0f, w.settings_.suspensionDistance);
        s.point = from - s.up * dist;
        s.normal = ray.normal.length2() > 1e-12f ? ray.normal.normalized() : s.up;
        s.groundCollider = ColliderOfHit(ray.m_collisionObject, ray.childIndex);
        s.groundBody = const_cast<btRigidBody*>(btRigidBody::upcast(ray.m_collisionObject));
        if (s.groundBody && s.groundBody->getInvMass() == 0 && !s.groundBody->isKinematicObject())
            s.groundBody = nullptr;
        // Ground-plane directions.
        btVector3 fd = s.fwd - s.normal * s.fwd.dot(s.normal);
        if (fd.length2() < 1e-8f) fd = s.normal.cross(s.right).normalized() * -1.0f;
        s.fd = fd.normalized();
        s.sd = s.normal.cross(s.fd);
    }

    /// The body as the step's solve sees it: response, the velocities at the end of the step
    /// without the wheels (gravity and the forces added so far included), and the wheels' share.
    struct BodyFrame {
        btRigidBody* rb = nullptr;
        bool dynamic = false;
        float invM = 0;
        btMatrix3x3 invI;
        btVector3 com, v0, w0, vP, wP;
        btVector3 dv{0, 0, 0}, dw{0, 0, 0};
    };

    static btVector3 RelativeVelocity(const BodyFrame& b, const WheelContact& s,
                                      const std::vector<GroundBody>& grounds) {
        btVector3 v = (b.vP + b.dv) + (b.wP + b.dw).cross(s.r);
        if (s.ground >= 0) {
            const GroundBody& g = grounds[static_cast<size_t>(s.ground)];
            v -= (g.v + g.dv) + (g.w + g.dw).cross(s.rg);
        }
        return v;
    }

    /// Inverse effective mass of the contact between directions d and e: the velocity along e that
    /// a unit impulse along d gives the contact (the car's response and, if it responds, the ground's).
    static float InverseMass(const BodyFrame& b, const WheelContact& s,
                             const std::vector<GroundBody>& grounds, const btVector3& d, const btVector3& e,
                             bool ground = true) {
        float k = b.invM * d.dot(e) + s.r.cross(e).dot(b.invI * s.r.cross(d));
        if (ground && s.ground >= 0) {
            const GroundBody& g = grounds[static_cast<size_t>(s.ground)];
            if (g.responds) k += g.invM * d.dot(e) + s.rg.cross(e).dot(g.invI * s.rg.cross(d));
        }
        return k;
    }

    /// An impulse j on the car at the contact, and −j on the ground body under it (`ground`).
    static void Push(BodyFrame& b, const WheelContact& s, std::vector<GroundBody>& grounds,
                     const btVector3& j, bool ground = true) {
        b.dv += j * b.invM;
        b.dw += b.invI * s.r.cross(j);
        if (ground && s.ground >= 0) {
            GroundBody& g = grounds[static_cast<size_t>(s.ground)];
            if (g.responds) {
                g.dv -= j * g.invM;
                g.dw -= g.invI * s.rg.cross(j);
            }
        }
    }

    /// Cast: every wheel's ray against the objects near the body, and the contact frames.
    static void CastWheels(RigidBody& body, const BodyFrame& b, std::vector<WheelContact>& st,
                           const std::vector<WheelCollider*>& wheels, const btDbvtBroadphase& broadphase,
                           const PhysicsWorld& pw) {
        st.assign(wheels.size(), WheelContact{});
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (size_t i = 0; i < wheels.size(); ++i) {
            WheelContact& s = st[i];
            s.w = wheels[i];
            Aim(*s.w, s);
            lo.setMin(s.from);
            lo.setMin(s.to);
            hi.setMax(s.from);
            hi.setMax(s.to);
        }
        WheelCastStats& stats = pw.wheelCastStats();
        using Clock = std::chrono::steady_clock;
        const Clock::time_point castStart = stats.timing ? Clock::now() : Clock::time_point{};
        // The objects near all the wheels' casts, found in one broadphase walk.
        const btVector3 pad(1e-3f, 1e-3f, 1e-3f);
        GatherNear(broadphase, btDbvtVolume::FromMM(lo - pad, hi + pad), &body, b.rb->getBroadphaseHandle(),
                   tNear);
        ++stats.bodies;
        stats.casts += wheels.size();
        stats.objectsNear += tNear.size();
        auto& grounds = tGrounds;
        grounds.clear();
        for (WheelContact& s : st) {
            WheelCollider& w = *s.w;
            Cast(w, s, tNear, pw, body);
            if (!s.grounded) continue;
            s.r = s.point + s.up * w.settings_.forceAppPointDistance - b.com;
            if (!s.groundBody) continue;
            size_t gi = 0;
            while (gi < grounds.size() && grounds[gi].rb != s.groundBody) ++gi;
            if (gi == grounds.size()) {
                GroundBody g;
                g.rb = s.groundBody;
                g.responds = !g.rb->isKinematicObject() && g.rb->getInvMass() > 0;
                g.invM = g.responds ? g.rb->getInvMass() : 0.0f;
                g.rb->updateInertiaTensor();
                g.invI = g.rb->getInvInertiaTensorWorld();
                if (!g.responds) g.invI.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
                g.com = g.rb->getCenterOfMassPosition();
                g.v = g.rb->getLinearVelocity();
                g.w = g.rb->getAngularVelocity();
                grounds.push_back(g);
            }
            s.ground = static_cast<int>(gi);
            s.rg = s.point - grounds[gi].com;
        }
        if (stats.timing)
            stats.castSeconds += std::chrono::duration<double>(Clock::now() - castStart).count();
    }

    /// Suspension: per grounded wheel, the strut's spring and damper as a soft constraint along the
    /// contact normal, and the bump stop as a hard one. With n·up = c, x the extension, C = x_t − x
    /// the compression past the rest point and v_n the normal velocity of the contact (the car's
    /// point relative to the ground's), the compression speed is −v_n / c and the strut force
    /// F = k·C_end + b·Ċ_end is taken at the end of the step (C_end = C + dt·Ċ_end); the ground
    /// pushes along n with F / c, so the normal impulse λ obeys
    ///     λ = dt/c · k·C − dt/c² · (k·dt + b) · v_n,end,   v_n,end = v_n,others + K·λ,
    /// K the car's inverse effective mass along n. A dynamic ground body takes −λ too (at the end
    /// of the step), but its response is left out of K: whatever it lies on carries it, and the
    /// solve does not see that support. Solved in closed form per wheel, never pulling, in
    /// Gauss-Seidel passes of alternating order (the wheels share the body). The stop then keeps
    /// the end compression speed within the travel left (v_n,end ≥ −c·travelLeft/dt) and pushes
    /// out over a few steps what is already past it.
    static void SolveSuspension(BodyFrame& b, std::vector<WheelContact>& st, std::vector<GroundBody>& grounds,
                                float dt) {
        constexpr float kMinCosine = 0.3f;   // steeper than about 72°: a wall, not ground
        constexpr float kStopRecover = 0.2f; // share of a penetration past the stop removed per step
        constexpr float kStopMaxPush = 2.0f; // m/s
        bool any = false;
        for (WheelContact& s : st) {
            if (!s.grounded) continue;
            any = true;
            const WheelSettings& ws = s.w->settings_;
            const JointSpring& sp = ws.suspensionSpring;
            s.cosine = std::max(s.normal.dot(s.up), kMinCosine);
            s.kn = InverseMass(b, s, grounds, s.normal, s.normal, false);
            const float a = dt / s.cosine;
            const float rest = sp.targetPosition * ws.suspensionDistance;
            s.springBias = a * sp.spring * (rest - s.extension);
            s.springGain = a * (sp.spring * dt + sp.damper) / s.cosine;
            s.stopVelocity = s.travelLeft >= 0.0f
                                 ? -s.cosine * s.travelLeft / dt
                                 : s.cosine * std::min(-kStopRecover * s.travelLeft / dt, kStopMaxPush);
        }
        if (!any) return;
        const int n = static_cast<int>(st.size());
        for (int pass = 0; pass < 4; ++pass) {
            for (int k = 0; k < n; ++k) {
                WheelContact& s = st[static_cast<size_t>(pass % 2 == 0 ? k : n - 1 - k)];
                if (!s.grounded || s.kn <= 0.0f) continue;
                float vn = RelativeVelocity(b, s, grounds).dot(s.normal);
                const float others = vn - s.kn * s.springImpulse;
                const float spring =
                    std::max(0.0f, (s.springBias - s.springGain * others) / (1.0f + s.springGain * s.kn));
                Push(b, s, grounds, s.normal * (spring - s.springImpulse), false);
                vn += s.kn * (spring - s.springImpulse);
                s.springImpulse = spring;
                const float stop = std::max(0.0f, s.stopImpulse + (s.stopVelocity - vn) / s.kn);
                Push(b, s, grounds, s.normal * (stop - s.stopImpulse), false);
                s.stopImpulse = stop;
            }
        }
        for (WheelContact& s : st)
            if (s.grounded) s.load = (s.springImpulse + s.stopImpulse) / dt;
    }

    /// Friction: the tyre impulses of every grounded wheel (SolveTyre) for the loads of the
    /// suspension, in Gauss-Seidel passes over the wheels of the body whose order alternates, each
    /// wheel seeing the others' impulses of the pass. The low-speed (Coulomb) regime is chosen
    /// from the velocity at the START of the step, before gravity and the forces of this step.
    static void SolveFriction(BodyFrame& b, std::vector<WheelContact>& st, std::vector<GroundBody>& grounds,
                              float dt, int passes) {
        bool slow = true;
        for (WheelContact& s : st) {
            WheelCollider& w = *s.w;
            WheelRunState& rs = w.state_;
            s.omega = rs.omega;
            if (!s.grounded) continue;
            s.kx = InverseMass(b, s, grounds, s.fd, s.fd);
            s.ky = InverseMass(b, s, grounds, s.sd, s.sd);
            const btVector3 vc = RelativeVelocity(b, s, grounds);
            const float vx = vc.dot(s.fd);
            s.D = std::max(std::fabs(vx), kSlipReference);
            btVector3 vNow = b.v0 + b.w0.cross(s.r);
            if (s.ground >= 0) {
                const GroundBody& g = grounds[static_cast<size_t>(s.ground)];
                vNow -= g.v + g.w.cross(s.rg);
            }
            s.ux = vNow.dot(s.fd);
            s.uy = vNow.dot(s.sd);
            const float limit = rs.sticking ? kUnstickSpeed : kStickSpeed;
            slow = slow && std::fabs(s.ux) < limit && std::fabs(s.uy) < limit &&
                   std::fabs(rs.omega * w.settings_.radius) < limit;
        }
        // The regime is the body's: all its tyres stick or none, so that a symmetric car does not
        // switch one side a step before the other.
        for (WheelContact& s : st) {
            if (!s.grounded) continue;
            WheelCollider& w = *s.w;
            WheelRunState& rs = w.state_;
            s.stick = slow;
            if (s.stick) {
                if (rs.sticking) {
                    rs.stickX += (rs.omega * w.settings_.radius - s.ux) * dt;
                    rs.stickY += s.uy * dt;
                } else {
                    rs.stickX = rs.stickY = 0.0f;
                }
                s.targetX = -kStickRestore * rs.stickX / dt;
                s.targetY = -kStickRestore * rs.stickY / dt;
            }
            s.guessP = rs.lastP;
            s.guessQ = rs.lastQ;
            Prepare(w, s, dt);
        }
        // Warm start: the passes begin from the last step's impulses (within this step's bounds),
        // so the solve carries its convergence from step to step.
        for (WheelContact& s : st) {
            if (!s.grounded) continue;
            const WheelRunState& rs = s.w->state_;
            const WheelSettings& ws = s.w->settings_;
            s.P = Clamp(rs.lastP, -s.pm, s.pm);
            s.Q = Clamp(rs.lastQ, -s.qm, s.qm);
            Push(b, s, grounds, s.fd * s.P + s.sd * s.Q);
            s.omega =
                Spin(rs.omega, s.I, rs.motorTorque, rs.brakeTorque, ws.wheelDampingRate, ws.radius, s.P, dt);
        }
        const int n = static_cast<int>(st.size());
        for (int pass = 0; pass < passes; ++pass) {
            bool solved = false;
            for (int k = 0; k < n; ++k) {
                WheelContact& s = st[static_cast<size_t>(pass % 2 == 0 ? k : n - 1 - k)];
                if (!s.grounded) continue;
                WheelCollider& w = *s.w;
                const btVector3 vc = RelativeVelocity(b, s, grounds);
                // Free velocities: without this wheel's own impulse along each direction. The
                // forward and sideways solves are separate, so each sees the other's impulse of
                // this wheel as given (what one does to the other direction stays in).
                const float vxf = vc.dot(s.fd) - s.kx * s.P;
                const float vyf = vc.dot(s.sd) - s.ky * s.Q;
                if (pass > 0 && std::fabs(vxf - s.lastVx) < 1e-5f && std::fabs(vyf - s.lastVy) < 1e-5f)
                    continue;
                s.lastVx = vxf;
                s.lastVy = vyf;
                float P, Q, omega;
                bool locked, cut;
                SolveTyre(w, s, vxf, vyf, dt, P, Q, omega, locked, cut);
                s.antiLocked = locked;
                s.tractionCut = cut;
                // Moved by more than the Newton solve resolves (1e-4 of its bracket, twice).
                solved |= std::fabs(P - s.P) > 4e-4f * s.pm || std::fabs(Q - s.Q) > 4e-4f * s.qm;
                s.guessP = P;
                s.guessQ = Q;
                Push(b, s, grounds, s.fd * (P - s.P) + s.sd * (Q - s.Q));
                s.P = P;
                s.Q = Q;
                s.omega = omega;
            }
            if (!solved) break; // converged: every wheel saw what it saw in the last pass
        }
    }

    /// Apply: the car's share of every wheel's impulses as one force and torque for the step (the
    /// body integrates them), the opposite impulses on the ground bodies under the wheels. A body
    /// at rest on stuck tyres with no drive is left to Bullet's sleeping test; anything else keeps it awake.
    static void ApplyImpulses(const BodyFrame& b, std::vector<WheelContact>& st, float dt) {

        btVector3 bodyForce(0, 0, 0), bodyTorque(0, 0, 0);
        bool pushed = false, resting = true;
        const btVector3 lf = b.rb->getLinearFactor();
        for (WheelContact& s : st) {
            const WheelRunState& rs = s.w->state_;
            if ((s.grounded && !s.stick) || rs.motorTorque != 0.0f ||
                std::fabs(s.omega * s.w->settings_.radius) > kRestSpeed)
                resting = false;
            if (!s.grounded) continue;
            const btVector3 f = (s.normal * (s.springImpulse + s.stopImpulse) + s.fd * s.P + s.sd * s.Q) / dt;
            if (b.dynamic) {
                const btVector3 fl = f * lf; // what applyForce(f, r) adds, summed over the wheels
                bodyForce += fl;
                bodyTorque += s.r.cross(fl);
                pushed = true;
            }
            if (s.groundBody && !s.groundBody->isKinematicObject() && s.groundBody->getInvMass() > 0) {
                // The same impulse, reversed, at once: the ground body's own step then meets it with
                // whatever it lies on.
                s.groundBody->applyImpulse(-f * dt, s.rg);
                if (!resting) s.groundBody->activate(true);
            }
        }
        if (pushed) {
            b.rb->applyCentralForce(bodyForce);
            b.rb->applyTorque(bodyTorque);
            if (!resting) b.rb->activate(true);
        }
    }

    /// Report: extension, spin, the ground hit and the state the next step starts from.
    static void Report(const BodyFrame& b, std::vector<WheelContact>& st,
                       const std::vector<GroundBody>& grounds, float dt) {
        for (WheelContact& s : st) {
            WheelCollider& w = *s.w;
            const WheelSettings& ws = w.settings_;
            WheelRunState& rs = w.state_;
            rs.extension = s.extension;
            rs.grounded = s.grounded;
            rs.lastMotor = rs.motorTorque;
            rs.lastBrake = rs.brakeTorque;
            rs.lastSteer = rs.steerAngle;
            rs.antiLocked = s.grounded && s.antiLocked;
            rs.tractionCut = s.grounded && s.tractionCut;
            if (!s.grounded) {
                const float I = 0.5f * ws.mass * ws.radius * ws.radius;
                rs.omega = Spin(rs.omega, I, rs.motorTorque, rs.brakeTorque, ws.wheelDampingRate, ws.radius,
                                0.0f, dt);
                rs.hit = WheelHit{};
                rs.sticking = false;
                rs.lastP = rs.lastQ = 0.0f;
            } else {
                rs.omega = s.omega;
                const btVector3 vc = RelativeVelocity(b, s, grounds);
                const float vx = vc.dot(s.fd), vy = vc.dot(s.sd);
                WheelHit& h = rs.hit;
                h.point = bt::FromBt(s.point);
                h.normal = bt::FromBt(s.normal);
                h.forwardDir = bt::FromBt(s.fd);
                h.sidewaysDir = bt::FromBt(s.sd);
                h.force = s.load;
                h.forwardSlip = (s.omega * ws.radius - vx) / s.D;
                h.sidewaysSlip = vy / s.D;
                // The handle is rebuilt only when the ground changes (it costs a shared count).
                if (h.collider.get() != s.groundCollider) h.collider = s.groundCollider;
                if (s.stick) {
                    if (std::fabs(s.P) >= 0.999f * s.pm) rs.stickX = 0.0f; // sliding: forget the anchor
                    if (std::fabs(s.Q) >= 0.999f * s.qm) rs.stickY = 0.0f;
                }
                rs.sticking = s.stick;
                rs.lastP = s.P;
                rs.lastQ = s.Q;
            }
            if (!Finite(rs.omega)) rs.omega = 0.0f;
            rs.spinAngle = Repeat(rs.spinAngle + rs.omega * dt * kRad2Deg, 360.0f);
        }
    }

    static void Step(RigidBody& body, const std::vector<WheelCollider*>& wheels, float dt,
                     const btDbvtBroadphase& broadphase, const PhysicsWorld& pw) {
        // A body with wheels is never a riding one (those have no wheels), so its Bullet body is
        // current and is taken from the binding as it is.
        RigidBody::Binding* bind = body.internalBinding();
        btRigidBody* rb = bind ? bind->body.get() : nullptr;
        if (!rb) return;
        // A sleeping body keeps its wheels' contacts until a wheel's input changes.
        if (rb->getActivationState() == ISLAND_SLEEPING) {
            bool changed = false;
            for (const WheelCollider* w : wheels) {
                const WheelRunState& rs = w->state_;
                changed |= rs.motorTorque != rs.lastMotor || rs.brakeTorque != rs.lastBrake ||
                           rs.steerAngle != rs.lastSteer;
            }
            if (!changed) return;
            rb->activate(true);
        }
        BodyFrame b;
        b.rb = rb;
        b.dynamic = !body.isKinematic() && rb->getInvMass() > 0;
        rb->updateInertiaTensor();
        b.invM = b.dynamic ? rb->getInvMass() : 0.0f;
        b.invI = rb->getInvInertiaTensorWorld();
        if (!b.dynamic) b.invI.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
        b.com = rb->getCenterOfMassPosition();
        b.v0 = rb->getLinearVelocity();
        b.w0 = rb->getAngularVelocity();
        b.vP =
            b.v0 + (rb->getTotalForce() * b.invM + (b.dynamic ? rb->getGravity() : btVector3(0, 0, 0))) * dt;
        b.wP = b.w0 + (b.invI * rb->getTotalTorque()) * dt;

        auto& st = tScratch;
        auto& grounds = tGrounds;
        CastWheels(body, b, st, wheels, broadphase, pw);
        SolveSuspension(b, st, grounds, dt);
        SolveFriction(b, st, grounds, dt, Clamp(pw.wheelSolverPasses, 1, 16));
        ApplyImpulses(b, st, dt);
        Report(b, st, grounds, dt);
    }

    /// Spin at the end of a step for a tyre impulse P (N·s, on the body along forward): the brake
    /// can stop the wheel exactly but never reverse it; damping is implicit.
    static float Spin(float w0, float I, float motor, float brake, float damping, float R, float P,
                      float dt) {
        const float A = I * w0 + dt * motor - R * P;
        const float hold = brake * dt;
        if (std::fabs(A) <= hold) return 0.0f;
        return (A - std::copysign(hold, A)) / (I + dt * damping);
    }

    /// Constants of the tyre solve of a grounded wheel for this step (curves, inertia, bounds).
    static void Prepare(const WheelCollider& w, WheelContact& s, float dt) {
        const WheelFrictionCurve& fc = w.settings_.forwardFriction;
        const WheelFrictionCurve& sc = w.settings_.sidewaysFriction;
        s.fc.Set(fc);
        s.sc.Set(sc);
        const float R = w.settings_.radius;
        s.I = 0.5f * w.settings_.mass * R * R;
        s.invJ = 1.0f / (s.I + dt * w.settings_.wheelDampingRate);
        s.fx = fc.stiffness * s.load;
        s.fy = sc.stiffness * s.load;
        s.pm = dt * fc.Peak() * s.fx;
        s.qm = dt * sc.Peak() * s.fy;
        s.invD = 1.0f / s.D;
        s.lockVel = w.state_.antiLockSlip >= 0.0f ? w.state_.antiLockSlip * s.D : -1.0f;
    }

    static void SolveTyre(const WheelCollider& w, const WheelContact& s, float vx, float vy, float dt,
                          float& P, float& Q, float& omega, bool& locked, bool& cut) {
        const float R = w.settings_.radius;
        const float I = s.I, invJ = s.invJ;
        const float fx = s.fx, fy = s.fy;
        const float pm = s.pm, qm = s.qm;
        const float invD = s.invD;
        const float hold = w.state_.brakeTorque * dt;
        const float A0 =
            I * w.state_.omega + dt * w.state_.motorTorque; // angular impulse before brake and tyre
        // Spin at the end of the step for a tyre impulse p, and dω/dp. The brake holds the wheel
        // still in a band of p. With the anti-lock, where full braking would leave the wheel
        // turning slower than the ground passes (u = vx + kx·p) by more than lockVel, the brake
        // lets go to exactly that slip velocity (ω = (u ∓ lockVel)/R), or wholly when even the
        // free wheel is past it.
        const float lock = hold > 0.0f ? s.lockVel : -1.0f;
        // Traction control of a forward driving torque without the brake: the torque is
        // motor × g(x), g = 1 up to the slip x0 and (1 − k·x)² past it (never below 0), x the slip
        // at the end of the step. For a tyre impulse p the spin then solves
        //     J·ω = B + q·g(x),  x = (ω·R − u) / D,  B = I·ω0 − R·p,  q = dt·motor,  u = vx + kx·p,
        // which is increasing in ω; where the jump of g at x0 leaves no solution on either side the
        // wheel sits at x0 (the torque between the two).
        const float x0 = w.state_.tractionSlip, kt = w.state_.tractionStrength;
        const float q = dt * w.state_.motorTorque;
        const bool traction = x0 >= 0.0f && q > 0.0f && hold <= 0.0f;
        const float J = 1.0f / invJ, D = s.D;
        auto tractionSpin = [&](float p, float& dw, bool& cut) {
            const float u = vx + s.kx * p;
            const float B = I * w.state_.omega - R * p;
            cut = false;
            const float full = (B + q) * invJ;
            if ((full * R - u) / D <= x0) {
                dw = -R * invJ;
                return full;
            }
            cut = true;
            const float g0 = std::max(0.0f, 1.0f - kt * x0);
            const float atX0 = (u + x0 * D) / R;
            if ((B + q * g0 * g0) * invJ <= atX0) { // held at the threshold
                dw = s.kx / R;
                return atX0;
            }
            // Past x0: a'·x² − b·x − c = 0 with a' = q·k², b = J·D/R + 2·q·k, c = J·u/R − B − q;
            // the smaller root lies on the rising branch.
            const float a2 = q * kt * kt, b = J * D / R + 2.0f * q * kt, c = J * u / R - B - q;
            const float disc = b * b + 4.0f * a2 * c;
            const float x = disc >= 0.0f ? -2.0f * c / (b + std::sqrt(disc)) : INFINITY;
            if (!(x < (kt > 0.0f ? 1.0f / kt : INFINITY))) { // the whole torque is cut
                dw = -R * invJ;
                return B * invJ;
            }
            const float slope = J * D / R + 2.0f * q * kt * (1.0f - kt * x);
            const float dx = -(J * s.kx / R + R) / slope;
            dw = (D * dx + s.kx) / R;
            return (x * D + u) / R;
        };
        auto spin = [&](float p, float& dw, bool& locked) {
            if (traction) {
                locked = false;
                bool cut;
                return tractionSpin(p, dw, cut);
            }
            const float a = A0 - R * p;
            const float free = a * invJ;
            float om = 0.0f;
            dw = 0.0f;
            if (std::fabs(a) > hold) {
                om = (a - std::copysign(hold, a)) * invJ;
                dw = -R * invJ;
            }
            locked = false;
            if (lock >= 0.0f) {
                const float u = vx + s.kx * p;
                const float sign = u >= 0.0f ? 1.0f : -1.0f;
                const float limit = (u - sign * lock) / R; // spin at the largest braking slip
                if (sign * (om - limit) < 0.0f) {
                    if (sign * (free - limit) <= 0.0f) {
                        om = free;
                        dw = -R * invJ;
                    } else {
                        om = limit;
                        dw = s.kx / R;
                        locked = true;
                    }
                }
            }
            return om;
        };
        // Slip velocity e(P) = ω(P)·R − (vx + kx·P) and its slope: non-increasing in P (constant
        // where the anti-lock holds it).
        auto slipVel = [&](float p, float& slope) {
            float dw;
            bool locked;
            const float om = spin(p, dw, locked);
            slope = R * dw - s.kx;
            return om * R - (vx + s.kx * p);
        };
        if (pm > 0) {
            if (s.stick) {
                // Static contact: the impulse that makes the end slip velocity the anchor's target.
                // e(P) is piecewise linear and decreasing; try the branches in turn.
                const float t = s.targetX;
                float p = 0.0f;
                const float kSlide = R * R * invJ + s.kx;
                const float up = (R * (A0 - hold) * invJ - vx - t) / kSlide;   // wheel turning forward
                const float down = (R * (A0 + hold) * invJ - vx - t) / kSlide; // wheel turning back
                if (A0 - R * up > hold)
                    p = up;
                else if (A0 - R * down < -hold)
                    p = down;
                else
                    p = s.kx > 1e-9f ? (-vx - t) / (s.kx * (1.0f + kStickSoftness))
                                     : std::copysign(pm, -vx - t); // wheel held still
                P = Clamp(p, -pm, pm);
            } else {
                const float k = dt * fx;
                auto g = [&](float p, float& dg) {
                    float de;
                    const float e = slipVel(p, de) * invD;
                    float slope;
                    const float m = s.fc.Monotone(std::fabs(e), slope);
                    dg = 1.0f - k * slope * de * invD;
                    return p - std::copysign(k * m, e);
                };
                P = Newton(g, -pm, pm, Clamp(s.guessP, -pm, pm));
                // Past the extremum the real curve is lower: apply that, the wheel spins up.
                float de;
                const float e = slipVel(P, de) * invD;
                const float real = k * w.settings_.forwardFriction.Evaluate(e);
                if (real < std::fabs(P)) P = std::copysign(real, P);
            }
        } else {
            P = 0.0f;
        }
        if (qm > 0) {
            if (s.stick) {
                // A touch of compliance (kStickSoftness of the contact's own response) makes the
                // impulses of several stuck tyres unique: two tyres of an axle pushing against each
                // other sideways move nothing, and without it that split would drift from step to
                // step until it used up their grip.
                const float k = s.ky * (1.0f + kStickSoftness);
                Q = Clamp(k > 1e-9f ? (s.targetY - vy) / k : std::copysign(qm, s.targetY - vy), -qm, qm);
            } else {
                const float k = dt * fy;
                const float kyD = s.ky * invD;
                auto g = [&](float q, float& dg) {
                    const float e = (vy + s.ky * q) * invD;
                    float slope;
                    const float m = s.sc.Monotone(std::fabs(e), slope);
                    dg = 1.0f + k * slope * kyD;
                    return q + std::copysign(k * m, e);
                };
                Q = Newton(g, -qm, qm, Clamp(s.guessQ, -qm, qm));
                const float e = (vy + s.ky * Q) * invD;
                const float real = k * w.settings_.sidewaysFriction.Evaluate(e);
                if (real < std::fabs(Q)) Q = std::copysign(real, Q);
            }
        } else {
            Q = 0.0f;
        }
        // Friction ellipse.
        if (pm > 0 && qm > 0) {
            const float e = (P / pm) * (P / pm) + (Q / qm) * (Q / qm);
            if (e > 1.0f) {
                const float k = 1.0f / std::sqrt(e);
                P *= k;
                Q *= k;
            }
        }
        cut = false;
        if (s.stick || pm <= 0) {
            omega = Spin(w.state_.omega, I, w.state_.motorTorque, w.state_.brakeTorque,
                         w.settings_.wheelDampingRate, R, P, dt);
            locked = false;
        } else {
            float dw;
            omega = spin(P, dw, locked);
            if (traction) tractionSpin(P, dw, cut);
        }
    }
};

void PrefetchBroadphase(const btDbvtBroadphase& broadphase) {
    thread_local std::vector<const btDbvtNode*> queue;
    for (const btDbvt& set : broadphase.m_sets) {
        if (!set.m_root) continue;
        queue.clear();
        queue.push_back(set.m_root);
        __builtin_prefetch(set.m_root);
        // A node is read when its turn comes, a whole level after it was asked for.
        for (size_t i = 0; i < queue.size(); ++i) {
            const btDbvtNode* n = queue[i];
            if (!n->isinternal()) continue;
            for (const btDbvtNode* c : n->childs) {
                __builtin_prefetch(c);
                queue.push_back(c);
            }
        }
    }
}

void SolveBodyWheels(RigidBody& body, const std::vector<WheelCollider*>& wheels, float dt,
                     const btDbvtBroadphase& broadphase, const PhysicsWorld& physics) {
    WheelSolver::Step(body, wheels, dt, broadphase, physics);
}

} // namespace engine
