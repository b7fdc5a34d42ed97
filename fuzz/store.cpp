// The settings store opening a file image it did not write: any bytes either open as a store, are
// set aside as damaged (keeping what can be read), or leave the store working in memory. Reads,
// writes and saves afterwards must work in every case.
#include "engine/storage/SettingsStore.h"
#include "engine/storage/StorageLog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path g_dir;

// Seed images: stores written by the store itself (small, many keys, every kind, after deletes).
void WriteSeeds(const fs::path& out) {
    fs::create_directories(out);
    const fs::path work = g_dir / "seed.db";
    auto take = [&](const char* name) {
        for (const char* suffix : {"-wal", "-shm"}) fs::remove(work.string() + suffix);
        fs::copy_file(work, out / name, fs::copy_options::overwrite_existing);
        fs::remove(work);
    };
    {
        engine::SettingsStore s(work);
        s.SetInt("SelectedOrvikVehicle", 2);
    }
    take("one-int.db");
    {
        engine::SettingsStore s(work);
        for (int i = 0; i < 60; ++i) {
            s.SetString("loadout" + std::to_string(i), R"({"paint":[0.2,0.4,1],"spoiler":true})");
            s.SetFloat("tune" + std::to_string(i), static_cast<float>(i) * 0.37f);
            s.SetInt("laps" + std::to_string(i), i);
        }
        s.Flush();
        for (int i = 0; i < 60; i += 3) s.DeleteKey("tune" + std::to_string(i));
    }
    take("mixed.db");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::SetStorageLogSink([](const std::string&) {});
    const char* tmp = std::getenv("TMPDIR");
    g_dir = fs::path(tmp && *tmp ? tmp : "/tmp") / ("orvik-fuzz-store-" + std::to_string(getpid()));
    fs::create_directories(g_dir);
    if (const char* seeds = std::getenv("ORVIK_FUZZ_WRITE_SEEDS"); seeds && *seeds) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path file = g_dir / "settings.db";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    {
        engine::SettingsStore store(file);
        (void)store.GetString("loadout1");
        (void)store.GetInt("SelectedOrvikVehicle", -1);
        (void)store.GetFloat("tune1");
        (void)store.HasKey("laps2");
        store.SetInt("SelectedOrvikVehicle", static_cast<int32_t>(size));
        store.SetString("loadout1", "{}");
        store.DeleteKey("tune1");
        store.SetFloat("tune2", 1.5f);
    } // the destructor saves
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(g_dir, ec)) fs::remove_all(e.path(), ec);
    return 0;
}
