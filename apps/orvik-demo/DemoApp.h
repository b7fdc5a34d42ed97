#pragma once
// The demo program's logic, callable in-process (tests run it with arguments).
#include <string>
#include <vector>

namespace orvik_demo {

struct DemoOptions {
    int frames = -1;        ///< frames to run; -1 = until the window closes
    std::string screenshot; ///< PNG written after the last frame
    int width = 1280, height = 720;
    int vehicles = 4;
    int quality = 3;
    float seconds = 10.0f;  ///< headless drive length, simulated seconds
    bool headless = false;  ///< force the headless drive
    bool offscreen = false; ///< render offscreen even with a display
    bool fullScreen = false;
    bool vsync = true;
    bool help = false;
    std::string camera = "TPS"; ///< starting view: TPS, FPS, WHEEL, FIXED, CINEMATIC or TOP
};

/// Parses the command line; false with `error` set on a bad option.
bool ParseDemoOptions(const std::vector<std::string>& args, DemoOptions& out, std::string& error);
std::string DemoUsage();
/// Runs the demo; returns the process exit code.
int RunDemo(const std::vector<std::string>& args);

} // namespace orvik_demo
