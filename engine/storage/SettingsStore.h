#pragma once
// Stored settings: small typed values (strings, 32-bit integers, floats) that survive a restart.
//
// Writes land in memory at once and reach the file (SQLite) on Flush(), on destruction and when the
// application pauses (the loop calls Flush). A flush is one transaction, so a crash keeps either the
// whole previous flush or the whole new one.
//
// A damaged file ("not a database", "corrupt", or a failed full integrity check) is moved aside to
// `<name>.corrupt-<timestamp>` (with its -wal/-shm) as it was found; the entries that can still be read
// from it are kept (a key found twice keeps its newest row) and written to a new file. A file that
// cannot be opened for any other reason (out of descriptors, a directory, no permission, I/O errors,
// a foreign table) is "unavailable": it is left untouched, values stay in memory, and every Flush tries
// to open it again (then its saved values come back, under any newer ones set meanwhile).
//
// Known limits: all entries are held in memory (fine for settings, not for bulk data); a second
// process writing the same file at the same time is not merged – the last flush of a key wins.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

/// One stored row as read from the file (internal to the store).
struct SettingsStoreRow {
    std::string key;
    std::variant<std::monostate, std::string, int32_t, float> value;
    int64_t seq = 0; ///< the flush that wrote it
};

class SettingsStore {
public:
    /// Opens the file or creates it (and its parent directories).
    explicit SettingsStore(std::filesystem::path file);
    /// Flushes pending changes.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The process-wide store at DefaultPath(), opened on first use. References stay valid until
    /// ResetDefault() or SetDefaultPath() is called.
    static SettingsStore& Default();
    /// $ORVIK_DATA_DIR/settings.db if set, else $XDG_DATA_HOME/orvik/settings.db, else
    /// ~/.local/share/orvik/settings.db. Empty variables count as unset; a relative XDG_DATA_HOME is
    /// ignored.
    static std::filesystem::path DefaultPath();
    /// Overrides DefaultPath() for Default() (tests). Flushes and closes the current default store so
    /// the next Default() opens the new path. An empty path removes the override.
    static void SetDefaultPath(std::filesystem::path file);
    /// Flushes and closes the default store; the next Default() opens it again.
    static void ResetDefault();

    void SetString(std::string_view key, std::string_view value);
    /// `def` when the key is missing or holds another kind.
    std::string GetString(std::string_view key, std::string_view def = "") const;
    void SetInt(std::string_view key, int32_t value);
    int32_t GetInt(std::string_view key, int32_t def = 0) const;
    /// Every float reads back bit for bit, NaN payloads, -0 and denormals included.
    void SetFloat(std::string_view key, float value);
    float GetFloat(std::string_view key, float def = 0) const;
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    /// Writes the pending changes in one transaction. Returns false (and logs a line) when the file
    /// cannot be written; the changes stay pending and the next Flush tries again.
    bool Flush();

    const std::filesystem::path& path() const { return path_; }

private:
    /// monostate marks a deleted key waiting for the next flush.
    using Value = std::variant<std::monostate, std::string, int32_t, float>;
    struct Entry {
        Value value;
        bool dirty = false;
    };
    enum class OpenResult { Ok, Corrupt, Unavailable };
    using Row = SettingsStoreRow;

    /// Opens the file, setting a damaged one aside; false while it is unavailable.
    bool Open(bool atStartup);
    /// One open attempt. For a damaged file, `salvaged` (when given) receives what could be read.
    OpenResult TryOpen(std::string& reason, std::vector<Row>* salvaged);
    /// Takes rescued rows for keys not set in memory, as changes; returns how many were rescued.
    size_t Adopt(std::vector<Row> rows);
    void Close();
    bool WriteDirty(std::string& reason);
    bool WriteDirtyAndSettle(std::string& reason); ///< WriteDirty, then the entries are clean
    void Put(std::string_view key, Value value);
    const Value* Find(std::string_view key) const;

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry, std::less<>> entries_;
    bool anyDirty_ = false;
    bool clearAll_ = false;         ///< DeleteAll() since the last flush: the flush empties the table first
    std::string unavailableReason_; ///< why the file could not be opened the last time

    sqlite3* db_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* upsertBatch_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
};

} // namespace engine
