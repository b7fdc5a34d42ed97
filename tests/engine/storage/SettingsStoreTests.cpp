/*
 * Checks a key-value store kept in an SQLite file, in normal use and after crashes, damage and
 * contention between processes. Most tests write through one store, let Flush or the destructor
 * save, then open another on the same path, so that the values must come from the file and not
 * from memory. The fixture supplies a fresh directory and collects log lines, whose number is
 * often part of the check. Helpers fork crashing children, spoil bytes, use up file descriptors or
 * run raw SQL to create the bad states. The last tests cover the default path and the shared
 * default store.
 */
#include "engine/storage/SettingsStore.h"
#include "engine/storage/StorageLog.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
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
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable string, and
        // `dir` can be set only afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        file = dir / "settings.db";
        SetStorageLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it must be gone before the fixture is destroyed.
        SetStorageLogSink(nullptr);
        std::error_code ec;
        // Gives the owner access again so that the directory can be removed. The error_code
        // overloads keep a failed cleanup from throwing.
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }

    // Lists the copies moved aside. SQLite's -wal and -shm companions are left out, so one damaged
    // database counts as one copy.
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
        // The child is a copy of the whole test process. It must leave through _exit, or it would
        // carry on with the remaining tests.
        pid_t pid = fork();
        if (pid == 0) {
            try {
                body();
            } catch (...) {
            }
            // Reached only when the body returns or throws instead of ending itself; 99 tells that
            // apart from the body's own codes.
            _exit(99);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit status, so -1 stands for it.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Runs SQL through a connection of its own, past the store, to plant rows or tables that the
    // store would not write. `err` stays null on success, and sqlite3_free accepts that.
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

// Comparing bit patterns is stricter than ==, which calls 0.0 and -0.0 equal and never finds a NaN
// equal to itself.
uint32_t Bits(float f) {
    return std::bit_cast<uint32_t>(f);
}

TEST_F(SettingsStoreTest, ValuesSurviveReopenAndDestructorFlushes) {
    const std::string loadout = R"({"vehicle":"Orvik_Sedan","paint":[0.2,0.4,1.0],"spoiler":true})";
    {
        // Neither parent directory exists yet, so the store has to create both.
        SettingsStore store(dir / "nested" / "deeper" / "settings.db");
        store.SetString("loadout/0", loadout);
        store.SetInt("selectedVehicle", 3);
        store.SetFloat("tuning/bestLap", 71.25f);
        store.SetInt("changedKind", 5);
        // A key has one value of one kind: the text replaces the integer, so reading it as an
        // integer below gives the default.
        store.SetString("changedKind", "now text");
        store.SetString("empty", "");
        // The explicit length carries the NUL byte; a plain C string would end after "a".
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
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // log.
    EXPECT_TRUE(log.empty()) << log.front();
}

TEST_F(SettingsStoreTest, ReadingAnotherKindGivesTheCallersDefault) {
    // A row says how to write a key and what each getter should then find. An empty optional means
    // that the getter must return the caller's default.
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
    // Run against both the live store and a reopened one. The defaults differ from every stored
    // value, so a default cannot be mistaken for a hit.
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
        // Puts all three keys in the file first, so the deletion of "b" has to reach a saved row
        // and not just cancel a pending write.
        ASSERT_TRUE(store.Flush());
        store.DeleteKey("b");
        // Deleting a key that was never set must do nothing.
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
        // All of this follows DeleteAll within one save, so the pending changes must take effect
        // in the order they were made.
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
            // The kind follows i % 3: 9 becomes the text "loadout 9", 7 the integer 49 and 5 the
            // float 5/7.
            if (i % 3 == 0) store.SetString(key(i), "loadout " + std::to_string(i));
            if (i % 3 == 1) store.SetInt(key(i), i * 7);
            if (i % 3 == 2) store.SetFloat(key(i), static_cast<float>(i) / 7.0f);
        }
        ASSERT_TRUE(store.Flush());
        // Even keys all become integers, whatever they held; 0 was text and 2 a float, so rows
        // change kind too.
        for (int i = 0; i < kCount; i += 2) store.SetInt(key(i), -i);
        // Deletes 1, 11, 21 and so on. These are all odd, so they never overlap the keys just
        // overwritten.
        for (int i = 1; i < kCount; i += 10) store.DeleteKey(key(i));
    }
    SettingsStore store(file);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        // The branches follow the order of the changes: first overwritten, then deleted, then
        // untouched by kind. 21 is a multiple of 3 but was deleted, so that test must come before
        // the one for text.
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
        // The exit codes 1 and 2 tell the parent which of the two flushes failed.
        if (!store.Flush()) _exit(1);
        store.SetString("loadout", "second");
        store.DeleteKey("deletedLater");
        if (!store.Flush()) _exit(2);
        store.SetInt("selectedVehicle", 2); // never flushed
        store.SetFloat("unsaved", 1.5f);
        _exit(0); // the store's destructor never runs
    });
    // An ASSERT, because the checks on the file mean nothing if the child did not get through both
    // flushes.
    ASSERT_EQ(status, 0);
    SettingsStore store(file);
    EXPECT_EQ(store.GetInt("selectedVehicle"), 1);
    EXPECT_EQ(store.GetString("loadout"), "second");
    EXPECT_FALSE(store.HasKey("deletedLater"));
    EXPECT_FALSE(store.HasKey("unsaved"));
    EXPECT_TRUE(log.empty());
}

// A damaged file goes aside as it was found; what can still be read from it is kept.
TEST_F(SettingsStoreTest, DamagedFileIsMovedAsideKeepingWhatCanStillBeRead) {
    // `spoil` leaves a damaged file at the given path; `someKept` says whether any entries should
    // still be readable from it.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        bool someKept;
    };
    const std::vector<Case> cases = {
        {"garbage bytes",
         [](const fs::path& p) {
             std::ofstream(p, std::ios::binary) << std::string(5000, '\x5a') << "not a database at all";
         },
         false},
        {"damaged pages",
         [](const fs::path& p) {
             {
                 // The inner scope closes the store, and so saves the 2000 entries, before the
                 // bytes are overwritten.
                 SettingsStore store(p);
                 for (int i = 0; i < 2000; ++i)
                     store.SetString("key" + std::to_string(i), std::string(40, 'v'));
             }
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             // Overwrites bytes 12288 to 28671. With pages of 4096 bytes those are the fourth to
             // the seventh, so the header at the start stays readable.
             f.seekp(4096 * 3);
             f << std::string(4096 * 4, '\xa5');
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.spoil(file);
        std::ifstream in(file, std::ios::binary);
        // Read before the store opens the file, to compare with the copy moved aside.
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        log.clear();
        int kept = 0;
        {
            SettingsStore store(file);
            for (int i = 0; i < 2000; ++i) {
                const std::string key = "key" + std::to_string(i);
                // Which entries are lost depends on where they lie in the file, so missing ones
                // are only counted. Those that are found must be whole.
                if (!store.HasKey(key)) continue;
                ++kept;
                EXPECT_EQ(store.GetString(key), std::string(40, 'v')) << key;
            }
            EXPECT_EQ(kept > 0, c.someKept) << kept;
            // At least one entry must be missing, which shows that the damage really hit the data.
            EXPECT_LT(kept, 2000);
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(log[0].starts_with("Orvik: ")) << log[0];
            const auto copies = CorruptCopies();
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_NE(log[0].find(copies[0].string()), std::string::npos) << "the line names the kept copy";
            std::ifstream moved(copies[0], std::ios::binary);
            const std::string movedBytes((std::istreambuf_iterator<char>(moved)),
                                         std::istreambuf_iterator<char>());
            // Compared inside EXPECT_TRUE so that a failure does not print two whole binary files.
            EXPECT_TRUE(movedBytes == original) << "the moved-aside file is the file as we found it";
            store.SetInt("fresh", 7);
            EXPECT_TRUE(store.Flush());
        }
        SettingsStore reopened(file);
        EXPECT_EQ(reopened.GetInt("fresh"), 7);
        int keptAfterReopen = 0;
        // HasKey's bool adds 1 for each key found.
        for (int i = 0; i < 2000; ++i) keptAfterReopen += reopened.HasKey("key" + std::to_string(i));
        EXPECT_EQ(keptAfterReopen, kept) << "the rescued entries were written to the new file";
        EXPECT_EQ(log.size(), 1u) << "the new file opens cleanly";
    }
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// While alive, no new file descriptor can be opened (the limit is the lowest free number).
class OutOfDescriptors {
public:
    // dup gives the lowest free number, and the limit is one above the highest number allowed.
    // With 0 to 5 open, the probe gets 6, and a limit of 6 then rules out 6 and everything above
    // it.
    OutOfDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int probe = dup(0);
        close(probe);
        rlimit low = saved_;
        // Only the soft limit changes. The hard limit stays as it was, so the destructor may raise
        // the soft one again without special rights.
        low.rlim_cur = static_cast<rlim_t>(probe);
        setrlimit(RLIMIT_NOFILE, &low);
    }
    ~OutOfDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

// A file that cannot be opened is not damaged: it is left exactly as it is, values stay in memory,
// and each save tries again; once it opens, its saved values are back (under newer ones).
TEST_F(SettingsStoreTest, UnopenableFileIsLeftAloneAndTriedAgainAtEachSave) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare; ///< before the store opens
        std::function<void()> whileOpening;           ///< a scope kept during the constructor only
        bool opensLater;                              ///< the cause goes away after start-up
    };
    // Declared outside the loop because the first case's lambda fills it by reference and the loop
    // ends it again right after the constructor.
    std::unique_ptr<OutOfDescriptors> limit;
    const std::vector<Case> cases = {
        {"out of file descriptors at start-up",
         [](const fs::path& p) {
             SettingsStore store(p);
             store.SetInt("laps", 7);
         },
         [&] { limit = std::make_unique<OutOfDescriptors>(); }, true},
        {"the path is a directory",
         [](const fs::path& p) {
             fs::create_directories(p);
             std::ofstream(p / "inside") << "keep me";
         },
         nullptr, false},
        {"a foreign table of the same name",
         [](const fs::path& p) {
             Sql(p, "CREATE TABLE entries(name TEXT, data TEXT); INSERT INTO entries VALUES('a','b');");
         },
         nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.prepare(file);
        const bool isFile = fs::is_regular_file(file);
        // Only a regular file can be compared byte for byte; the directory case is checked through
        // the file inside it.
        const std::string before = isFile ? ReadAll(file) : "";
        log.clear();
        {
            if (c.whileOpening) c.whileOpening();
            SettingsStore store(file);
            // The limit is lifted as soon as the constructor returns, so the later Flush is able
            // to open the file.
            limit.reset();
            ASSERT_EQ(log.size(), 1u);
            EXPECT_TRUE(log[0].starts_with("Orvik: cannot open settings file")) << log[0];
            EXPECT_FALSE(store.HasKey("laps")) << "not readable yet";
            store.SetInt("laps", 9);
            store.SetString("name", "new");
            EXPECT_EQ(store.GetInt("laps"), 9);
            // Flush tries to open the file again and succeeds only if the cause has gone. It must
            // not report success while the values are still only in memory.
            EXPECT_EQ(store.Flush(), c.opensLater);
            // The file holds 7 and memory 9 when it finally opens; the pending change must not be
            // overwritten by the value just loaded.
            EXPECT_EQ(store.GetInt("laps"), 9) << "the newer value wins over the file's";
            EXPECT_TRUE(CorruptCopies().empty()) << "nothing was moved aside";
            if (!c.opensLater) {
                // One line came from the constructor and one from the failed Flush.
                EXPECT_EQ(log.size(), 2u) << "the failed save says so";
                EXPECT_FALSE(store.Flush());
            }
        }
        EXPECT_TRUE(CorruptCopies().empty());
        if (c.opensLater) {
            SettingsStore reopened(file);
            EXPECT_EQ(reopened.GetInt("laps"), 9);
            EXPECT_EQ(reopened.GetString("name"), "new");
        } else if (isFile) {
            EXPECT_TRUE(ReadAll(file) == before) << "the file is as we found it";
        } else {
            EXPECT_TRUE(fs::is_directory(file));
            EXPECT_EQ(ReadAll(file / "inside"), "keep me");
        }
    }
}

TEST_F(SettingsStoreTest, ValuesOfAFileThatOpensLaterComeBackWithoutAnyChange) {
    { SettingsStore(file).SetInt("laps", 7); }
    // Created after the file has been written and dropped right after the constructor, so only the
    // opening of this store fails.
    std::unique_ptr<OutOfDescriptors> limit = std::make_unique<OutOfDescriptors>();
    SettingsStore store(file);
    limit.reset();
    EXPECT_FALSE(store.HasKey("laps"));
    EXPECT_TRUE(store.Flush()) << "nothing to save, but the file is tried again";
    // The flush that opened the file also loaded it, so the same store object now sees the saved
    // value.
    EXPECT_EQ(store.GetInt("laps"), 7);
}

/// Swaps two equally long byte strings that each occur once in the file.
void SwapBytes(const fs::path& p, const std::string& a, const std::string& b) {
    // Both places are found before anything is written, and equal lengths keep them valid after
    // the first replacement. A string found twice ends the helper early, since the wrong copy
    // might be changed.
    std::string bytes = ReadAll(p);
    const size_t ia = bytes.find(a), ib = bytes.find(b);
    ASSERT_NE(ia, std::string::npos);
    ASSERT_NE(ib, std::string::npos);
    ASSERT_EQ(bytes.find(a, ia + 1), std::string::npos);
    ASSERT_EQ(bytes.find(b, ib + 1), std::string::npos);
    bytes.replace(ia, a.size(), b);
    bytes.replace(ib, b.size(), a);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Changes the first match only. `to` should be as long as `from`, because SQLite finds its records
// by position and a shift would damage far more than the one key.
void Replace(const fs::path& p, const std::string& from, const std::string& to) {
    std::string bytes = ReadAll(p);
    const size_t i = bytes.find(from);
    ASSERT_NE(i, std::string::npos);
    bytes.replace(i, from.size(), to);
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Two rows swapped in the key index (each record whole: key, kind and value): every page is sound,
// so only the full check sees it. Left in use, an update of "laps" would add a second row and the
// old one would be read back at the next start.
TEST_F(SettingsStoreTest, KeyIndexOutOfOrderIsCaughtAndRepairedKeepingEveryValue) {
    {
        SettingsStore store(file);
        store.SetInt("aaaa", 5);
        store.SetInt("laps", 6);
        store.SetInt("zzzz", 9);
    }
    // The bytes are edited in the main file alone. Changes still waiting in a -wal file would be
    // missed by the search, or would hide the edit.
    ASSERT_FALSE(fs::exists(file.string() + "-wal")) << "checkpointed at close";
    // The length is given as 6: four letters of key, a kind byte and a value byte. Equal lengths
    // let the two records change places without moving anything else.
    SwapBytes(file, std::string("aaaa\x02\x05", 6), std::string("laps\x02\x06", 6));
    {
        SettingsStore store(file);
        EXPECT_EQ(store.GetInt("aaaa"), 5);
        EXPECT_EQ(store.GetInt("laps"), 6);
        EXPECT_EQ(store.GetInt("zzzz"), 9);
        ASSERT_EQ(CorruptCopies().size(), 1u);
        ASSERT_EQ(log.size(), 1u);
        // Shows which check noticed the damage: the rows can all be read, so reading alone would
        // not have failed.
        EXPECT_NE(log[0].find("integrity check"), std::string::npos) << log[0];
        // Saved by the destructor. Reading 7 after the reopen shows that the update replaced the
        // row instead of adding a second one.
        store.SetInt("laps", 7);
    }
    SettingsStore reopened(file);
    EXPECT_EQ(reopened.GetInt("laps"), 7);
    EXPECT_EQ(reopened.GetInt("aaaa"), 5);
    EXPECT_EQ(reopened.GetInt("zzzz"), 9);
    EXPECT_EQ(log.size(), 1u) << "the new file is sound";
}

// A key found twice (its key bytes damaged into another's): the row of the later flush wins,
// wherever it lies in the file, and the file is rewritten with one row per key.
TEST_F(SettingsStoreTest, DuplicateKeysKeepTheNewestRowAndAreRepaired) {
    struct Case {
        const char* name;
        const char* olderKey; ///< flushed first
        const char* newerKey; ///< flushed second; the damage renames it to "laps"
    };
    // "lapa" sorts before "laps" and "lapz" after it, so the renamed row comes first in one case
    // and last in the other. Simply keeping the first or the last row would fail one of them.
    const Case cases[] = {{"newer row first in the index", "laps", "lapa"},
                          {"newer row last in the index", "laps", "lapz"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        log.clear();
        {
            SettingsStore store(file);
            store.SetInt(c.olderKey, 5);
            store.SetInt("other", 1);
            // Separates the two writes into different flushes, which is what makes one row newer
            // than the other.
            ASSERT_TRUE(store.Flush());
            store.SetInt(c.newerKey, 7);
        }
        Replace(file, c.newerKey, "laps");
        {
            SettingsStore store(file);
            EXPECT_EQ(store.GetInt("laps"), 7);
            EXPECT_EQ(store.GetInt("other"), 1);
            EXPECT_FALSE(store.HasKey(c.newerKey));
            EXPECT_EQ(CorruptCopies().size(), 1u);
        }
        SettingsStore reopened(file);
        EXPECT_EQ(reopened.GetInt("laps"), 7);
        // Counted with plain SQL because the store shows one value per key and would not reveal a
        // leftover duplicate.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM entries", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // The two rows are "laps" and "other"; a third would mean that the older "laps" is still
        // there.
        EXPECT_EQ(sqlite3_column_int(st, 0), 2);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
}

/// The value process `p` (kill round `r`) writes in its flush `f`: long enough to span pages, and
/// self-describing so a torn or mixed value is recognised.
std::string ProcessValue(int p, int r, int f) {
    std::string v = std::to_string(p) + " " + std::to_string(r) + " " + std::to_string(f) + "|";
    // Lengths run from 200 to 3199. For p = 1 and f = 2 it is 200 + (1954 + 131) % 3000 = 2285
    // characters.
    const size_t n = 200 + static_cast<size_t>((f * 977 + p * 131) % 3000);
    for (size_t i = 0; v.size() < n; ++i)
        v += static_cast<char>('a' + (i * 7 + static_cast<size_t>(p + f)) % 26);
    return v;
}

// Reads the three numbers at the front and builds the whole value again from them. A value cut
// short or mixed from two writers differs somewhere in the text or in its length.
bool IsSomeProcessValue(const std::string& v) {
    int p = -1, r = -1, f = -1;
    if (std::sscanf(v.c_str(), "%d %d %d|", &p, &r, &f) != 3) return false;
    return v == ProcessValue(p, r, f);
}

// Six processes share one file, each flushing 40 times (its own keys, one shared key); one of them
// is killed with SIGKILL at a random moment, three times over (respawned with fresh keys). Every
// flush a process saw succeed is in the file, and every value there is whole.
TEST_F(SettingsStoreTest, SixProcessesFlushingIntoOneFileWithOneKilledLoseNothing) {
    constexpr int kProcesses = 6, kFlushes = 40, kKillRounds = 3;
    std::random_device rd;
    // Shown on failure, so the same random choices can be repeated; the timing of the processes
    // still varies.
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    { SettingsStore(file).SetInt("created", 1); }

    // Each child reports every successful flush with one byte on its pipe.
    auto spawn = [&](int p, int r, int& readEnd) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            // The child only writes. It keeps its own end open until it exits, which is what ends
            // the parent's reading.
            close(fds[0]);
            // The child's copy of the log is never seen by the parent, and failed flushes are
            // expected while six processes compete.
            SetStorageLogSink([](const std::string&) {});
            // Opened after the fork, because an SQLite connection must not be carried into a child
            // process.
            SettingsStore store(file);
            const std::string prefix = "p" + std::to_string(p) + "r" + std::to_string(r) + "/";
            for (int f = 0; f < kFlushes; ++f) {
                store.SetString(prefix + "k" + std::to_string(f), ProcessValue(p, r, f));
                store.SetInt(prefix + "last", f);
                store.SetString("shared", ProcessValue(p, r, f));
                int tries = 0;
                // Another process may hold the lock, and a failed flush keeps its changes, so
                // trying again is enough. After 400 failures the child gives up with code 3.
                while (!store.Flush())
                    if (++tries > 400) _exit(3);
                // Sent only after the flush has succeeded, so the number of bytes is a lower bound
                // on the flushes that are in the file.
                const char one = 1;
                if (write(fds[1], &one, 1) != 1) _exit(4);
            }
            _exit(0);
        }
        // Without this the parent would itself hold the pipe open for writing and its read would
        // never reach the end.
        close(fds[1]);
        readEnd = fds[0];
        return pid;
    };
    auto confirmed = [](int readEnd) {
        int n = 0;
        char buf[64];
        // Reads until the end of the pipe, which comes once the child has gone. The 40 bytes of a
        // full run fit in the pipe, so a child does not block if they are read late.
        for (ssize_t got; (got = read(readEnd, buf, sizeof buf)) > 0;) n += static_cast<int>(got);
        close(readEnd);
        return n;
    };

    std::vector<pid_t> pids(kProcesses);
    std::vector<int> pipes(kProcesses);
    // Processes 1 to 5 run undisturbed beside the kill rounds. Index 0 belongs to the victim,
    // which is started afresh each round.
    for (int p = 1; p < kProcesses; ++p) pids[p] = spawn(p, 0, pipes[p]);
    std::vector<int> victimConfirmed;
    for (int r = 0; r < kKillRounds; ++r) {
        int early = 0;
        int readEnd = -1;
        const pid_t victim = spawn(0, r, readEnd);
        // A random point: after a random number of its flushes, then a random part of the next one.
        const int after = std::uniform_int_distribution<int>(0, kFlushes - 1)(rng);
        char byte;
        while (early < after && read(readEnd, &byte, 1) == 1) ++early;
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
        kill(victim, SIGKILL);
        int status = 0;
        // The status is not checked, because the victim may have finished its last flush before
        // the signal arrived.
        waitpid(victim, &status, 0);
        // Bytes sent before the kill stay in the pipe, so the flushes confirmed during the random
        // pause are counted as well.
        victimConfirmed.push_back(early + confirmed(readEnd));
    }
    for (int p = 1; p < kProcesses; ++p) {
        int status = 0;
        waitpid(pids[p], &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << p;
        EXPECT_EQ(confirmed(pipes[p]), kFlushes) << "process " << p;
    }

    std::string killedAfter;
    for (int n : victimConfirmed) killedAfter += " " + std::to_string(n);
    SCOPED_TRACE("the killed process had confirmed" + killedAfter + " flushes");
    RecordProperty("killedAfterFlushes", killedAfter);
    SettingsStore store(file);
    EXPECT_TRUE(CorruptCopies().empty());
    EXPECT_EQ(store.GetInt("created"), 1);
    EXPECT_TRUE(IsSomeProcessValue(store.GetString("shared")));
    for (int p = 0; p < kProcesses; ++p)
        for (int r = 0; r < (p == 0 ? kKillRounds : 1); ++r) {
            // The number of flushes known to have succeeded: what was confirmed for a victim, all
            // 40 for the others.
            const int sure = p == 0 ? victimConfirmed[static_cast<size_t>(r)] : kFlushes;
            const std::string prefix = "p" + std::to_string(p) + "r" + std::to_string(r) + "/";
            if (sure > 0) {
                // With 5 confirmed flushes "last" must be at least 4. It may be higher, since the
                // kill can fall between a flush and its report.
                EXPECT_GE(store.GetInt(prefix + "last", -1), sure - 1) << prefix;
            }
            for (int f = 0; f < kFlushes; ++f) {
                const std::string key = prefix + "k" + std::to_string(f);
                if (f < sure) {
                    EXPECT_TRUE(store.HasKey(key)) << key << " was flushed";
                }
                // Beyond the confirmed flushes a key may or may not be there, but if it is, its
                // value must be complete.
                if (store.HasKey(key)) {
                    EXPECT_EQ(store.GetString(key), ProcessValue(p, r, f)) << key;
                }
            }
        }
}

TEST_F(SettingsStoreTest, HostileAndUnicodeKeysStayDistinctAndHarmless) {
    // Quotes and SQL fragments would break statements built by pasting text together. Other rows
    // differ only in case or a trailing space, or are empty, very long or not valid UTF-8.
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
        // Each key gets a number of its own, so two keys treated as one would show up as a wrong
        // value.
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
    // Covers signed zeros, the largest and smallest normal values, subnormals, infinities and
    // several NaNs. A store that passed them through text or compared them by value could change
    // or drop some of these.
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
        // The default is 1.0, a value not among the patterns, so a failed read cannot pass for a
        // stored zero.
        EXPECT_EQ(Bits(store.GetFloat("f" + std::to_string(i), 1.0f)), patterns[i]);
    }
}

TEST_F(SettingsStoreTest, FailedFlushKeepsChangesForTheNextOne) {
    SettingsStore store(file);
    store.SetInt("before", 1);
    ASSERT_TRUE(store.Flush());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // A second connection takes the exclusive lock and keeps it, so the store cannot write until
    // the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.SetInt("after", 2);
    store.DeleteKey("before");
    EXPECT_FALSE(store.Flush());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("Orvik: ")) << log[0];
    EXPECT_EQ(store.GetInt("after"), 2);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Both the new value and the deletion were still pending, so this one flush has to write the
    // two of them.
    EXPECT_TRUE(store.Flush());
    SettingsStore second(file);
    EXPECT_EQ(second.GetInt("after"), 2);
    EXPECT_FALSE(second.HasKey("before"));
}

TEST_F(SettingsStoreTest, UnwritableLocationKeepsWorkingInMemory) {
    // A regular file in the place of the parent directory stops the store for any user. Removed
    // permissions would not stop root.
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
    // One row has an unknown kind; the other has the integer kind, but its value 2^40 does not fit
    // into 32 bits. The keys are cast because SQLite never treats a text and a blob as equal.
    Sql(file, "INSERT INTO entries(key, kind, value) VALUES(CAST('future' AS BLOB), 99, 'x');"
              "INSERT INTO entries(key, kind, value) VALUES(CAST('huge' AS BLOB), 2, 1099511627776);");
    {
        SettingsStore store(file);
        EXPECT_FALSE(store.HasKey("future"));
        EXPECT_EQ(store.GetInt("huge", -1), -1);
        EXPECT_EQ(store.GetInt("ours"), 1);
        // Both skipped rows together give one log line.
        EXPECT_EQ(log.size(), 1u);
        store.SetInt("ours", 2);
        // The store reports no such key, yet deleting it must still remove the row from the file.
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
    // A null value removes the variable, while "" leaves it set but empty; the path tests need
    // both.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old text is copied before setenv, which may invalidate the pointer from getenv.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~EnvOverride() {
        // Undone in reverse, so a variable set twice ends with the value it had before the first
        // change.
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
    // A null field means that the variable is unset. ORVIK_DATA_DIR is used as the directory
    // itself, while the other two get an "orvik" folder added; empty values and a relative XDG
    // path are passed over.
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
        // Lives for one round, so each row starts from the real environment.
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
        // The default store is shared by the whole process, so one left by an earlier test is
        // closed before the environment is used.
        SettingsStore::ResetDefault();
        // An empty path drops the override, so Default() goes back to the path taken from the
        // environment.
        SettingsStore::SetDefaultPath({});
        EXPECT_EQ(SettingsStore::Default().path(), dir / "from-env" / "settings.db");
        SettingsStore::Default().SetInt("viaEnv", 1);
        // Changing the path also closes the current default store, and that saves "viaEnv" without
        // a call to Flush.
        SettingsStore::SetDefaultPath(dir / "a" / "settings.db");
    }
    EXPECT_EQ(SettingsStore(dir / "from-env" / "settings.db").GetInt("viaEnv"), 1)
        << "switching path flushed";

    SettingsStore::Default().SetString("who", "first");
    EXPECT_EQ(SettingsStore::Default().path(), dir / "a" / "settings.db");
    SettingsStore::ResetDefault();
    // A separate store on the same path shows that the reset saved the value to the file.
    EXPECT_EQ(SettingsStore(dir / "a" / "settings.db").GetString("who"), "first");
    EXPECT_EQ(SettingsStore::Default().GetString("who"), "first") << "reopened after reset";
    SettingsStore::SetDefaultPath(dir / "b" / "settings.db");
    EXPECT_FALSE(SettingsStore::Default().HasKey("who"));
    // Leaves no open default store and no override behind, since this test's directory is about to
    // be deleted.
    SettingsStore::ResetDefault();
    SettingsStore::SetDefaultPath({});
}

} // namespace
} // namespace engine
