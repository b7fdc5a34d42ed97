#pragma once
// The demo program's logic, callable in-process (tests run it with arguments).
#include "engine/math/Math.h"

#include <functional>
#include <string>
#include <vector>

namespace orvik_demo {

struct DemoOptions {
    int frames = -1;        ///< frames to run; -1 = until the window closes
    std::string screenshot; ///< PNG written after the last frame
    std::string plot;       ///< telemetry plot of the player's last 60 s, written at the end
    int width = 1280, height = 720;
    int vehicles = 6; ///< player, slalom, circle, AI course, AI chaser, one lapping car
    int quality = 3;
    float seconds = 10.0f;  ///< headless drive length, simulated seconds
    bool headless = false;  ///< force the headless drive
    bool lobby = false;     ///< the multiplayer lobby instead of the single-player track
    bool offscreen = false; ///< render offscreen even with a display
    bool fullScreen = false;
    bool mute = false; ///< no sound (the window's sound plays through the default device)
    bool vsync = true;
    bool help = false;
    bool interpolate = true;      ///< interpolate the vehicles' bodies between physics steps
    std::string camera = "TPS";   ///< starting view: TPS, FPS, WHEEL, FIXED, CINEMATIC or TOP
    std::string drive = "slalom"; ///< the player's built-in drive when no one drives it
    std::string script;           ///< the player's input timeline (orvik-sim's format)
    std::string inputScript;      ///< timed key presses pushed as window events
    bool onFoot = false;          ///< start as a walking character beside the player's car
    bool thirdPerson = false;     ///< the walking character in third person
    std::string dataDir;          ///< settings store directory (default: the user's data directory)
    bool garage = false;          ///< start with the player's car in the garage's showroom
    int mobile = -1;        ///< touch controls of this type (touch 0, gyro 1, wheel 2, joystick 3); -1 off
    bool telemetry = false; ///< the telemetry panel shown from the start
    bool night = false;     ///< the track at night, headlights on
    /// The scene of the scene table to start in; empty: the menu in an interactive window, the
    /// test track otherwise (scripted, offscreen and headless runs, --garage, --on-foot).
    std::string scene;
    bool qualityGiven = false; ///< --quality was given (it wins over the stored option)
    bool navOverlay = false;   ///< the navigation mesh and the agents' paths drawn from the start
};

/// Parses the command line; false with `error` set on a bad option.
bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& out, std::string& error);
std::string DemoUsage();

/// A key pressed or released at a time of the session.
struct KeyEvent {
    double t = 0;     ///< s of simulated time
    int scancode = 0; ///< SDL scancode
    bool down = true;
    bool mouse = false; ///< a mouse motion of (dx, dy) pixels instead of a key
    int dx = 0, dy = 0; ///< pixels, y down as the screen counts it
    /// The left button pressed or released, or the pointer moved, at (x, y) instead of a key.
    enum class Pointer { None, Down, Up, Move } pointer = Pointer::None;
    int x = 0, y = 0; ///< window pixels from the top left
};
/// Parses an input script: [{"t": s, "down": "W"}, {"t": s, "up": "W"}, {"t": s, "mouse": [dx, dy]},
/// {"t": s, "pointer": "down" | "up" | "move", "at": [x, y]}, ...] with SDL's key names ("W",
/// "Space", "Left Shift", "Up"); sorted by time. False with `error` naming the event.
bool ParseInputScript(const std::string& text, std::vector<KeyEvent>& out, std::string& error);

/// What a frame of the demo left behind (tests watch the session through it).
struct DemoFrame {
    int frame = 0;
    double t = 0; ///< s of simulated time
    float speedKmh = 0;
    int gear = 1; ///< forward gear number, 1 = first
    float rpm = 0;
    engine::Vector3 position{}, forward{0, 0, 1}; ///< the player's vehicle
    int cameraMode = -1;                          ///< the vehicle camera's view, -1 without one
    // On foot (--on-foot): the walking character, and the vehicle it drives (-1 none).
    engine::Vector3 characterPosition{}, characterForward{0, 0, 1};
    int characterInVehicle = -1; ///< index into the demo's cars
    bool characterActive = false;
    bool vehicleCameraRendering = false;
    std::string scene;         ///< the active scene's name
    std::string playerVehicle; ///< the scene manager's player vehicle's name, empty without one
    bool menuShown = false;    ///< the scene menu's panels are shown
};
using DemoObserver = std::function<void(const DemoFrame&)>;

/// Runs the demo; returns the process exit code. `observer` sees every frame.
int RunDemo(const std::vector<std::string>& args, const DemoObserver& observer = {});

} // namespace orvik_demo
