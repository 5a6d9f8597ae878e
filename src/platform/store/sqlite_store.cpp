// Preference store on SQLite: values are read from memory; a frame's writes are one transaction
// committed at its end without waiting for the disk (WAL, no sync), and a background worker
// syncs the WAL (checkpointing it into the database) and takes the rolling backups. Files that
// are not our store are moved aside, never deleted; a store of a newer game is never written.
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/log/log.h"
#include "platform/store/preference_store.h"
#include "platform/store/store_worker.h"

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
  // kNewer: our store, written by a newer version of the game (values read when the table
  // still has the columns this build knows).
  enum Kind { kValid, kEmpty, kNotOurs, kNewer, kFailed } kind = kFailed;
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
Probe probe(sqlite3* db, const std::string& path, Log& log) {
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
  if (version > kSchemaVersion) p.kind = Probe::kNewer;
  else if (version != kSchemaVersion)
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
  if (p.kind == Probe::kNewer) {
    p.why = fmt::format("schema version {}, this version of the game reads version {}", version,
                        kSchemaVersion);
    if (found.empty() || !columns_ok) return p;  // nothing this build can read: defaults
  } else if (found.empty()) {
    return not_ours("the prefs table is missing");
  } else if (!columns_ok || n != std::size(kColumns)) {
    for (const auto& c : kColumns) wanted.push_back(fmt::format("{} {}", c.name, c.type));
    return not_ours(fmt::format("the prefs table has columns ({}), expected ({})",
                                fmt::join(found, ", "), fmt::join(wanted, ", ")));
  }

  if (p.kind != Probe::kNewer) {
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
        log.error(fmt::format(
            "preferences {}: key '{}' holds an unreadable value (kind {}); ignoring it", path,
            key, kind));
      }))
    return p;
  if (p.kind != Probe::kNewer) p.kind = Probe::kValid;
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

// Makes an empty database our store: the table, the application id and the schema version, in
// one transaction.
bool init_store(sqlite3* db, std::string* why) {
  std::string init =
      fmt::format("BEGIN IMMEDIATE; {}; PRAGMA application_id = {}; PRAGMA user_version = {}; COMMIT",
                  kCreateTable, kApplicationId, kSchemaVersion);
  if (exec(db, init.c_str(), why)) return true;
  std::string ignored;
  exec(db, "ROLLBACK", &ignored);
  return false;
}

using SteadyClock = std::chrono::steady_clock;

bool disk_full(sqlite3* db, int rc) {
  int err = db ? sqlite3_system_errno(db) : 0;
  return (rc & 0xff) == SQLITE_FULL || err == ENOSPC || err == EFBIG || err == EDQUOT;
}

std::string local_time_text(std::time_t t) {
  char stamp[32];
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  return stamp;
}

std::string backup_name(const std::string& path, int n) { return fmt::format("{}.backup-{}", path, n); }

// Makes a rename or a new file in `dir` durable.
void sync_dir_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Copies a file byte for byte, synced, with mode 0600.
bool copy_file(const std::string& from, const std::string& to, std::string* why) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *why = fmt::format("{}: {}", from, errno_text());
    return false;
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    *why = fmt::format("{}: {}", to, errno_text());
    ::close(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(out) != 0) ok = false;
  if (!ok) *why = fmt::format("{}: {}", to, errno_text());
  ::close(out);
  ::close(in);
  return ok;
}

// A checked copy made with SQLite's backup API, then the older copies shift down by one.
bool take_backup(sqlite3* source, const std::string& path, int kept, std::string* why) {
  const std::string fresh = path + ".backup-new";
  ::unlink(fresh.c_str());
  try {
    create_private_file(fresh);
  } catch (const std::runtime_error& e) {
    *why = e.what();
    return false;
  }
  Db dest;
  if (sqlite3_open_v2(fresh.c_str(), &dest.handle, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    *why = dest.handle ? sqlite_error(dest.handle) : "out of memory";
    return false;
  }
  sqlite3_extended_result_codes(dest.handle, 1);
  sqlite3_backup* b = sqlite3_backup_init(dest.handle, "main", source, "main");
  if (!b) {
    *why = sqlite_error(dest.handle);
    return false;
  }
  int rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) {
    *why = sqlite_error(dest.handle);
    ::unlink(fresh.c_str());
    return false;
  }
  Probe p;
  std::string check;
  query(dest.handle, "PRAGMA quick_check(1)", p,
        [&](sqlite3_stmt* st) { check = column_text(st, 0); });
  dest.close();
  if (check != "ok") {
    *why = "the copy does not pass the integrity check: " + check;
    ::unlink(fresh.c_str());
    return false;
  }
  for (int n = kept; n > 1; --n)
    if (exists(backup_name(path, n - 1)))
      std::rename(backup_name(path, n - 1).c_str(), backup_name(path, n).c_str());
  if (std::rename(fresh.c_str(), backup_name(path, 1).c_str()) != 0) {
    *why = errno_text();
    return false;
  }
  sync_dir_of(path);
  return true;
}


// Why a store does not save, as the log and the player's notice tell it.
constexpr const char* kDiskFull = "the disk is full";
constexpr const char* kNewerStore = "the store belongs to a newer version of the game";

class SqliteStore final : public PreferenceStore {
 public:
  // How the store may write: kWritable; kUnwritable for the run (read-only file or directory,
  // or a newer game's store); kWaiting when the disk refused (full) and a new try is due later.
  enum class Mode { kWritable, kUnwritable, kWaiting };

  SqliteStore(std::string path, Db&& db, std::map<std::string, PrefValue> values, Mode mode,
              std::string why, const SqliteStoreOptions& opts, Log* log)
      : path_(std::move(path)), mode_(mode), why_(std::move(why)), opts_(opts) {
    if (log) log_ = log;
    std::swap(db_.handle, db.handle);
    for (auto& [k, v] : values) {
      if (auto* i = std::get_if<int32_t>(&v))
        mem_->set_int(k, *i);
      else
        mem_->set_string(k, std::get<std::string>(v));
    }
    if (mode_ == Mode::kWritable) prepare();
    writable_ = mode_ == Mode::kWritable;
    last_backup_ = SteadyClock::now();
    auto work = [this] { background_work(); };
    worker_ = opts_.background_thread ? make_thread_worker(work) : make_loop_worker(work);
  }

  ~SqliteStore() override {
    flush();
    if (!dirty_.empty())
      log_->error(fmt::format("preferences {}: {} change(s) were never saved: {}", path_,
                              dirty_.size(), fmt::join(dirty_, ", ")));
    worker_->stop();
    emit_background_lines();
    bg_.close();
    if (db_.handle && mode_ == Mode::kWritable) {
      // The last close folds the WAL into the database: let it sync what it writes.
      std::string ignored;
      exec(db_.handle, "PRAGMA synchronous = FULL", &ignored);
    }
  }

  void set_log(Log* log) override { log_ = log ? log : &own_log_; }

  int32_t get_int(std::string_view key, int32_t fallback) const override {
    return mem_->get_int(key, fallback);
  }
  std::string get_string(std::string_view key, const std::string& fallback) const override {
    return mem_->get_string(key, fallback);
  }
  std::optional<PrefValue> find(const std::string& key) const override { return mem_->find(key); }
  std::map<std::string, PrefValue> all() const override { return mem_->all(); }

  void set_int(const std::string& key, int32_t value) override {
    mem_->set_int(key, value);
    dirty_.insert(key);
    fresh_changes_ = true;
    if (on_write) on_write(key, PrefValue(value));
  }

  void set_string(const std::string& key, const std::string& value) override {
    mem_->set_string(key, value);
    dirty_.insert(key);
    fresh_changes_ = true;
    if (on_write) on_write(key, PrefValue(value));
  }

  bool erase(const std::string& key) override {
    if (!mem_->erase(key)) return false;
    dirty_.insert(key);
    fresh_changes_ = true;
    return true;
  }

  void end_frame() override {
    emit_background_lines();
    worker_->poll();
    ask_for_backup();
    if (dirty_.empty()) return;
    if (mode_ == Mode::kUnwritable) {
      // Only a change since the last frame can be news to the log.
      if (fresh_changes_) report_refused(why_);
      fresh_changes_ = false;
      return;
    }
    // After a refusal: at once for new changes, else after a pause (a full disk, a lock).
    if (!fresh_changes_ && SteadyClock::now() < next_try_) return;
    commit(0);
  }

  bool flush() override {
    if (!dirty_.empty() && mode_ != Mode::kUnwritable) commit(kBusyTimeoutMs);
    if (!dirty_.empty() && mode_ == Mode::kUnwritable) report_refused(why_);
    ask_for_backup();
    if (mode_ == Mode::kWritable) worker_->drain();
    emit_background_lines();
    return dirty_.empty() && mode_ == Mode::kWritable && sync_ok_.load();
  }

  std::string saving_problem() const override {
    if (mode_ == Mode::kUnwritable)
      return why_ == kNewerStore ? "Not saving: saved by a newer Hop Rush\nUpdate the game to save again"
                                 : "Not saving: progress cannot be written\nWhat this run earns is not kept";
    std::string why = last_failure_;
    if (why.empty() && mode_ == Mode::kWaiting) why = why_;
    if (why.empty()) return {};
    if (why.rfind(kDiskFull, 0) == 0) return "Not saving: the disk is full\nProgress is kept and saved once there is room";
    return "Not saving right now\nThe game keeps trying and saves when it can";
  }

  void sync_soon(bool backup) override {
    if (mode_ != Mode::kWritable) return;
    if (backup) backup_after_commit_ = true;
    worker_->request(0);
  }

 private:
  // A backup asked for during a frame is of that frame's changes: it waits for their commit.
  void ask_for_backup() {
    if (!backup_after_commit_ || !dirty_.empty() || mode_ != Mode::kWritable) return;
    backup_after_commit_ = false;
    backup_wanted_ = true;
    worker_->request(0);
  }

  void prepare() {
    const unsigned flags = SQLITE_PREPARE_PERSISTENT;
    if (sqlite3_prepare_v3(
            db_.handle,
            "INSERT OR REPLACE INTO prefs (key, kind, ival, tval) VALUES (?1, ?2, ?3, ?4)", -1,
            flags, &upsert_.handle, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db_.handle, "DELETE FROM prefs WHERE key = ?1", -1, flags,
                           &delete_.handle, nullptr) != SQLITE_OK) {
      mode_ = Mode::kUnwritable;
      why_ = sqlite_error(db_.handle);
    }
    writable_ = mode_ == Mode::kWritable;
  }

  // Writes (or, with no value, deletes) one key inside the open transaction.
  bool persist(const std::string& key, const PrefValue* value) {
    sqlite3_stmt* st = value ? upsert_.handle : delete_.handle;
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
    sqlite3_reset(st);
    return ok;
  }

  // Every change not yet saved, as one transaction; waits up to `busy_ms` for another writer.
  void commit(int busy_ms) {
    fresh_changes_ = false;
    if (mode_ == Mode::kWaiting) {
      // Opening again costs more than a refused write: every two seconds at most.
      if (busy_ms == 0 && SteadyClock::now() < next_reopen_) return;
      if (!reopen()) {
        next_reopen_ = SteadyClock::now() + std::chrono::seconds(2);
        report_refused(why_);
        return;
      }
    }
    sqlite3_busy_timeout(db_.handle, busy_ms);
    char* msg = nullptr;
    int rc = sqlite3_exec(db_.handle, "BEGIN IMMEDIATE", nullptr, nullptr, &msg);
    sqlite3_free(msg);
    bool ok = rc == SQLITE_OK;
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
      std::optional<PrefValue> v = mem_->find(*it);
      ok = persist(*it, v ? &*v : nullptr);
    }
    if (ok) {
      rc = sqlite3_exec(db_.handle, "COMMIT", nullptr, nullptr, nullptr);
      ok = rc == SQLITE_OK;
    }
    if (!ok) {
      std::string why = sqlite_error(db_.handle);
      bool full = disk_full(db_.handle, sqlite3_extended_errcode(db_.handle));
      if (!sqlite3_get_autocommit(db_.handle))
        sqlite3_exec(db_.handle, "ROLLBACK", nullptr, nullptr, nullptr);
      next_try_ = SteadyClock::now() + std::chrono::milliseconds(500);
      if (full) why = std::string(kDiskFull) + ": " + why;
      report_refused(why);
      return;
    }
    if (!reported_.empty())
      log_->info(fmt::format("preferences {}: saved {} earlier change(s)", path_, reported_.size()));
    reported_.clear();
    dirty_.clear();
    last_failure_.clear();
    changed_since_backup_ = true;
    worker_->request(opts_.sync_delay);
    ask_for_backup();
  }

  // One line per failure streak and reason, naming the keys it leaves unsaved.
  void report_refused(const std::string& why) {
    std::vector<std::string> fresh;
    for (const auto& k : dirty_)
      if (reported_.insert(k).second) fresh.push_back(fmt::format("'{}'", k));
    if (fresh.empty() && why == last_failure_) return;
    if (fresh.empty())
      for (const auto& k : dirty_) fresh.push_back(fmt::format("'{}'", k));
    last_failure_ = why;
    log_->error(fmt::format("preferences {}: could not save {}: {}; keeping {} in memory for this "
                            "run{}",
                            path_, fmt::join(fresh, ", "), why, fresh.size() == 1 ? "it" : "them",
                            mode_ == Mode::kUnwritable ? "" : " and trying again"));
  }

  // After a refusal at open (a full disk): a writable connection, once the disk has room.
  bool reopen() {
    Db db;
    try {
      open_db(db, path_, false);
    } catch (const std::runtime_error&) {
      return false;
    }
    Probe p;
    int64_t app_id = -1;
    std::string why;
    if (!query(db.handle, "PRAGMA application_id", p,
               [&](sqlite3_stmt* st) { app_id = sqlite3_column_int64(st, 0); }))
      return false;
    if (app_id == 0) {
      if (!init_store(db.handle, &why)) return false;
    } else if (app_id != kApplicationId) {
      return false;
    }
    if (!exec(db.handle, kConnectionSetup, &why)) return false;
    sqlite3_db_config(db.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    std::swap(db_.handle, db.handle);
    mode_ = Mode::kWritable;
    prepare();
    if (mode_ != Mode::kWritable) return false;
    log_->info(fmt::format("preferences {}: the store can be written again; saving {} change(s)",
                           path_, dirty_.size()));
    return true;
  }

 public:
  // Settings of the writing connection: commits reach the OS at once (they survive a kill)
  // and the disk later, from the background sync; the frame never checkpoints.
  static constexpr const char* kConnectionSetup =
      "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; PRAGMA wal_autocheckpoint = 0";

 private:
  // --- the background side: its own connection, never touched by the frame ---

  void background_work() {
    if (!writable_) return;
    if (!bg_.handle) {
      try {
        open_db(bg_, path_, false);
      } catch (const std::runtime_error& e) {
        background_line(true, e.what());
        sync_ok_ = false;
        return;
      }
      sqlite3_db_config(bg_.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      std::string why;
      exec(bg_.handle, "PRAGMA synchronous = FULL; PRAGMA wal_autocheckpoint = 0", &why);
    }
    bool ok = sync_wal();
    if (ok != sync_ok_.load()) {
      if (!ok)
        background_line(true, fmt::format("preferences {}: cannot sync the store to the disk: {}",
                                          path_, sqlite_error(bg_.handle)));
      else
        background_line(false, fmt::format("preferences {}: the store syncs again", path_));
    }
    sync_ok_ = ok;
    auto now = SteadyClock::now();
    // A request waits for changes to back up (those of the frame that asked are committed
    // at its end).
    bool due = backup_wanted_.load() ||
               now - last_backup_ >= std::chrono::duration<double>(opts_.backup_interval);
    if (ok && due && changed_since_backup_.exchange(false)) {
      backup_wanted_ = false;
      last_backup_ = now;
      std::string why;
      if (!take_backup(bg_.handle, path_, opts_.backups_kept, &why)) {
        changed_since_backup_ = true;
        background_line(true, fmt::format("preferences {}: backup failed: {}", path_, why));
      }
    }
  }

  // Checkpoints what it can and makes every committed transaction durable.
  bool sync_wal() {
    int log_frames = 0, done = 0;
    int rc = sqlite3_wal_checkpoint_v2(bg_.handle, "main", SQLITE_CHECKPOINT_PASSIVE, &log_frames,
                                       &done);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY) return false;
    // A checkpoint held back by a reader has not synced the WAL: do it here.
    sqlite3_file* wal = nullptr;
    if (sqlite3_file_control(bg_.handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) == SQLITE_OK &&
        wal && wal->pMethods)
      return wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL) == SQLITE_OK;
    return true;
  }

  // Lines from the background wait for the frame: the log reaches the trace, which is the
  // frame's.
  void background_line(bool error, std::string text) {
    std::lock_guard lock(bg_lines_mu_);
    bg_lines_.push_back({error, std::move(text)});
  }
  void emit_background_lines() {
    std::vector<std::pair<bool, std::string>> lines;
    {
      std::lock_guard lock(bg_lines_mu_);
      lines.swap(bg_lines_);
    }
    for (auto& [error, text] : lines) error ? log_->error(text) : log_->info(text);
  }

  std::string path_;
  Db db_;
  Stmt upsert_, delete_;
  Mode mode_;
  std::string why_;  // kUnwritable / kWaiting: why
  SqliteStoreOptions opts_;
  Log own_log_;
  Log* log_ = &own_log_;
  std::unique_ptr<PreferenceStore> mem_ = make_memory_store();
  std::set<std::string> dirty_;     // keys whose latest change is not committed
  std::set<std::string> reported_;  // of those, the ones a log line has named
  std::string last_failure_;
  SteadyClock::time_point next_try_{};
  bool fresh_changes_ = false;  // written since the last try
  bool backup_after_commit_ = false;
  SteadyClock::time_point next_reopen_{};

  Db bg_;
  std::atomic<bool> writable_{false};  // mode_ == kWritable, for the background side
  std::atomic<bool> sync_ok_{true}, backup_wanted_{false}, changed_since_backup_{false};
  SteadyClock::time_point last_backup_;  // background side only (set before it starts)
  std::mutex bg_lines_mu_;
  std::vector<std::pair<bool, std::string>> bg_lines_;
  std::unique_ptr<StoreWorker> worker_;  // last: stopped before the rest goes
};

}  // namespace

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

// The newest backup that holds a valid store, copied over `path`; says which, or "" if none.
std::string restore_backup(const std::string& path, int kept, Log& log) {
  for (int n = 1; n <= kept; ++n) {
    std::string name = backup_name(path, n);
    struct stat st {};
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !header_problem(name).empty())
      continue;
    Db db;
    Probe p;
    try {
      open_db(db, name, true);
      p = probe(db.handle, name, log);
    } catch (const std::runtime_error&) {
      continue;
    }
    db.close();
    if (p.kind != Probe::kValid) continue;
    std::string why;
    if (!copy_file(name, path, &why)) {
      log.error(fmt::format("preferences {}: cannot restore the backup {}: {}", path, name, why));
      ::unlink(path.c_str());
      continue;
    }
    sync_dir_of(path);
    return fmt::format("restored the backup {} made {} ({} value(s))", name,
                       local_time_text(st.st_mtime), p.values.size());
  }
  return {};
}

bool primary_is(int rc, std::initializer_list<int> codes) {
  for (int c : codes)
    if ((rc & 0xff) == c) return true;
  return false;
}
}  // namespace

std::unique_ptr<PreferenceStore> open_sqlite_store(const std::string& path,
                                                   const SqliteStoreOptions& opts, Log* log_in) {
  Log own_log;
  Log& log = log_in ? *log_in : own_log;
  using Mode = SqliteStore::Mode;
  make_parent_dirs(path);
  OpenLock lock(path);

  // SQLite silently drops a WAL that sits next to an empty or missing database: keep it instead.
  off_t size = 0;
  if (!exists(path, &size) || size == 0) {
    for (const char* s : {"-wal", "-journal"}) {
      off_t side = 0;
      if (exists(path + s, &side) && side > 0) {
        std::string aside = move_aside(path);
        log.error(fmt::format(
            "preferences {}: found {}{} without its database; moved it to {}{} and started a "
            "fresh store",
            path, path, s, aside, s));
        break;
      }
    }
  }
  create_private_file(path);
  make_private(path);

  Db db;
  Probe p;
  Mode mode = Mode::kWritable;
  std::string unwritable;
  if (std::string bad = header_problem(path); !bad.empty()) {
    p = not_ours(bad);
  } else {
    open_db(db, path, false);
    p = probe(db.handle, path, log);
  }
  if (p.kind == Probe::kFailed && primary_is(p.rc, {SQLITE_READONLY, SQLITE_CANTOPEN, SQLITE_PERM})) {
    // A read-only directory: SQLite cannot make its -shm, but the values can still be read.
    mode = Mode::kUnwritable;
    unwritable = p.why;
    open_db(db, path, true);
    p = probe(db.handle, path, log);
  } else if (p.kind == Probe::kFailed &&
             primary_is(p.rc, {SQLITE_IOERR, SQLITE_FULL, SQLITE_NOMEM})) {
    // Most often a full disk: the shared-memory index cannot grow. Read through an index in
    // private memory instead (that takes the file for this connection alone, so only to read
    // it), else the database file without its WAL.
    bool full = disk_full(db.handle, p.rc);
    std::string first = p.why;
    std::string how;
    open_db(db, path, false);
    std::string ignored;
    exec(db.handle, "PRAGMA locking_mode = EXCLUSIVE", &ignored);
    p = probe(db.handle, path, log);
    if (p.kind == Probe::kFailed) {
      open_db(db, path, true);
      p = probe(db.handle, path, log);
      how = " (read without its WAL: the latest changes may be missing)";
    }
    if (p.kind == Probe::kValid || p.kind == Probe::kEmpty) {
      db.close();
      mode = Mode::kWaiting;
      unwritable = full ? kDiskFull : first;
      log.error(fmt::format(
          "preferences {}: {}: the saved progress is read{} but nothing can be saved now ({}); "
          "the game runs from memory and saves again once there is room",
          path, full ? "the disk is full" : "the store cannot be written", how, first));
      return std::make_unique<SqliteStore>(path, std::move(db), std::move(p.values), mode,
                                           unwritable, opts, log_in);
    }
  }
  if (p.kind == Probe::kFailed)
    throw std::runtime_error(fmt::format("preferences {}: cannot read: {}", path, p.why));

  if (p.kind == Probe::kNewer) {
    // Never written, never checkpointed, never set aside: the newer game keeps its progress.
    db.close();
    log.error(fmt::format(
        "preferences {}: the store was saved by a newer version of the game ({}); update the "
        "game to play on with it. The store is left as it is and nothing is saved this run",
        path, p.why));
    return std::make_unique<SqliteStore>(path, std::move(db), std::move(p.values),
                                         Mode::kUnwritable, kNewerStore, opts,
                                         log_in);
  }

  if (p.kind == Probe::kNotOurs) {
    db.close();
    std::string aside = move_aside(path);
    std::string restored = restore_backup(path, opts.backups_kept, log);
    log.error(fmt::format(
        "preferences {}: not a valid preference store ({}); moved it to {} and {}", path, p.why,
        aside, restored.empty() ? "started a fresh store" : restored));
    create_private_file(path);
    open_db(db, path, false);
    p = probe(db.handle, path, log);
    if (p.kind != (restored.empty() ? Probe::kEmpty : Probe::kValid))
      throw std::runtime_error(
          fmt::format("preferences {}: cannot start a fresh store: {}", path, p.why));
    mode = Mode::kWritable;
    unwritable.clear();
  }
  sqlite3_db_config(db.handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  if (mode == Mode::kUnwritable || sqlite3_db_readonly(db.handle, "main") == 1) {
    log.warning(fmt::format(
        "preferences {}: the store is read-only{}; changes made this run will not be saved", path,
        unwritable.empty() ? "" : fmt::format(" ({})", unwritable)));
    if (unwritable.empty()) unwritable = "the store is read-only";
    mode = Mode::kUnwritable;
  }

  if (mode == Mode::kWritable) {
    std::string why;
    // Settings of the connection, not the file: set on every open.
    if (!exec(db.handle, SqliteStore::kConnectionSetup, &why)) unwritable = why;
    if (unwritable.empty() && p.kind == Probe::kEmpty && !init_store(db.handle, &why))
      unwritable = why;
    if (!unwritable.empty()) {
      log.error(fmt::format(
          "preferences {}: cannot write to the store ({}); changes made this run will not be "
          "saved",
          path, unwritable));
      mode = Mode::kUnwritable;
    }
  }
  return std::make_unique<SqliteStore>(path, std::move(db), std::move(p.values), mode,
                                       std::move(unwritable), opts, log_in);
}

bool backup_store(const std::string& path, int kept, std::string* why) {
  Db db;
  try {
    open_db(db, path, false);
  } catch (const std::runtime_error& e) {
    *why = e.what();
    return false;
  }
  return take_backup(db.handle, path, kept, why);
}

void make_dir_private(const std::string& dir, Log& log) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0) return;
  if (chmod(dir.c_str(), st.st_mode & 07700) != 0) {
    log.warning(fmt::format("data directory {} is open to other users (mode {:04o}) and cannot "
                            "be made private: {}",
                            dir, st.st_mode & 07777, errno_text()));
    return;
  }
  log.info(fmt::format("data directory {}: made private to its owner (mode {:04o}, was {:04o})",
                       dir, st.st_mode & 07700, st.st_mode & 07777));
}

}  // namespace eng
