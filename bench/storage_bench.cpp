// Settings store: the cost of a burst of writes followed by the one flush that saves them, on a fresh
// file. Target: 10,000 writes + flush in at most 20 ms. The flush includes the fsync of a durable commit,
// so the figure depends on the disk under the temp directory.
#include "engine/storage/SettingsStore.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Round {
    double open, writes, flush;
};

Round RunOnce(const fs::path& file, const std::vector<std::string>& keys) {
    fs::remove(file);
    Round r{};
    auto t0 = Clock::now();
    engine::SettingsStore store(file);
    auto t1 = Clock::now();
    // The mix a settings screen produces: loadouts as JSON text, indices, tuning figures.
    const std::string loadout =
        R"({"vehicle":"Orvik_Sedan","paint":[0.25,0.5,1.0],"wheels":"Sport","spoiler":true})";
    for (size_t i = 0; i < keys.size(); ++i) {
        switch (i % 3) {
        case 0:
            store.SetString(keys[i], loadout);
            break;
        case 1:
            store.SetInt(keys[i], static_cast<int32_t>(i));
            break;
        default:
            store.SetFloat(keys[i], static_cast<float>(i) * 0.37f);
            break;
        }
    }
    auto t2 = Clock::now();
    if (!store.Flush()) std::fprintf(stderr, "flush failed\n");
    auto t3 = Clock::now();
    r.open = Ms(t1 - t0);
    r.writes = Ms(t2 - t1);
    r.flush = Ms(t3 - t2);
    return r;
}

} // namespace

int main() {
    constexpr int kWrites = 10000;
    constexpr int kRounds = 7;
    std::string tmpl = (fs::temp_directory_path() / "orvik-storage-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = tmpl;
    const fs::path file = dir / "settings.db";

    std::vector<std::string> keys;
    keys.reserve(kWrites);
    for (int i = 0; i < kWrites; ++i) keys.push_back("Orvik/garage/slot" + std::to_string(i) + "/value");

    std::vector<double> totals;
    for (int round = 0; round < kRounds; ++round) {
        const Round r = RunOnce(file, keys);
        totals.push_back(r.writes + r.flush);
        std::printf("round %d: open %.2f ms, %d writes %.2f ms, flush %.2f ms, writes + flush %.2f ms\n",
                    round, r.open, kWrites, r.writes, r.flush, r.writes + r.flush);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);

    std::sort(totals.begin(), totals.end());
    const double median = totals[totals.size() / 2];
    std::printf("target: <= 20 ms (median of %d rounds, worst %.2f ms)\n", kRounds, totals.back());
    std::printf("store: %d writes + flush: %.2f ms\n", kWrites, median);
    return 0;
}
