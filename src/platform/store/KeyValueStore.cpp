#include "platform/store/KeyValueStore.h"

#include "platform/core/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;

// A second instance of the game may hold the file for a moment (a checkpoint, a write); waiting a little
// is better than reporting it. It must stay short because the game waits on it at startup.
constexpr int busyTimeoutMs = 1000;

// One row a key. The value column has no declared type, so each value keeps the storage class it was
// written with (INTEGER, REAL or TEXT) and a read can tell which one it holds. SQLite stores a NaN as
// NULL, so NULL reads back as a NaN float.
constexpr const char* createTableSql =
    "CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";
constexpr const char* selectSql = "SELECT value FROM entries WHERE key = ?1";
constexpr const char* upsertSql =
    "INSERT INTO entries (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
constexpr const char* deleteSql = "DELETE FROM entries WHERE key = ?1";
constexpr const char* deleteAllSql = "DELETE FROM entries";

// The files SQLite keeps next to a database, which belong to it and move with it.
constexpr const char* sideFileSuffixes[] = {"-wal", "-shm", "-journal"};

bool isDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}
std::string quoted(const fs::path& path) {
    return quoted(std::string_view(path.native()));
}

// Binds a text by its length so that quotes, NULs and SQL in keys and values stay plain data. An empty
// string_view may have a null data pointer, which SQLite would bind as NULL rather than as "".
int bindText(sqlite3_stmt* statement, int index, std::string_view text) {
    return sqlite3_bind_text64(statement, index, text.empty() ? "" : text.data(), text.size(),
                               SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Leaves a reused statement ready for the next call however the current one ends.
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt* statement) : statement_(statement) {}
    ~StatementReset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* statement_;
};

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

fs::path withSuffix(const fs::path& path, std::string_view suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

bool anyExists(const fs::path& path) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) return true;
    for (const char* suffix : sideFileSuffixes)
        if (fs::exists(fs::symlink_status(withSuffix(path, suffix), ec))) return true;
    return false;
}

// Renames a damaged store and the side files SQLite keeps with it to `<file>.damaged-<UTC time>`, keeping
// SQLite's suffixes so that the moved file still opens with its WAL. Returns the new path, or an empty path
// and the reason in `error`, in which case everything is back where it was.
fs::path moveAside(const fs::path& file, std::string& error) {
    fs::path base = withSuffix(file, ".damaged-" + utcStamp());
    fs::path aside = base;
    // rename() replaces an existing target, so a second damaged file within the same second must not take
    // the first one's name.
    for (int n = 2; anyExists(aside); ++n)
        aside = withSuffix(base, "-" + std::to_string(n));

    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) {
        error = "cannot rename it to " + quoted(aside) + ": " + ec.message();
        return {};
    }
    std::vector<std::string_view> moved;
    for (const char* suffix : sideFileSuffixes) {
        fs::path side = withSuffix(file, suffix);
        if (!fs::exists(fs::symlink_status(side, ec))) continue;
        fs::rename(side, withSuffix(aside, suffix), ec);
        if (!ec) {
            moved.emplace_back(suffix);
            continue;
        }
        // A fresh store next to the old WAL would make SQLite discard that WAL, so put everything back and
        // let the caller keep the file untouched.
        error = "cannot rename " + quoted(side) + " to " + quoted(withSuffix(aside, suffix)) + ": " +
                ec.message();
        std::error_code ignored;
        for (std::string_view back : moved)
            fs::rename(withSuffix(aside, back), withSuffix(file, back), ignored);
        fs::rename(aside, file, ignored);
        return {};
    }
    return aside;
}

enum class Outcome { Ok, Damaged, Failed };

struct Attempt {
    Outcome outcome = Outcome::Ok;
    std::string reason; // Why it is not Ok, for the log.
};

} // namespace

struct KeyValueStore::Impl {
    fs::path file; // Empty in memory.
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() { close(); }

    void close() {
        for (sqlite3_stmt** statement : {&select, &upsert, &remove, &removeAll}) {
            sqlite3_finalize(*statement);
            *statement = nullptr;
        }
        sqlite3_close_v2(db);
        db = nullptr;
    }

    Attempt failure(int rc, std::string_view step) const {
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        int primary = rc & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            message += ", is another copy of the game running?";
        return {isDamage(rc) ? Outcome::Damaged : Outcome::Failed, std::string(step) + ": " + message};
    }

    Attempt exec(const char* sql, std::string_view step) {
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK ? Attempt{} : failure(rc, step);
    }

    // Reads the first column of the first row, if any, of a query that answers with one text, such as the
    // journal_mode and integrity_check pragmas.
    Attempt queryText(const char* sql, std::string_view step, std::string& answer) {
        sqlite3_stmt* statement = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                const unsigned char* text = sqlite3_column_text(statement, 0);
                answer = text ? reinterpret_cast<const char*>(text) : "";
                rc = SQLITE_OK;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_OK;
            }
        }
        Attempt attempt = rc == SQLITE_OK ? Attempt{} : failure(rc, step);
        sqlite3_finalize(statement);
        return attempt;
    }

    Attempt prepare(const char* sql, sqlite3_stmt*& statement) {
        int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (rc == SQLITE_OK) return {};
        // A plain SQL error here means a valid database whose table is not ours (other columns, no key
        // constraint): it cannot be used as it is, so it is set aside like a damaged one.
        Attempt attempt = failure(rc, "the table of values is unusable");
        if ((rc & 0xff) == SQLITE_ERROR) attempt.outcome = Outcome::Damaged;
        return attempt;
    }

    Attempt prepareAll() {
        for (auto [sql, statement] : {std::pair{selectSql, &select}, std::pair{upsertSql, &upsert},
                                      std::pair{deleteSql, &remove}, std::pair{deleteAllSql, &removeAll}})
            if (Attempt a = prepare(sql, *statement); a.outcome != Outcome::Ok) return a;
        return {};
    }

    // Opens `name` and checks it before anything is written to it. Leaves the connection open either way;
    // the caller closes it on failure.
    Attempt connect(const std::string& name, bool memory) {
        // SQLite deletes the WAL of an empty database file without a word, but a store in WAL mode always
        // has its header page in the main file, so this pair is damage and the WAL may hold values.
        std::error_code ec;
        if (!memory && fs::exists(name, ec) && fs::file_size(name, ec) == 0 &&
            fs::file_size(withSuffix(name, "-wal"), ec) > 0 && !ec)
            return {Outcome::Damaged, "the file is empty but its WAL is not"};

        int rc = sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) return failure(rc, "cannot open it");
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, busyTimeoutMs);
        // Until the file has passed its check, closing must not checkpoint the WAL into it: a damaged file is
        // moved aside exactly as it was found.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        if (sqlite3_db_readonly(db, "main") == 1) return {Outcome::Failed, "the file is read-only"};

        // The check reads every page, so a file that is not a database, a truncated one and one with
        // overwritten pages all show here, before journal_mode writes to the header.
        std::string verdict;
        if (Attempt a = queryText("PRAGMA integrity_check", "integrity check", verdict);
            a.outcome != Outcome::Ok)
            return a;
        if (verdict != "ok") {
            // The verdict lists problems on several lines; the log wants one.
            std::replace(verdict.begin(), verdict.end(), '\n', ' ');
            return {Outcome::Damaged, "integrity check: " + verdict};
        }

        // An existing table must fit the statements before anything is written, so that a file of another
        // layout is also set aside exactly as it was found.
        std::string existing;
        if (Attempt a = queryText("SELECT name FROM sqlite_schema WHERE name = 'entries'",
                                  "cannot read the schema", existing);
            a.outcome != Outcome::Ok)
            return a;
        if (!existing.empty())
            if (Attempt a = prepareAll(); a.outcome != Outcome::Ok) return a;

        // A header that forbids writing (a file format version newer than SQLite writes, or damage there)
        // passes the check and reads well, but would refuse every write of the run: it is set aside like
        // damage. A write in a transaction that is rolled back shows it and leaves the file as it was.
        if (int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK)
            return failure(rc, "cannot take the write lock");
        const int probe = sqlite3_exec(db, "CREATE TABLE write_probe (x)", nullptr, nullptr, nullptr);
        const std::string probeError = sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (probe == SQLITE_READONLY) return {Outcome::Damaged, "the file refuses writes: " + probeError};
        if (probe != SQLITE_OK) return failure(probe, "cannot write to it");

        std::string mode;
        if (Attempt a = queryText("PRAGMA journal_mode=WAL", "cannot switch to WAL", mode);
            a.outcome != Outcome::Ok)
            return a;
        if (!memory && mode != "wal")
            log::warning("The store file " + quoted(std::string_view(name)) + " stays in journal mode '" +
                         mode + "' instead of WAL; writes are still durable but slower.");
        // Each write is its own transaction and FULL syncs the WAL at every commit, so a write is on disk
        // when the setter returns, not only after the next checkpoint.
        if (Attempt a = exec("PRAGMA synchronous=FULL", "cannot set synchronous"); a.outcome != Outcome::Ok)
            return a;
        if (existing.empty()) {
            if (Attempt a = exec(createTableSql, "cannot create the table of values");
                a.outcome != Outcome::Ok)
                return a;
            if (Attempt a = prepareAll(); a.outcome != Outcome::Ok) return a;
        }

        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        return {};
    }

    void connectInMemory() {
        if (Attempt a = connect(":memory:", true); a.outcome != Outcome::Ok) {
            // Only an exhausted memory gets here; every call then answers with its fallback.
            log::error("Cannot open a store in memory (" + a.reason + "); values will not be kept.");
            close();
        }
        file.clear();
    }

    std::string where() const { return file.empty() ? std::string("the store in memory") : quoted(file); }

    // Looks `key` up and hands its value to `read`. Returns false when the key is absent or the read failed
    // (logged), in which case `read` is not called.
    template <class Read> bool lookup(std::string_view key, Read&& read) const {
        if (!select) return false;
        StatementReset reset(select);
        int rc = bindText(select, 1, key);
        if (rc == SQLITE_OK) rc = sqlite3_step(select);
        if (rc == SQLITE_ROW) {
            read(select);
            return true;
        }
        if (rc != SQLITE_DONE)
            log::error("Cannot read the key " + quoted(key) + " from " + where() + ": " + sqlite3_errmsg(db));
        return false;
    }

    // Runs a write statement whose key, if any, is parameter 1 and whose value is bound by `bindValue`.
    template <class Bind> bool write(sqlite3_stmt* statement, std::string_view what, Bind&& bindValue) {
        if (!statement) return false;
        StatementReset reset(statement);
        int rc = bindValue(statement);
        if (rc == SQLITE_OK) rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) return true;
        log::error("Cannot " + std::string(what) + " in " + where() + ": " + sqlite3_errmsg(db));
        return false;
    }

    // Stores a value under `key`; `bindValue` binds it as parameter 2 with its own storage class.
    template <class BindValue> bool set(std::string_view key, BindValue&& bindValue) {
        return write(upsert, "write the key " + quoted(key), [&](sqlite3_stmt* statement) {
            int rc = bindText(statement, 1, key);
            return rc == SQLITE_OK ? bindValue(statement) : rc;
        });
    }
};

KeyValueStore::KeyValueStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
KeyValueStore::~KeyValueStore() = default;

std::unique_ptr<KeyValueStore> KeyValueStore::open(const fs::path& file) {
    // An absolute path names the file unambiguously in the log and is never read as an SQLite URI.
    std::error_code ec;
    fs::path path = fs::absolute(file, ec);
    if (ec) path = file;
    auto impl = std::make_unique<Impl>();

    Attempt attempt = impl->connect(path.string(), false);
    if (attempt.outcome == Outcome::Damaged) {
        impl->close();
        std::string moveError;
        fs::path aside = moveAside(path, moveError);
        if (aside.empty()) {
            log::error("The store file " + quoted(path) + " is damaged (" + attempt.reason +
                       ") and could not be moved aside (" + moveError +
                       "); it is left as it is and values are kept in memory for this run only.");
            impl->connectInMemory();
            return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(impl)));
        }
        log::warning("The store file " + quoted(path) + " was damaged (" + attempt.reason +
                     "); moved it to " + quoted(aside) + " and started a fresh store.");
        attempt = impl->connect(path.string(), false);
    }
    if (attempt.outcome != Outcome::Ok) {
        impl->close();
        log::error("Cannot open the store file " + quoted(path) + " (" + attempt.reason +
                   "); values are kept in memory for this run only.");
        impl->connectInMemory();
        return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(impl)));
    }
    impl->file = path;
    return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(impl)));
}

std::unique_ptr<KeyValueStore> KeyValueStore::openInMemory() {
    auto impl = std::make_unique<Impl>();
    impl->connectInMemory();
    return std::unique_ptr<KeyValueStore>(new KeyValueStore(std::move(impl)));
}

int KeyValueStore::getInt(std::string_view key, int fallback) const {
    int result = fallback;
    impl_->lookup(key, [&](sqlite3_stmt* statement) {
        if (sqlite3_column_type(statement, 0) != SQLITE_INTEGER) return;
        sqlite3_int64 value = sqlite3_column_int64(statement, 0);
        // Only another program can have stored a wider integer; it is not a value this API wrote.
        if (value >= INT_MIN && value <= INT_MAX) result = static_cast<int>(value);
    });
    return result;
}

float KeyValueStore::getFloat(std::string_view key, float fallback) const {
    float result = fallback;
    impl_->lookup(key, [&](sqlite3_stmt* statement) {
        int type = sqlite3_column_type(statement, 0);
        if (type == SQLITE_NULL) {
            result = std::numeric_limits<float>::quiet_NaN();
        } else if (type == SQLITE_FLOAT) {
            double value = sqlite3_column_double(statement, 0);
            // Every float converts to a double and back exactly; a finite double beyond the float range
            // can only come from another program.
            if (!std::isfinite(value) || std::fabs(value) <= FLT_MAX) result = static_cast<float>(value);
        }
    });
    return result;
}

std::string KeyValueStore::getString(std::string_view key, std::string_view fallback) const {
    std::string result(fallback);
    impl_->lookup(key, [&](sqlite3_stmt* statement) {
        if (sqlite3_column_type(statement, 0) != SQLITE_TEXT) return;
        const unsigned char* text = sqlite3_column_text(statement, 0);
        int size = sqlite3_column_bytes(statement, 0);
        result.assign(text ? reinterpret_cast<const char*>(text) : "", text ? static_cast<size_t>(size) : 0);
    });
    return result;
}

// The main menu writes its slider every frame: a write of the value the key already holds (same type,
// same bits) is a read, so the frame never waits on the disk for it.
bool KeyValueStore::setInt(std::string_view key, int value) {
    bool same = false;
    impl_->lookup(key, [&](sqlite3_stmt* statement) {
        same = sqlite3_column_type(statement, 0) == SQLITE_INTEGER && sqlite3_column_int64(statement, 0) == value;
    });
    if (same) return true;
    return impl_->set(key, [&](sqlite3_stmt* statement) { return sqlite3_bind_int64(statement, 2, value); });
}

bool KeyValueStore::setFloat(std::string_view key, float value) {
    bool same = false;
    impl_->lookup(key, [&](sqlite3_stmt* statement) {
        if (sqlite3_column_type(statement, 0) != SQLITE_FLOAT) return;
        const double stored = sqlite3_column_double(statement, 0), wanted = value;
        same = std::memcmp(&stored, &wanted, sizeof stored) == 0; // -0.0 and 0.0 differ; NaNs by their bits
    });
    if (same) return true;
    return impl_->set(key, [&](sqlite3_stmt* statement) { return sqlite3_bind_double(statement, 2, value); });
}

bool KeyValueStore::setString(std::string_view key, std::string_view value) {
    bool same = false;
    impl_->lookup(key, [&](sqlite3_stmt* statement) {
        if (sqlite3_column_type(statement, 0) != SQLITE_TEXT) return;
        const unsigned char* text = sqlite3_column_text(statement, 0);
        const auto size = static_cast<size_t>(sqlite3_column_bytes(statement, 0));
        same = size == value.size() && (size == 0 || std::memcmp(text, value.data(), size) == 0);
    });
    if (same) return true;
    return impl_->set(key, [&](sqlite3_stmt* statement) { return bindText(statement, 2, value); });
}

bool KeyValueStore::hasKey(std::string_view key) const {
    return impl_->lookup(key, [](sqlite3_stmt*) {});
}

bool KeyValueStore::deleteKey(std::string_view key) {
    return impl_->write(impl_->remove, "delete the key " + quoted(key),
                        [&](sqlite3_stmt* statement) { return bindText(statement, 1, key); });
}

bool KeyValueStore::deleteAll() {
    return impl_->write(impl_->removeAll, "delete all keys", [](sqlite3_stmt*) { return SQLITE_OK; });
}

std::vector<KeyValueStore::Entry> KeyValueStore::entries() const {
    std::vector<Entry> out;
    if (!impl_->db) return out;
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(impl_->db, "SELECT key, value FROM entries ORDER BY key", -1, &statement, nullptr);
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        if ((rc = sqlite3_step(statement)) != SQLITE_ROW) break;
        Entry e;
        const unsigned char* key = sqlite3_column_text(statement, 0);
        e.key.assign(key ? reinterpret_cast<const char*>(key) : "", static_cast<size_t>(sqlite3_column_bytes(statement, 0)));
        switch (sqlite3_column_type(statement, 1)) {
        case SQLITE_INTEGER: {
            const sqlite3_int64 v = sqlite3_column_int64(statement, 1);
            if (v < INT_MIN || v > INT_MAX) continue;
            e.kind = Entry::Kind::Int;
            e.value = static_cast<int>(v);
            break;
        }
        case SQLITE_NULL:
        case SQLITE_FLOAT: {
            e.kind = Entry::Kind::Float;
            e.real = getFloat(e.key);
            break;
        }
        case SQLITE_TEXT: {
            e.kind = Entry::Kind::Text;
            const unsigned char* text = sqlite3_column_text(statement, 1);
            e.text.assign(text ? reinterpret_cast<const char*>(text) : "",
                          static_cast<size_t>(sqlite3_column_bytes(statement, 1)));
            break;
        }
        default: continue;
        }
        out.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) log::error("Cannot list the keys of " + impl_->where() + ": " + sqlite3_errmsg(impl_->db));
    sqlite3_finalize(statement);
    return out;
}

const fs::path& KeyValueStore::file() const {
    return impl_->file;
}

} // namespace platform
