// Loadouts survive the process: a new process (this test program started again) finds every
// manager's choice, level and tuning value as they were left, and deletes back to the authored
// car; a process killed at any moment while saving leaves every key a whole old or new loadout.
#include "CustomizationFixture.h"
#include "CustomizationLook.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace customization_test;

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Runs this test program again with one test selected and `env` added; its exit code.
int RunSelf(const std::string& filter, const std::vector<std::string>& env) {
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        const std::string f = "--gtest_filter=" + filter;
        execl("/proc/self/exe", "/proc/self/exe", f.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The second half of the round trip, in the new process: what the stored loadout gives, then
/// what Delete leaves, written to `out`.
void ReportFromTheStore(CustomizationTest& t, const char* store, const char* out) {
    engine::SettingsStore::SetDefaultPath(store);
    Orvik_CarControllerV4* car = t.Spawn();
    t.Frames(3);
    Orvik_Customizer* c = car->Customizer();
    std::ofstream report(out, std::ios::binary);
    report << c->GetLoadout().ToJson() << "\n" << ToText(Read(*car)) << "--\n";
    c->Delete();
    t.Frames(2);
    report << ToText(Read(*car));
}

TEST_F(CustomizationTest, NewProcessFindsEveryChoiceAndDeletesToTheAuthoredCar) {
    if (const char* store = std::getenv("ORVIK_CHILD_STORE")) { // this is the new process
        ReportFromTheStore(*this, store, std::getenv("ORVIK_CHILD_OUT"));
        return;
    }
    Orvik_CarControllerV4* car = Spawn();
    Frames(3);
    const std::string authored = ToText(Read(*car));
    Orvik_Customizer* c = car->Customizer();
    ChangeEverything(*c);
    c->autoSave = false; // the headlight and smoke colours and the spare flags travel too
    c->GetLoadout().customizationData->headlightColor = {0.25f, 0.5f, 1, 1};
    c->GetLoadout().customizationData->NOS = true;
    c->GetLoadout().customizationData->clutchThreshold = 0.3f;
    c->Save();
    const std::string changed = ToText(Read(*car));
    const std::string loadout = c->GetLoadout().ToJson();
    ASSERT_NE(changed, authored);
    c->FlushPrefs();
    engine::SettingsStore::SetDefaultPath({}); // closes the file: the child reads it from disk

    const auto out = dir / "child.txt";
    const int rc =
        RunSelf("CustomizationTest.NewProcessFindsEveryChoiceAndDeletesToTheAuthoredCar",
                {"ORVIK_CHILD_STORE=" + (dir / "settings.db").string(), "ORVIK_CHILD_OUT=" + out.string()});
    ASSERT_EQ(rc, 0);
    std::istringstream report(ReadAll(out));
    std::string childLoadout, childChanged, childDeleted, line;
    std::getline(report, childLoadout);
    std::string* part = &childChanged;
    while (std::getline(report, line)) {
        if (line == "--") {
            part = &childDeleted;
            continue;
        }
        *part += line + "\n";
    }
    EXPECT_EQ(childLoadout, loadout) << "every choice, level and tuning value";
    EXPECT_EQ(childChanged, changed) << "the vehicle looks and drives as it was left";
    EXPECT_EQ(childDeleted, authored) << "delete returns every changed field to its authored value";
}

} // namespace

namespace {

/// Loadout number n of key k: every field follows from n, so a mixture of two saves shows.
Orvik_Customizer_Loadout Numbered(int n, int k) {
    Orvik_Customizer_Loadout l;
    l.paint = {n * 0.001f, k * 0.1f, 0.5f, 1};
    l.spoiler = n, l.siren = n + 1, l.wheel = n + 2, l.engineLevel = n % 6, l.handlingLevel = (n + 1) % 6;
    l.brakeLevel = (n + 2) % 6, l.speedLevel = (n + 3) % 6, l.decalIndexFront = n + 4,
    l.decalIndexBack = n + 5;
    l.decalIndexLeft = n + 6, l.decalIndexRight = n + 7, l.neonIndex = n + 8;
    l.customizationData->initialized = true;
    l.customizationData->suspensionSpringForceFront = 1000.0f + n;
    l.customizationData->suspensionDamperRear = 2000.0f + n;
    l.customizationData->wheelSmokeColor = {0, 0, 0, n * 0.5f};
    return l;
}

/// The n a stored text was numbered with; -1 when it is not one whole numbered loadout.
int NumberOf(const std::string& text, int k) {
    Orvik_Customizer_Loadout l;
    std::string why;
    if (!Orvik_Customizer_Loadout::FromJson(text, l, why)) return -1;
    const int n = l.spoiler;
    return l.ToJson() == Numbered(n, k).ToJson() ? n : -1;
}

constexpr int kKeys = 4;

/// The child: saves numbered loadouts of kKeys vehicles in a loop, one flush per round, and says
/// "ready" through `ready` once the first round is on disk.
[[noreturn]] void SaveForever(const std::filesystem::path& file, int ready) {
    engine::World world;
    world.BeginPlay();
    engine::SettingsStore::SetDefaultPath(file);
    std::vector<Orvik_Customizer*> cars;
    for (int k = 0; k < kKeys; ++k) {
        engine::SceneObject* o = engine::SceneObject::Create("Car " + std::to_string(k));
        auto* c = o->AddComponent<Orvik_Customizer>();
        c->saveFileName = "Car " + std::to_string(k);
        c->initializeMethod = Orvik_Customizer::InitializeMethod::None;
        cars.push_back(c);
    }
    for (int n = 0;; ++n) {
        for (int k = 0; k < kKeys; ++k) {
            cars[k]->loadout = std::make_shared<Orvik_Customizer_Loadout>(Numbered(n, k));
            cars[k]->Save();
        }
        cars.front()->FlushPrefs();
        if (n == 0) {
            const char byte = 1;
            if (write(ready, &byte, 1) != 1) _exit(3);
        }
    }
}

TEST(CustomizationKill, EveryKeyHoldsAWholeOldOrNewLoadoutWhereverTheSaverDies) {
    // Microseconds after the first round reached the disk: inside the first rounds, then spread
    // over many flushes.
    const int killPoints[] = {0,    20,   50,   100,  170,  250,   400,   600,   850,   1200,  1700,
                              2300, 3100, 4200, 5600, 7500, 10000, 13000, 17000, 22000, 30000, 41000};
    const auto dir = std::filesystem::temp_directory_path() / ("orvik-kill-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto file = dir / "settings.db";
    int lastSeen = 0;
    for (int delay : killPoints) {
        int pipeFd[2];
        ASSERT_EQ(pipe(pipeFd), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipeFd[0]);
            SaveForever(file, pipeFd[1]);
        }
        close(pipeFd[1]);
        char byte = 0;
        ASSERT_EQ(read(pipeFd[0], &byte, 1), 1) << "the saver never got its first round out";
        close(pipeFd[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "killed at " << delay << " us";

        engine::SettingsStore store(file);
        int lowest = 1 << 30, highest = -1;
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = "Car " + std::to_string(k);
            ASSERT_TRUE(store.HasKey(key)) << key << " lost, killed at " << delay << " us";
            const int n = NumberOf(store.GetString(key), k);
            ASSERT_GE(n, 0) << key << " holds no whole loadout, killed at " << delay
                            << " us: " << store.GetString(key);
            lowest = std::min(lowest, n), highest = std::max(highest, n);
        }
        // One flush is one transaction: the keys of a round land together.
        EXPECT_EQ(lowest, highest) << "killed at " << delay << " us";
        lastSeen = std::max(lastSeen, highest);
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find("corrupt"), std::string::npos)
                << "the store was never damaged: " << entry.path();
    }
    EXPECT_GT(lastSeen, 0) << "later kills find later rounds";
    std::filesystem::remove_all(dir);
}

} // namespace
