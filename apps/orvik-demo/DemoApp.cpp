/*
 * Turns command-line arguments into one run of the driving demo: in a window, offscreen, or as a
 * headless simulation that draws nothing. RunDemo parses the options, registers the types and
 * picks the kind of run, which may also be the lobby. The windowed and headless loops each own a
 * Session, which reads the scripts, sets up scenes and gathers the player's figures. A frame
 * pushes the script events that are due, steps the world, sets up a scene loaded meanwhile,
 * attaches a player vehicle that appeared late and then records the result, so each stage sees
 * what the one before produced.
 */
#include "apps/orvik-demo/DemoApp.h"
#include "apps/orvik-demo/DemoSound.h"

#include "apps/orvik-demo/DemoCamera.h"
#include "apps/orvik-demo/DemoGarage.h"
#include "apps/orvik-demo/DemoLobby.h"
#include "apps/orvik-demo/DemoMenus.h"
#include "apps/orvik-demo/DemoNavOverlay.h"
#include "apps/orvik-demo/DemoOnFoot.h"
#include "apps/orvik-demo/DemoScene.h"
#include "apps/orvik-demo/DemoScreen.h"
#include "apps/orvik-sim/SimLoadout.h"
#include "apps/orvik-sim/SimPlot.h"
#include "apps/orvik-sim/SimSpawn.h"
#include "engine/core/Core.h"
#include "engine/input/WindowInput.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UiSystem.h"
#include "orvik/customization/Orvik_CustomizationDemo.h"
#include "orvik/demo/Orvik_AIO.h"
#include "orvik/demo/Orvik_CarSelectionExample.h"
#include "orvik/demo/Orvik_StoredOptions.h"
#include "orvik/foundation/Orvik_DemoVehicles.h"
#include "orvik/foundation/Orvik_SceneManager.h"
#include "orvik/foundation/Orvik_Settings.h"
#include "orvik/input/Orvik_InputManager.h"
#include "orvik/input/Orvik_PlayerInputs.h"
#include "orvik/onfoot/Orvik_EnterExitPlayer.h"
#include "orvik/onfoot/Orvik_EnterExitVehicle.h"
#include "orvik/vehicle/Orvik_CarControllerV4.h"

#include <SDL2/SDL.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

namespace orvik_demo {

using namespace engine;

// Printed to stdout for --help and to stderr after a parse error. The ranges here are written by
// hand, so a limit changed in ParseDemoOptions has to be changed here too.
std::string DemoUsage() {
    return "usage: orvik-demo [options]\n"
           "  --help                 show this list and exit\n"
           "  --frames N             run N frames, then exit (default: until the window closes)\n"
           "  --screenshot FILE      write the last frame to FILE (PNG); renders offscreen without a "
           "display\n"
           "  --plot FILE            write a telemetry plot of the player's last 60 s at the end (PNG;\n"
           "                         F8 in the window saves one as orvik-telemetry.png)\n"
           "  --width W --height H   window size in pixels (default 1280 x 720)\n"
           "  --mobile TYPE          on-screen touch controls: touch, gyro, wheel or joystick (the mouse\n"
           "                         acts as one finger; the options panel switches them at run time)\n"
           "  --telemetry            show the telemetry panel from the start (F2 toggles it)\n"
           "  --night                the track at night, every car's headlights on\n"
           "  --nav-overlay          draw the navigation mesh and the AI cars' paths (F3 toggles them)\n"
           "  --vehicles N           cars on the track, 1..64 (default 6)\n"
           "  --quality Q            render quality 0..5 (default: the stored option, else 3; 0-1 draw\n"
           "                         no shadows)\n"
           "  --scene NAME           start in this scene of the scene table (menu, showroom, test-track,\n"
           "                         ...); default: the menu in a window, the test track when scripted\n"
           "  --seconds S            length of the headless drive in simulated seconds (default 10)\n"
           "  --headless             run the headless drive even when a display is there\n"
           "  --lobby                the multiplayer lobby (starts a local room server if none answers)\n"
           "  --offscreen            render offscreen even when a display is there\n"
           "  --fullscreen           open the window full screen\n"
           "  --mute                 no sound (the window plays it through the default output device)\n"
           "  --no-vsync             do not wait for the display's refresh\n"
           "  --on-foot              start on foot beside the player's car (walk with WASD and the mouse,\n"
           "                         Tab gets in and out of the first two cars); first person\n"
           "  --third-person         the same in third person\n"
           "  --camera MODE          starting view: TPS, FPS, WHEEL, FIXED, CINEMATIC or TOP (default TPS)\n"
           "  --drive NAME           the player's drive when no one drives it (headless, screenshots):\n"
           "                         idle, launch, brake-test, circle, slalom, random (default slalom)\n"
           "  --script FILE.json     the player's input timeline instead (orvik-sim's --script format)\n"
           "  --garage               start with the player's car in the garage's showroom\n"
           "  --data-dir DIR         settings store (loadouts, statistics) in DIR instead of\n"
           "                         $XDG_DATA_HOME/orvik or ~/.local/share/orvik\n"
           "  --input-script FILE    timed keys pushed as window events, the player driven by them:\n"
           "                         [{\"t\": s, \"down\": \"W\"}, {\"t\": s, \"up\": \"W\"}, ...], the\n"
           "                         left button {\"t\": s, \"pointer\": \"down\"|\"up\"|\"move\", \"at\": "
           "[x, y]}\n"
           "  --no-interpolation     vehicles' bodies not interpolated between physics steps\n"
           "Keys in the window: W/S or Up/Down throttle and brake, A/D or Left/Right steer, Space\n"
           "handbrake, F nitro, Left Shift/Ctrl gear up/down, N neutral (held), I engine start/stop,\n"
           "L low beams, K high beams, M interior lights, Q/E/Z indicators left/right/hazard,\n"
           "T trailer detach, C change camera, B look back (held), mouse orbit, wheel zoom,\n"
           "G slow motion (held), R record, P replay, F2 telemetry, F3 navigation overlay, F11 full screen, "
           "Esc opens the menu (in\n"
           "the menu it quits). A gamepad or "
           "a\n"
           "steering wheel drives as well.\n";
}

namespace {
// Accepts only a string that is a number from end to end: "12x", "+5", " 5" and the empty string
// fail, as does a value too large for int. On failure the output keeps its old value, so a default
// survives.
bool parseInt(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}
// strtof stops at the first character it cannot use, so the end pointer must reach the end of the
// string. The empty string needs its own test, because there the end pointer matches without any
// digit read. The finite test turns away "inf", "nan" and overflow such as "1e50".
bool parseFloat(const std::string& s, float lo, float hi, float& out) {
    char* end = nullptr;
    float v = std::strtof(s.c_str(), &end);
    if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}
} // namespace

// Works from left to right, so a repeated option takes its last value. After a failure the options
// may be partly filled, and the caller should use only the error text.
bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, so "--plot --night" names a plot file
        // "--night". Advancing the index here keeps the loop from reading the value as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--headless")
            o.headless = true;
        else if (a == "--lobby")
            o.lobby = true;
        else if (a == "--offscreen")
            o.offscreen = true;
        else if (a == "--fullscreen")
            o.fullScreen = true;
        else if (a == "--mute")
            o.mute = true;
        else if (a == "--no-vsync")
            o.vsync = false;
        else if (a == "--no-interpolation")
            o.interpolate = false;
        else if (a == "--telemetry")
            o.telemetry = true;
        else if (a == "--night")
            o.night = true;
        else if (a == "--nav-overlay")
            o.navOverlay = true;
        else if (a == "--mobile") {
            // The result is stored before it is tested; a negative one means the name was not
            // recognised.
            if (!value(v) || (o.mobile = ParseMobileController(v)) < 0)
                return error = "--mobile needs touch, gyro, wheel or joystick", false;
        } else if (a == "--drive") {
            orvik_sim::DriveKind kind;
            if (!value(v) || !orvik_sim::DriveFromName(v, kind))
                return error = "--drive needs idle, launch, brake-test, circle, slalom or random", false;
            // The name is kept, not the parsed kind. Build and AttachPlayer convert it again and
            // ignore the result, which relies on the check made here.
            o.drive = v;
        } else if (a == "--script") {
            if (!value(o.script) || o.script.empty()) return error = "--script needs a file", false;
        } else if (a == "--input-script") {
            if (!value(o.inputScript) || o.inputScript.empty())
                return error = "--input-script needs a file", false;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir) || o.dataDir.empty()) return error = "--data-dir needs a directory", false;
        } else if (a == "--garage") {
            o.garage = true;
        } else if (a == "--frames") {
            // Keeps the "needs a value" message when the value is absent and uses the range
            // message when it is present but bad. This expects the caller to pass in an empty
            // error string.
            if (!value(v) || !parseInt(v, 1, 10000000, o.frames))
                return error = error.empty() ? "--frames needs a whole number from 1" : error, false;
        } else if (a == "--plot") {
            if (!value(o.plot) || o.plot.empty()) return error = "--plot needs a file name", false;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot) || o.screenshot.empty())
                return error = "--screenshot needs a file name", false;
        } else if (a == "--width") {
            if (!value(v) || !parseInt(v, 16, 16384, o.width))
                return error = "--width needs 16..16384", false;
        } else if (a == "--height") {
            if (!value(v) || !parseInt(v, 16, 16384, o.height))
                return error = "--height needs 16..16384", false;
        } else if (a == "--on-foot") {
            o.onFoot = true;
        } else if (a == "--third-person") {
            // Third person is a way of being on foot, so this option turns on both and does not
            // need --on-foot beside it.
            o.onFoot = o.thirdPerson = true;
        } else if (a == "--camera") {
            Orvik_Camera::CameraMode mode;
            if (!value(v) || !ParseCameraMode(v, mode))
                return error = "--camera needs TPS, FPS, WHEEL, FIXED, CINEMATIC or TOP", false;
            o.camera = v;
        } else if (a == "--vehicles") {
            if (!value(v) || !parseInt(v, 1, 64, o.vehicles)) return error = "--vehicles needs 1..64", false;
        } else if (a == "--quality") {
            if (!value(v) || !parseInt(v, 0, 5, o.quality)) return error = "--quality needs 0..5", false;
            // Tells a quality typed by the user from the default, even when the two numbers are
            // equal.
            o.qualityGiven = true;
        } else if (a == "--scene") {
            if (!value(o.scene) || o.scene.empty()) return error = "--scene needs a scene name", false;
        } else if (a == "--seconds") {
            if (!value(v) || !parseFloat(v, 0.01f, 86400.0f, o.seconds))
                return error = "--seconds needs a positive number", false;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    // Tested after the loop so that the order of the two options does not matter. Each would steer
    // the player's car by a different route: one as a drive timeline, the other as key events
    // through the input manager.
    if (!o.script.empty() && !o.inputScript.empty())
        return error = "--script and --input-script exclude each other", false;
    return true;
}

// Each event needs a time and exactly one action, as in {"t": 1.5, "down": "W"}. The first bad
// event ends the parse with its zero-based index in the message; the output may then hold the
// events before it.
bool ParseInputScript(const std::string& text, std::vector<KeyEvent>& out, std::string& error) {
    // The false argument turns exceptions off, so malformed text comes back as a discarded value
    // to be tested.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) return error = "the input script is not valid JSON", false;
    if (!doc.is_array()) return error = "the input script must be an array of events", false;
    out.clear();
    for (size_t i = 0; i < doc.size(); ++i) {
        const nlohmann::json& e = doc[i];
        const std::string where = "event " + std::to_string(i);
        if (!e.is_object()) return error = where + ": expected an object", false;
        KeyEvent k;
        // Members are visited in the container's order, not by meaning, so "at" can come before
        // "pointer". These flags collect what was seen, and the rules about combinations wait
        // until the whole event has been read.
        bool hasT = false, hasKey = false, hasAt = false;
        for (auto it = e.begin(); it != e.end(); ++it) {
            if (it.key() == "t") {
                if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0)
                    return error = where + ": \"t\" must be a number of seconds >= 0", false;
                k.t = it->get<double>();
                hasT = true;
            } else if (it.key() == "down" || it.key() == "up") {
                // "down" and "up" share this flag with "mouse" and "pointer", so an event with two
                // actions is refused whichever is met first.
                if (hasKey) return error = where + ": one of \"down\" or \"up\" per event", false;
                if (!it->is_string())
                    return error = where + ": \"" + it.key() + "\" must be a key name", false;
                // Names are SDL's scancode names, such as "W" or "Left Shift". They stand for a
                // physical key position, which does not change with the keyboard layout.
                const SDL_Scancode code = SDL_GetScancodeFromName(it->get<std::string>().c_str());
                if (code == SDL_SCANCODE_UNKNOWN)
                    return error = where + ": unknown key \"" + it->get<std::string>() + "\"", false;
                k.scancode = int(code);
                k.down = it.key() == "down";
                hasKey = true;
            } else if (it.key() == "mouse") {
                if (hasKey) return error = where + ": one of \"down\", \"up\" or \"mouse\" per event", false;
                // Only JSON integers pass: 1.5 fails, and so does 2.0, because it is stored as a
                // floating-point number. The limit of 100000 either way lets the values fit in an
                // int below.
                if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() ||
                    !(*it)[1].is_number_integer() || std::abs((*it)[0].get<long long>()) > 100000 ||
                    std::abs((*it)[1].get<long long>()) > 100000)
                    return error = where + ": \"mouse\" must be [dx, dy] in whole pixels", false;
                k.mouse = true;
                k.dx = int((*it)[0].get<long long>());
                k.dy = int((*it)[1].get<long long>());
                hasKey = true;
            } else if (it.key() == "pointer") {
                if (hasKey)
                    return error = where + ": one of \"down\", \"up\", \"mouse\" or \"pointer\" per event",
                           false;
                // A value that is not a string becomes the empty string, which matches none of the
                // names and so ends in the same error message.
                const std::string what = it->is_string() ? it->get<std::string>() : "";
                if (what == "down")
                    k.pointer = KeyEvent::Pointer::Down;
                else if (what == "up")
                    k.pointer = KeyEvent::Pointer::Up;
                else if (what == "move")
                    k.pointer = KeyEvent::Pointer::Move;
                else
                    return error = where + ": \"pointer\" must be \"down\", \"up\" or \"move\"", false;
                hasKey = true;
            } else if (it.key() == "at") {
                if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number_integer() ||
                    !(*it)[1].is_number_integer() || std::abs((*it)[0].get<long long>()) > 100000 ||
                    std::abs((*it)[1].get<long long>()) > 100000)
                    return error = where + ": \"at\" must be [x, y] in whole pixels", false;
                k.x = int((*it)[0].get<long long>());
                k.y = int((*it)[1].get<long long>());
                hasAt = true;
            } else {
                return error = where + ": unknown member \"" + it.key() +
                               "\" (expected t, down, up, mouse, pointer, at)",
                       false;
            }
        }
        if (!hasT) return error = where + ": missing \"t\"", false;
        if (!hasKey) return error = where + ": missing \"down\", \"up\", \"mouse\" or \"pointer\"", false;
        // A pointer action and "at" must come together. For {"t": 1, "down": "W", "at": [5, 5]}
        // the left side is false and hasAt is true, so the event is refused with the message that
        // "at" belongs to pointer events.
        if ((k.pointer != KeyEvent::Pointer::None) != hasAt)
            return error = where +
                           (hasAt ? ": \"at\" belongs to pointer events" : ": a pointer event needs \"at\""),
                   false;
        out.push_back(k);
    }
    // PushKeys walks the list once from the front and keysEnd reads the last entry, so both need
    // time order. The sort is stable so that a press and a release given the same time stay in the
    // order of the file.
    std::stable_sort(out.begin(), out.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.t < b.t; });
    return true;
}

namespace {

// Frame length of the runs that do not follow the clock: 60 frames make one simulated second,
// however long the machine takes over them.
constexpr float kStep = 1.0f / 60.0f;

// Fails only when the file cannot be opened, and then leaves the text alone. An empty file
// succeeds with empty text and is left for the parser to judge.
bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

/// The physics step of the settings (as orvik-sim uses it).
void UseSettingsStep(World& world) {
    // 0.02 s stays in force unless the settings exist, ask for an override and give a step above 0
    // and up to 0.1 s. An override of 0.5 is thus ignored, not clamped to 0.1.
    float dt = 0.02f;
    if (const Orvik_Settings* s = Orvik_Settings::Instance())
        if (s->overrideFixedTimeStep && s->fixedTimeStep > 0 && s->fixedTimeStep <= 0.1f)
            dt = s->fixedTimeStep;
    world.time.fixedDeltaTime = dt;
    // Raises the cap on a frame's time to at least one physics step, and leaves a larger cap as it
    // is.
    world.time.maximumDeltaTime = std::max(world.time.maximumDeltaTime, dt);
}

/// Everything a run needs besides the window: the scripts read, the scene built, the camera set.
struct Session {
    // An empty vehicle list means that there is no player vehicle to measure. Otherwise the first
    // entry is the player, and cars, vehicles and drivers share their indices.
    DemoScene scene;
    Orvik_Camera* rig = nullptr;
    engine::Ref<Orvik_EnterExitPlayer> walker; ///< the walking character (--on-foot)
    // Drivers keep a pointer to this timeline, so the session must stay in place and outlive them.
    orvik_sim::InputTimeline timeline;
    std::vector<KeyEvent> keys;
    // Index of the first event not yet sent. It only moves forward, also across a change of scene,
    // so no event is sent twice.
    size_t nextKey = 0;
    int pointerX = 0, pointerY = 0; ///< where the script's pointer last was
    bool pointerHeld = false;
    double playerDistance = 0;
    float playerMaxKmh = 0;
    Vector3 lastPosition{};
    int frame = 0;
    orvik_sim::TelemetryPlot plot{60}; ///< the player's last minute (F8 saves it)
    /// A scene of its own content: the demo's camera and driver come with its player vehicle.
    bool awaitPlayer = false;

    /// Forgets the last scene's objects (they went with it).
    void Clear() {
        // The scripts, the position in the key list, the distance, the top speed, the plot and the
        // frame number stay as they are, so the figures cover the whole run and not just the last
        // scene.
        scene = DemoScene{};
        rig = nullptr;
        walker = nullptr;
        awaitPlayer = false;
    }

    /// Writes the plot of the player's last minute; prints where, or why not.
    bool SavePlot(const std::string& path) const {
        std::string why;
        // The plot is built from the samples AfterFrame added, so it covers only frames in which
        // there was a player vehicle.
        if (!plot.Write(path, why, "Orvik demo: the player's last 60 s")) return fail(why);
        std::printf("Orvik demo: wrote the telemetry plot %s\n", path.c_str());
        return true;
    }

    /// Reads the scripts named by the options; false with a message printed.
    bool ReadScripts(const DemoOptions& o) {
        // Both run functions call this before they create the world, so a bad script ends the run
        // before any window opens.
        std::string text, why;
        if (!o.script.empty()) {
            if (!ReadFile(o.script, text)) return fail("cannot read the script " + o.script);
            if (!timeline.Parse(text, why)) return fail(o.script + ": " + why);
        }
        if (!o.inputScript.empty()) {
            if (!ReadFile(o.inputScript, text)) return fail("cannot read the input script " + o.inputScript);
            if (!ParseInputScript(text, keys, why)) return fail(o.inputScript + ": " + why);
        }
        return true;
    }
    // Returning false in every case lets a caller report and give up in one statement.
    static bool fail(const std::string& message) {
        std::fprintf(stderr, "orvik-demo: %s\n", message.c_str());
        return false;
    }

    /// Builds the test track after BeginPlay; `byInputManager` puts the player on the manager's
    /// record. `fromMenu`: the track was loaded by the scene menu, and the player drives the demo
    /// vehicle chosen in the showroom.
    bool Build(const DemoOptions& o, bool byInputManager, bool withInput, bool fromMenu = false) {
        DemoSceneOptions so;
        so.vehicles = o.vehicles;
        so.interpolate = o.interpolate;
        so.night = o.night;
        so.playerByInputManager = byInputManager;
        so.trackLoaded = fromMenu;
        // The index is looked up against the size of the vehicle list. Without that list the
        // option keeps its default vehicle.
        if (fromMenu)
            if (const Orvik_DemoVehicles* demo = Orvik_DemoVehicles::Instance())
                so.playerTemplate = Orvik_CarSelectionExample::StoredVehicleIndex(demo->vehicles.size());
        // A script takes precedence over --drive, which is then not looked at.
        if (!o.script.empty()) {
            so.playerDrive = orvik_sim::DriveKind::Script;
            so.playerScript = &timeline;
        } else {
            orvik_sim::DriveFromName(o.drive, so.playerDrive);
        }
        std::string error;
        if (!BuildDemoScene(so, scene, error)) return fail(error);
        // The chase view is preset, and the result of the parse is ignored because a name from the
        // command line was checked when the options were read.
        Orvik_Camera::CameraMode mode = Orvik_Camera::CameraMode::TPS;
        ParseCameraMode(o.camera, mode);
        rig = SetUpDemoCamera(scene, mode, withInput);
        // Starts the distance count at the car's own place. From the origin, a car placed 100 m
        // away would gain 100 m in its first frame. This needs at least one car in the built
        // scene.
        lastPosition = scene.cars.front()->transform().position();
        // The assignment inside the condition runs only for --on-foot; an empty result is then an
        // error, while without the option the walker stays empty and is no failure.
        if (o.onFoot && !(walker = SetUpOnFoot(scene, o.thirdPerson, error))) return fail(error);
        return true;
    }

    /// Sets up the scene that became active: the test track gets the demo's cars, camera and
    /// drivers (`loaded`: it was loaded through the scene menu, else it is loaded now); any other
    /// scene keeps its own content and waits for its player vehicle (AttachPlayer).
    bool SetUpScene(const std::string& name, const DemoOptions& o, bool byInputManager, bool withInput,
                    bool loaded) {
        // Comes first because the camera and vehicle pointers still refer to the previous scene's
        // objects.
        Clear();
        if (name == kTrackScene) return Build(o, byInputManager, withInput, loaded);
        awaitPlayer = true;
        return true;
    }

    /// In a scene of its own content: once its player vehicle stands (a spawner makes it at its
    /// first frame) and no vehicle camera of the scene follows it, the demo's chase camera and a
    /// driver (the input manager, or the built-in drive) come to it. True when that happened.
    bool AttachPlayer(const DemoOptions& o, bool byInputManager, bool withInput) {
        // Called after every step, and returns here at once when nothing is awaited, as on the
        // test track.
        if (!awaitPlayer) return false;
        World& world = World::current();
        auto* manager = world.FindObjectOfType<Orvik_SceneManager>();
        Orvik_CarControllerV4* car = manager ? manager->activePlayerVehicle.get() : nullptr;
        // The flag is still set on this return, so the search is repeated next frame until the
        // vehicle exists and is active.
        if (!car || !car->sceneObject().activeInHierarchy()) return false;
        // Cleared before the camera test, so the question is settled once per scene. When the
        // scene has its own vehicle camera, the vehicle list stays empty and AfterFrame goes on
        // treating the scene as one without a measured player.
        awaitPlayer = false;
        if (world.FindObjectOfType<Orvik_Camera>()) return false; // the scene has its own (the showroom)
        auto* driver = car->sceneObject().AddComponent<DemoDriver>();
        driver->player = true;
        if (byInputManager) {
            driver->kind = DemoDriveKind::Player;
        } else {
            driver->kind = DemoDriveKind::BuiltIn;
            if (!o.script.empty()) {
                driver->drive.kind = orvik_sim::DriveKind::Script;
                driver->script.timeline = &timeline;
            } else {
                orvik_sim::DriveFromName(o.drive, driver->drive.kind);
            }
        }
        // Called last, once the kind of drive and any timeline have been set, so the driver does
        // not start on a half-made choice.
        driver->Attach();
        // The three lists get one entry each for the same car, because StatusLine reads them with
        // a common index.
        scene.cars = {&car->sceneObject()};
        scene.vehicles = {car};
        scene.drivers = {driver};
        scene.start = car->transform().position();
        scene.camera = Camera::main();
        Orvik_Camera::CameraMode mode = Orvik_Camera::CameraMode::TPS;
        ParseCameraMode(o.camera, mode);
        rig = SetUpDemoCamera(scene, mode, withInput);
        lastPosition = scene.start;
        return true;
    }

    /// The keys due by simulated time `t`, pushed onto SDL's queue for the window's pump (handed
    /// straight to the window when there is no SDL window).
    void PushKeys(double t, Window& window) {
        // Sends all events that are due, not one per frame. The tolerance of 1e-9 lets an event
        // that misses the frame's time only by rounding go out now instead of a frame late.
        while (nextKey < keys.size() && keys[nextKey].t <= t + 1e-9) {
            const KeyEvent& k = keys[nextKey++];
            // Zeroed first, so members not set below have a known value; the repeat count of a key
            // stays 0, which the window's listener takes for a fresh press.
            SDL_Event e{};
            if (k.pointer != KeyEvent::Pointer::None) {
                const Uint32 id = window.sdlWindow() ? SDL_GetWindowID(window.sdlWindow()) : 0;
                if (k.pointer == KeyEvent::Pointer::Move) {
                    e.type = SDL_MOUSEMOTION;
                    e.motion.windowID = id;
                    e.motion.x = k.x, e.motion.y = k.y;
                    // Relative motion is worked out from the last scripted position: from (100,
                    // 50) to (130, 40) it is (30, -10). The stored position must therefore be
                    // updated only after this.
                    e.motion.xrel = k.x - pointerX, e.motion.yrel = k.y - pointerY;
                    // With the button held the motion reports it as pressed, which makes the move
                    // a drag.
                    e.motion.state = pointerHeld ? SDL_BUTTON_LMASK : 0;
                } else {
                    // Updated before the event is filled in, since its type and state are both
                    // taken from the new value.
                    pointerHeld = k.pointer == KeyEvent::Pointer::Down;
                    e.type = pointerHeld ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                    e.button.windowID = id;
                    e.button.button = SDL_BUTTON_LEFT;
                    e.button.state = pointerHeld ? SDL_PRESSED : SDL_RELEASED;
                    e.button.clicks = 1;
                    e.button.x = k.x, e.button.y = k.y;
                }
                pointerX = k.x, pointerY = k.y;
                // SDL's queue is used only when the window is open and SDL accepts the event; a
                // negative result means it did not, and the window then gets the event directly. A
                // result of 0, an event dropped by a filter, is not sent again.
                if (!window.isOpen() || SDL_PushEvent(&e) < 0) window.InjectEvent(e);
                continue;
            }
            // This is relative motion as for mouse look. The position is reported around the
            // middle of the window, and the pointer position kept for "pointer" events does not
            // change.
            if (k.mouse) {
                e.type = SDL_MOUSEMOTION;
                e.motion.timestamp = SDL_GetTicks();
                e.motion.windowID = window.sdlWindow() ? SDL_GetWindowID(window.sdlWindow()) : 0;
                e.motion.xrel = k.dx;
                e.motion.yrel = k.dy;
                e.motion.x = window.width() / 2 + k.dx;
                e.motion.y = window.height() / 2 + k.dy;
                if (!window.isOpen() || SDL_PushEvent(&e) < 0) window.InjectEvent(e);
                continue;
            }
            e.type = k.down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = k.down ? SDL_PRESSED : SDL_RELEASED;
            e.key.timestamp = SDL_GetTicks();
            e.key.windowID = window.sdlWindow() ? SDL_GetWindowID(window.sdlWindow()) : 0;
            e.key.keysym.scancode = static_cast<SDL_Scancode>(k.scancode);
            // The symbol follows from the scancode and the current layout. The listener in
            // windowed compares symbols, so a scripted Escape or F2 needs this to act like a real
            // key press.
            e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
            if (!window.isOpen() || SDL_PushEvent(&e) < 0) window.InjectEvent(e);
        }
    }
    // Relies on the sort in ParseInputScript, which puts the latest event last.
    double keysEnd() const { return keys.empty() ? 0.0 : keys.back().t; }

    /// After a frame: the player's distance and top speed, the observer's frame.
    void AfterFrame(World& world, const DemoObserver& observer) {
        // Scenes without a player vehicle still count frames and still inform the observer, but
        // the speed, gear, position and character fields keep their initial values.
        if (scene.vehicles.empty()) {
            if (observer) {
                DemoFrame f;
                f.frame = frame;
                f.t = world.time.time;
                DescribeScene(world, f);
                observer(f);
            }
            ++frame;
            return;
        }
        // Done before the position is read, so the observer and the plot see the car where it
        // stands after any reset.
        ResetVehiclesBelowWorld(scene);
        Orvik_CarControllerV4* car = scene.vehicles.front();
        const Vector3 p = car->transform().position();
        playerDistance += (p - lastPosition).magnitude();
        lastPosition = p;
        // The absolute value makes reversing count as well: -20 km/h enters as 20.
        playerMaxKmh = std::max(playerMaxKmh, std::fabs(car->speed));
        plot.Add(orvik_sim::SampleVehicle(0, world.time.time, *car, orvik_sim::WheelsOf(*car)));
        if (observer) {
            DemoFrame f;
            f.frame = frame;
            f.t = world.time.time;
            f.speedKmh = car->speed;
            // currentGear counts from 0, so 0 is reported as gear 1. The status line, the window
            // title and the summary add one in the same way.
            f.gear = car->currentGear + 1;
            f.rpm = car->engineRPM;
            f.position = p;
            f.forward = car->transform().forward();
            // -1 marks a frame without a vehicle camera, so it cannot be mistaken for a camera
            // mode.
            f.cameraMode = rig ? static_cast<int>(rig->cameraMode) : -1;
            f.vehicleCameraRendering = rig && rig->isRendering;
            DescribeScene(world, f);
            if (walker) {
                f.characterPosition = walker->transform().position();
                f.characterForward = walker->transform().forward();
                f.characterActive = walker->sceneObject().activeInHierarchy();
                // Finds the vehicle by comparing object addresses with the scene's cars. If the
                // character is in none of them, the field keeps its initial value.
                for (size_t i = 0; i < scene.cars.size(); ++i)
                    if (walker->inVehicle && &walker->inVehicle->sceneObject() == scene.cars[i])
                        f.characterInVehicle = int(i);
            }
            observer(f);
        }
        ++frame;
    }

    /// The scene's name, its player vehicle and whether the scene menu shows.
    static void DescribeScene(World& world, DemoFrame& f) {
        f.scene = world.activeScene().name();
        // Each link can be absent: no manager, no player vehicle or no menu leaves the matching
        // field at its initial value.
        if (auto* manager = world.FindObjectOfType<Orvik_SceneManager>())
            if (Orvik_CarControllerV4* player = manager->activePlayerVehicle.get())
                f.playerVehicle = player->sceneObject().name();
        if (Orvik_AIO* menu = Orvik_AIO::instance.get()) f.menuShown = menu->PanelsShown();
    }

    // Assumes that a scene with a vehicle also has a car and a driver at index 0, as Build and
    // AttachPlayer arrange it.
    std::string StatusLine(double t) const {
        if (scene.vehicles.empty()) {
            char buf[160];
            std::snprintf(buf, sizeof buf, "t=%4.0fs | scene %s: no player vehicle", t,
                          World::current().activeScene().name().c_str());
            return buf;
        }
        const Orvik_CarControllerV4* car = scene.vehicles.front();
        const Vector3 p = car->transform().position();
        char buf[256];
        std::snprintf(buf, sizeof buf,
                      "t=%4.0fs | %s (%s) %6.1f km/h gear %d %5.0f rpm at (%.1f, %.1f, %.1f)", t,
                      scene.cars.front()->name().c_str(), scene.drivers.front()->driveName(), car->speed,
                      car->currentGear + 1, car->engineRPM, p.x, p.y, p.z);
        std::string line = buf;
        // At most four cars are written out, the player and three others; the rest are only
        // counted. Six cars give four entries and then "+2 more".
        for (size_t i = 1; i < scene.vehicles.size() && i < 4; ++i) {
            std::snprintf(buf, sizeof buf, " | %s (%s) %5.1f km/h", scene.cars[i]->name().c_str(),
                          scene.drivers[i]->driveName(), scene.vehicles[i]->speed);
            line += buf;
        }
        if (scene.vehicles.size() > 4) line += " | +" + std::to_string(scene.vehicles.size() - 4) + " more";
        return line;
    }
};

// Returns 0 on success, 1 when the plot cannot be written and 2 when a script or a scene fails.
int headlessDrive(const DemoOptions& o, const DemoObserver& observer) {
    // A frame count takes precedence over the seconds here, as it does for the loop below. The
    // temporary strings live until the whole printf statement ends, so their character pointers
    // stay valid for the call.
    std::printf("Orvik demo: no display found (DISPLAY and WAYLAND_DISPLAY are unset, or --headless); "
                "running a headless drive of %s.\n",
                o.frames > 0 ? (std::to_string(o.frames) + " frames").c_str()
                             : (std::to_string(o.seconds) + " s").c_str());
    // Declared before the world and so destroyed after it, because drivers in the world point to
    // the session's timeline.
    Session session;
    if (!session.ReadScripts(o)) return 2;
    World world;
    Renderer renderer(world); // null backend: culls and simulates, draws nothing
    Renderer::SetQuality(o.quality);
    PhysicsWorld physics(world);
    // Keys of an input script reach the input system through a window that was never opened.
    Window window;
    InputSystem input;
    const bool keys = !session.keys.empty();
    Connection inputConnection{};
    // Without an input script the window and the input system stay out of the world altogether,
    // and the built-in drive needs neither.
    if (keys) {
        window.setWorld(&world);
        world.AddSubsystem(&window);
        world.AddSubsystem(&input);
        inputConnection = ConnectInputToWindow(input, window);
    }
    world.BeginPlay();
    Orvik_StoredOptions::Restore(true);
    if (keys) Orvik_ConnectPlayerInputs();
    UseSettingsStep(world);
    const std::string first = DemoStartScene(o, false);
    // The last argument is false because this scene was not picked from the menu, so the
    // showroom's stored vehicle choice is not used.
    if (!StartDemoScene(first) || !session.SetUpScene(first, o, keys, keys, false)) return 2;
    std::string loadedScene;
    // Connected after the first scene has been set up, so only later loads are noted. The handler
    // just stores the name; the setup waits until the step has returned, instead of running in the
    // middle of the load.
    const Connection sceneConnection =
        world.sceneLoaded.Connect([&loadedScene](engine::Scene& scene) { loadedScene = scene.name(); });
    // 10 s make 600 frames. Rounding, not truncation, keeps a quotient just under 600 from losing
    // a frame, and the lower bound gives even the shortest drive one frame.
    int frames = o.frames > 0 ? o.frames : std::max(1, int(std::lround(o.seconds / kStep)));
    // Leaves one second after the last scripted key for its effect to show. With the last key at
    // 14 s the run grows from 600 to 900 frames; an explicit --frames is never stretched.
    if (o.frames <= 0 && keys) frames = std::max(frames, int(std::ceil((session.keysEnd() + 1.0) / kStep)));
    double cpu = 0;
    int nextSecond = 1;
    for (int f = 0; f < frames && !world.quitRequested(); ++f) {
        // Pushed before the step, so that the window's pump can deliver the events within the same
        // frame.
        if (keys) session.PushKeys(world.time.time, window);
        world.Step(kStep);
        // The exchange empties the name before the setup runs, so one load is handled once, and a
        // load noted during the setup is kept for the next frame.
        if (!loadedScene.empty() &&
            !session.SetUpScene(std::exchange(loadedScene, std::string()), o, keys, keys, true))
            return 2;
        // The result is not needed here, as a headless run has no screen to add for the new
        // player.
        session.AttachPlayer(o, keys, keys);
        session.AfterFrame(world, observer);
        cpu += renderer.stats().cpuMilliseconds;
        // Prints about one line per simulated second. A step is far shorter than a second, so
        // raising the mark by one is enough, and the tolerance absorbs the rounding of summed
        // steps.
        if (world.time.time + 1e-6 >= nextSecond) {
            std::printf("%s\n", session.StatusLine(world.time.time).c_str());
            ++nextSecond;
        }
    }
    // The handler writes to a local string that is destroyed before the world, so the connection
    // must not outlive this function's loop.
    world.sceneLoaded.Disconnect(sceneConnection);
    if (session.scene.vehicles.empty()) {
        std::printf("Summary: %.1f s simulated in %d frames in scene %s, no player vehicle.\n",
                    world.time.time, frames, world.activeScene().name().c_str());
        if (keys) DisconnectInputFromWindow(input, window, inputConnection);
        return 0;
    }
    const Orvik_CarControllerV4* car = session.scene.vehicles.front();
    const Vector3 p = car->transform().position();
    std::printf(
        "Summary: %.1f s simulated in %d frames, %zu cars; player %s: %.0f m driven, top %.1f km/h, "
        "final %.1f km/h in gear %d at (%.1f, %.1f, %.1f); renderer %d draws/frame, %.3f ms/frame CPU "
        "(null backend).\n",
        world.time.time, frames, session.scene.cars.size(), session.scene.cars.front()->name().c_str(),
        session.playerDistance, session.playerMaxKmh, car->speed, car->currentGear + 1, p.x, p.y, p.z,
        renderer.stats().drawCalls, cpu / std::max(1, frames));
    if (keys) DisconnectInputFromWindow(input, window, inputConnection);
    if (!o.plot.empty() && !session.SavePlot(o.plot)) return 1;
    return 0;
}

// Returns -1 only when the window cannot be opened, which tells RunDemo that another kind of run
// may be tried. Otherwise 0 is success, 1 an output file that could not be written and 2 a script
// or scene that failed.
int windowed(const DemoOptions& o, bool display, const DemoObserver& observer) {
    Session session;
    if (!session.ReadScripts(o)) return 2;
    World world;
    Window window;
    WindowOptions wo;
    wo.title = "Orvik";
    wo.width = o.width;
    wo.height = o.height;
    wo.fullScreen = o.fullScreen;
    // An offscreen run has no viewer to wait for, so it runs as fast as it can.
    wo.vsync = o.vsync && display && !o.offscreen;
    // Offscreen is also the choice when there is no display, which is how a screenshot can be made
    // without one.
    wo.offscreen = o.offscreen || !display;
    wo.hidden = wo.offscreen;
    wo.resizable = true;
    if (!window.Open(wo)) {
        std::fprintf(stderr, "Orvik demo: cannot open a GL window: %s\n", window.lastError().c_str());
        return -1;
    }
    window.setWorld(&world);
    Renderer renderer(world, &window);
    Renderer::SetQuality(o.quality);
    UiSystem ui(world, &window, &renderer); // the dashboard, touch controls and panels
    PhysicsWorld physics(world);
    InputSystem input;
    world.AddSubsystem(&window);
    world.AddSubsystem(&input); // after the window: mouse motion arrives the same frame
    const Connection inputConnection = ConnectInputToWindow(input, window);
    // The repeat test makes a held Escape, F2 or F3 count as one press; without it the two panels
    // would flicker on and off at the key repeat rate.
    window.AddEventListener([&](const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat) OpenDemoMenu(world);
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) window.SetFullScreen(!window.fullScreen());
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F8) session.SavePlot("orvik-telemetry.png");
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F2 && !e.key.repeat) ToggleTelemetry();
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F3 && !e.key.repeat) ToggleNavOverlay();
    });
    world.BeginPlay();
    Orvik_StoredOptions::Restore(true); // behavior, touch controls and volume kept from the last run
    Orvik_ConnectPlayerInputs();        // after BeginPlay: the start-up hooks clear the vehicle's provider
    UseSettingsStep(world);
    // True when someone can watch and steer: a display, a visible window and no screenshot. It
    // decides on real-time stepping, a run without a frame limit, the window title and the
    // starting scene.
    const bool interactive = display && !o.offscreen && o.screenshot.empty();
    const bool keys = !session.keys.empty();
    // The input manager drives the player in three cases: a live window without --script, an input
    // script, or chosen touch controls. A plain --screenshot run meets none of them, so the drive
    // named by --drive takes over.
    const bool byManager = (interactive && o.script.empty()) || keys || o.mobile >= 0;
    const std::unique_ptr<engine::AudioSystem> sound = StartDemoSound(world, o.mute);
    // Follows the start of the sound, so that the stored volume applies to the audio system just
    // made.
    Orvik_StoredOptions::ApplyVolume();
    DemoScreen screen;
    DemoScreenOptions so;
    so.mobile = o.mobile;
    so.telemetry = o.telemetry;
    DemoGarage garage;
    // Holds the wish for the garage until the first scene with vehicles has been set up; later
    // scenes then start in the normal way.
    bool garageAtStart = o.garage;
    // What the demo adds to a scene: the track's screen and garage once it is built, the screen
    // once a scene of its own content has its player vehicle.
    auto addScreen = [&]() -> bool {
        // The old screen is dropped first, since it belongs to objects of the previous scene. The
        // options are shared, so each new screen starts with the same touch controls and telemetry
        // choice.
        screen = DemoScreen{};
        if (std::string why; !SetUpDemoScreen(session.scene, so, screen, why)) return Session::fail(why);
        return true;
    };
    auto setUp = [&](const std::string& name, bool loaded) -> bool {
        if (!session.SetUpScene(name, o, byManager, byManager, loaded)) return false;
        // A scene of its own content has no vehicle yet and needs nothing more now. Its screen is
        // added in the main loop once AttachPlayer reports a player.
        if (session.scene.vehicles.empty()) return true;
        if (!addScreen()) return false;
        if (o.navOverlay) NavOverlay()->SetShown(true);
        garage = DemoGarage{};
        // The garage is given the camera and the dashboard, so it is made after both.
        // Customization opens only if this setup succeeded and the start asked for it.
        if (SetUpDemoGarage(session.scene, session.rig, screen.dashboard, garage) && garageAtStart)
            garage.demo->EnableCustomization(session.scene.vehicles.front());
        garageAtStart = false;
        return true;
    };
    const std::string first = DemoStartScene(o, interactive);
    if (!StartDemoScene(first) || !setUp(first, false)) return 2;
    std::string loadedScene; // set by the scene loader, set up after the frame
    const Connection sceneConnection =
        world.sceneLoaded.Connect([&loadedScene](engine::Scene& scene) { loadedScene = scene.name(); });
    std::printf("Orvik demo: %dx%d on %s, scene %s, %zu cars, player %s%s\n", window.width(), window.height(),
                window.videoDriver().c_str(), first.c_str(), session.scene.cars.size(),
                session.scene.drivers.empty() ? "-" : session.scene.drivers.front()->driveName(),
                interactive ? " (Esc opens the menu)" : "");
    // -1 means no limit. A run that nobody watches gets 300 frames, which are 5 simulated seconds.
    int frames = o.frames > 0 ? o.frames : (interactive ? -1 : 300);
    // An input script also ends an otherwise unlimited run: with the last key at 3 s, the maximum
    // of -1 and 240 is 240. Without a viewer the 300 frames stay, being the larger number.
    if (o.frames <= 0 && keys) frames = std::max(frames, int(std::ceil((session.keysEnd() + 1.0) / kStep)));
    auto start = std::chrono::steady_clock::now(), lastTitle = start;
    int titleFrames = 0;
    for (int f = 0; frames < 0 || f < frames; ++f) {
        // Requested before the last step, so that this step's drawing is the one saved. A
        // screenshot makes the run non-interactive, so the frame count is never -1 here.
        if (!o.screenshot.empty() && f == frames - 1) renderer.RequestScreenshot(o.screenshot);
        if (keys) session.PushKeys(world.time.time, window);
        // A live window follows the clock. Other runs take equal steps, so their simulated time
        // does not depend on how fast the machine draws.
        if (interactive)
            world.StepRealtime();
        else
            world.Step(kStep);
        // Tested right after the step, so no scene is set up and no frame recorded once the end
        // has been requested.
        if (world.quitRequested()) break;
        if (!loadedScene.empty()) {
            const std::string name = std::exchange(loadedScene, std::string());
            if (!setUp(name, true)) return 2;
        }
        // AttachPlayer returns true at most once per scene, so the screen is built once, when the
        // vehicle it shows exists.
        if (session.AttachPlayer(o, byManager, byManager) && !addScreen()) return 2;
        session.AfterFrame(world, observer);
        ++titleFrames;
        auto now = std::chrono::steady_clock::now();
        // The title is renewed about once a second with the mean rate since the last change: 61
        // frames in 1.02 s show as 60 fps. While there is no vehicle, neither the counter nor the
        // start time is reset, so the next rate is still a true mean.
        if (interactive && now - lastTitle > std::chrono::seconds(1) && !session.scene.vehicles.empty()) {
            const double secs = std::chrono::duration<double>(now - lastTitle).count();
            const Orvik_CarControllerV4* car = session.scene.vehicles.front();
            char title[160];
            std::snprintf(title, sizeof title, "Orvik - %.0f fps - %s %.0f km/h, gear %d", titleFrames / secs,
                          session.scene.cars.front()->name().c_str(), std::fabs(car->speed),
                          car->currentGear + 1);
            window.SetTitle(title);
            lastTitle = now, titleFrames = 0;
        }
    }
    world.sceneLoaded.Disconnect(sceneConnection);
    DisconnectInputFromWindow(input, window, inputConnection);
    if (!o.plot.empty() && !session.SavePlot(o.plot)) return 1;
    if (!o.screenshot.empty()) {
        // Asked only after the loop, because the picture is taken during the last frame.
        if (!renderer.lastScreenshotOk()) {
            std::fprintf(stderr, "Orvik demo: could not write %s\n", o.screenshot.c_str());
            return 1;
        }
        // Measures the loop's real time, not simulated time; the lower bound in the division below
        // prevents dividing by zero.
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "Orvik demo: wrote %s (%dx%d) after %d frames (%.1f fps, %d draws, %d triangles per frame)\n",
            o.screenshot.c_str(), window.width(), window.height(), frames, frames / std::max(secs, 1e-6),
            renderer.stats().drawCalls, renderer.stats().triangles);
    }
    return 0;
}

} // namespace

// Returns the process's exit code: 2 for bad options, otherwise the code of the run that was
// chosen.
int RunDemo(const std::vector<std::string>& args, const DemoObserver& observer) {
    DemoOptions o;
    std::string error;
    if (!ParseDemoOptions(args, o, error)) {
        std::fprintf(stderr, "orvik-demo: %s\n%s", error.c_str(), DemoUsage().c_str());
        return 2;
    }
    if (o.help) {
        std::printf("%s", DemoUsage().c_str());
        return 0;
    }
    // Types are registered before any scene or content is loaded, since content names them. The
    // lobby branch needs them as well, so this comes before the choice of run.
    orvik_sim::RegisterEverything();
    Orvik_RegisterInputTypes();
    engine::RegisterUiTypes();
    // Must come before the stored options are read, or they would be taken from the default
    // directory instead of the one given.
    orvik_sim::UseDataDir(o.dataDir);
    RestoreDemoOptions(o); // the quality kept from the last run
    const bool display = Window::HasDisplay();
    if (o.lobby) return RunLobby(o, display);
    // A screenshot always takes the windowed path, even with --headless, because the headless
    // renderer draws nothing. Otherwise --headless wins over --offscreen, and --offscreen works
    // with or without a display.
    if (!o.screenshot.empty() || (display && !o.headless) || (o.offscreen && !o.headless)) {
        const int rc = windowed(o, display, observer);
        // A negative code falls through to the headless drive, so a display that cannot provide a
        // GL window still gives a run. Any other code is final.
        if (rc >= 0) return rc;
        if (!o.screenshot.empty()) return 1; // a picture was asked for and cannot be made
    }
    return headlessDrive(o, observer);
}

} // namespace orvik_demo
