#include "engine/storage/SettingsStore.h"
#include "engine/storage/StorageLog.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace engine {
namespace {
namespace fs = std::filesystem;

/// A fresh directory per test and every storage log line captured.
class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "orvik-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        file = dir / "settings.db";
        SetStorageLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        SetStorageLogSink(nullptr);
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    std::vector<fs::path> CorruptCopies() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("settings.db.corrupt-") && !name.ends_with("-wal") &&
                !name.ends_with("-shm"))
                out.push_back(e.path());
        }
        return out;
    }

    /// Runs `body` in a forked child. The body ends itself with _exit (no destructors, no atexit): a
    /// crash as far as the store is concerned. Returns the child's exit status.
    static int RunInCrashingChild(const std::function<void()>& body) {
        pid_t pid = fork();
        if (pid == 0) {
            try {
                body();
            } catch (...) {
            }
            _exit(99);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static void Sql(const fs::path& p, const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(db);
    }

    fs::path dir;
    fs::path file;
    std::vector<std::string> log;
};

uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

TEST_F(SettingsStoreTest, ValuesSurviveReopenAndDestructorFlushes) {
    const std::string loadout = R"({"vehicle":"Orvik_Sedan","paint":[0.2,0.4,1.0],"spoiler":true})";
    {
        SettingsStore store(dir / "nested" / "deeper" / "settings.db");
        store.SetString("loadout/0", loadout);
        store.SetInt("selectedVehicle", 3);
        store.SetFloat("tuning/bestLap", 71.25f);
        store.SetInt("changedKind", 5);
        store.SetString("changedKind", "now text");
        store.SetString("empty", "");
        store.SetString("withNul", std::string_view("a\0b", 3));
        EXPECT_EQ(store.GetInt("selectedVehicle"), 3) << "writes are visible before any flush";
    } // no Flush: the destructor saves
    SettingsStore reopened(dir / "nested" / "deeper" / "settings.db");
    EXPECT_EQ(reopened.GetString("loadout/0"), loadout);
    EXPECT_EQ(reopened.GetInt("selectedVehicle"), 3);
    EXPECT_EQ(reopened.GetFloat("tuning/bestLap"), 71.25f);
    EXPECT_EQ(reopened.GetString("changedKind"), "now text");
    EXPECT_EQ(reopened.GetInt("changedKind", -1), -1);
    EXPECT_TRUE(reopened.HasKey("empty"));
    EXPECT_EQ(reopened.GetString("empty", "default"), "");
    EXPECT_EQ(reopened.GetString("withNul"), std::string("a\0b", 3));
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(SettingsStoreTest, ReadingAnotherKindGivesTheCallersDefault) {
    struct Case {
        const char* key;
        std::function<void(SettingsStore&)> write;
        std::optional<std::string> asString;
        std::optional<int32_t> asInt;
        std::optional<float> asFloat;
    };
    const std::vector<Case> cases = {
        {"s", [](SettingsStore& s) { s.SetString("s", "42"); }, "42", {}, {}},
        {"i", [](SettingsStore& s) { s.SetInt("i", 42); }, {}, 42, {}},
        {"f", [](SettingsStore& s) { s.SetFloat("f", 42.0f); }, {}, {}, 42.0f},
        {"imin", [](SettingsStore& s) { s.SetInt("imin", INT32_MIN); }, {}, INT32_MIN, {}},
        {"imax", [](SettingsStore& s) { s.SetInt("imax", INT32_MAX); }, {}, INT32_MAX, {}},
        {"fzero", [](SettingsStore& s) { s.SetFloat("fzero", 0.0f); }, {}, {}, 0.0f},
        {"missing", [](SettingsStore&) {}, {}, {}, {}},
    };
    auto check = [&](const SettingsStore& store, const char* when) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.key) + " " + when);
            EXPECT_EQ(store.GetString(c.key, "dflt"), c.asString.value_or("dflt"));
            EXPECT_EQ(store.GetInt(c.key, -7), c.asInt.value_or(-7));
            EXPECT_EQ(store.GetFloat(c.key, -7.5f), c.asFloat.value_or(-7.5f));
        }
    };
    {
        SettingsStore store(file);
        for (const Case& c : cases) c.write(store);
        check(store, "in memory");
    }
    check(SettingsStore(file), "after reopen");
}

TEST_F(SettingsStoreTest, DeleteKeyAndDeleteAllReachTheFile) {
    {
        SettingsStore store(file);
        store.SetInt("a", 1);
        store.SetInt("b", 2);
        store.SetInt("c", 3);
        ASSERT_TRUE(store.Flush());
        store.DeleteKey("b");
        store.DeleteKey("never-existed");
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_EQ(store.GetInt("b", -1), -1);
        EXPECT_TRUE(store.HasKey("a"));
    }
    {
        SettingsStore store(file);
        EXPECT_TRUE(store.HasKey("a"));
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_TRUE(store.HasKey("c"));
        store.DeleteAll();
        EXPECT_FALSE(store.HasKey("a"));
        store.SetInt("d", 4);
        store.DeleteKey("d");
        store.SetInt("d", 5); // set after delete wins
    }
    SettingsStore store(file);
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_FALSE(store.HasKey("c"));
    EXPECT_EQ(store.GetInt("d"), 5);
}

TEST_F(SettingsStoreTest, ManyEntriesOfMixedKindsSurviveRepeatedFlushes) {
    // Enough entries that a flush writes several full batches plus a remainder.
    constexpr int kCount = 1000;
    auto key = [](int i) { return "slot/" + std::to_string(i); };
    {
        SettingsStore store(file);
        for (int i = 0; i < kCount; ++i) {
            if (i % 3 == 0) store.SetString(key(i), "loadout " + std::to_string(i));
            if (i % 3 == 1) store.SetInt(key(i), i * 7);
            if (i % 3 == 2) store.SetFloat(key(i), static_cast<float>(i) / 7.0f);
        }
        ASSERT_TRUE(store.Flush());
        for (int i = 0; i < kCount; i += 2) store.SetInt(key(i), -i);
        for (int i = 1; i < kCount; i += 10) store.DeleteKey(key(i));
    }
    SettingsStore store(file);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        if (i % 2 == 0) {
            ASSERT_EQ(store.GetInt(key(i), 1), -i);
        } else if (i % 10 == 1) {
            ASSERT_FALSE(store.HasKey(key(i)));
        } else if (i % 3 == 0) {
            ASSERT_EQ(store.GetString(key(i)), "loadout " + std::to_string(i));
        } else if (i % 3 == 1) {
            ASSERT_EQ(store.GetInt(key(i)), i * 7);
        } else {
            ASSERT_EQ(Bits(store.GetFloat(key(i))), Bits(static_cast<float>(i) / 7.0f));
        }
    }
}

TEST_F(SettingsStoreTest, CrashKeepsFlushedWritesAndLosesUnflushedOnes) {
    // Two flushes in the child: the second one must fully replace the first for the keys it touches.
    const int status = RunInCrashingChild([&] {
        SettingsStore store(file);
        store.SetInt("selectedVehicle", 1);
        store.SetString("loadout", "first");
        store.SetInt("deletedLater", 9);
        if (!store.Flush()) _exit(1);
        store.SetString("loadout", "second");
        store.DeleteKey("deletedLater");
        if (!store.Flush()) _exit(2);
        store.SetInt("selectedVehicle", 2); // never flushed
        store.SetFloat("unsaved", 1.5f);
        _exit(0); // the store's destructor never runs
    });
    ASSERT_EQ(status, 0);
    SettingsStore store(file);
    EXPECT_EQ(store.GetInt("selectedVehicle"), 1);
    EXPECT_EQ(store.GetString("loadout"), "second");
    EXPECT_FALSE(store.HasKey("deletedLater"));
    EXPECT_FALSE(store.HasKey("unsaved"));
    EXPECT_TRUE(log.empty());
}

TEST_F(SettingsStoreTest, UnreadableFileIsMovedAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
    };
    const std::vector<Case> cases = {
        {"garbage bytes",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << std::string(5000, '\x5a') << "not a database at all";
         }},
        {"wrong schema",
         [](const fs::path& p) {
             Sql(p, "CREATE TABLE entries(name TEXT, data TEXT); INSERT INTO entries VALUES('a','b');");
         }},
        {"damaged pages",
         [](const fs::path& p) {
             {
                 SettingsStore store(p);
                 for (int i = 0; i < 2000; ++i)
                     store.SetString("key" + std::to_string(i), std::string(40, 'v'));
             }
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(4096 * 3);
             f << std::string(4096 * 4, '\xa5');
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.spoil(file);
        std::ifstream in(file, std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        log.clear();
        {
            SettingsStore store(file);
            EXPECT_FALSE(store.HasKey("a"));
            EXPECT_FALSE(store.HasKey("key0"));
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(log[0].starts_with("Orvik: ")) << log[0];
            const auto copies = CorruptCopies();
            ASSERT_EQ(copies.size(), 1u);
            std::ifstream moved(copies[0], std::ios::binary);
            const std::string movedBytes((std::istreambuf_iterator<char>(moved)),
                                         std::istreambuf_iterator<char>());
            EXPECT_TRUE(movedBytes == original) << "the moved-aside file is the file as we found it";
            store.SetInt("fresh", 7);
            EXPECT_TRUE(store.Flush());
        }
        SettingsStore reopened(file);
        EXPECT_EQ(reopened.GetInt("fresh"), 7);
        EXPECT_EQ(log.size(), 1u) << "the new file opens cleanly";
    }
}

TEST_F(SettingsStoreTest, HostileAndUnicodeKeysStayDistinctAndHarmless) {
    const std::vector<std::string> keys = {
        "plain",
        "it's",
        "\"double\"",
        "'; DROP TABLE entries; --",
        "\"); DELETE FROM entries; --",
        "Fahrzeug/Größe",
        "車両/選択",
        "emoji 🚗💨",
        "",
        " ",
        "Key",
        "key",
        "key ",
        "a%b_c\\d",
        std::string(2000, 'k'),
        "\xff\xfe not utf-8",
    };
    {
        SettingsStore store(file);
        for (size_t i = 0; i < keys.size(); ++i) store.SetInt(keys[i], static_cast<int32_t>(i) + 100);
    }
    SettingsStore store(file);
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(store.GetInt(keys[i], -1), static_cast<int32_t>(i) + 100);
    }
    EXPECT_FALSE(store.HasKey("KEY"));
    store.DeleteKey("'; DROP TABLE entries; --");
    ASSERT_TRUE(store.Flush());
    EXPECT_FALSE(SettingsStore(file).HasKey("'; DROP TABLE entries; --"));
    EXPECT_TRUE(SettingsStore(file).HasKey("plain"));
}

TEST_F(SettingsStoreTest, AwkwardFloatsReadBackBitExactAfterReopen) {
    const std::vector<uint32_t> patterns = {
        Bits(0.0f),
        Bits(-0.0f),
        Bits(FLT_MAX),
        Bits(-FLT_MAX),
        Bits(3.4028235e38f),
        Bits(FLT_MIN),
        0x00000001u,
        0x007fffffu,
        0x80000001u,
        Bits(INFINITY),
        Bits(-INFINITY),
        0x7fc00000u /* quiet NaN */,
        0x7fc12345u /* NaN payload */,
        0xffc00001u /* -NaN */,
        0x7f800001u /* signalling NaN */,
        Bits(0.1f),
        Bits(1.0f / 3.0f),
        Bits(16777217.0f),
    };
    {
        SettingsStore store(file);
        for (size_t i = 0; i < patterns.size(); ++i)
            store.SetFloat("f" + std::to_string(i), std::bit_cast<float>(patterns[i]));
        EXPECT_EQ(Bits(store.GetFloat("f1")), Bits(-0.0f));
    }
    SettingsStore store(file);
    for (size_t i = 0; i < patterns.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(store.HasKey("f" + std::to_string(i)));
        EXPECT_EQ(Bits(store.GetFloat("f" + std::to_string(i), 1.0f)), patterns[i]);
    }
}

TEST_F(SettingsStoreTest, FailedFlushKeepsChangesForTheNextOne) {
    SettingsStore store(file);
    store.SetInt("before", 1);
    ASSERT_TRUE(store.Flush());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.SetInt("after", 2);
    store.DeleteKey("before");
    EXPECT_FALSE(store.Flush());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("Orvik: ")) << log[0];
    EXPECT_EQ(store.GetInt("after"), 2);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(store.Flush());
    SettingsStore second(file);
    EXPECT_EQ(second.GetInt("after"), 2);
    EXPECT_FALSE(second.HasKey("before"));
}

TEST_F(SettingsStoreTest, UnwritableLocationKeepsWorkingInMemory) {
    std::ofstream(dir / "blocker") << "a file where a directory should be";
    SettingsStore store(dir / "blocker" / "settings.db");
    EXPECT_EQ(log.size(), 1u);
    store.SetString("k", "v");
    EXPECT_EQ(store.GetString("k"), "v");
    EXPECT_FALSE(store.Flush());
    EXPECT_EQ(log.size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(dir / "blocker")) << "nothing was moved aside";
}

TEST_F(SettingsStoreTest, RowsOfUnknownKindAreSkippedAndLeftInTheFile) {
    { SettingsStore(file).SetInt("ours", 1); }
    Sql(file, "INSERT INTO entries VALUES(CAST('future' AS BLOB), 99, 'x');"
              "INSERT INTO entries VALUES(CAST('huge' AS BLOB), 2, 1099511627776);");
    {
        SettingsStore store(file);
        EXPECT_FALSE(store.HasKey("future"));
        EXPECT_EQ(store.GetInt("huge", -1), -1);
        EXPECT_EQ(store.GetInt("ours"), 1);
        EXPECT_EQ(log.size(), 1u);
        store.SetInt("ours", 2);
        store.DeleteKey("huge");
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM entries WHERE kind = 99", -1, &s, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1);
    sqlite3_finalize(s);
    sqlite3_close(db);
    EXPECT_EQ(SettingsStore(file).GetInt("ours"), 2);
    EXPECT_FALSE(SettingsStore(file).HasKey("huge"));
}

/// Sets or clears environment variables for one scope and puts the old values back.
class EnvOverride {
public:
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SettingsStoreDefaultPath, HonoursOrvikDataDirThenXdgDataHomeThenHome) {
    struct Case {
        const char* orvik;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/orvik", "/xdg", "/home/p", "/data/orvik/settings.db"},
        {nullptr, "/xdg", "/home/p", "/xdg/orvik/settings.db"},
        {"", "/xdg", "/home/p", "/xdg/orvik/settings.db"},
        {nullptr, nullptr, "/home/p", "/home/p/.local/share/orvik/settings.db"},
        {nullptr, "", "/home/p", "/home/p/.local/share/orvik/settings.db"},
        {nullptr, "relative/xdg", "/home/p", "/home/p/.local/share/orvik/settings.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EnvOverride env;
        env.Set("ORVIK_DATA_DIR", c.orvik);
        env.Set("XDG_DATA_HOME", c.xdg);
        env.Set("HOME", c.home);
        EXPECT_EQ(SettingsStore::DefaultPath(), std::filesystem::path(c.expected));
    }
}

TEST_F(SettingsStoreTest, DefaultStoreOpensAtTheConfiguredPathAndFlushesOnReset) {
    {
        EnvOverride env;
        env.Set("ORVIK_DATA_DIR", (dir / "from-env").c_str());
        SettingsStore::ResetDefault();
        SettingsStore::SetDefaultPath({});
        EXPECT_EQ(SettingsStore::Default().path(), dir / "from-env" / "settings.db");
        SettingsStore::Default().SetInt("viaEnv", 1);
        SettingsStore::SetDefaultPath(dir / "a" / "settings.db");
    }
    EXPECT_EQ(SettingsStore(dir / "from-env" / "settings.db").GetInt("viaEnv"), 1)
        << "switching path flushed";

    SettingsStore::Default().SetString("who", "first");
    EXPECT_EQ(SettingsStore::Default().path(), dir / "a" / "settings.db");
    SettingsStore::ResetDefault();
    EXPECT_EQ(SettingsStore(dir / "a" / "settings.db").GetString("who"), "first");
    EXPECT_EQ(SettingsStore::Default().GetString("who"), "first") << "reopened after reset";
    SettingsStore::SetDefaultPath(dir / "b" / "settings.db");
    EXPECT_FALSE(SettingsStore::Default().HasKey("who"));
    SettingsStore::ResetDefault();
    SettingsStore::SetDefaultPath({});
}

} // namespace
} // namespace engine
