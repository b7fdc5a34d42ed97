#include "engine/physics/WheelCollider.h"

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
constexpr float kStickSpeed = 0.3f;    ///< m/s: below this the tyre sticks
constexpr float kSlipReference = 1.0f; ///< m/s: floor of the slip denominator
constexpr float kStickRestore = 0.2f;  ///< share of the stuck slip distance restored per step
bool Finite(float v) {
    return std::isfinite(v);
}
} // namespace

WheelCollider::WheelCollider() {
    extension_ = suspensionDistance_;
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
    if (!enabled_ || internalWorld()) return;
    if (PhysicsWorld* pw = PhysicsWorld::Of(sceneObject().world())) pw->internalAddWheel(*this);
}

void WheelCollider::internalDeactivate() {
    live_ = false;
    if (internalWorld()) internalWorld()->internalRemoveWheel(*this);
    grounded_ = false;
    hit_ = WheelHit{};
    extension_ = suspensionDistance_;
    lastP_ = lastQ_ = 0.0f;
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
    radius_ = r;
}
void WheelCollider::setMass(float m) {
    if (!Finite(m) || m <= 0) {
        warn(WarnMass, "mass must be > 0; value refused");
        return;
    }
    mass_ = m;
}
void WheelCollider::setWheelDampingRate(float d) {
    if (!Finite(d) || d < 0) {
        warn(WarnDamping, "wheelDampingRate must be >= 0; value refused");
        return;
    }
    wheelDampingRate_ = d;
}
void WheelCollider::setSuspensionDistance(float d) {
    if (!Finite(d) || d <= 0) {
        warn(WarnDistance, "suspensionDistance must be > 0; value refused");
        return;
    }
    suspensionDistance_ = d;
    if (!grounded_) extension_ = d;
    extension_ = std::min(extension_, d);
}
void WheelCollider::setSuspensionSpring(const JointSpring& s) {
    if (!Finite(s.spring) || !Finite(s.damper) || !Finite(s.targetPosition) || s.spring < 0 || s.damper < 0) {
        warn(WarnSpring, "suspension spring and damper must be finite and >= 0; value refused");
        return;
    }
    suspensionSpring_ = s;
    suspensionSpring_.targetPosition = Clamp01(s.targetPosition);
}
void WheelCollider::setForceAppPointDistance(float d) {
    if (!Finite(d)) {
        warn(WarnApp, "forceAppPointDistance must be finite; value refused");
        return;
    }
    forceAppPointDistance_ = d;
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
    forwardFriction_ = c;
}
void WheelCollider::setSidewaysFriction(const WheelFrictionCurve& c) {
    if (!CurveOk(c)) {
        warn(WarnCurve, "friction curve needs finite values, slips > 0, values and stiffness >= 0; refused");
        return;
    }
    sidewaysFriction_ = c;
}
void WheelCollider::setMotorTorque(float t) {
    if (!Finite(t)) {
        warn(WarnMotor, "motorTorque must be finite; value refused");
        return;
    }
    motorTorque_ = t;
}
void WheelCollider::setBrakeTorque(float t) {
    if (!Finite(t)) {
        warn(WarnBrake, "brakeTorque must be finite; value refused");
        return;
    }
    brakeTorque_ = std::fabs(t);
}
void WheelCollider::setSteerAngle(float a) {
    if (!Finite(a)) {
        warn(WarnSteer, "steerAngle must be finite; value refused");
        return;
    }
    steerAngle_ = a;
}
void WheelCollider::setRpm(float r) {
    if (!Finite(r)) {
        warn(WarnRpm, "rpm must be finite; value refused");
        return;
    }
    omega_ = r * 2.0f * kPi / 60.0f;
}

void WheelCollider::internalSanitize() {
    // Fields can be written directly by content; bring them back into range once, loudly.
    if (!Finite(radius_) || radius_ <= 0) {
        warn(WarnRadius, "radius must be > 0; using 0.5");
        radius_ = Finite(radius_) && radius_ < 0 ? std::max(-radius_, 0.05f) : 0.5f;
    }
    if (!Finite(mass_) || mass_ <= 0) {
        warn(WarnMass, "mass must be > 0; using 20");
        mass_ = 20.0f;
    }
    if (!Finite(suspensionDistance_) || suspensionDistance_ <= 0) {
        warn(WarnDistance, "suspensionDistance must be > 0; using 0.01");
        suspensionDistance_ = 0.01f;
    }
    if (!Finite(wheelDampingRate_) || wheelDampingRate_ < 0) {
        warn(WarnDamping, "wheelDampingRate must be >= 0; using 0");
        wheelDampingRate_ = 0.0f;
    }
    JointSpring& s = suspensionSpring_;
    if (!Finite(s.spring) || s.spring < 0 || !Finite(s.damper) || s.damper < 0 || !Finite(s.targetPosition)) {
        warn(WarnSpring, "suspension spring and damper must be finite and >= 0; clamped");
        s.spring = Finite(s.spring) ? std::max(s.spring, 0.0f) : 0.0f;
        s.damper = Finite(s.damper) ? std::max(s.damper, 0.0f) : 0.0f;
        s.targetPosition = Finite(s.targetPosition) ? s.targetPosition : 0.5f;
    }
    s.targetPosition = Clamp01(s.targetPosition);
    if (!Finite(forceAppPointDistance_)) {
        warn(WarnApp, "forceAppPointDistance must be finite; using 0");
        forceAppPointDistance_ = 0.0f;
    }
    for (WheelFrictionCurve* c : {&forwardFriction_, &sidewaysFriction_}) {
        if (CurveOk(*c)) continue;
        warn(WarnCurve, "friction curve out of range; clamped");
        auto fix = [](float v, float lo, float fallback) { return Finite(v) ? std::max(v, lo) : fallback; };
        c->extremumSlip = fix(c->extremumSlip, 1e-3f, 0.4f);
        c->asymptoteSlip = fix(c->asymptoteSlip, 1e-3f, 0.8f);
        c->extremumValue = fix(c->extremumValue, 0.0f, 1.0f);
        c->asymptoteValue = fix(c->asymptoteValue, 0.0f, 0.5f);
        c->stiffness = fix(c->stiffness, 0.0f, 1.0f);
    }
    if (!Finite(motorTorque_)) {
        warn(WarnMotor, "motorTorque must be finite; using 0");
        motorTorque_ = 0.0f;
    }
    if (!Finite(brakeTorque_)) {
        warn(WarnBrake, "brakeTorque must be finite; using 0");
        brakeTorque_ = 0.0f;
    }
    brakeTorque_ = std::fabs(brakeTorque_);
    if (!Finite(steerAngle_)) {
        warn(WarnSteer, "steerAngle must be finite; using 0");
        steerAngle_ = 0.0f;
    }
    if (!Finite(omega_)) omega_ = 0.0f;
    if (!body_ && live_) {
        if (warn(WarnNoBody, "no RigidBody above it; the wheel does nothing")) {
        }
        grounded_ = false;
        hit_ = WheelHit{};
        extension_ = suspensionDistance_;
    }
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!grounded_) {
        hit = WheelHit{};
        return false;
    }
    hit = hit_;
    return true;
}

void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
    const Transform& t = transform();
    const Quaternion q = t.rotation();
    position = t.position() - (q * Vector3::up()) * extension_;
    // Quaternion::Euler(spin, steer, 0) by its own arithmetic, with the sines and cosines of the
    // half angles kept while an angle stays the same (the steer mostly does; callers ask per frame).
    constexpr double kHalfDegree = 3.14159265358979323846 / 360.0;
    if (!(poseSpin_ == spinAngle_)) {
        const double h = static_cast<double>(spinAngle_) * kHalfDegree;
        poseSx_ = std::sin(h);
        poseCx_ = std::cos(h);
        poseSpin_ = spinAngle_;
    }
    if (!(poseSteer_ == steerAngle_)) {
        const double h = static_cast<double>(steerAngle_) * kHalfDegree;
        poseSy_ = std::sin(h);
        poseCy_ = std::cos(h);
        poseSteer_ = steerAngle_;
    }
    const Quaternion local{static_cast<float>(poseCy_ * poseSx_), static_cast<float>(poseSy_ * poseCx_),
                           static_cast<float>(-poseSy_ * poseSx_), static_cast<float>(poseCy_ * poseCx_)};
    rotation = q * local;
}

void WheelCollider::Describe(Fields<WheelCollider>& f) {
    f.field("enabled", static_cast<bool WheelCollider::*>(&WheelCollider::enabled_));
    f.field("radius", &WheelCollider::radius_);
    f.field("mass", &WheelCollider::mass_);
    f.field("wheelDampingRate", &WheelCollider::wheelDampingRate_);
    f.field("suspensionDistance", &WheelCollider::suspensionDistance_);
    f.field("forceAppPointDistance", &WheelCollider::forceAppPointDistance_);
    f.field("suspensionSpring", &WheelCollider::suspensionSpring_);
    f.field("forwardFriction", &WheelCollider::forwardFriction_);
    f.field("sidewaysFriction", &WheelCollider::sidewaysFriction_);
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

struct WheelState {
    WheelCollider* w;
    bool grounded = false;
    btVector3 up, fwd, right;
    btVector3 from, to;                 ///< cast segment
    float length = 0;                   ///< cast length, metres
    btVector3 point, normal, fd, sd, r; // r: application point relative to the centre of mass
    btVector3 vGround{0, 0, 0};
    btRigidBody* groundBody = nullptr;
    Collider* groundCollider = nullptr;
    float extension = 0, load = 0;
    float kx = 0, ky = 0, D = 1;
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
};

thread_local std::vector<WheelState> tScratch;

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
                std::vector<NearObject>& out) {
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
                stack.push_back(n->childs[0]);
                stack.push_back(n->childs[1]);
                continue;
            }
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
    static void Aim(WheelCollider& w, WheelState& s) {
        const Transform& t = w.transform();
        const Quaternion q = t.rotation();
        const Vector3 origin = t.position();
        const Quaternion qs =
            w.steerAngle_ != 0.0f ? q * Quaternion::AngleAxis(w.steerAngle_, Vector3::up()) : q;
        s.up = bt::ToBt(q * Vector3::up());
        s.fwd = bt::ToBt(qs * Vector3::forward());
        s.right = bt::ToBt(qs * Vector3::right());
        s.length = w.suspensionDistance_ + w.radius_;
        s.from = bt::ToBt(origin);
        s.to = s.from - s.up * s.length;
    }

    /// The cast against the objects near the body (GatherNear), then the contact frame.
    static void Cast(WheelCollider& w, WheelState& s, const std::vector<NearObject>& near,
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
            s.extension = w.suspensionDistance_;
            return;
        }
        const float dist = ray.m_closestHitFraction * length;
        s.extension = Clamp(dist - w.radius_, 0.0f, w.suspensionDistance_);
        s.point = from - s.up * dist;
        s.normal = ray.normal.length2() > 1e-12f ? ray.normal.normalized() : s.up;
        s.groundCollider = ColliderOfHit(ray.m_collisionObject, ray.childIndex);
        s.groundBody = const_cast<btRigidBody*>(btRigidBody::upcast(ray.m_collisionObject));
        if (s.groundBody && s.groundBody->getInvMass() == 0 && !s.groundBody->isKinematicObject())
            s.groundBody = nullptr;
        if (s.groundBody)
            s.vGround =
                s.groundBody->getVelocityInLocalPoint(s.point - s.groundBody->getCenterOfMassPosition());
        // Ground-plane directions.
        btVector3 fd = s.fwd - s.normal * s.fwd.dot(s.normal);
        if (fd.length2() < 1e-8f) fd = s.normal.cross(s.right).normalized() * -1.0f;
        s.fd = fd.normalized();
        s.sd = s.normal.cross(s.fd);
    }

    static void Step(RigidBody& body, const std::vector<WheelCollider*>& wheels, float dt,
                     const btDbvtBroadphase& broadphase, const PhysicsWorld& pw) {
        btRigidBody* rb = body.internalBody();
        if (!rb) return;
        const bool dynamic = !body.isKinematic() && rb->getInvMass() > 0;
        rb->updateInertiaTensor();
        const float invM = dynamic ? rb->getInvMass() : 0.0f;
        btMatrix3x3 invI = rb->getInvInertiaTensorWorld();
        if (!dynamic) invI.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
        const btVector3 com = rb->getCenterOfMassPosition();
        const btVector3 v0 = rb->getLinearVelocity();
        const btVector3 w0 = rb->getAngularVelocity();
        btVector3 force = rb->getTotalForce();
        btVector3 torque = rb->getTotalTorque();

        auto& st = tScratch;
        st.assign(wheels.size(), WheelState{});
        // The objects near all the wheels' casts, found in one broadphase walk.
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (size_t i = 0; i < wheels.size(); ++i) {
            WheelState& s = st[i];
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
        const btVector3 pad(1e-3f, 1e-3f, 1e-3f);
        GatherNear(broadphase, btDbvtVolume::FromMM(lo - pad, hi + pad), &body, tNear);
        ++stats.bodies;
        stats.casts += wheels.size();
        stats.objectsNear += tNear.size();
        // Pass 1: cast and suspension.
        for (size_t i = 0; i < wheels.size(); ++i) {
            WheelCollider& w = *wheels[i];
            WheelState& s = st[i];
            Cast(w, s, tNear, pw, body);
            if (!s.grounded) continue;
            const btVector3 app = s.point + s.up * w.forceAppPointDistance_;
            s.r = app - com;
            const btVector3 vBody = v0 + w0.cross(s.r);
            const float compressionSpeed = -(vBody - s.vGround).dot(s.up);
            const JointSpring& sp = w.suspensionSpring_;
            const float rest = sp.targetPosition * w.suspensionDistance_;
            s.load = std::max(0.0f, sp.spring * (rest - s.extension) + sp.damper * compressionSpeed);
            force += s.up * s.load;
            torque += s.r.cross(s.up * s.load);
        }
        if (stats.timing)
            stats.castSeconds += std::chrono::duration<double>(Clock::now() - castStart).count();
        // Velocities at the end of the step without tyre forces.
        const btVector3 vP = v0 + (force * invM + (dynamic ? rb->getGravity() : btVector3(0, 0, 0))) * dt;
        const btVector3 wP = w0 + (invI * torque) * dt;

        for (WheelState& s : st) {
            WheelCollider& w = *s.w;
            s.omega = w.omega_;
            if (!s.grounded) continue;
            const btVector3 rx = s.r.cross(s.fd), ry = s.r.cross(s.sd);
            s.kx = invM + rx.dot(invI * rx);
            s.ky = invM + ry.dot(invI * ry);
            const btVector3 vc = vP + wP.cross(s.r) - s.vGround;
            const float vx = vc.dot(s.fd), vy = vc.dot(s.sd);
            s.D = std::max(std::fabs(vx), kSlipReference);
            s.stick = std::fabs(vx) < kStickSpeed && std::fabs(vy) < kStickSpeed &&
                      std::fabs(w.omega_ * w.radius_) < kStickSpeed;
            if (s.stick) {
                const btVector3 vNow = v0 + w0.cross(s.r) - s.vGround;
                if (w.sticking_) {
                    w.stickX_ += (w.omega_ * w.radius_ - vNow.dot(s.fd)) * dt;
                    w.stickY_ += vNow.dot(s.sd) * dt;
                } else {
                    w.stickX_ = w.stickY_ = 0.0f;
                }
                s.targetX = -kStickRestore * w.stickX_ / dt;
                s.targetY = -kStickRestore * w.stickY_ / dt;
            }
            s.guessP = w.lastP_;
            s.guessQ = w.lastQ_;
            Prepare(w, s, dt);
        }

        // Pass 2: tyre impulses, Gauss-Seidel over the wheels of the body.
        btVector3 dv(0, 0, 0), dw(0, 0, 0);
        const int passes = Clamp(pw.wheelSolverPasses, 1, 16);
        for (int pass = 0; pass < passes; ++pass) {
            for (WheelState& s : st) {
                if (!s.grounded) continue;
                WheelCollider& w = *s.w;
                const btVector3 vc = (vP + dv) + (wP + dw).cross(s.r) - s.vGround;
                const btVector3 jOld = s.fd * s.P + s.sd * s.Q;
                const btVector3 own = jOld * invM + (invI * s.r.cross(jOld)).cross(s.r);
                const btVector3 vFree = vc - own;
                const float vxf = vFree.dot(s.fd), vyf = vFree.dot(s.sd);
                if (pass > 0 && std::fabs(vxf - s.lastVx) < 1e-5f && std::fabs(vyf - s.lastVy) < 1e-5f)
                    continue;
                s.lastVx = vxf;
                s.lastVy = vyf;
                float P, Q, omega;
                SolveTyre(w, s, vxf, vyf, dt, P, Q, omega);
                s.guessP = P;
                s.guessQ = Q;
                const btVector3 dj = s.fd * (P - s.P) + s.sd * (Q - s.Q);
                dv += dj * invM;
                dw += invI * s.r.cross(dj);
                s.P = P;
                s.Q = Q;
                s.omega = omega;
            }
        }

        // Pass 3: forces, spin and reports. The body's share is summed and applied once.
        btVector3 bodyForce(0, 0, 0), bodyTorque(0, 0, 0);
        bool pushed = false;
        const btVector3 lf = rb->getLinearFactor();
        for (WheelState& s : st) {
            WheelCollider& w = *s.w;
            w.extension_ = s.extension;
            w.grounded_ = s.grounded;
            if (!s.grounded) {
                const float I = 0.5f * w.mass_ * w.radius_ * w.radius_;
                w.omega_ = Spin(w.omega_, I, w.motorTorque_, w.brakeTorque_, w.wheelDampingRate_, w.radius_,
                                0.0f, dt);
                w.hit_ = WheelHit{};
                w.sticking_ = false;
                w.lastP_ = w.lastQ_ = 0.0f;
            } else {
                const btVector3 f = s.up * s.load + (s.fd * s.P + s.sd * s.Q) / dt;
                if (dynamic) {
                    const btVector3 fl = f * lf; // what applyForce(f, r) adds, summed over the wheels
                    bodyForce += fl;
                    bodyTorque += s.r.cross(fl);
                    pushed = true;
                }
                if (s.groundBody && !s.groundBody->isKinematicObject()) {
                    s.groundBody->applyForce(-f, s.point - s.groundBody->getCenterOfMassPosition());
                    s.groundBody->activate(true);
                }
                w.omega_ = s.omega;
                const btVector3 vc = (vP + dv) + (wP + dw).cross(s.r) - s.vGround;
                const float vx = vc.dot(s.fd), vy = vc.dot(s.sd);
                WheelHit& h = w.hit_;
                h.point = bt::FromBt(s.point);
                h.normal = bt::FromBt(s.normal);
                h.forwardDir = bt::FromBt(s.fd);
                h.sidewaysDir = bt::FromBt(s.sd);
                h.force = s.load;
                h.forwardSlip = (s.omega * w.radius_ - vx) / s.D;
                h.sidewaysSlip = vy / s.D;
                // The handle is rebuilt only when the ground changes (it costs a shared count).
                if (h.collider.get() != s.groundCollider) h.collider = s.groundCollider;
                if (s.stick) {
                    const float pm = dt * w.forwardFriction_.Peak() * w.forwardFriction_.stiffness * s.load;
                    const float qm = dt * w.sidewaysFriction_.Peak() * w.sidewaysFriction_.stiffness * s.load;
                    if (std::fabs(s.P) >= 0.999f * pm) w.stickX_ = 0.0f; // sliding: forget the anchor
                    if (std::fabs(s.Q) >= 0.999f * qm) w.stickY_ = 0.0f;
                }
                w.sticking_ = s.stick;
                w.lastP_ = s.P;
                w.lastQ_ = s.Q;
            }
            if (!Finite(w.omega_)) w.omega_ = 0.0f;
            w.spinAngle_ = Repeat(w.spinAngle_ + w.omega_ * dt * kRad2Deg, 360.0f);
        }
        if (pushed) {
            rb->applyCentralForce(bodyForce);
            rb->applyTorque(bodyTorque);
            rb->activate(true);
        }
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
    static void Prepare(const WheelCollider& w, WheelState& s, float dt) {
        const WheelFrictionCurve& fc = w.forwardFriction_;
        const WheelFrictionCurve& sc = w.sidewaysFriction_;
        s.fc.Set(fc);
        s.sc.Set(sc);
        const float R = w.radius_;
        s.I = 0.5f * w.mass_ * R * R;
        s.invJ = 1.0f / (s.I + dt * w.wheelDampingRate_);
        s.fx = fc.stiffness * s.load;
        s.fy = sc.stiffness * s.load;
        s.pm = dt * fc.Peak() * s.fx;
        s.qm = dt * sc.Peak() * s.fy;
        s.invD = 1.0f / s.D;
    }

    static void SolveTyre(const WheelCollider& w, const WheelState& s, float vx, float vy, float dt, float& P,
                          float& Q, float& omega) {
        const float R = w.radius_;
        const float I = s.I, invJ = s.invJ;
        const float fx = s.fx, fy = s.fy;
        const float pm = s.pm, qm = s.qm;
        const float invD = s.invD;
        const float hold = w.brakeTorque_ * dt;
        const float A0 = I * w.omega_ + dt * w.motorTorque_; // angular impulse before brake and tyre
        // Slip velocity e(P) = ω(P)·R − (vx + kx·P) and its slope (the brake holds the wheel in a band of P).
        const float heldSlope = -s.kx, freeSlope = -R * R * invJ - s.kx;
        auto slipVel = [&](float p, float& slope) {
            const float a = A0 - R * p;
            const bool held = std::fabs(a) <= hold;
            slope = held ? heldSlope : freeSlope;
            return (held ? 0.0f : (a - std::copysign(hold, a)) * invJ) * R - (vx + s.kx * p);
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
                    p = s.kx > 1e-9f ? (-vx - t) / s.kx : std::copysign(pm, -vx - t); // wheel held still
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
                const float real = k * w.forwardFriction_.Evaluate(e);
                if (real < std::fabs(P)) P = std::copysign(real, P);
            }
        } else {
            P = 0.0f;
        }
        if (qm > 0) {
            if (s.stick) {
                Q = Clamp(s.ky > 1e-9f ? (s.targetY - vy) / s.ky : std::copysign(qm, s.targetY - vy), -qm,
                          qm);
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
                const float real = k * w.sidewaysFriction_.Evaluate(e);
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
        omega = Spin(w.omega_, I, w.motorTorque_, w.brakeTorque_, w.wheelDampingRate_, R, P, dt);
    }
};

void SolveBodyWheels(RigidBody& body, const std::vector<WheelCollider*>& wheels, float dt,
                     const btDbvtBroadphase& broadphase, const PhysicsWorld& physics) {
    WheelSolver::Step(body, wheels, dt, broadphase, physics);
}

} // namespace engine
