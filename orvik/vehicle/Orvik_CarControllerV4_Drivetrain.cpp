// Drivetrain of the vehicle controller: input processing, engine speed, drive torque, automatic
// clutch and gearbox, gear changes, rev limiter, turbo, nitrous, fuel and engine heat.
//
// There is no separate clutch or differential simulation: the engine speed blends a
// throttle-driven free-revving speed with the speed the powered wheels imply through the gearbox,
// weighted by the clutch; the drive torque is the torque curve at the engine speed through the
// gear and final ratios, shared equally by the powered wheels.
#include "orvik/vehicle/Orvik_CarControllerV4.h"
#include "orvik/vehicle/Orvik_VehicleAudio.h"
#include "orvik/vehicle/Orvik_WheelCollider.h"

#include <algorithm>
#include <cmath>

using engine::Clamp;
using engine::Clamp01;
using engine::Lerp;

namespace {

float FrameTime() {
    return engine::Time::deltaTime();
}
float FixedStep() {
    return engine::Time::fixedDeltaTime();
}

/// Finite or a fallback, so one bad authored value cannot poison the engine state.
float Finite(float v, float fallback = 0.0f) {
    return std::isfinite(v) ? v : fallback;
}

const Orvik_CarControllerV4::Gear kNoGear{};

} // namespace

// ---------------------------------------------------------------------------------------- gears

float Orvik_CarControllerV4::CurrentGearRatio() const {
    return CurrentGearRecord().maxRatio;
}

const Orvik_CarControllerV4::Gear& Orvik_CarControllerV4::CurrentGearRecord() const {
    if (gears.empty()) return kNoGear;
    const int i = std::clamp(currentGear, 0, static_cast<int>(gears.size()) - 1);
    return gears[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------------------------------- inputs

void Orvik_CarControllerV4::Inputs() {
    const float dt = FrameTime();
    bool processDriver = true;

    // 1. Choose the source record.
    if (!canControl && !externalController) {
        steerInput = 0.0f;
        handbrakeInput = 1.0f;
        boostInput = 0.0f;
        throttleInput = 0.0f;
        brakeInput = 0.0f;
        processDriver = false;
    } else if (!canControl && externalController) {
        processDriver = false;
    } else if (canControl && externalController) {
        // The external driver writes the processed inputs itself, unless an override record drives it.
        if (!(overrideInputs && overrideDrivesExternalController)) processDriver = false;
    } else if (!overrideInputs) {
        if (auto shared = PlayerInputs()) inputs = std::move(shared);
    }

    if (processDriver) {
        if (!inputs) inputs = std::make_shared<Orvik_Inputs>();
        const Orvik_Inputs& in = *inputs;
        const float recThrottle = Finite(in.throttleInput);
        const float recBrake = Finite(in.brakeInput);

        // 2. Throttle and brake; in automatic mode the pedals swap in reverse.
        if (!automaticGear || semiAutomaticGear) {
            throttleInput = (changingGear || cutGas) ? 0.0f : recThrottle;
            brakeInput = Clamp01(recBrake);
        } else {
            throttleInput =
                (changingGear || cutGas) ? 0.0f : Clamp01(direction == 1 ? recThrottle : recBrake);
            brakeInput = cutGas ? 0.0f : Clamp01(direction == 1 ? recBrake : recThrottle);
        }

        // 3. Steering toward the driver's target plus the counter-steer, rate-limited.
        const float target = Finite(in.steerInput) + Finite(counterSteerInput);
        if (useSteeringSensitivity) {
            const float narrowing = Clamp01(steerAngle / std::max(orgSteerAngle, 0.001f));
            const float rate = Finite(steeringSensitivityFactor) * (10.0f - 5.0f * narrowing);
            steerInput = engine::MoveTowards(Finite(steerInput), target, dt * rate);
        } else {
            steerInput = target;
        }

        // 4. Steering limiter and counter-steer.
        SteeringAssistance();

        handbrakeInput = Finite(in.handbrakeInput);
        boostInput = Finite(in.boostInput);
        if (!automaticClutch) clutchInput = NGear ? 1.0f : Finite(in.clutchInput);
    }

    // 7. No fuel, no engine.
    if (fuelInput <= 0.0f) {
        throttleInput = 0.0f;
        engineRunning = false;
    }
    if (changingGear || cutGas) throttleInput = 0.0f;
    // 9. Nitrous only with enough left and the throttle well down.
    if (!(useNOS && NoS >= 5.0f && throttleInput >= 0.75f)) boostInput = 0.0f;
    throttleInput = Clamp01(Finite(throttleInput));
    brakeInput = Clamp01(Finite(brakeInput));
    boostInput = Clamp01(Finite(boostInput));
    handbrakeInput = Clamp01(Finite(handbrakeInput));
    steerInput = Clamp(Finite(steerInput), -1.0f, 1.0f);

    // 11. May reverse be engaged?
    const float forward = ForwardVelocity();
    if (autoReverse) {
        canGoReverseNow = true;
    } else if (brakeInput < 0.5f && speed < 5.0f) {
        canGoReverseNow = true;
    } else if (brakeInput > 0.0f && forward > 1.0f) {
        canGoReverseNow = false;
    }

    // 12. Automatic reverse engagement.
    if (automaticGear && !semiAutomaticGear && !changingGear) {
        if (brakeInput > 0.9f && forward < 1.0f && canGoReverseNow && direction != -1) {
            StartRoutine(ChangeGear(-1));
            return;
        }
        if (throttleInput < 0.1f && forward > -1.0f && direction == -1) StartRoutine(ChangeGear(0));
    }
}

// ---------------------------------------------------------------------------------------- engine

namespace {
/// Sum of |rpm| of the powered wheels, and that sum over max(poweredWheels, 1).
float PoweredWheelRPMAverage(Orvik_CarControllerV4& car) {
    float w = 0.0f;
    for (auto& wheel : car.AllWheelColliders())
        if (wheel && wheel->canPower) w += std::fabs(Finite(wheel->WheelRPM()));
    return w / static_cast<float>(std::max(car.poweredWheels, 1));
}
} // namespace

void Orvik_CarControllerV4::Engine() {
    if (overridingEngineRPM) return;
    const float step = FixedStep();

    const float wAvg = PoweredWheelRPMAverage(*this);
    const float a = Clamp(clutchInput, 0.75f, 1.0f);
    const float b = Clamp01(engineRPM / std::max(maxEngineRPM, 0.001f));
    const float idle = speed < 15.0f ? minEngineRPM : 0.0f;
    const float c = Clamp01(clutchInput * throttleInput);
    const float target = fuelInput * (idle + (maxEngineRPM - idle) * c +
                                      (1.0f - clutchInput) * finalRatio * wAvg * CurrentGearRatio());
    const float smoothTime = engineInertia * (1.0f + clutchInput / 5.0f) * (1.0f + (a - 1.0f) * b) * 0.75f;

    // The smoothing keeps its rate of change from step to step. Restarted from rest at every call,
    // a critically damped smoothing moves by about (2·dt/T)²/2 of the gap per step: the engine would
    // rev up half as fast at 100 Hz as at 50 Hz, and not at all as the step shrinks.
    float& velocity = engineRPMRawVelocity_;
    if (!std::isfinite(velocity)) velocity = 0.0f;
    const float raw = engine::SmoothDamp(Finite(engineRPMRaw), Finite(target), velocity, smoothTime, step);
    engineRPMRaw = Clamp(Finite(raw), 0.0f, std::max(maxEngineRPM + 500.0f, 0.0f));
    if (engineRPMRaw != raw) velocity = 0.0f; // held at a bound
    engineRPM = Finite(Lerp(engineRPM, engineRPMRaw, step * Clamp(1.0f - clutchInput, 0.25f, 1.0f) * 25.0f));
}

float Orvik_CarControllerV4::DriveTorque(float powerMultiplier) const {
    return DriveTorque(powerMultiplier, CurveTorque());
}

float Orvik_CarControllerV4::CurveTorque() const {
    return engineTorqueCurve.length() > 0 ? engineTorqueCurve.Evaluate(engineRPM) : 0.0f;
}

float Orvik_CarControllerV4::DriveTorque(float powerMultiplier, float curve) const {
    const float torque = throttleInput * powerMultiplier * static_cast<float>(direction) *
                         (1.0f - clutchInput) * (1.0f + boostInput) * finalRatio * curve *
                         CurrentGearRatio() / static_cast<float>(std::max(poweredWheels, 1));
    return Finite(torque);
}

// ---------------------------------------------------------------------------------------- clutch

void Orvik_CarControllerV4::AutomaticClutch() {
    const float wAvg = PoweredWheelRPMAverage(*this);
    const float r = Clamp01(FixedStep() * 20.0f);

    float target;
    if (currentGear != 0) {
        target = changingGear ? 1.0f : 0.0f;
    } else if (launched < 0.25f) {
        target = 1.0f / std::max(speed, 0.001f); // fully out below 1 km/h, releasing as speed builds
    } else {
        const float firstTarget = gears.empty() ? 0.0f : static_cast<float>(gears[0].targetSpeedForNextGear);
        const float c = Clamp01(wAvg / std::max(firstTarget, 0.001f));
        target = Lerp(1.0f, Lerp(clutchInertia, 0.0f, c), std::min(std::fabs(throttleInput), 1.0f));
    }
    clutchInput = Finite(clutchInput + (target - clutchInput) * r, 1.0f);

    if (cutGas || handbrakeInput >= 0.1f) clutchInput = 1.0f;
    clutchInput = NGear ? 1.0f : Clamp01(clutchInput);
}

// ---------------------------------------------------------------------------------------- gearbox

void Orvik_CarControllerV4::AutomaticGearbox() {
    const int count = static_cast<int>(gears.size());
    if (count > 0) {
        const int g = std::clamp(currentGear, 0, count - 1);
        if (g < count - 1 && !changingGear && direction == 1 &&
            speed >= static_cast<float>(gears[static_cast<size_t>(g)].targetSpeedForNextGear) &&
            engineRPM >= gearShiftUpRPM) {
            StartRoutine(ChangeGear(g + 1));
        }
        const int now = std::clamp(currentGear, 0, count - 1);
        if (now > 0 && !changingGear && direction != -1 &&
            speed < static_cast<float>(gears[static_cast<size_t>(now - 1)].targetSpeedForNextGear) &&
            engineRPM <= gearShiftDownRPM) {
            StartRoutine(ChangeGear(now - 1));
        }
    }

    // Reversing sound. Silenced once when the car stops reversing: the steps after that would set
    // the same silence again, and looking at the source is a cache miss per car.
    if (direction == -1) {
        reversingSilenced_ = nullptr;
        if (Orvik_VehicleAudio::Exists(reversingSound)) {
            const float top = gears.empty() ? 0.0f : static_cast<float>(gears[0].maxSpeed);
            const float level = Clamp01(speed / std::max(top, 1.0f));
            Orvik_VehicleAudio::PlayIfStopped(reversingSound);
            Orvik_VehicleAudio::SetVolume(reversingSound, level);
            Orvik_VehicleAudio::SetPitch(reversingSound, level);
        }
    } else if (reversingSilenced_ != reversingSound.identity()) {
        Orvik_VehicleAudio::Stop(reversingSound);
        Orvik_VehicleAudio::SetVolume(reversingSound, 0.0f);
        Orvik_VehicleAudio::SetPitch(reversingSound, 0.0f);
        reversingSilenced_ = reversingSound.identity();
    }
}

engine::Routine Orvik_CarControllerV4::ChangeGear(int gear) {
    changingGear = true;

    const auto& clips = Orvik_VehicleAudio::GearShiftingClips();
    if (!clips.empty()) {
        gearShiftingSound = Orvik_VehicleAudio::NewOneShot(
            *this, "Gear Shifting AudioSource", gearSoundPosition, 1.0f, 5.0f,
            Orvik_VehicleAudio::MaxGearShiftingSoundVolume(), Orvik_VehicleAudio::RandomClip(clips));
        Orvik_VehicleAudio::PlayIfStopped(gearShiftingSound);
    }

    co_await engine::WaitForSeconds{std::max(Finite(gearShiftingDelay), 0.0f)};

    // Gear -1 is reverse on the first gear's ratio; anything else is kept inside the gear table.
    const int top = std::max(static_cast<int>(gears.size()) - 1, 0);
    currentGear = gear < 0 ? 0 : std::min(gear, top);
    direction = NGear ? 0 : (gear == -1 ? -1 : 1);
    changingGear = false;
}

void Orvik_CarControllerV4::GearShiftUp() {
    if (currentGear < static_cast<int>(gears.size()) - 1 && !changingGear)
        StartRoutine(ChangeGear(direction == -1 ? 0 : currentGear + 1));
}

void Orvik_CarControllerV4::GearShiftDown() {
    // From first gear this selects reverse; it does not wait for a change in progress.
    if (currentGear >= 0) StartRoutine(ChangeGear(currentGear - 1));
}

void Orvik_CarControllerV4::GearShiftTo(int gear) {
    if (gear >= -1 && gear < static_cast<int>(gears.size()) && gear != currentGear)
        StartRoutine(ChangeGear(gear));
}

// ---------------------------------------------------------------------------------------- limiter, boost

void Orvik_CarControllerV4::RevLimiter() {
    cutGas = engineRPM >= maxEngineRPM * 0.985f;
}

void Orvik_CarControllerV4::Turbo() {
    const float step = FixedStep();
    if (!Orvik_VehicleAudio::Exists(turboSound)) {
        turboSound = Orvik_VehicleAudio::NewSource(*this, "Turbo Sound AudioSource", turboSoundPosition, 0.1f,
                                                   0.5f, 0.0f, Orvik_VehicleAudio::TurboClip(), true, true);
        Orvik_VehicleAudio::AddHighPassFilter(turboSound, 10000.0f, 10.0f);
    }
    if (!Orvik_VehicleAudio::Exists(blowSound))
        blowSound = Orvik_VehicleAudio::NewSource(*this, "NOS Blow", exhaustSoundPosition, 1.0f, 10.0f, 0.5f,
                                                  {}, false, false);

    const float rpmShare = engineRPM / std::max(maxEngineRPM, 0.001f);
    const float target =
        Clamp(std::pow(throttleInput, 10.0f) * 30.0f + std::pow(rpmShare, 10.0f) * 30.0f, 0.0f, 30.0f);
    turboBoost = Finite(Lerp(turboBoost, Finite(target), step * 10.0f));

    const float volume = Orvik_VehicleAudio::Volume(turboSound);
    if (turboBoost >= 25.0f && turboBoost < volume * 30.0f && !Orvik_VehicleAudio::IsPlaying(blowSound)) {
        const auto& blows = Orvik_VehicleAudio::BlowoutClips();
        if (!blows.empty()) Orvik_VehicleAudio::PlayClip(blowSound, Orvik_VehicleAudio::RandomClip(blows));
    }

    Orvik_VehicleAudio::SetVolume(turboSound, Lerp(volume, turboBoost / 30.0f, step * 5.0f));
    const float pitch = Clamp(Orvik_VehicleAudio::Pitch(turboSound), 2.0f, 3.0f);
    Orvik_VehicleAudio::SetPitch(turboSound, Lerp(pitch, turboBoost / 30.0f * 2.0f, step * 5.0f));
}

void Orvik_CarControllerV4::NOS() {
    const float step = FixedStep();
    if (!Orvik_VehicleAudio::Exists(NOSSound))
        NOSSound = Orvik_VehicleAudio::NewSource(*this, "NOS Sound AudioSource", exhaustSoundPosition, 5.0f,
                                                 10.0f, 0.5f, Orvik_VehicleAudio::NOSClip(), true, false);
    if (!Orvik_VehicleAudio::Exists(blowSound))
        blowSound = Orvik_VehicleAudio::NewSource(*this, "NOS Blow", exhaustSoundPosition, 1.0f, 10.0f, 0.5f,
                                                  {}, false, false);

    if (boostInput >= 0.8f && throttleInput >= 0.8f && NoS > 5.0f) {
        NoSRegenerateTime = 0.0f;
        NoS -= NoSConsumption * step;
        Orvik_VehicleAudio::PlayIfStopped(NOSSound);
        return;
    }
    // Refills only after 3 s without use, at two thirds of the consumption rate.
    if (NoS < 100.0f && NoSRegenerateTime >= 3.0f) NoS += NoSConsumption / 1.5f * step;
    NoSRegenerateTime += step;
    if (Orvik_VehicleAudio::IsPlaying(NOSSound)) {
        Orvik_VehicleAudio::Stop(NOSSound);
        const auto& blows = Orvik_VehicleAudio::BlowoutClips();
        if (!blows.empty()) Orvik_VehicleAudio::PlayClip(blowSound, Orvik_VehicleAudio::RandomClip(blows));
    }
    NoS = Finite(NoS);
}

// ---------------------------------------------------------------------------------------- fuel, heat

void Orvik_CarControllerV4::Fuel() {
    fuelTank -= engineRPM / 10000.0f * fuelConsumptionRate * FixedStep();
    fuelTank = Clamp(Finite(fuelTank), 0.0f, std::max(fuelTankCapacity, 0.0f));
    if (fuelTank <= 0.0f) fuelInput = 0.0f;
}

void Orvik_CarControllerV4::EngineHeat() {
    const float step = FixedStep();
    engineHeat += engineRPM / 10000.0f * engineHeatRate * step;
    if (engineHeat > engineCoolingWaterThreshold) engineHeat -= engineCoolRate * step;
    engineHeat -= engineCoolRate / 10.0f * step;
    engineHeat = Clamp(Finite(engineHeat, 15.0f), 15.0f, 120.0f);
}
