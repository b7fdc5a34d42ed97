// Every test program runs headless: real GL through the offscreen video driver, silent audio,
// and the source tree's content. Values already set in the environment win. Stored settings go
// to a directory of the test process's own (removed at exit), never to the user's data directory.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
struct HeadlessDefaults {
    HeadlessDefaults() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
        setenv("ORVIK_ASSETS", ORVIK_SOURCE_DIR "/assets", 0);
        if (!std::getenv("ORVIK_DATA_DIR")) {
            std::string dir = (std::filesystem::temp_directory_path() / "orvik-test-XXXXXX").string();
            if (mkdtemp(dir.data())) {
                setenv("ORVIK_DATA_DIR", dir.c_str(), 1);
                ownDataDir = dir;
            }
        }
    }
    ~HeadlessDefaults() {
        std::error_code ec;
        if (!ownDataDir.empty()) std::filesystem::remove_all(ownDataDir, ec);
    }
    std::string ownDataDir; ///< created by this process (children inherit the variable, not the duty)
} headlessDefaults;
} // namespace
