// Every test program runs headless: real GL through the offscreen video driver, silent audio,
// and the source tree's content. Values already set in the environment win.
#include <cstdlib>

namespace {
struct HeadlessDefaults {
    HeadlessDefaults() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("ORVIK_ASSETS", ORVIK_SOURCE_DIR "/assets", 0);
    }
} headlessDefaults;
} // namespace
