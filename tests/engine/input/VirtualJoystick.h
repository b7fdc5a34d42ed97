/*
 * Wraps one attached virtual device in a move-only owner. A factory fills an SDL descriptor, the
 * private constructor attaches and opens the device, the setters write through the open handle,
 * and destruction detaches it. SDL's joystick subsystem must be running first, and ok() tells
 * whether both attach and open succeeded. Key presses skip the device and go straight onto SDL's
 * event queue.
 */
#pragma once
// SDL virtual joysticks for tests: a gamepad SDL maps as a game controller, or a joystick with a
// chosen USB vendor/product (wheels). Values change on the next SDL event pump.
#include <SDL2/SDL.h>

#include <cstdint>

class VirtualJoystick {
public:
    static VirtualJoystick Gamepad() {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = SDL_CONTROLLER_AXIS_MAX;
        d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        return VirtualJoystick(d);
    }
    static VirtualJoystick WithIds(uint16_t vendor, uint16_t product, int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_WHEEL;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.vendor_id = vendor;
        d.product_id = product;
        d.name = "Test wheel";
        return VirtualJoystick(d);
    }
    // Nulling the source handle makes its later Detach() return early, so the device is closed and
    // detached once, by the new owner.
    VirtualJoystick(VirtualJoystick&& o) noexcept : index_(o.index_), handle_(o.handle_) {
        o.handle_ = nullptr;
    }
    ~VirtualJoystick() { Detach(); }

    bool ok() const { return handle_ != nullptr; }
    void Axis(int axis, int16_t value) { SDL_JoystickSetVirtualAxis(handle_, axis, value); }
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(handle_, button, down ? 1 : 0); }
    void Hat(int hat, uint8_t value) { SDL_JoystickSetVirtualHat(handle_, hat, value); }
    void Detach() {
        if (!handle_) return;
        // The instance id must be read before the close, which invalidates the handle. It is
        // needed because device indices shift as joysticks come and go, so index_ may no longer
        // name this device.
        const SDL_JoystickID id = SDL_JoystickInstanceID(handle_);
        SDL_JoystickClose(handle_);
        handle_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

private:
    explicit VirtualJoystick(const SDL_VirtualJoystickDesc& d) {
        index_ = SDL_JoystickAttachVirtualEx(&d);
        if (index_ >= 0) handle_ = SDL_JoystickOpen(index_);
    }
    int index_ = -1;
    SDL_Joystick* handle_ = nullptr;
};

// Pushing the event does not update SDL_GetKeyboardState, and the keycode, modifiers and repeat
// count stay zero.
inline void PushKey(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}
