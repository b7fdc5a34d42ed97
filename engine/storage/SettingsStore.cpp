#include "engine/storage/SettingsStore.h"

#include "engine/storage/StorageLog.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Kind codes in the `kind` column. Never renumber: files on players' disks hold them.
enum Kind : int { KindString = 1, KindInt = 2, KindFloat = 3 };

constexpr int kBusyTimeoutMs = 250;

using StoredValue = std::variant<std::monostate, std::string, int32_t, float>;

// `seq` is the number of the flush that last wrote the row (the file's user_version counts flushes,
// across processes): when a damaged file holds a key twice, the row with the higher one is newer.
// Files written before it existed get the column (0 for their rows) when first opened.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS entries(key BLOB PRIMARY KEY NOT NULL, "
                                "kind INTEGER NOT NULL, value, seq INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID";
constexpr const char* kSelect = "SELECT key, kind, value, seq FROM entries";
constexpr const char* kSelectOld = "SELECT key, kind, value, 0 FROM entries";
constexpr const char* kUpsert =
    "INSERT INTO entries(key, kind, value, seq) VALUES(?1, ?2, ?3, ?4) ON CONFLICT(key) DO UPDATE SET "
    "kind = excluded.kind, value = excluded.value, seq = excluded.seq";
constexpr int kUpsertBatch = 32; ///< rows per many-row upsert statement

std::string BatchUpsertSql() {
    std::string sql = "INSERT INTO entries(key, kind, value, seq) VALUES";
    for (int i = 0; i < kUpsertBatch; ++i) sql += i ? ",(?,?,?,?)" : "(?,?,?,?)";
    return sql +
           " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value, seq = excluded.seq";
}
constexpr const char* kDelete = "DELETE FROM entries WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM entries";

// SQLite binds a null pointer as SQL NULL, so empty keys and values need a real address.
const char* NonNull(std::string_view s) {
    return s.data() ? s.data() : "";
}

// Only these say the file itself is damaged. Everything else (cannot open: out of descriptors, a
// directory, no permission; I/O errors; a foreign table; constraint and busy errors) leaves the file
// exactly as it is: moving a healthy file aside would lose every saved setting.
bool IsCorruptCode(int rc) {
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

fs::path WithSuffix(const fs::path& p, const std::string& suffix) {
    fs::path out = p;
    out += suffix;
    return out;
}

/// Moves the file and its companions aside. Returns the new main file name, or nullopt if the main
/// file could not be moved (then nothing is touched further).
std::optional<fs::path> MoveAside(const fs::path& file, std::string& error) {
    const std::string stamp = Timestamp();
    fs::path target;
    for (int n = 1;; ++n) {
        target = WithSuffix(file, ".corrupt-" + stamp + (n > 1 ? "-" + std::to_string(n) : ""));
        std::error_code ec;
        if (!fs::exists(target, ec) && !fs::exists(WithSuffix(target, "-wal"), ec)) break;
        if (n > 1000) {
            error = "no free name beside it";
            return std::nullopt;
        }
    }
    std::error_code ec;
    if (fs::exists(file, ec)) {
        fs::rename(file, target, ec);
        if (ec) {
            error = ec.message();
            return std::nullopt;
        }
    }
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        fs::path from = WithSuffix(file, companion);
        if (fs::exists(from, ec)) {
            fs::rename(from, WithSuffix(target, companion), ec);
            // A stale companion left in place would be replayed into the fresh file: drop it.
            if (ec) fs::remove(from, ec);
        }
    }
    return target;
}

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

/// Runs a statement that takes no parameters to completion. Returns the SQLite result code.
int Exec(sqlite3* db, const char* sql, std::string* firstText = nullptr) {
    Statement s;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    bool first = true;
    while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
        if (first && firstText) {
            const unsigned char* t = sqlite3_column_text(s.stmt, 0);
            *firstText = t ? reinterpret_cast<const char*>(t) : "";
        }
        first = false;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string ErrorText(sqlite3* db, int rc) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (text.empty() || text == "not an error") text = sqlite3_errstr(rc);
    return text;
}

/// Reads one row's value as the kind it claims. Rows that do not fit (another tool wrote them, or a
/// newer version of us) are skipped and left untouched in the file.
std::optional<StoredValue> ReadValue(sqlite3_stmt* s) {
    const int kind = sqlite3_column_int(s, 1);
    const int type = sqlite3_column_type(s, 2);
    switch (kind) {
    case KindString:
        if (type == SQLITE_TEXT || type == SQLITE_BLOB) {
            const char* p = static_cast<const char*>(sqlite3_column_blob(s, 2));
            const int n = sqlite3_column_bytes(s, 2);
            return std::string(p ? p : "", static_cast<size_t>(n));
        }
        return std::nullopt;
    case KindInt:
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(s, 2);
            if (v >= INT32_MIN && v <= INT32_MAX) return static_cast<int32_t>(v);
        }
        return std::nullopt;
    case KindFloat:
        if (type == SQLITE_FLOAT) {
            const double d = sqlite3_column_double(s, 2);
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return std::nullopt;
            return static_cast<float>(d);
        }
        if (type == SQLITE_INTEGER) { // NaNs are kept as their bit pattern: SQLite turns NaN into NULL
            const sqlite3_int64 bits = sqlite3_column_int64(s, 2);
            if (bits >= 0 && bits <= UINT32_MAX) return std::bit_cast<float>(static_cast<uint32_t>(bits));
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

struct DefaultState {
    std::mutex mutex;
    std::unique_ptr<SettingsStore> store;
    fs::path overridePath;
};

DefaultState& Defaults() {
    static DefaultState state;
    return state;
}

std::string EnvOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

// ---------------------------------------------------------------------------------------------------

SettingsStore::SettingsStore(fs::path file) : path_(std::move(file)) {
    std::lock_guard lock(mutex_);
    Open(true);
}

SettingsStore::~SettingsStore() {
    Flush();
    std::lock_guard lock(mutex_);
    Close();
}

bool SettingsStore::Open(bool atStartup) {
    std::error_code ec;
    if (path_.has_parent_path()) fs::create_directories(path_.parent_path(), ec);

    std::string reason;
    std::vector<Row> salvaged;
    const OpenResult result = TryOpen(reason, &salvaged);
    if (result == OpenResult::Ok) return true;
    if (result == OpenResult::Unavailable) {
        unavailableReason_ = reason;
        if (atStartup)
            StorageLog("Orvik: cannot open settings file " + path_.string() + " (" + reason +
                       "); settings are kept in memory and the file is tried again at each save");
        return false;
    }
    // Damaged: set aside as found, start a new file, and keep whatever could still be read.
    std::string moveError;
    std::optional<fs::path> aside = MoveAside(path_, moveError);
    if (!aside) {
        unavailableReason_ = "damaged (" + reason + ") and cannot be moved aside (" + moveError + ")";
        StorageLog("Orvik: settings file " + path_.string() + " is damaged (" + reason +
                   ") and could not be moved aside (" + moveError +
                   "); it is left untouched and settings are kept in memory");
        return false;
    }
    const size_t kept = Adopt(std::move(salvaged));
    const std::string what = "settings file " + path_.string() + " was damaged (" + reason +
                             "); moved it to " + aside->string() + " and kept the " + std::to_string(kept) +
                             (kept == 1 ? " entry" : " entries") + " that could still be read";
    std::string retryReason;
    if (TryOpen(retryReason, nullptr) != OpenResult::Ok) {
        unavailableReason_ = retryReason;
        StorageLog("Orvik: " + what + ", but cannot create a new one (" + retryReason +
                   "); settings are kept in memory");
        return false;
    }
    StorageLog("Orvik: " + what);
    // The rescued entries go into the new file at once: the damaged copy is no longer read.
    if (anyDirty_ && !WriteDirtyAndSettle(retryReason))
        StorageLog("Orvik: could not save the rescued settings to " + path_.string() + " (" + retryReason +
                   "); they are kept for the next save");
    return true;
}

size_t SettingsStore::Adopt(std::vector<Row> rows) {
    size_t kept = 0;
    for (Row& r : rows) {
        ++kept;
        if (clearAll_ || entries_.find(r.key) != entries_.end()) continue; // memory is newer
        entries_.emplace(std::move(r.key), Entry{std::move(r.value), true});
        anyDirty_ = true;
    }
    return kept;
}

namespace {

/// Reads every row a statement (key, kind, value, seq) gives until it stops; a key that appears more
/// than once keeps its newest row (highest seq, the later one on a tie). Returns the last result code.
int ReadRows(sqlite3_stmt* stmt, std::vector<SettingsStoreRow>& out, int& skipped, int& duplicates) {
    std::map<std::string, size_t, std::less<>> index;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const char* k = static_cast<const char*>(sqlite3_column_blob(stmt, 0));
        const int n = sqlite3_column_bytes(stmt, 0);
        auto value = ReadValue(stmt);
        if (!value || sqlite3_column_type(stmt, 0) == SQLITE_NULL) {
            ++skipped;
            continue;
        }
        SettingsStoreRow row{std::string(k ? k : "", static_cast<size_t>(n)), std::move(*value),
                             sqlite3_column_int64(stmt, 3)};
        auto it = index.find(row.key);
        if (it == index.end()) {
            index.emplace(row.key, out.size());
            out.push_back(std::move(row));
            continue;
        }
        ++duplicates;
        if (row.seq >= out[it->second].seq) out[it->second] = std::move(row);
    }
    sqlite3_reset(stmt);
    return rc;
}

/// What can still be read from a damaged file, row by row until the damage stops the walk.
std::vector<SettingsStoreRow> Salvage(sqlite3* db) {
    std::vector<SettingsStoreRow> rows;
    for (const char* sql : {kSelect, kSelectOld}) {
        Statement s;
        if (sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr) != SQLITE_OK) continue;
        int skipped = 0, duplicates = 0;
        ReadRows(s.stmt, rows, skipped, duplicates);
        break;
    }
    return rows;
}

} // namespace

SettingsStore::OpenResult SettingsStore::TryOpen(std::string& reason, std::vector<Row>* salvaged) {
    Close();
    std::error_code ec;
    const bool existed = fs::is_regular_file(path_, ec);
    auto fail = [&](int rc) {
        reason = ErrorText(db_, rc);
        const bool corrupt = existed && IsCorruptCode(rc);
        if (corrupt && salvaged && db_) *salvaged = Salvage(db_);
        Close();
        return corrupt ? OpenResult::Corrupt : OpenResult::Unavailable;
    };

    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);

    // The full check: besides every page's structure it verifies that each b-tree's keys are in
    // order and unique. The quick check does not, and a key index out of order makes an update
    // insert a second row for the key, whose older twin is read back at the next start.
    std::string check;
    if ((rc = Exec(db_, "PRAGMA integrity_check(20)", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") {
        reason = "integrity check: " + check;
        if (!existed) {
            Close();
            return OpenResult::Unavailable;
        }
        if (salvaged) *salvaged = Salvage(db_);
        Close();
        return OpenResult::Corrupt;
    }
    // An existing table must accept our statements (right columns, unique key) before we change
    // anything in the file, so a foreign file is left exactly as we found it.
    std::string tables, seqColumns;
    rc = Exec(db_, "SELECT count(*) FROM sqlite_master WHERE name = 'entries'", &tables);
    if (rc != SQLITE_OK) return fail(rc);
    const bool hasTable = tables != "0";
    if (hasTable) {
        Statement probe;
        if ((rc = sqlite3_prepare_v2(db_, kSelectOld, -1, &probe.stmt, nullptr)) != SQLITE_OK)
            return fail(rc);
        rc = Exec(db_, "SELECT count(*) FROM pragma_table_info('entries') WHERE name = 'seq'", &seqColumns);
        if (rc != SQLITE_OK) return fail(rc);
    }

    // WAL where the file system allows it (SQLite keeps the rollback journal otherwise); FULL sync so
    // a finished flush survives power loss as well as a crash.
    if ((rc = Exec(db_, "PRAGMA journal_mode=WAL")) != SQLITE_OK) return fail(rc);
    if ((rc = Exec(db_, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);
    if (!hasTable && (rc = Exec(db_, kSchema)) != SQLITE_OK) return fail(rc);
    if (hasTable && seqColumns == "0" &&
        (rc = Exec(db_, "ALTER TABLE entries ADD COLUMN seq INTEGER NOT NULL DEFAULT 0")) != SQLITE_OK)
        return fail(rc);
    static const std::string batchUpsert = BatchUpsertSql();
    const std::pair<const char*, sqlite3_stmt**> statements[] = {{kSelect, &select_},
                                                                 {kUpsert, &upsert_},
                                                                 {batchUpsert.c_str(), &upsertBatch_},
                                                                 {kDelete, &delete_},
                                                                 {kDeleteAll, &deleteAll_}};
    for (auto [sql, slot] : statements)
        if ((rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, slot, nullptr)) != SQLITE_OK)
            return fail(rc);

    // Load into a side list first: a read error half way must not leave half a store behind.
    std::vector<Row> loaded;
    int skipped = 0, duplicates = 0;
    rc = ReadRows(select_, loaded, skipped, duplicates);
    if (rc != SQLITE_DONE) return fail(rc);

    // Entries already in memory are newer than the file (the store was running unbacked), as is a
    // DeleteAll() made meanwhile.
    if (!clearAll_) {
        for (Row& row : loaded) {
            if (entries_.find(row.key) == entries_.end())
                entries_.emplace(std::move(row.key), Entry{std::move(row.value)});
        }
    }
    if (skipped > 0) {
        StorageLog("Orvik: settings file " + path_.string() + ": skipped " + std::to_string(skipped) +
                   " entries of unknown kind or out-of-range value (left in the file)");
    }
    unavailableReason_.clear();
    return OpenResult::Ok;
}

void SettingsStore::Close() {
    for (sqlite3_stmt** s : {&select_, &upsert_, &upsertBatch_, &delete_, &deleteAll_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

namespace {

/// Binds one entry to parameters first..first+3 (key, kind, value, seq). Returns the SQLite result code.
int BindRow(sqlite3_stmt* stmt, int first, const std::string& key, const StoredValue& value, int64_t seq) {
    if (key.size() > static_cast<size_t>(INT32_MAX)) return SQLITE_TOOBIG;
    int rc = sqlite3_bind_blob(stmt, first, NonNull(key), static_cast<int>(key.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) return rc;
    if ((rc = sqlite3_bind_int64(stmt, first + 3, seq)) != SQLITE_OK) return rc;
    if (const auto* s = std::get_if<std::string>(&value)) {
        if (s->size() > static_cast<size_t>(INT32_MAX)) return SQLITE_TOOBIG;
        sqlite3_bind_int(stmt, first + 1, KindString);
        return sqlite3_bind_text(stmt, first + 2, NonNull(*s), static_cast<int>(s->size()), SQLITE_STATIC);
    }
    if (const auto* i = std::get_if<int32_t>(&value)) {
        sqlite3_bind_int(stmt, first + 1, KindInt);
        return sqlite3_bind_int(stmt, first + 2, *i);
    }
    const float f = std::get<float>(value);
    sqlite3_bind_int(stmt, first + 1, KindFloat);
    // SQLite stores NaN as NULL, so NaNs go in as their bit pattern; every other float is exact in REAL.
    if (std::isnan(f)) return sqlite3_bind_int64(stmt, first + 2, std::bit_cast<uint32_t>(f));
    return sqlite3_bind_double(stmt, first + 2, f);
}

int Run(sqlite3_stmt* s) {
    int r = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return r == SQLITE_DONE ? SQLITE_OK : r;
}

} // namespace

bool SettingsStore::WriteDirty(std::string& reason) {
    int rc = Exec(db_, "BEGIN IMMEDIATE");
    auto fail = [&](int code) {
        reason = ErrorText(db_, code);
        if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
        return false;
    };
    if (rc != SQLITE_OK) return fail(rc);
    // This flush's number, one past the last flush of any process (the header's user version).
    std::string last;
    if ((rc = Exec(db_, "PRAGMA user_version", &last)) != SQLITE_OK) return fail(rc);
    const int64_t seq = std::min<int64_t>(std::strtoll(last.c_str(), nullptr, 10) + 1, INT32_MAX);
    if ((rc = Exec(db_, ("PRAGMA user_version = " + std::to_string(seq)).c_str())) != SQLITE_OK)
        return fail(rc);
    if (clearAll_ && (rc = Run(deleteAll_)) != SQLITE_OK) return fail(rc);

    std::vector<const std::pair<const std::string, Entry>*> upserts;
    for (const auto& item : entries_) {
        if (!item.second.dirty) continue;
        if (!std::holds_alternative<std::monostate>(item.second.value)) {
            upserts.push_back(&item);
            continue;
        }
        const std::string& key = item.first;
        if (key.size() > static_cast<size_t>(INT32_MAX)) return fail(SQLITE_TOOBIG);
        sqlite3_bind_blob(delete_, 1, NonNull(key), static_cast<int>(key.size()), SQLITE_STATIC);
        if ((rc = Run(delete_)) != SQLITE_OK) return fail(rc);
    }
    // Whole batches through the many-row statement (half the cost per row), the rest one by one.
    size_t i = 0;
    for (; i + kUpsertBatch <= upserts.size(); i += kUpsertBatch) {
        for (int j = 0; j < kUpsertBatch; ++j) {
            const auto* item = upserts[i + static_cast<size_t>(j)];
            if ((rc = BindRow(upsertBatch_, 4 * j + 1, item->first, item->second.value, seq)) != SQLITE_OK) {
                sqlite3_clear_bindings(upsertBatch_);
                return fail(rc);
            }
        }
        if ((rc = Run(upsertBatch_)) != SQLITE_OK) return fail(rc);
    }
    for (; i < upserts.size(); ++i) {
        if ((rc = BindRow(upsert_, 1, upserts[i]->first, upserts[i]->second.value, seq)) != SQLITE_OK) {
            sqlite3_clear_bindings(upsert_);
            return fail(rc);
        }
        if ((rc = Run(upsert_)) != SQLITE_OK) return fail(rc);
    }
    if ((rc = Exec(db_, "COMMIT")) != SQLITE_OK) return fail(rc);
    return true;
}

bool SettingsStore::Flush() {
    std::lock_guard lock(mutex_);
    // An unavailable file is tried again at every save, with or without changes, so values written
    // by an earlier run come back as soon as it can be read.
    if (!db_ && !Open(false)) {
        if (!anyDirty_) return true;
        StorageLog("Orvik: could not save settings to " + path_.string() + " (" + unavailableReason_ +
                   "); changes are kept for the next save");
        return false;
    }
    if (!anyDirty_) return true;
    std::string reason;
    if (!WriteDirtyAndSettle(reason)) {
        StorageLog("Orvik: could not save settings to " + path_.string() + " (" + reason +
                   "); changes are kept for the next save");
        return false;
    }
    return true;
}

bool SettingsStore::WriteDirtyAndSettle(std::string& reason) {
    if (!WriteDirty(reason)) return false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (std::holds_alternative<std::monostate>(it->second.value)) {
            it = entries_.erase(it);
        } else {
            it->second.dirty = false;
            ++it;
        }
    }
    anyDirty_ = false;
    clearAll_ = false;
    return true;
}

// ---------------------------------------------------------------------------------------------------

void SettingsStore::Put(std::string_view key, Value value) {
    std::lock_guard lock(mutex_);
    auto it = entries_.lower_bound(key);
    if (it == entries_.end() || it->first != key) it = entries_.emplace_hint(it, std::string(key), Entry{});
    it->second.value = std::move(value);
    it->second.dirty = true;
    anyDirty_ = true;
}

const SettingsStore::Value* SettingsStore::Find(std::string_view key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second.value;
}

void SettingsStore::SetString(std::string_view key, std::string_view value) {
    Put(key, Value(std::in_place_type<std::string>, value));
}

std::string SettingsStore::GetString(std::string_view key, std::string_view def) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    const auto* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? *s : std::string(def);
}

void SettingsStore::SetInt(std::string_view key, int32_t value) {
    Put(key, Value(value));
}

int32_t SettingsStore::GetInt(std::string_view key, int32_t def) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    const auto* i = v ? std::get_if<int32_t>(v) : nullptr;
    return i ? *i : def;
}

void SettingsStore::SetFloat(std::string_view key, float value) {
    Put(key, Value(value));
}

float SettingsStore::GetFloat(std::string_view key, float def) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    const auto* f = v ? std::get_if<float>(v) : nullptr;
    return f ? *f : def;
}

bool SettingsStore::HasKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = Find(key);
    return v && !std::holds_alternative<std::monostate>(*v);
}

void SettingsStore::DeleteKey(std::string_view key) {
    // Always leaves a marker, even for keys we never loaded: a row we skipped on load (unknown kind)
    // is still removed from the file.
    Put(key, Value(std::monostate{}));
}

void SettingsStore::DeleteAll() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    clearAll_ = true;
    anyDirty_ = true;
}

// ---------------------------------------------------------------------------------------------------

SettingsStore& SettingsStore::Default() {
    DefaultState& d = Defaults();
    std::lock_guard lock(d.mutex);
    if (!d.store)
        d.store = std::make_unique<SettingsStore>(d.overridePath.empty() ? DefaultPath() : d.overridePath);
    return *d.store;
}

fs::path SettingsStore::DefaultPath() {
    if (std::string dir = EnvOrEmpty("ORVIK_DATA_DIR"); !dir.empty()) return fs::path(dir) / "settings.db";
    if (std::string xdg = EnvOrEmpty("XDG_DATA_HOME"); !xdg.empty() && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "orvik" / "settings.db";
    std::string home = EnvOrEmpty("HOME");
    if (home.empty()) {
        passwd pw{};
        passwd* found = nullptr;
        std::vector<char> buf(16384);
        if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
    }
    return fs::path(home) / ".local" / "share" / "orvik" / "settings.db";
}

void SettingsStore::SetDefaultPath(fs::path file) {
    DefaultState& d = Defaults();
    std::lock_guard lock(d.mutex);
    d.store.reset();
    d.overridePath = std::move(file);
}

void SettingsStore::ResetDefault() {
    DefaultState& d = Defaults();
    std::lock_guard lock(d.mutex);
    d.store.reset();
}

} // namespace engine
