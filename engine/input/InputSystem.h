#pragma once
// The input system: owns the devices, feeds them from SDL events and drives the action maps.
//
// It is a world subsystem. Each frame its PumpEvents publishes the mouse motion gathered since the
// last frame as the mouse's delta and scroll, then, when no event source is attached, polls SDL's
// event queue itself (no window needed: SDL_INIT_EVENTS with joystick and game-controller
// support is enough). When a window pumps the events, attach the system as one of its listeners
// (engine/input/WindowInput.h) so it only listens. Add the input system to the world after the
// window: then mouse motion reaches the action maps in the frame it happened (added before, it
// arrives one frame later).
//
// Every change of a control re-evaluates the enabled actions at once, so a key pressed and
// released between two frames still performs and cancels its action.
//
// Hot-plugging: joysticks and game controllers are opened when SDL announces them (and those
// present at start-up) and dropped when removed; action bindings re-resolve on every change of the
// device list. A joystick is classified, in this order:
//   1. its USB vendor and product are in the wheel table below → a Wheel device;
//   2. SDL knows a game-controller mapping for it → a Gamepad (SDL's standard mapping);
//   3. otherwise → a generic Joystick.
//
// Wheel table (all use the layout "HID::Logitech G920 Driving Force Racing Wheel for Xbox One",
// which also counts as a "Joystick"; raw SDL axes are -32768..32767):
//
//   vendor:product  model                      steering  accelerator  brake   clutch
//   046d:c262       Logitech G920 (HID mode)   axis 0    axis 1       axis 2  axis 3
//   046d:c261       Logitech G920 (Xbox mode)  axis 0    axis 1       axis 2  axis 3
//   046d:c24f       Logitech G29               axis 0    axis 1       axis 2  axis 3
//   046d:c266       Logitech G923 (PS)         axis 0    axis 1       axis 2  axis 3
//   046d:c26e       Logitech G923 (Xbox)       axis 0    axis 1       axis 2  axis 3
//   046d:c29b       Logitech G27               axis 0    axis 1       axis 2  axis 3
//
// Pedals report +32767 at rest and -32768 fully pressed. The wheel's controls are filled as
//   stick/x  steering, -1 full left .. 1 full right
//   stick/y  accelerator, -1 at rest .. 1 fully pressed (so stick/up is the pressed half)
//   z        brake, 1 at rest .. 0 fully pressed (unsigned, as HID pedal reports are)
//   rz       clutch, 1 at rest .. -1 fully pressed
//   ry       any fifth axis; button1 … buttonN the SDL buttons in order; hat the first hat.
// Known limit: only the G920 rows are exercised (through SDL's virtual joysticks; no wheel is
// attached to the build machines); the other rows assume the G920's axis order. A row whose real
// order differs is a one-line fix here.
#include "engine/core/Signal.h"
#include "engine/core/World.h"
#include "engine/input/InputDevice.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace engine {

enum class DeviceChange { Added, Removed };

struct WheelModel {
    uint16_t vendor, product;
    const char* model;
    int steeringAxis, acceleratorAxis, brakeAxis, clutchAxis;
};

/// The wheel table above.
const std::vector<WheelModel>& WheelTable();
/// The wheel model of a vendor/product pair, or null.
const WheelModel* FindWheelModel(uint16_t vendor, uint16_t product);
constexpr const char* kWheelLayout = "HID::Logitech G920 Driving Force Racing Wheel for Xbox One";

class InputSystem final : public Subsystem {
public:
    /// Initialises SDL's event, joystick, game-controller and sensor parts (what is available),
    /// adds the keyboard and mouse, and opens the joysticks and sensors present now.
    InputSystem();
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    /// The most recently created input system still alive, or null. Action maps read its devices.
    static InputSystem* current();

    // --- events ---
    /// True while an outside event source (a window) hands events in; PumpEvents then only listens.
    void SetExternalEventSource(bool external) { externalSource_ = external; }
    bool hasExternalEventSource() const { return externalSource_; }
    /// Applies one SDL event to the devices (key, mouse, joystick, controller, sensor, device
    /// added/removed). Events it does not know are ignored.
    void HandleEvent(const SDL_Event& event);
    void PumpEvents() override;

    // --- devices ---
    const std::vector<std::unique_ptr<InputDevice>>& devices() const { return devices_; }
    Keyboard& keyboard() const { return *keyboard_; }
    Mouse& mouse() const { return *mouse_; }
    /// The first device of a kind, or null.
    InputDevice* FirstOfKind(DeviceKind kind) const;
    /// Adds a device made in code (hand controllers, an accelerometer without SDL); owned here.
    InputDevice& AddDevice(std::unique_ptr<InputDevice> device);
    /// Removes and destroys a device; false when it is not one of ours. Keyboard and mouse stay.
    bool RemoveDevice(InputDevice& device);
    /// Writes a control's value and re-evaluates the actions (code-driven devices, tests).
    void SetControl(InputControl& control, float value);
    /// Same by device and relative path; false when the path names no control.
    bool SetControl(InputDevice& device, std::string_view path, float value);
    /// Sets every control of every device to rest and re-evaluates (focus loss).
    void ResetAllDevices();
    /// Raised after a device was added or before it is removed.
    Signal<InputDevice&, DeviceChange> deviceChanged;
    /// Changes on every change of the device list, unique over all systems (bindings re-resolve
    /// when it moved).
    uint64_t deviceGeneration() const { return generation_; }

    /// Screen orientation used to remap the accelerometer.
    void SetScreenOrientation(ScreenOrientation orientation);

    /// Re-evaluates every enabled action now (after code changed controls directly).
    void NotifyStateChanged();

private:
    void openJoystick(int deviceIndex);
    void closeJoystick(int32_t instanceId);
    void refreshJoystick(int32_t instanceId);
    void openSensors();
    InputDevice* bySdlId(DeviceKind kind, int32_t id) const;
    void removeAt(size_t index);

    struct Opened {
        int32_t instanceId;
        void* joystick = nullptr;   ///< SDL_Joystick*
        void* controller = nullptr; ///< SDL_GameController*, for gamepads
        const WheelModel* wheel = nullptr;
        InputDevice* device = nullptr;
    };
    std::vector<Opened> opened_;
    std::vector<void*> sensors_; ///< SDL_Sensor*
    std::vector<std::unique_ptr<InputDevice>> devices_;
    Keyboard* keyboard_ = nullptr;
    Mouse* mouse_ = nullptr;
    uint32_t sdlSubsystems_ = 0;
    bool externalSource_ = false;
    uint64_t generation_;
    ScreenOrientation orientation_ = ScreenOrientation::LandscapeLeft;
};

} // namespace engine
