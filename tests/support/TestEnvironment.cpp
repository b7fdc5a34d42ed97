// Every test program runs headless: real GL through the offscreen video driver, silent audio,
// and the source tree's content. Values already set in the environment win. Stored settings and
// scratch files go to a directory of the test process's own (removed at exit), never to the
// user's data directory nor to a shared temporary path: test programs of several checkouts run
// side by side, and two of them writing the same fixed file name would read each other's halves.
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
        std::error_code ec;
        std::string dir = (std::filesystem::temp_directory_path(ec) / "orvik-test-XXXXXX").string();
        if (!mkdtemp(dir.data())) return;
        ownDir = dir;
        // temp_directory_path() reads TMPDIR: every scratch file of this process lands here.
        setenv("TMPDIR", dir.c_str(), 1);
        if (!std::getenv("ORVIK_DATA_DIR")) {
            const std::string data = dir + "/data";
            std::filesystem::create_directory(data, ec);
            setenv("ORVIK_DATA_DIR", data.c_str(), 1);
        }
    }
    ~HeadlessDefaults() {
        std::error_code ec;
        if (!ownDir.empty()) std::filesystem::remove_all(ownDir, ec);
    }
    std::string ownDir; ///< created by this process (children inherit the variables, not the duty)
} headlessDefaults;
} // namespace
