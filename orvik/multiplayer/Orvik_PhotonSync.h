#pragma once
// Keeps one vehicle the same on every client of a room. The owner writes its inputs, drivetrain
// state, lights, pose and velocities into its view's state stream (21 values, always in the same
// order); every other client reads them into targets, predicts where the vehicle is now from the
// measured lag, moves its copy's body smoothly there in each physics step and imposes the
// received inputs and drivetrain state, from which the copy's own controller makes wheels, sound
// and lights. Remote copies get a floating nickname label.
//
// Received values are checked before use: an update holding a non-finite number is dropped whole
// (the copy keeps its last good state), inputs are clamped to their ranges, the gear to the
// vehicle's gears, the direction to ±1 (0 kept: neutral after a change) and the rotation
// normalised.
#include "engine/assets/Reflection.h"
#include "engine/math/Math.h"
#include "engine/net/NetClient.h"
#include "orvik/foundation/Orvik_Core.h"

#include <array>

namespace engine {
class Camera;
class WorldText;
class RigidBody;
} // namespace engine
class Orvik_CarControllerV4;

class Orvik_PhotonSync : public Orvik_Core, public engine::NetCallbacks, public engine::NetObservable {
public:
    struct NetworkState {
        engine::Vector3 position;
        engine::Quaternion rotation;
        engine::Vector3 velocity;
        engine::Vector3 angularVelocity;
        float timestamp = 0;
    };
    static constexpr int32_t BUFFER_SIZE = 10;

    std::string_view typeName() const override { return "Orvik_PhotonSync"; }

    int32_t sendRate = 40;                 ///< declared only; the lobby manager sets the service's rates
    float teleportDistanceThreshold = 4;   ///< m: a copy farther than this from its target jumps to it
    float lagCompensationTime = 0.05f;     ///< s: look-ahead added to the lag; position smoothing time
    float positionInterpolationSpeed = 10; ///< 1/s: position blend without velocity smoothing
    float rotationInterpolationSpeed = 10; ///< 1/s
    bool useExtrapolation = true;
    float maxExtrapolationTime = 0.1f; ///< s: no prediction once the last state is this old
    bool useVelocitySmoothing = true;
    float velocityDampening = 0.8f; ///< 1/s: velocity blend rate
    bool createNameText = true;
    engine::Ref<Orvik_CarControllerV4> carController;
    engine::Ref<engine::WorldText> nicknameText;

    float lastUpdateTime = 0; ///< s, local time when the last state arrived
    float networkLag = 0;     ///< s, service time at arrival minus the state's sent time
    std::array<NetworkState, BUFFER_SIZE> stateBuffer{};
    int32_t bufferIndex = 0;
    engine::Vector3 interpolatedVelocity;
    engine::Vector3 targetPosition;
    engine::Quaternion targetRotation = engine::Quaternion::identity();
    engine::Vector3 networkVelocity;
    engine::Vector3 networkAngularVelocity; ///< rad/s
    float gasInput = 0, brakeInput = 0, steerInput = 0, handbrakeInput = 0, boostInput = 0, clutchInput = 0;
    float engineRPM = 0;
    int32_t gear = 0;
    bool changingGear = false, engineRunning = false;
    int32_t direction = 0;
    bool lowBeamHeadLightsOn = false, highBeamHeadLightsOn = false, indicatorsLeft = false,
         indicatorsRight = false, indicatorsAll = false;
    engine::Ref<engine::Camera> mCamera;

    /// True when the local client owns the vehicle's view.
    bool IsMine() const;
    engine::NetView* photonView() const;

    /// Updates dropped because they held a non-finite number or had the wrong shape.
    int droppedUpdates = 0;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnStart() override;
    void OnFixedUpdate() override;
    void OnLateUpdate() override;
    void OnNetSerializeView(engine::NetStream& stream, const engine::NetMessageInfo& info) override;

    static void Describe(engine::Fields<Orvik_PhotonSync>& f);

    /// The stages of a remote copy's physics step: the body toward the predicted pose, then the
    /// received inputs and drivetrain state onto the controller.
    void RemoteMovement(engine::RigidBody& body);
    void RemoteInputs(Orvik_CarControllerV4& car);

private:
    void WriteState(engine::NetStream& stream);
    void ReadState(engine::NetStream& stream, const engine::NetMessageInfo& info);
    void ApplyOwnership();
    void DisableLocalLoadoutOnRemoteVehicle();
    void CreateNickText();
    engine::Connection cameraChanged_ = 0;
};
