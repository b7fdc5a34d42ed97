/*
 * Models input devices as trees of named controls that can be read by path, written by raw value
 * and tested for being at rest. Axes and buttons store a number, vector controls read their
 * children, and derived controls compute their value from source controls on each read. Each
 * device constructor builds its tree once, and raw input then goes into the storing controls
 * through setRaw. Vector and derived reads follow from that without being updated themselves.
 * Mouse motion passes through pending values that CommitFrame publishes, and accelerometer samples
 * are scaled and rotated by apply before they reach the tree.
 */
#include "engine/input/InputDevice.h"

#include <SDL2/SDL_mouse.h>
#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {

// Compares byte by byte, so lengths must match exactly. The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which a plain char above 127 can have.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// ------------------------------------------------------------------------------------------ control

InputControl::InputControl(std::string name, ControlType type, InputDevice* device, InputControl* parent)
    : name_(std::move(name)), type_(type), device_(device), parent_(parent) {}

// Recurses up to the root, which has no parent and contributes the device name instead of its own
// empty name. The x axis of a gamepad named "Pad" gives "/Pad/leftStick/x".
std::string InputControl::path() const {
    if (!parent_) return "/" + device_->name();
    return parent_->path() + "/" + name_;
}

// Looks at direct children only; deeper controls need find. When two names differ only in case,
// the one added first wins.
InputControl* InputControl::child(std::string_view name) const {
    for (auto& c : children_)
        if (EqualsIgnoreCase(c->name_, name)) return c.get();
    return nullptr;
}

// Walks down one path segment at a time and gives null as soon as a segment has no match. An empty
// path returns this control itself.
InputControl* InputControl::find(std::string_view relativePath) const {
    const InputControl* at = this;
    while (!relativePath.empty()) {
        const size_t slash = relativePath.find('/');
        // With no slash left, the position is npos and substr takes the whole remainder as the
        // last segment.
        const std::string_view part = relativePath.substr(0, slash);
        relativePath = slash == std::string_view::npos ? std::string_view{} : relativePath.substr(slash + 1);
        // Empty segments are skipped, so "/leftStick//x" finds the same control as "leftStick/x".
        if (part.empty()) continue;
        at = at->child(part);
        if (!at) return nullptr;
    }
    return const_cast<InputControl*>(at);
}

// Vectors give their length, so the sign is lost; axes and buttons give their signed value.
// ReadVector2 and ReadVector3 call back here only for axes and buttons, which take the default
// branch, so the mutual calls end.
float InputControl::ReadFloat() const {
    switch (type_) {
    case ControlType::Vector2:
        return ReadVector2().magnitude();
    case ControlType::Vector3:
        return ReadVector3().magnitude();
    default:
        // A derived value is computed anew on each read, so it cannot lag behind its sources.
        return derive_ ? derive_() : value_;
    }
}

Vector2 InputControl::ReadVector2() const {
    if (type_ == ControlType::Button || type_ == ControlType::Axis) return {ReadFloat(), 0.0f};
    // The components are looked up by name, so stored axes (a stick) and derived ones (a dpad)
    // work alike. A missing component reads 0.
    const InputControl* x = child("x");
    const InputControl* y = child("y");
    return {x ? x->ReadFloat() : 0.0f, y ? y->ReadFloat() : 0.0f};
}

Vector3 InputControl::ReadVector3() const {
    if (type_ == ControlType::Button || type_ == ControlType::Axis) return {ReadFloat(), 0.0f, 0.0f};
    const Vector2 v = ReadVector2();
    const InputControl* z = child("z");
    return {v.x, v.y, z ? z->ReadFloat() : 0.0f};
}

float InputControl::magnitude() const {
    // The absolute value matters for axes: a reading of -0.8 has magnitude 0.8.
    return std::fabs(ReadFloat());
}

bool InputControl::atRest() const {
    constexpr float kNoise = 1e-4f;
    // A derived control asks its sources instead of testing its own value. With dpad left and
    // right both held, x reads 1 - 1 = 0 but still counts as moved.
    if (derive_) {
        for (const InputControl* s : sources_)
            if (!s->atRest()) return false;
        return true;
    }
    if (type_ == ControlType::Vector2 || type_ == ControlType::Vector3) {
        for (auto& c : children_)
            if (!c->atRest()) return false;
        return true;
    }
    // The distance is measured from the rest value, not from zero: an axis resting at -1 is moved
    // when it reads 0. Differences up to 0.0001 count as noise.
    return std::fabs(value_ - rest_) <= kNoise;
}

// Children are held by unique_ptr, so the returned reference, and pointers taken from it, stay
// valid when more siblings are added. The constructors rely on this when they capture controls in
// derive functions.
InputControl& InputControl::add(std::string name, ControlType type) {
    children_.push_back(std::make_unique<InputControl>(std::move(name), type, device_, this));
    return *children_.back();
}

void InputControl::setRaw(float value) {
    // Derived and vector controls hold no value of their own, so writes to them are ignored. This
    // lets ResetState call setRaw on the whole tree.
    if (derive_ || type_ == ControlType::Vector2 || type_ == ControlType::Vector3) return;
    // NaN and infinities become 0 here, which keeps them out of later magnitude comparisons.
    value_ = std::isfinite(value) ? value : 0.0f;
}

// ------------------------------------------------------------------------------------------- device

InputDevice::InputDevice(DeviceKind kind, std::string name, std::vector<std::string> layouts)
    : kind_(kind), name_(std::move(name)), layouts_(std::move(layouts)) {
    // Without layouts the device answers IsA to its own name. The member is read because the
    // parameter has already been moved from.
    if (layouts_.empty()) layouts_.push_back(name_);
    // The root is just a container; its null parent is what ends the recursion in path().
    root_ = std::make_unique<InputControl>("", ControlType::Axis, this, nullptr);
}

bool InputDevice::IsA(std::string_view layout) const {
    return std::any_of(layouts_.begin(), layouts_.end(),
                       [&](const std::string& l) { return EqualsIgnoreCase(l, layout); });
}

bool InputDevice::HasUsage(std::string_view usage) const {
    return std::any_of(usages_.begin(), usages_.end(),
                       [&](const std::string& u) { return EqualsIgnoreCase(u, usage); });
}

// Lists the tree without the root, using an explicit stack. A parent comes before its own
// children, while siblings appear with the last added first.
std::vector<InputControl*> InputDevice::allControls() const {
    std::vector<InputControl*> out;
    std::vector<const InputControl*> stack{root_.get()};
    while (!stack.empty()) {
        const InputControl* c = stack.back();
        stack.pop_back();
        for (auto it = c->children().rbegin(); it != c->children().rend(); ++it) {
            out.push_back(it->get());
            stack.push_back(it->get());
        }
    }
    return out;
}

// Resetting the storing controls is enough, since vectors and derived controls follow them on the
// next read.
void InputDevice::ResetState() {
    for (InputControl* c : allControls()) c->setRaw(c->restValue());
}

InputControl& InputDevice::addVector2(InputControl& parent, std::string name) {
    InputControl& v = parent.add(std::move(name), ControlType::Vector2);
    v.add("x", ControlType::Axis);
    v.add("y", ControlType::Axis);
    return v;
}

InputControl& InputDevice::addStick(InputControl& parent, std::string name) {
    InputControl& s = addVector2(parent, std::move(name));
    InputControl* x = s.child("x");
    InputControl* y = s.child("y");
    // Each direction is one half of an axis, clamped at zero: y = -0.6 gives down = 0.6 and up =
    // 0. The captured pointers refer to siblings owned by the same stick.
    s.add("up", ControlType::Axis).setDerive([y] { return std::max(0.0f, y->ReadFloat()); }, {y});
    s.add("down", ControlType::Axis).setDerive([y] { return std::max(0.0f, -y->ReadFloat()); }, {y});
    s.add("left", ControlType::Axis).setDerive([x] { return std::max(0.0f, -x->ReadFloat()); }, {x});
    s.add("right", ControlType::Axis).setDerive([x] { return std::max(0.0f, x->ReadFloat()); }, {x});
    return s;
}

// The reverse of a stick: the four buttons hold the state and x and y are derived from them. Up
// and right together read (1, 1), with length about 1.41, and opposite buttons cancel to 0.
InputControl& InputDevice::addDpad(InputControl& parent, std::string name) {
    InputControl& d = parent.add(std::move(name), ControlType::Vector2);
    InputControl* up = &d.add("up", ControlType::Button);
    InputControl* down = &d.add("down", ControlType::Button);
    InputControl* left = &d.add("left", ControlType::Button);
    InputControl* right = &d.add("right", ControlType::Button);
    d.add("x", ControlType::Axis)
        .setDerive([left, right] { return right->ReadFloat() - left->ReadFloat(); }, {left, right});
    d.add("y", ControlType::Axis)
        .setDerive([up, down] { return up->ReadFloat() - down->ReadFloat(); }, {up, down});
    return d;
}

// ----------------------------------------------------------------------------------------- keyboard

Keyboard::Keyboard() : InputDevice(DeviceKind::Keyboard, "Keyboard", {"Keyboard"}) {
    // Filled with null so that scancodes without a control yield null in keyForScancode.
    byScancode_.assign(SDL_NUM_SCANCODES, nullptr);
    InputControl& r = root();
    auto key = [&](const std::string& name, int scancode) -> InputControl* {
        InputControl* c = &addButton(r, name);
        if (scancode >= 0 && scancode < SDL_NUM_SCANCODES) byScancode_[scancode] = c;
        return c;
    };
    // Relies on SDL numbering the letter scancodes consecutively from A to Z. Scancodes denote
    // physical positions, so "a" is the key at that place on a US layout, whatever it prints.
    for (int i = 0; i < 26; ++i) key(std::string(1, static_cast<char>('a' + i)), SDL_SCANCODE_A + i);
    key("1", SDL_SCANCODE_1);
    key("2", SDL_SCANCODE_2);
    key("3", SDL_SCANCODE_3);
    key("4", SDL_SCANCODE_4);
    key("5", SDL_SCANCODE_5);
    key("6", SDL_SCANCODE_6);
    key("7", SDL_SCANCODE_7);
    key("8", SDL_SCANCODE_8);
    key("9", SDL_SCANCODE_9);
    key("0", SDL_SCANCODE_0);
    key("space", SDL_SCANCODE_SPACE);
    key("enter", SDL_SCANCODE_RETURN);
    key("escape", SDL_SCANCODE_ESCAPE);
    key("tab", SDL_SCANCODE_TAB);
    key("backspace", SDL_SCANCODE_BACKSPACE);
    key("delete", SDL_SCANCODE_DELETE);
    key("insert", SDL_SCANCODE_INSERT);
    key("home", SDL_SCANCODE_HOME);
    key("end", SDL_SCANCODE_END);
    key("pageUp", SDL_SCANCODE_PAGEUP);
    key("pageDown", SDL_SCANCODE_PAGEDOWN);
    key("upArrow", SDL_SCANCODE_UP);
    key("downArrow", SDL_SCANCODE_DOWN);
    key("leftArrow", SDL_SCANCODE_LEFT);
    key("rightArrow", SDL_SCANCODE_RIGHT);
    key("minus", SDL_SCANCODE_MINUS);
    key("equals", SDL_SCANCODE_EQUALS);
    key("leftBracket", SDL_SCANCODE_LEFTBRACKET);
    key("rightBracket", SDL_SCANCODE_RIGHTBRACKET);
    key("semicolon", SDL_SCANCODE_SEMICOLON);
    key("quote", SDL_SCANCODE_APOSTROPHE);
    key("comma", SDL_SCANCODE_COMMA);
    key("period", SDL_SCANCODE_PERIOD);
    key("slash", SDL_SCANCODE_SLASH);
    key("backslash", SDL_SCANCODE_BACKSLASH);
    key("backquote", SDL_SCANCODE_GRAVE);
    for (int i = 0; i < 12; ++i) key("f" + std::to_string(i + 1), SDL_SCANCODE_F1 + i);
    // SDL places keypad 0 after keypad 9, so it cannot be part of the loop that starts at keypad
    // 1.
    key("numpad0", SDL_SCANCODE_KP_0);
    for (int i = 0; i < 9; ++i) key("numpad" + std::to_string(i + 1), SDL_SCANCODE_KP_1 + i);
    key("numpadEnter", SDL_SCANCODE_KP_ENTER);
    key("numpadPlus", SDL_SCANCODE_KP_PLUS);
    key("numpadMinus", SDL_SCANCODE_KP_MINUS);
    key("numpadMultiply", SDL_SCANCODE_KP_MULTIPLY);
    key("numpadDivide", SDL_SCANCODE_KP_DIVIDE);
    key("numpadPeriod", SDL_SCANCODE_KP_PERIOD);
    // Adds three controls per modifier: "Shift" gives leftShift, rightShift and a derived shift
    // that reads pressed while either side is. The derived one has no scancode, so key events
    // reach it only through its sources.
    auto either = [&](const std::string& name, int leftCode, int rightCode) {
        InputControl* l = key("left" + name, leftCode);
        InputControl* rr = key("right" + name, rightCode);
        std::string lower = name;
        lower[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower[0])));
        addButton(r, lower).setDerive([l, rr] { return std::max(l->ReadFloat(), rr->ReadFloat()); }, {l, rr});
    };
    either("Shift", SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT);
    either("Ctrl", SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL);
    either("Alt", SDL_SCANCODE_LALT, SDL_SCANCODE_RALT);
    key("leftMeta", SDL_SCANCODE_LGUI);
    key("rightMeta", SDL_SCANCODE_RGUI);
}

InputControl* Keyboard::keyForScancode(int scancode) const {
    // The range check comes first because the scancode is used directly as an index.
    if (scancode < 0 || scancode >= static_cast<int>(byScancode_.size())) return nullptr;
    return byScancode_[scancode];
}

// -------------------------------------------------------------------------------------------- mouse

Mouse::Mouse() : InputDevice(DeviceKind::Mouse, "Mouse", {"Mouse", "Pointer"}) {
    InputControl& r = root();
    addVector2(r, "position");
    addVector2(r, "delta");
    addVector2(r, "scroll");
    addButton(r, "leftButton");
    addButton(r, "rightButton");
    addButton(r, "middleButton");
    addButton(r, "backButton");
    addButton(r, "forwardButton");
}

InputControl* Mouse::buttonForSdl(int sdlButton) const {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return find("leftButton");
    case SDL_BUTTON_RIGHT:
        return find("rightButton");
    case SDL_BUTTON_MIDDLE:
        return find("middleButton");
    case SDL_BUTTON_X1:
        return find("backButton");
    case SDL_BUTTON_X2:
        return find("forwardButton");
    default:
        return nullptr;
    }
}

// Publishes the pending motion and scroll, then clears them, so a commit with nothing new writes 0
// and the controls return to rest. Calling it twice in a row therefore erases the motion just
// published. The paths must match the constructor's names, as the results are dereferenced
// directly.
void Mouse::CommitFrame() {
    find("delta/x")->setRaw(pendingDelta_.x);
    find("delta/y")->setRaw(pendingDelta_.y);
    find("scroll/x")->setRaw(pendingScroll_.x);
    find("scroll/y")->setRaw(pendingScroll_.y);
    pendingDelta_ = {};
    pendingScroll_ = {};
}

// ------------------------------------------------------------------------------------------ gamepad

Gamepad::Gamepad(std::string name) : InputDevice(DeviceKind::Gamepad, std::move(name), {"Gamepad"}) {
    InputControl& r = root();
    addStick(r, "leftStick");
    addStick(r, "rightStick");
    addAxis(r, "leftTrigger");
    addAxis(r, "rightTrigger");
    // The stick presses are buttons beside the sticks, not children of them, so their paths are
    // "leftStickPress" and "rightStickPress".
    for (const char* b : {"buttonSouth", "buttonEast", "buttonWest", "buttonNorth", "leftShoulder",
                          "rightShoulder", "leftStickPress", "rightStickPress", "start", "select"})
        addButton(r, b);
    addDpad(r, "dpad");
}

// ----------------------------------------------------------------------------------------- joystick

Joystick::Joystick(std::string name, int buttons, std::vector<std::string> layouts, DeviceKind kind)
    : InputDevice(kind, std::move(name), std::move(layouts)), buttonCount_(std::clamp(buttons, 1, 128)) {
    InputControl& r = root();
    addStick(r, "stick");
    for (const char* a : {"z", "rx", "ry", "rz"}) addAxis(r, a);
    // The count is clamped to 1 to 128, so button1 exists on every joystick and can serve as the
    // source for trigger.
    InputControl* first = &addButton(r, "button1");
    // An alias that mirrors button1; writing to it directly has no effect.
    addButton(r, "trigger").setDerive([first] { return first->ReadFloat(); }, {first});
    for (int i = 2; i <= buttonCount_; ++i) addButton(r, "button" + std::to_string(i));
    addDpad(r, "hat");
}

// ---------------------------------------------------------------------------------- hand controller

HandController::HandController(Hand hand, std::string name)
    : InputDevice(DeviceKind::HandController, std::move(name), {"OculusTouchController", "XRController"}) {
    // Both hands share the same layouts, so the usage is what tells them apart when matching a
    // device.
    AddUsage(hand == Hand::Left ? "LeftHand" : "RightHand");
    InputControl& r = root();
    addAxis(r, "trigger");
    addAxis(r, "grip");
    // triggerPressed and gripPressed are stored buttons, not derived from the trigger and grip
    // axes, so they have to be written separately.
    for (const char* b : {"triggerPressed", "gripPressed", "primaryButton", "secondaryButton", "menu",
                          "thumbstickClicked", "thumbstickTouched"})
        addButton(r, b);
    addStick(r, "thumbstick");
}

// ------------------------------------------------------------------------------------ accelerometer

Vector3 RemapToScreen(const Vector3& n, ScreenOrientation orientation) {
    // Rotates about the screen normal, so z never changes. The two landscape cases undo each
    // other: (0, 1, 0) becomes (-1, 0, 0) in LandscapeLeft and (1, 0, 0) in LandscapeRight.
    switch (orientation) {
    case ScreenOrientation::Portrait:
        return n;
    case ScreenOrientation::PortraitUpsideDown:
        return {-n.x, -n.y, n.z};
    // Turned a quarter counter-clockwise: the natural top points left, its right side points up.
    case ScreenOrientation::LandscapeLeft:
        return {-n.y, n.x, n.z};
    case ScreenOrientation::LandscapeRight:
        return {n.y, -n.x, n.z};
    }
    return n;
}

Accelerometer::Accelerometer()
    : InputDevice(DeviceKind::Accelerometer, "Accelerometer", {"Accelerometer", "Sensor"}) {
    InputControl& a = root().add("acceleration", ControlType::Vector3);
    a.add("x", ControlType::Axis);
    a.add("y", ControlType::Axis);
    a.add("z", ControlType::Axis);
}

void Accelerometer::SetRawAcceleration(const Vector3& metresPerSecond2) {
    // Samples that arrive while disabled are dropped, so they cannot disturb the zeros written by
    // SetEnabled(false).
    if (!enabled_) return;
    raw_ = metresPerSecond2;
    apply();
}

void Accelerometer::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Clearing the sample makes apply write zeros. After enabling again, the controls stay at 0
    // until the next sample arrives.
    if (!on) raw_ = {};
    apply();
}

void Accelerometer::SetOrientation(ScreenOrientation orientation) {
    orientation_ = orientation;
    // The stored sample is still in the device's own axes, so it can be rotated again at once
    // without waiting for a new one.
    apply();
}

Vector3 Accelerometer::acceleration() const {
    return find("acceleration")->ReadVector3();
}

// Converts to g first, then rotates to the screen. A raw (0, 9.80665, 0) becomes (0, 1, 0), which
// in LandscapeLeft writes x = -1 and y = 0.
void Accelerometer::apply() {
    constexpr float kStandardGravity = 9.80665f; // m/s² per g
    const Vector3 g = RemapToScreen(raw_ * (1.0f / kStandardGravity), orientation_);
    find("acceleration/x")->setRaw(g.x);
    find("acceleration/y")->setRaw(g.y);
    find("acceleration/z")->setRaw(g.z);
}

} // namespace engine
