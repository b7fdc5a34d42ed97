#pragma once
// Input devices as trees of named controls.
//
// A device has a layout name and the layouts it also counts as ("HID::Logitech G920 …" is also a
// "Joystick"), optional usages ("LeftHand"), and a root control whose children are its controls.
// Controls are addressed by slash-separated names below the root, case-insensitively:
// "leftStick/x", "dpad/up", "w". Every control reads as a float (buttons 0 or 1, axes their value,
// vectors their length) and as a 2D vector (scalars as (v, 0), vectors from their x and y children).
//
// Derived controls compute their value from others (stick directions, "shift" from either shift
// key, d-pad axes); writing one is ignored. Devices are filled by the input system from SDL events,
// or by code (hand controllers, tests) through InputSystem::SetControl.
//
// Layouts (every device also has the controls listed for its kind):
//   Keyboard   a…z, 0…9 (named "0" … "9"), space, enter, escape, tab, backspace, delete, insert,
//              home, end, pageUp, pageDown, upArrow, downArrow, leftArrow, rightArrow, leftShift,
//              rightShift, shift (either), leftCtrl, rightCtrl, ctrl (either), leftAlt, rightAlt,
//              alt (either), leftMeta, rightMeta, f1…f12, minus, equals, leftBracket, rightBracket,
//              semicolon, quote, comma, period, slash, backslash, backquote, numpad0…numpad9,
//              numpadEnter, numpadPlus, numpadMinus, numpadMultiply, numpadDivide, numpadPeriod
//   Mouse      position (x, y; pixels, y down as the window gives it), delta (x, y; pixels moved this
//              frame, y up), scroll (x, y; 120 per wheel notch, y up = away from the user),
//              leftButton, rightButton, middleButton, backButton, forwardButton
//   Gamepad    leftStick, rightStick (x, y in -1..1 with y up; up, down, left, right as 0..1
//              halves), leftTrigger, rightTrigger (0..1), buttonSouth, buttonEast, buttonWest,
//              buttonNorth, leftShoulder, rightShoulder, leftStickPress, rightStickPress,
//              dpad (up, down, left, right; x, y), start, select
//   Joystick   stick (x, y in -1..1 with y up; up, down, left, right), z, rx, ry, rz (-1..1, raw
//              axes 2…5), trigger (button 1), button1 … buttonN (SDL button i is button{i+1}),
//              hat (up, down, left, right; x, y)
//   Wheel      the Joystick controls, filled as the wheel table in InputSystem.h describes
//   HandController (layout "OculusTouchController", also "XRController"; usage LeftHand or
//              RightHand): trigger, grip (0..1), triggerPressed, gripPressed, primaryButton,
//              secondaryButton, menu, thumbstick (x, y; up, down, left, right), thumbstickClicked,
//              thumbstickTouched
//   Accelerometer acceleration (x, y, z) in units of g, remapped to the screen orientation
#include "engine/math/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class InputDevice;
class InputSystem;

enum class ControlType {
    Button,  ///< 0 or 1 (analogue buttons may lie between)
    Axis,    ///< a float
    Vector2, ///< children x and y
    Vector3, ///< children x, y and z
};

class InputControl {
public:
    InputControl(std::string name, ControlType type, InputDevice* device, InputControl* parent);
    InputControl(const InputControl&) = delete;
    InputControl& operator=(const InputControl&) = delete;

    const std::string& name() const { return name_; }
    ControlType type() const { return type_; }
    InputDevice& device() const { return *device_; }
    InputControl* parent() const { return parent_; }
    const std::vector<std::unique_ptr<InputControl>>& children() const { return children_; }
    /// "/Gamepad/leftStick/x": the device's name then the control names.
    std::string path() const;

    /// The child with this name (case-insensitive), or null.
    InputControl* child(std::string_view name) const;
    /// A descendant by slash-separated relative path ("leftStick/up"), or null.
    InputControl* find(std::string_view relativePath) const;

    bool isDerived() const { return static_cast<bool>(derive_); }
    /// Scalar value: buttons and axes their value, vectors their length.
    float ReadFloat() const;
    /// Vector value: scalars as (v, 0), vectors their x and y children.
    Vector2 ReadVector2() const;
    Vector3 ReadVector3() const;
    /// How far the control is moved from zero: |value| or the vector's length.
    float magnitude() const;
    /// True while the control sits at its rest value (derived and vector controls: all their
    /// sources or children do). Bindings only take part while one of their controls is off rest.
    bool atRest() const;
    /// The value the control reports when untouched (0 for most; 1 for a released wheel pedal).
    float restValue() const { return rest_; }
    void setRestValue(float rest) { rest_ = rest; }

    // --- building and writing (devices and the input system) ---
    InputControl& add(std::string name, ControlType type);
    /// Makes the control computed from `sources`.
    void setDerive(std::function<float()> derive, std::vector<const InputControl*> sources) {
        derive_ = std::move(derive);
        sources_ = std::move(sources);
    }
    /// Stores a raw value; NaN and infinities become 0. Ignored on derived and vector controls.
    void setRaw(float value);
    float raw() const { return value_; }

private:
    std::string name_;
    ControlType type_;
    InputDevice* device_;
    InputControl* parent_;
    std::vector<std::unique_ptr<InputControl>> children_;
    float value_ = 0.0f;
    float rest_ = 0.0f;
    std::function<float()> derive_;
    std::vector<const InputControl*> sources_;
};

enum class DeviceKind { Keyboard, Mouse, Gamepad, Joystick, Wheel, HandController, Accelerometer, Other };

class InputDevice {
public:
    /// `layouts`: the device's own layout first, then the ones it also counts as.
    InputDevice(DeviceKind kind, std::string name, std::vector<std::string> layouts);
    virtual ~InputDevice() = default;
    InputDevice(const InputDevice&) = delete;
    InputDevice& operator=(const InputDevice&) = delete;

    DeviceKind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    const std::string& layout() const { return layouts_.front(); }
    const std::vector<std::string>& layouts() const { return layouts_; }
    /// True when the device's layout, or one it counts as, is `layout` (case-insensitive).
    bool IsA(std::string_view layout) const;
    const std::vector<std::string>& usages() const { return usages_; }
    bool HasUsage(std::string_view usage) const;
    void AddUsage(std::string usage) { usages_.push_back(std::move(usage)); }

    InputControl& root() { return *root_; }
    const InputControl& root() const { return *root_; }
    InputControl* find(std::string_view relativePath) const { return root_->find(relativePath); }
    /// Every control of the tree, depth first (root excluded).
    std::vector<InputControl*> allControls() const;

    /// SDL joystick instance id, sensor id, or -1 for devices that are not SDL's.
    int32_t sdlId() const { return sdlId_; }
    void setSdlId(int32_t id) { sdlId_ = id; }
    /// USB vendor and product (0 when unknown).
    uint16_t vendor = 0, product = 0;

    /// Sets every non-derived control back to its rest value.
    void ResetState();

protected:
    InputControl& addButton(InputControl& parent, std::string name) {
        return parent.add(std::move(name), ControlType::Button);
    }
    InputControl& addAxis(InputControl& parent, std::string name) {
        return parent.add(std::move(name), ControlType::Axis);
    }
    /// A vector with x and y children.
    InputControl& addVector2(InputControl& parent, std::string name);
    /// A stick: x, y, and derived up, down, left, right halves.
    InputControl& addStick(InputControl& parent, std::string name);
    /// A d-pad or hat: up, down, left, right buttons and derived x, y.
    InputControl& addDpad(InputControl& parent, std::string name);

private:
    DeviceKind kind_;
    std::string name_;
    std::vector<std::string> layouts_;
    std::vector<std::string> usages_;
    std::unique_ptr<InputControl> root_;
    int32_t sdlId_ = -1;
};

class Keyboard : public InputDevice {
public:
    Keyboard();
    /// The key control for an SDL scancode, or null for keys the layout does not name.
    InputControl* keyForScancode(int scancode) const;

private:
    std::vector<InputControl*> byScancode_;
};

class Mouse : public InputDevice {
public:
    Mouse();
    InputControl* buttonForSdl(int sdlButton) const;
    /// Motion and wheel of the frame being gathered; moved into delta/scroll by CommitFrame.
    void AccumulateMotion(float dx, float dy) { pendingDelta_ += Vector2{dx, dy}; }
    void AccumulateScroll(float dx, float dy) { pendingScroll_ += Vector2{dx, dy}; }
    /// Publishes the gathered motion and wheel as this frame's delta and scroll.
    void CommitFrame();
    /// Drops the gathered motion and wheel (focus loss).
    void DiscardMotion() { pendingDelta_ = pendingScroll_ = {}; }

private:
    Vector2 pendingDelta_, pendingScroll_;
};

class Gamepad : public InputDevice {
public:
    explicit Gamepad(std::string name);
};

class Joystick : public InputDevice {
public:
    /// `buttons` numbered controls (at least 1), one hat.
    Joystick(std::string name, int buttons, std::vector<std::string> layouts = {"Joystick"},
             DeviceKind kind = DeviceKind::Joystick);
    int buttonCount() const { return buttonCount_; }

private:
    int buttonCount_;
};

/// A hand controller of a headset. None is reached through SDL; code attaches one with
/// InputSystem::AddDevice and writes its controls with InputSystem::SetControl.
class HandController : public InputDevice {
public:
    enum class Hand { Left, Right };
    explicit HandController(Hand hand, std::string name = "OculusTouchController");
};

enum class ScreenOrientation { Portrait, LandscapeLeft, LandscapeRight, PortraitUpsideDown };

/// The device's acceleration in g, in screen axes (x right, y up, z out of the screen toward the
/// user). The sensor reports in the device's natural (portrait) axes; the landscape orientations
/// rotate x and y so "right" is always the screen's right.
class Accelerometer : public InputDevice {
public:
    Accelerometer();
    /// Raw sensor reading in m/s² in the natural axes; converted to g and remapped.
    void SetRawAcceleration(const Vector3& metresPerSecond2);
    void SetOrientation(ScreenOrientation orientation);
    ScreenOrientation orientation() const { return orientation_; }
    Vector3 acceleration() const; ///< in g, screen axes
    /// A switched-off sensor delivers nothing: it reads zero and drops readings until it is
    /// switched on again (the platform's power-saving sensor switch). On when created.
    void SetEnabled(bool on);
    bool enabled() const { return enabled_; }

private:
    void apply();
    Vector3 raw_{};
    bool enabled_ = true;
    ScreenOrientation orientation_ = ScreenOrientation::LandscapeLeft;
};

/// Remaps a natural-axes vector to screen axes for an orientation (x, y rotate; z stays).
Vector3 RemapToScreen(const Vector3& natural, ScreenOrientation orientation);

/// Case-insensitive ASCII comparison.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

} // namespace engine
