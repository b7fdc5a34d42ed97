#pragma once
// The on-screen joysticks' values for the walking character: movement and look, each a 2D vector
// of length at most 1. Zero at start-up and whenever the on-screen controls are hidden.
#include "engine/math/Math.h"

class Orvik_MobileCharacterController {
public:
    static inline engine::Vector2 mouse{}; ///< look, from the look joystick
    static inline engine::Vector2 move{};  ///< movement, from the movement joystick
    /// Both back to (0, 0) (start-up hook).
    static void Reset() { mouse = move = engine::Vector2{}; }
};
