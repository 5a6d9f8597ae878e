// Preference store on SQLite: values are read from memory, each write is one durable
// autocommit upsert. Files that are not our store are moved aside, never deleted.
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "preference_store.h"

namespace eng {
namespace {

// 'HRPF' in the header tells our file apart from any other SQLite database.
constexpr int32_t kApplicationId = 0x48525046;
constexpr int32_t kSchemaVersion = 1;
// Long enough to ride out a `prefs set` from another process; a stuck lock costs a hitch, not a
// hang.
constexpr int kBusyTimeoutMs = 1000;  // another program (the prefs tool, a second start) may hold the lock
constexpr int kKindInt = 0;
constexpr int kKindText = 1;

constexpr const char* kCreateTable =
    // IF NOT EXISTS: another process may create the store between our look and our write.
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " kind INTEGER NOT NULL,"
    " ival INTEGER,"
    " tval TEXT"
    ") WITHOUT ROWID";  // no CHECKs: quick_check would fail the whole file over one bad row

struct Column {
  const char* name;
  const char* type;
  bool not_null;
  bool primary_key;
};
constexpr Column kColumns[] = {{"key", "TEXT", true, true},
                               {"kind", "INTEGER", true, false},
                               {"ival", "INTEGER", false, false},
                               {"tval", "TEXT", false, false}};

// Leftovers of a database that belong with it wherever it goes.
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

struct Db {
  sqlite3* handle = nullptr;
  Db() = default;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db() { close(); }
  void close() {
    if (handle) sqlite3_close_v2(handle);
    handle = nullptr;
  }
};

struct Stmt {
  sqlite3_stmt* handle = nullptr;
  Stmt() = default;
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  ~Stmt() { sqlite3_finalize(handle); }
};

std::string sqlite_error(sqlite3* db) {
  return fmt::format("{} (sqlite code {})", sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

bool is_corruption(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// What the open-time look at a database found.
struct Probe {
  enum Kind { kValid, kEmpty, kNotOurs, kFailed } kind = kFailed;
  std::string why;  // kNotOurs / kFailed: what is wrong, for the log
  int rc = SQLITE_OK;
  std::map<std::string, PrefValue> values;
};

Probe not_ours(std::string why) { return {Probe::kNotOurs, std::move(why), SQLITE_OK, {}}; }

// Runs `sql`, handing each row to `row`. On error fills `out` (corruption counts as "not ours").
template <typename RowFn>
bool query(sqlite3* db, const char* sql, Probe& out, RowFn&& row) {
  Stmt st;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st.handle, nullptr);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(st.handle);
    if (rc == SQLITE_ROW) row(st.handle);
    if (rc == SQLITE_DONE) return true;
  }
  out.rc = sqlite3_extended_errcode(db);
  out.kind = is_corruption(rc) ? Probe::kNotOurs : Probe::kFailed;
  out.why = sqlite_error(db);
  return false;
}

std::string column_text(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

bool iequals(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Checks that `db` holds our store (or nothing yet) and reads its values. Only reads.
Probe probe(sqlite3* db, const std::string& path) {
  Probe p;
  std::vector<std::string> tables;
  if (!query(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", p,
             [&](sqlite3_stmt* st) { tables.push_back(column_text(st, 0)); }))
    return p;
  int64_t app_id = 0, version = 0;
  if (!query(db, "PRAGMA application_id", p,
             [&](sqlite3_stmt* st) { app_id = sqlite3_column_int64(st, 0); }) ||
      !query(db, "PRAGMA user_version", p,
             [&](sqlite3_stmt* st) { version = sqlite3_column_int64(st, 0); }))
    return p;

  if (app_id == 0 && version == 0 && tables.empty()) return {Probe::kEmpty, {}, SQLITE_OK, {}};
  if (app_id != kApplicationId)
    return not_ours(
        fmt::format("a SQLite database of another program (application id {:#x}, tables: {})",
                    app_id, tables.empty() ? "none" : fmt::format("{}", fmt::join(tables, ", "))));
  if (version != kSchemaVersion)
    return not_ours(fmt::format("store schema version {}, this build reads version {}", version,
                                kSchemaVersion));

  std::vector<std::string> found, wanted;
  bool columns_ok = true;
  size_t n = 0;
  if (!query(db, "PRAGMA table_info(prefs)", p, [&](sqlite3_stmt* st) {
        std::string name = column_text(st, 1), type = column_text(st, 2);
        bool not_null = sqlite3_column_int(st, 3) != 0, pk = sqlite3_column_int(st, 5) != 0;
        found.push_back(fmt::format("{} {}", name, type));
        if (n >= std::size(kColumns) || name != kColumns[n].name ||
            !iequals(type, kColumns[n].type) || not_null != kColumns[n].not_null ||
            pk != kColumns[n].primary_key)
          columns_ok = false;
        ++n;
      }))
    return p;
  if (found.empty()) return not_ours("the prefs table is missing");
  if (!columns_ok || n != std::size(kColumns)) {
    for (const auto& c : kColumns) wanted.push_back(fmt::format("{} {}", c.name, c.type));
    return not_ours(fmt::format("the prefs table has columns ({}), expected ({})",
                                fmt::join(found, ", "), fmt::join(wanted, ", ")));
  }

  std::string check;
  if (!query(db, "PRAGMA quick_check(1)", p, [&](sqlite3_stmt* st) { check = column_text(st, 0); }))
    return p;
  if (check != "ok") {
    // "*** in database main ***\n" heads every report; the rest says what is broken.
    if (auto nl = check.find('\n'); check.rfind("***", 0) == 0 && nl != std::string::npos)
      check.erase(0, nl + 1);
    for (auto& c : check)
      if (c == '\n') c = ' ';
    return not_ours(fmt::format("integrity check failed: {}", check));
  }

  // A bad row is skipped (and left on disk), not a reason to give up the rest.
  if (!query(db, "SELECT key, kind, ival, tval FROM prefs", p, [&](sqlite3_stmt* st) {
        std::string key = column_text(st, 0);
        int kind = sqlite3_column_int(st, 1);
        if (kind == kKindInt && sqlite3_column_type(st, 2) == SQLITE_INTEGER) {
          int64_t v = sqlite3_column_int64(st, 2);
          if (v >= INT32_MIN && v <= INT32_MAX) {
            p.values.emplace(std::move(key), static_cast<int32_t>(v));
            return;
          }
        } else if (kind == kKindText && sqlite3_column_type(st, 3) == SQLITE_TEXT) {
          p.values.emplace(std::move(key), column_text(st, 3));
          return;
        }
        spdlog::error("preferences {}: key '{}' holds an unreadable value (kind {}); ignoring it",
                      path, key, kind);
      }))
    return p;
  p.kind = Probe::kValid;
  return p;
}

bool exists(const std::string& path, off_t* size = nullptr) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (size) *size = st.st_size;
  return true;
}

// Garbage is told apart before SQLite opens it: SQLite would first wipe a leftover -shm.
std::string header_problem(const std::string& path) {
  static constexpr char kMagic[16] = "SQLite format 3";  // with its terminating NUL
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};  // SQLite will say what is wrong with opening it
  struct stat st {};
  char head[sizeof kMagic];
  ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, head, sizeof head) : -1;
  ::close(fd);
  // Only a readable regular file is judged here; anything odd is left to SQLite to report.
  if (n <= 0 || (n == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0)) return {};
  return "not a SQLite database file";
}

std::string errno_text() { return std::strerror(errno); }

// Moves `path` and its leftovers to `<path>.corrupt-<time>[-n]`; returns that name.
std::string move_aside(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);

  std::string base;
  for (int n = 0;; ++n) {
    base = fmt::format("{}.corrupt-{}{}", path, stamp, n ? fmt::format("-{}", n) : "");
    bool taken = exists(base);
    for (const char* s : kSidecars) taken = taken || exists(base + s);
    if (!taken) break;
  }
  // Main file first: a sidecar that then cannot move is found without its database next time.
  if (exists(path) && std::rename(path.c_str(), base.c_str()) != 0)
    throw std::runtime_error(
        fmt::format("preferences {}: cannot move it aside to {}: {}", path, base, errno_text()));
  for (const char* s : kSidecars) {
    if (exists(path + s) && std::rename((path + s).c_str(), (base + s).c_str()) != 0)
      throw std::runtime_error(fmt::format("preferences {}: cannot move {}{} aside to {}{}: {}",
                                           path, path, s, base, s, errno_text()));
  }
  return base;
}

// Keeps the save and its leftovers private to the player (the db may be read-only on purpose).
void make_private(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  mode_t mode = st.st_mode & 0700;
  if ((st.st_mode & 0777) != mode) chmod(path.c_str(), mode);
  for (const char* s : kSidecars) {
    std::string side = path + s;
    struct stat ss {};
    if (stat(side.c_str(), &ss) == 0 && (ss.st_mode & 0777) != mode) chmod(side.c_str(), mode);
  }
}

// Creates the missing directories on the way to `path`, private to the player.
void make_parent_dirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (dir.back() == '/') continue;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error(
          fmt::format("preferences {}: cannot create directory {}: {}", path, dir, errno_text()));
  }
}

// Creates an empty file with mode 0600 so SQLite (and its -wal/-shm, which copy the mode) never
// make a world-readable save.
void create_private_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == EEXIST) return;
  if (fd < 0)
    throw std::runtime_error(
        fmt::format("preferences {}: cannot create the file: {}", path, errno_text()));
  fchmod(fd, 0600);  // in case the umask took the owner's bits
  ::close(fd);
}

// The characters a file name cannot carry unescaped inside a SQLite URI.
std::string uri_escape(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#')
      out += fmt::format("%{:02x}", static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

// Opens read-write, or (immutable) read-only without needing to write anything next to the file.
void open_db(Db& db, const std::string& path, bool immutable) {
  db.close();
  int rc = immutable ? sqlite3_open_v2(("file:" + uri_escape(path) + "?immutable=1").c_str(),
                                       &db.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                     : sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = db.handle ? sqlite_error(db.handle) : "out of memory";
    throw std::runtime_error(fmt::format("preferences {}: cannot open: {}", path, why));
  }
  sqlite3_busy_timeout(db.handle, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db.handle, 1);
  // Until the file is known to be ours, closing must not fold a leftover WAL into it.
  sqlite3_db_config(db.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

bool exec(sqlite3* db, const char* sql, std::string* why) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
  *why = fmt::format("{} (sqlite code {})", msg ? msg : "?", sqlite3_extended_errcode(db));
  sqlite3_free(msg);
  return false;
}

class SqliteStore final : public PreferenceStore {
 public:
  SqliteStore(std::string path, Db&& db, std::map<std::string, PrefValue> values,
              std::string unwritable)
      : path_(std::move(path)), unwritable_(std::move(unwritable)) {
    std::swap(db_.handle, db.handle);
    for (auto& [k, v] : values) {
      if (auto* i = std::get_if<int32_t>(&v))
        mem_->set_int(k, *i);
      else
        mem_->set_string(k, std::get<std::string>(v));
    }
    if (!unwritable_.empty()) return;
    const unsigned flags = SQLITE_PREPARE_PERSISTENT;
    if (sqlite3_prepare_v3(
            db_.handle,
            "INSERT OR REPLACE INTO prefs (key, kind, ival, tval) VALUES (?1, ?2, ?3, ?4)", -1,
            flags, &upsert_.handle, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_.handle, "DELETE FROM prefs WHERE key = ?1", -1, flags,
                           &delete_.handle, nullptr) != SQLITE_OK)
      unwritable_ = sqlite_error(db_.handle);
  }

  bool flush() override {
    if (!unsaved_.empty()) retry_unsaved();
    return unsaved_.empty();
  }

  ~SqliteStore() override {
    if (!unsaved_.empty()) retry_unsaved();
    if (!unsaved_.empty())
      spdlog::error("preferences {}: {} change(s) were never saved: {}", path_, unsaved_.size(),
                    fmt::join(unsaved_, ", "));
  }

  int32_t get_int(const std::string& key, int32_t fallback) const override {
    return mem_->get_int(key, fallback);
  }
  std::string get_string(const std::string& key, const std::string& fallback) const override {
    return mem_->get_string(key, fallback);
  }
  std::optional<PrefValue> find(const std::string& key) const override { return mem_->find(key); }
  std::map<std::string, PrefValue> all() const override { return mem_->all(); }

  void set_int(const std::string& key, int32_t value) override {
    mem_->set_int(key, value);
    PrefValue v(value);
    save(key, &v);
    if (on_write) on_write(key, v);
  }

  void set_string(const std::string& key, const std::string& value) override {
    mem_->set_string(key, value);
    PrefValue v(value);
    save(key, &v);
    if (on_write) on_write(key, v);
  }

  bool erase(const std::string& key) override {
    if (!mem_->erase(key)) return false;
    save(key, nullptr);
    return true;
  }

 private:
  // Writes (or, with no value, deletes) one key; the statement commits on its own.
  bool persist(const std::string& key, const PrefValue* value, std::string* why) {
    sqlite3_stmt* st = value ? upsert_.handle : delete_.handle;
    if (!st) {
      *why = unwritable_;
      return false;
    }
    sqlite3_bind_text64(st, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (value) {
      if (const auto* i = std::get_if<int32_t>(value)) {
        sqlite3_bind_int(st, 2, kKindInt);
        sqlite3_bind_int(st, 3, *i);
        sqlite3_bind_null(st, 4);
      } else {
        const auto& s = std::get<std::string>(*value);
        sqlite3_bind_int(st, 2, kKindText);
        sqlite3_bind_null(st, 3);
        sqlite3_bind_text64(st, 4, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
      }
    }
    bool ok = sqlite3_step(st) == SQLITE_DONE;
    if (!ok) *why = sqlite_error(db_.handle);
    sqlite3_reset(st);
    return ok;
  }

  void save(const std::string& key, const PrefValue* value) {
    std::string why;
    if (!persist(key, value, &why)) {
      spdlog::error("preferences {}: could not save '{}': {}; keeping it in memory for this run",
                    path_, key, why);
      unsaved_.insert(key);
      return;
    }
    if (unsaved_.empty()) return;
    unsaved_.erase(key);
    retry_unsaved();
  }

  // The disk took a write again: catch up on the ones it refused earlier.
  void retry_unsaved() {
    size_t before = unsaved_.size();
    for (auto it = unsaved_.begin(); it != unsaved_.end();) {
      std::optional<PrefValue> v = mem_->find(*it);
      std::string why;
      if (!persist(*it, v ? &*v : nullptr, &why)) {
        spdlog::error("preferences {}: still cannot save '{}': {}", path_, *it, why);
        break;
      }
      it = unsaved_.erase(it);
    }
    if (unsaved_.size() < before)
      spdlog::info("preferences {}: saved {} earlier change(s)", path_, before - unsaved_.size());
  }

  std::string path_;
  Db db_;
  Stmt upsert_, delete_;
  std::string unwritable_;  // why writes cannot even be attempted, if so
  std::unique_ptr<PreferenceStore> mem_ = make_memory_store();
  std::set<std::string> unsaved_;  // keys whose latest change is not on disk
};

}  // namespace

// The SQLite store at `path`; see the header for what happens to bad files.
namespace {
// Opening a store (looking at the file, setting a bad one aside, creating a fresh one) is done
// by one program at a time: the game and the prefs tool may start together, and one must not
// take the other's half-made store for a broken one.
class OpenLock {
 public:
  explicit OpenLock(const std::string& path) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~OpenLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  OpenLock(const OpenLock&) = delete;
  OpenLock& operator=(const OpenLock&) = delete;

 private:
  int fd_ = -1;
};
}  // namespace

std::unique_ptr<PreferenceStore> open_sqlite_store(const std::string& path) {
  make_parent_dirs(path);
  OpenLock lock(path);

  // SQLite silently drops a WAL that sits next to an empty or missing database: keep it instead.
  off_t size = 0;
  if (!exists(path, &size) || size == 0) {
    for (const char* s : {"-wal", "-journal"}) {
      off_t side = 0;
      if (exists(path + s, &side) && side > 0) {
        std::string aside = move_aside(path);
        spdlog::error(
            "preferences {}: found {}{} without its database; moved it to {}{} and started a "
            "fresh store",
            path, path, s, aside, s);
        break;
      }
    }
  }
  create_private_file(path);
  make_private(path);

  Db db;
  Probe p;
  std::string unwritable;
  if (std::string bad = header_problem(path); !bad.empty()) {
    p = not_ours(bad);
  } else {
    open_db(db, path, false);
    p = probe(db.handle, path);
  }
  if (p.kind == Probe::kFailed &&
      ((p.rc & 0xff) == SQLITE_READONLY || (p.rc & 0xff) == SQLITE_CANTOPEN ||
       (p.rc & 0xff) == SQLITE_PERM)) {
    // A read-only directory: SQLite cannot make its -shm, but the values can still be read.
    unwritable = p.why;
    open_db(db, path, true);
    p = probe(db.handle, path);
  }
  if (p.kind == Probe::kFailed)
    throw std::runtime_error(fmt::format("preferences {}: cannot read: {}", path, p.why));

  if (p.kind == Probe::kNotOurs) {
    db.close();
    std::string aside = move_aside(path);
    spdlog::error(
        "preferences {}: not a valid preference store ({}); moved it to {} and started a fresh "
        "store",
        path, p.why, aside);
    create_private_file(path);
    open_db(db, path, false);
    p = probe(db.handle, path);
    if (p.kind != Probe::kEmpty)
      throw std::runtime_error(
          fmt::format("preferences {}: cannot start a fresh store: {}", path, p.why));
    unwritable.clear();
  }
  sqlite3_db_config(db.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  if (!unwritable.empty() || sqlite3_db_readonly(db.handle, "main") == 1)
    spdlog::warn(
        "preferences {}: the store is read-only{}; changes made this run will not be saved", path,
        unwritable.empty() ? "" : fmt::format(" ({})", unwritable));

  if (unwritable.empty()) {
    std::string why;
    // Settings of the connection, not the file: set on every open.
    if (!exec(db.handle, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL", &why))
      unwritable = why;
    if (unwritable.empty() && p.kind == Probe::kEmpty) {
      std::string init = fmt::format(
          "BEGIN IMMEDIATE; {}; PRAGMA application_id = {}; PRAGMA user_version = {}; COMMIT",
          kCreateTable, kApplicationId, kSchemaVersion);
      if (!exec(db.handle, init.c_str(), &why)) {
        std::string ignored;
        exec(db.handle, "ROLLBACK", &ignored);
        unwritable = why;
      }
    }
    if (!unwritable.empty())
      spdlog::error(
          "preferences {}: cannot write to the store ({}); changes made this run will not be "
          "saved",
          path, unwritable);
  }
  return std::make_unique<SqliteStore>(path, std::move(db), std::move(p.values),
                                       std::move(unwritable));
}

}  // namespace eng
