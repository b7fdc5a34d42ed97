/*
 * Keeps the list of input devices and turns SDL events, or values written by code, into control
 * values. Data goes from HandleEvent or SetControl into the controls, and NotifyStateChanged then
 * has the action assets evaluate the result. opened_ ties each SDL joystick to its device by
 * instance id, and a joystick event makes the device's state be read afresh instead of using the
 * event's own value. AddDevice and removeAt renew generation_, so cached bindings can tell that
 * the device list changed. PumpEvents belongs once in a frame, because it publishes the mouse
 * motion gathered since the previous call.
 */
#include "engine/input/InputSystem.h"

#include "engine/core/Log.h"
#include "engine/input/InputActions.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace engine {

namespace {

// Systems in order of construction; current() returns the last one. The destructor erases by
// value, so systems may be destroyed in any order.
std::vector<InputSystem*>& LiveSystems() {
    static std::vector<InputSystem*> systems;
    return systems;
}

uint64_t NextGeneration() {
    static uint64_t generation = 0;
    return ++generation; // unique over every input system, so binding caches never mix systems
}

// Dividing by 32767 makes full positive travel exactly 1. The negative end reaches one step
// further, -32768 / 32767 = -1.00003, which the clamp brings back to -1.
float AxisValue(Sint16 raw) {
    return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f);
}

// The hat value is a bit mask, so a diagonal sets two buttons: right and up together give up = 1
// and right = 1. A centred hat has no bits set and clears all four. The four children must exist,
// since only the hat itself is checked for null.
void SetHat(InputDevice& d, const char* hat, Uint8 value) {
    InputControl* h = d.find(hat);
    if (!h) return;
    h->child("up")->setRaw((value & SDL_HAT_UP) ? 1.0f : 0.0f);
    h->child("down")->setRaw((value & SDL_HAT_DOWN) ? 1.0f : 0.0f);
    h->child("left")->setRaw((value & SDL_HAT_LEFT) ? 1.0f : 0.0f);
    h->child("right")->setRaw((value & SDL_HAT_RIGHT) ? 1.0f : 0.0f);
}

} // namespace

// The four numbers ending each row are SDL axis indexes, read by refreshJoystick. The table is
// static, so pointers to its rows, such as Opened::wheel, stay valid as long as the program runs.
const std::vector<WheelModel>& WheelTable() {
    static const std::vector<WheelModel> table = {
        {0x046d, 0xc262, "Logitech G920 Driving Force Racing Wheel (HID mode)", 0, 1, 2, 3},
        {0x046d, 0xc261, "Logitech G920 Driving Force Racing Wheel (Xbox mode)", 0, 1, 2, 3},
        {0x046d, 0xc24f, "Logitech G29 Driving Force Racing Wheel", 0, 1, 2, 3},
        {0x046d, 0xc266, "Logitech G923 Racing Wheel (PlayStation)", 0, 1, 2, 3},
        {0x046d, 0xc26e, "Logitech G923 Racing Wheel (Xbox)", 0, 1, 2, 3},
        {0x046d, 0xc29b, "Logitech G27 Racing Wheel", 0, 1, 2, 3},
    };
    return table;
}

// Both ids must match exactly. Null makes openJoystick treat the device as a gamepad or plain
// joystick.
const WheelModel* FindWheelModel(uint16_t vendor, uint16_t product) {
    for (const WheelModel& m : WheelTable())
        if (m.vendor == vendor && m.product == product) return &m;
    return nullptr;
}

InputSystem::InputSystem() : generation_(NextGeneration()) {
    // Each subsystem is started separately, so one that fails costs only its own devices.
    // sdlSubsystems_ records those that started; later code tests it before using them, and the
    // destructor quits just these.
    for (Uint32 flag : {static_cast<Uint32>(SDL_INIT_EVENTS), static_cast<Uint32>(SDL_INIT_JOYSTICK),
                        static_cast<Uint32>(SDL_INIT_GAMECONTROLLER), static_cast<Uint32>(SDL_INIT_SENSOR)}) {
        if (SDL_InitSubSystem(flag) == 0)
            sdlSubsystems_ |= flag;
        else
            LogWarning(std::string("input: SDL could not start a subsystem: ") + SDL_GetError());
    }
    // Keyboard and mouse exist even when SDL starts nothing. Other methods use keyboard_ and
    // mouse_ without a null check, which holds because RemoveDevice refuses both.
    auto kb = std::make_unique<Keyboard>();
    keyboard_ = kb.get();
    devices_.push_back(std::move(kb));
    auto mouse = std::make_unique<Mouse>();
    mouse_ = mouse.get();
    devices_.push_back(std::move(mouse));
    if (sdlSubsystems_ & SDL_INIT_JOYSTICK)
        for (int i = 0; i < SDL_NumJoysticks(); ++i) openJoystick(i);
    openSensors();
    // Registered last, so current() does not return this system while its devices are still being
    // opened.
    LiveSystems().push_back(this);
}

InputSystem::~InputSystem() {
    auto& live = LiveSystems();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // A controller's joystick pointer came from SDL_GameControllerGetJoystick and belongs to the
    // controller, so exactly one close call is made per entry. All handles are closed before their
    // subsystems are quit below.
    for (Opened& o : opened_) {
        if (o.controller)
            SDL_GameControllerClose(static_cast<SDL_GameController*>(o.controller));
        else if (o.joystick)
            SDL_JoystickClose(static_cast<SDL_Joystick*>(o.joystick));
    }
    for (void* s : sensors_) SDL_SensorClose(static_cast<SDL_Sensor*>(s));
    opened_.clear();
    devices_.clear();
    for (Uint32 flag : {static_cast<Uint32>(SDL_INIT_SENSOR), static_cast<Uint32>(SDL_INIT_GAMECONTROLLER),
                        static_cast<Uint32>(SDL_INIT_JOYSTICK), static_cast<Uint32>(SDL_INIT_EVENTS)})
        if (sdlSubsystems_ & flag) SDL_QuitSubSystem(flag);
    InputActionAsset::EvaluateAll(); // actions of the remaining system (if any) see their devices again
}

InputSystem* InputSystem::current() {
    auto& live = LiveSystems();
    return live.empty() ? nullptr : live.back();
}

// ------------------------------------------------------------------------------------------- events

void InputSystem::PumpEvents() {
    // With externalSource_ set, the queue is left alone and events have to arrive through
    // HandleEvent. Otherwise the loop empties SDL's queue, including event types that HandleEvent
    // ignores.
    if (!externalSource_ && (sdlSubsystems_ & SDL_INIT_EVENTS)) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) HandleEvent(e);
    }
    mouse_->CommitFrame(); // motion gathered since the last frame becomes this frame's delta
    NotifyStateChanged();
}

// Evaluates the actions after each event that changed something, not once per batch, so a key
// pressed and released within one frame is seen first as 1 and then as 0.
void InputSystem::HandleEvent(const SDL_Event& e) {
    bool changed = true;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // A held key already reads 1, so its repeats need neither a write nor an evaluation.
        if (e.key.repeat) return;
        if (InputControl* k = keyboard_->keyForScancode(e.key.keysym.scancode))
            k->setRaw(e.type == SDL_KEYDOWN ? 1.0f : 0.0f);
        else
            changed = false;
        break;
    case SDL_MOUSEMOTION:
        mouse_->find("position/x")->setRaw(static_cast<float>(e.motion.x));
        mouse_->find("position/y")->setRaw(static_cast<float>(e.motion.y));
        // SDL's yrel grows downwards while delta/y grows upwards, hence the minus: moving 5 pixels
        // down adds -5. Several motion events in a frame add up, whereas the position simply keeps
        // the latest value.
        mouse_->AccumulateMotion(static_cast<float>(e.motion.xrel), -static_cast<float>(e.motion.yrel));
        changed = false; // the delta is published by the next PumpEvents
        break;
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports both axes with the opposite sign, and the factor turns them
        // back. One notch is 1.0 * 120 = 120, and a fine step of 0.25 gives 30.
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        mouse_->AccumulateScroll(e.wheel.preciseX * 120.0f * flip, e.wheel.preciseY * 120.0f * flip);
        changed = false;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (InputControl* b = mouse_->buttonForSdl(e.button.button))
            b->setRaw(e.type == SDL_MOUSEBUTTONDOWN ? 1.0f : 0.0f);
        else
            changed = false;
        break;
    case SDL_JOYDEVICEADDED:
        // Here `which` is a device index, but in the removal, axis, button and hat events it is an
        // instance id. The evaluation after the switch picks up the values that openJoystick reads
        // at its end.
        openJoystick(e.jdevice.which);
        break;
    case SDL_JOYDEVICEREMOVED:
        closeJoystick(e.jdevice.which);
        break;
    case SDL_JOYAXISMOTION:
        refreshJoystick(e.jaxis.which);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        refreshJoystick(e.jbutton.which);
        break;
    case SDL_JOYHATMOTION:
        refreshJoystick(e.jhat.which);
        break;
    case SDL_CONTROLLERAXISMOTION:
        // An open gamepad can send both joystick and controller events for one movement. Both
        // carry the same instance id and lead to the same full read, so handling both does no more
        // than repeat it.
        refreshJoystick(e.caxis.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        refreshJoystick(e.cbutton.which);
        break;
    case SDL_SENSORUPDATE:
        // The cast relies on devices of kind Accelerometer really being Accelerometer objects.
        // AddDevice callers must keep to that.
        if (auto* a = static_cast<Accelerometer*>(bySdlId(DeviceKind::Accelerometer, e.sensor.which)))
            a->SetRawAcceleration({e.sensor.data[0], e.sensor.data[1], e.sensor.data[2]});
        else
            changed = false;
        break;
    default:
        changed = false;
        break;
    }
    if (changed) NotifyStateChanged();
}

void InputSystem::NotifyStateChanged() {
    InputActionAsset::EvaluateAll();
}

// ------------------------------------------------------------------------------------------ devices

InputDevice* InputSystem::FirstOfKind(DeviceKind kind) const {
    for (auto& d : devices_)
        if (d->kind() == kind) return d.get();
    return nullptr;
}

// The kind is compared as well as the id, so a joystick and a sensor that share an id number are
// not confused.
InputDevice* InputSystem::bySdlId(DeviceKind kind, int32_t id) const {
    for (auto& d : devices_)
        if (d->kind() == kind && d->sdlId() == id) return d.get();
    return nullptr;
}

// The device must not be null. The returned reference survives growth of devices_, since the
// vector holds pointers and not the devices themselves.
InputDevice& InputSystem::AddDevice(std::unique_ptr<InputDevice> device) {
    InputDevice& d = *device;
    // An accelerometer added after SetScreenOrientation gets the stored orientation before
    // anything evaluates it.
    if (auto* acc = dynamic_cast<Accelerometer*>(&d)) acc->SetOrientation(orientation_);
    devices_.push_back(std::move(device));
    // Renewed before the notification and the evaluation, so both already see the new number.
    generation_ = NextGeneration();
    deviceChanged(d, DeviceChange::Added);
    NotifyStateChanged();
    return d;
}

void InputSystem::removeAt(size_t index) {
    InputDevice& d = *devices_[index];
    deviceChanged(d, DeviceChange::Removed);
    // Holds the device until the function returns. It is out of devices_ during the evaluation,
    // yet pointers to its controls remain valid until that has finished.
    std::unique_ptr<InputDevice> gone = std::move(devices_[index]);
    devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(index));
    generation_ = NextGeneration();
    NotifyStateChanged(); // actions driven by the device cancel before it goes
}

// After a true result the device is destroyed and the caller's reference must not be used. False
// means keyboard, mouse or a device this system does not hold.
bool InputSystem::RemoveDevice(InputDevice& device) {
    if (&device == keyboard_ || &device == mouse_) return false;
    for (size_t i = 0; i < devices_.size(); ++i)
        if (devices_[i].get() == &device) {
            for (size_t k = 0; k < opened_.size(); ++k)
                if (opened_[k].device == &device) {
                    // closeJoystick removes the device and also closes its SDL handle, so removeAt
                    // must not run again here.
                    closeJoystick(opened_[k].instanceId);
                    return true;
                }
            removeAt(i);
            return true;
        }
    return false;
}

void InputSystem::SetControl(InputControl& control, float value) {
    control.setRaw(value);
    NotifyStateChanged();
}

// True means that the path was found, not that the value was stored: setRaw ignores derived and
// vector controls.
bool InputSystem::SetControl(InputDevice& device, std::string_view path, float value) {
    InputControl* c = device.find(path);
    if (!c) return false;
    SetControl(*c, value);
    return true;
}

void InputSystem::ResetAllDevices() {
    for (auto& d : devices_) d->ResetState();
    // Gathered motion is not held in a control, so ResetState does not reach it, and the next
    // CommitFrame would still publish it.
    mouse_->DiscardMotion();
    NotifyStateChanged();
}

void InputSystem::SetScreenOrientation(ScreenOrientation orientation) {
    orientation_ = orientation;
    for (auto& d : devices_)
        if (auto* a = dynamic_cast<Accelerometer*>(d.get())) a->SetOrientation(orientation);
    NotifyStateChanged();
}

void InputSystem::openJoystick(int deviceIndex) {
    if (!(sdlSubsystems_ & SDL_INIT_JOYSTICK)) return;
    // A device index can shift when joysticks come and go, so the instance id is what gets stored
    // and compared from here on.
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0) return;
    for (const Opened& o : opened_)
        if (o.instanceId == id) return; // announced twice (present at start-up and added event)
    Opened o;
    o.instanceId = id;
    const uint16_t vendor = SDL_JoystickGetDeviceVendor(deviceIndex);
    const uint16_t product = SDL_JoystickGetDeviceProduct(deviceIndex);
    const char* sdlName = SDL_JoystickNameForIndex(deviceIndex);
    std::unique_ptr<InputDevice> device;
    o.wheel = FindWheelModel(vendor, product);
    // Known wheels skip the controller path even if SDL has a mapping for them, because their
    // pedals are read by raw axis index. If opening as a controller fails, the device is opened as
    // a plain joystick below.
    if (!o.wheel && (sdlSubsystems_ & SDL_INIT_GAMECONTROLLER) && SDL_IsGameController(deviceIndex)) {
        SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
        if (gc) {
            o.controller = gc;
            o.joystick = SDL_GameControllerGetJoystick(gc);
            device = std::make_unique<Gamepad>("Gamepad");
        }
    }
    if (!device) {
        SDL_Joystick* j = SDL_JoystickOpen(deviceIndex);
        if (!j) {
            LogWarning(std::string("input: could not open joystick: ") + SDL_GetError());
            return;
        }
        o.joystick = j;
        // A wheel gets at least 18 button controls: if SDL reports 11, button1 to button18 still
        // exist, and refreshJoystick fills the first 11.
        const int buttons = std::max(SDL_JoystickNumButtons(j), o.wheel ? 18 : 1);
        if (o.wheel) {
            device = std::make_unique<Joystick>(
                "Wheel", buttons, std::vector<std::string>{kWheelLayout, "Joystick"}, DeviceKind::Wheel);
            // These match what refreshJoystick computes for released pedals, whose raw axis is +1:
            // accelerator -(+1) = -1, brake (1 + 1) * 0.5 = 1, clutch 1. With 0 as rest value, an
            // untouched pedal would count as moved.
            device->find("stick/y")->setRestValue(-1.0f);
            device->find("z")->setRestValue(1.0f);
            device->find("rz")->setRestValue(1.0f);
        } else {
            device = std::make_unique<Joystick>("Joystick", buttons);
        }
    }
    device->setSdlId(id);
    device->vendor = vendor;
    device->product = product;
    (void)sdlName;
    o.device = device.get();
    // Entered before AddDevice, so that RemoveDevice can find the SDL handle as soon as the device
    // is in the list.
    opened_.push_back(o);
    AddDevice(std::move(device));
    refreshJoystick(id);
}

void InputSystem::closeJoystick(int32_t instanceId) {
    for (size_t k = 0; k < opened_.size(); ++k) {
        if (opened_[k].instanceId != instanceId) continue;
        // Copied because the entry is erased next, while the handle is still needed. The device
        // leaves the list, and the actions are evaluated, before SDL closes the handle. An unknown
        // id, such as a removal event after RemoveDevice, does nothing.
        Opened o = opened_[k];
        opened_.erase(opened_.begin() + static_cast<std::ptrdiff_t>(k));
        for (size_t i = 0; i < devices_.size(); ++i)
            if (devices_[i].get() == o.device) {
                removeAt(i);
                break;
            }
        if (o.controller)
            SDL_GameControllerClose(static_cast<SDL_GameController*>(o.controller));
        else if (o.joystick)
            SDL_JoystickClose(static_cast<SDL_Joystick*>(o.joystick));
        return;
    }
}

// Writes the controls without evaluating actions; that is left to the caller. The control names
// must match those the device classes create, because the results of find are used unchecked.
void InputSystem::refreshJoystick(int32_t instanceId) {
    const Opened* o = nullptr;
    for (const Opened& x : opened_)
        if (x.instanceId == instanceId) o = &x;
    if (!o) return;
    InputDevice& d = *o->device;
    if (o->controller) {
        auto* gc = static_cast<SDL_GameController*>(o->controller);
        auto axis = [&](SDL_GameControllerAxis a) { return AxisValue(SDL_GameControllerGetAxis(gc, a)); };
        auto button = [&](SDL_GameControllerButton b) {
            return SDL_GameControllerGetButton(gc, b) ? 1.0f : 0.0f;
        };
        d.find("leftStick/x")->setRaw(axis(SDL_CONTROLLER_AXIS_LEFTX));
        // SDL reports stick y as positive downwards, so it is negated to make up positive.
        d.find("leftStick/y")->setRaw(-axis(SDL_CONTROLLER_AXIS_LEFTY));
        d.find("rightStick/x")->setRaw(axis(SDL_CONTROLLER_AXIS_RIGHTX));
        d.find("rightStick/y")->setRaw(-axis(SDL_CONTROLLER_AXIS_RIGHTY));
        d.find("leftTrigger")->setRaw(std::max(0.0f, axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT)));
        d.find("rightTrigger")->setRaw(std::max(0.0f, axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT)));
        d.find("buttonSouth")->setRaw(button(SDL_CONTROLLER_BUTTON_A));
        d.find("buttonEast")->setRaw(button(SDL_CONTROLLER_BUTTON_B));
        d.find("buttonWest")->setRaw(button(SDL_CONTROLLER_BUTTON_X));
        d.find("buttonNorth")->setRaw(button(SDL_CONTROLLER_BUTTON_Y));
        d.find("leftShoulder")->setRaw(button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
        d.find("rightShoulder")->setRaw(button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
        d.find("leftStickPress")->setRaw(button(SDL_CONTROLLER_BUTTON_LEFTSTICK));
        d.find("rightStickPress")->setRaw(button(SDL_CONTROLLER_BUTTON_RIGHTSTICK));
        d.find("start")->setRaw(button(SDL_CONTROLLER_BUTTON_START));
        d.find("select")->setRaw(button(SDL_CONTROLLER_BUTTON_BACK));
        d.find("dpad/up")->setRaw(button(SDL_CONTROLLER_BUTTON_DPAD_UP));
        d.find("dpad/down")->setRaw(button(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        d.find("dpad/left")->setRaw(button(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
        d.find("dpad/right")->setRaw(button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
        return;
    }
    auto* j = static_cast<SDL_Joystick*>(o->joystick);
    const int axes = SDL_JoystickNumAxes(j);
    // An axis the device lacks reads 0, the centre of a stick.
    auto raw = [&](int a) { return a >= 0 && a < axes ? AxisValue(SDL_JoystickGetAxis(j, a)) : 0.0f; };
    if (const WheelModel* w = o->wheel) {
        d.find("stick/x")->setRaw(raw(w->steeringAxis));
        // For a pedal, 0 would mean half pressed, so a missing pedal axis gives the released value
        // instead. Fully pressed, raw -1, gives stick/y = 1, z = 0 and rz = -1; half way, raw 0,
        // gives 0, 0.5 and 0.
        d.find("stick/y")->setRaw(w->acceleratorAxis < axes ? -raw(w->acceleratorAxis) : -1.0f);
        d.find("z")->setRaw(w->brakeAxis < axes ? (raw(w->brakeAxis) + 1.0f) * 0.5f : 1.0f);
        d.find("rz")->setRaw(w->clutchAxis < axes ? raw(w->clutchAxis) : 1.0f);
        d.find("ry")->setRaw(raw(4));
    } else {
        d.find("stick/x")->setRaw(raw(0));
        d.find("stick/y")->setRaw(-raw(1));
        d.find("z")->setRaw(raw(2));
        d.find("rx")->setRaw(raw(3));
        d.find("ry")->setRaw(raw(4));
        d.find("rz")->setRaw(raw(5));
    }
    // The number of button controls was fixed at opening, so the smaller count keeps find from
    // returning null. The cast holds because openJoystick creates a Joystick for every entry
    // without a controller.
    const int buttons = std::min(SDL_JoystickNumButtons(j), static_cast<Joystick&>(d).buttonCount());
    for (int b = 0; b < buttons; ++b)
        d.find("button" + std::to_string(b + 1))->setRaw(SDL_JoystickGetButton(j, b) ? 1.0f : 0.0f);
    if (SDL_JoystickNumHats(j) > 0) SetHat(d, "hat", SDL_JoystickGetHat(j, 0));
}

void InputSystem::openSensors() {
    if (!(sdlSubsystems_ & SDL_INIT_SENSOR)) return;
    for (int i = 0; i < SDL_NumSensors(); ++i) {
        if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
        SDL_Sensor* s = SDL_SensorOpen(i);
        if (!s) continue;
        sensors_.push_back(s);
        auto acc = std::make_unique<Accelerometer>();
        // Set before the device is added, since SDL_SENSORUPDATE events find their accelerometer
        // by this id. The handle in sensors_ stays open until the destructor.
        acc->setSdlId(SDL_SensorGetInstanceID(s));
        AddDevice(std::move(acc));
    }
}

} // namespace engine
