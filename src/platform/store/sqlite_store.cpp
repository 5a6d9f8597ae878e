// Preference store on SQLite: values are read from memory; a frame's writes are one transaction
// committed at its end without waiting for the disk (WAL, synced off the frame), and a background worker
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
#include <filesystem>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/log/log.h"
#include "platform/store/preference_store.h"
#include "platform/store/store_worker.h"
#include "platform/store/sqlite_common.h"

namespace eng {
namespace sqlite_detail {

namespace {
bool iequals(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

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
}  // namespace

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

void open_db(Db& db, const std::string& path, bool immutable) {
  db.close();
  int rc = immutable ? sqlite3_open_v2(("file:" + uri_escape(path) + "?immutable=1").c_str(),
                                       &db.handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, nullptr)
                     : sqlite3_open_v2(path.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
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

bool init_store(sqlite3* db, std::string* why) {
  std::string init =
      fmt::format("BEGIN IMMEDIATE; {}; PRAGMA application_id = {}; PRAGMA user_version = {}; COMMIT",
                  kCreateTable, kApplicationId, kSchemaVersion);
  if (exec(db, init.c_str(), why)) return true;
  std::string ignored;
  exec(db, "ROLLBACK", &ignored);
  return false;
}

bool disk_full(sqlite3* db, int rc) {
  int err = db ? sqlite3_system_errno(db) : 0;
  return (rc & 0xff) == SQLITE_FULL || err == ENOSPC || err == EFBIG || err == EDQUOT;
}

}  // namespace sqlite_detail

namespace {
using namespace sqlite_detail;
using SteadyClock = std::chrono::steady_clock;


// Why a store does not save, as the log and the player's notice tell it.
constexpr const char* kDiskFull = "the disk is full";
constexpr const char* kNewerStore = "the store belongs to a newer version of the game";

class SqliteStore final : public PreferenceStore {
 public:
  // How the store may write: kWritable; kUnwritable for the run (read-only file or directory,
  // or a newer game's store); kWaiting when the disk refused (full) and a new try is due later.
  enum class Mode { kWritable, kUnwritable, kWaiting };

  // `unsaved`: the values are not in the file yet (a backup that could not be put in place):
  // every one of them is saved once the store can be written.
  SqliteStore(std::string path, Db&& db, std::map<std::string, PrefValue> values, Mode mode,
              std::string why, const SqliteStoreOptions& opts, Log* log, bool unsaved = false)
      : path_(std::move(path)), mode_(mode), why_(std::move(why)), opts_(opts) {
    if (log) log_ = log;
    std::swap(db_.handle, db.handle);
    for (auto& [k, v] : values) {
      if (unsaved) dirty_.insert(k);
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
  // Keeps the one-game lock for as long as the store is open.
  void hold(std::unique_ptr<InUseLock> lock) { in_use_ = std::move(lock); }

  int32_t get_int(std::string_view key, int32_t fallback) const override {
    return mem_->get_int(key, fallback);
  }
  std::string get_string(std::string_view key, const std::string& fallback) const override {
    return mem_->get_string(key, fallback);
  }
  std::optional<PrefValue> find(const std::string& key) const override { return mem_->find(key); }
  std::map<std::string, PrefValue> all() const override { return mem_->all(); }

  void set_int(const std::string& key, int32_t value) override { set(key, PrefValue(value)); }
  void set_string(const std::string& key, const std::string& value) override { set(key, PrefValue(value)); }

  bool erase(const std::string& key) override {
    if (!mem_->erase(key)) return false;
    bump_revision();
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

  bool has_uncommitted() const override { return !dirty_.empty(); }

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
  // A value the file already holds (the key has no change waiting) needs no commit: a game that
  // writes its settings again at every start then touches neither the file nor the disk.
  void set(const std::string& key, const PrefValue& value) {
    const bool same = !dirty_.count(key) && mem_->find(key) == value;
    if (auto* i = std::get_if<int32_t>(&value)) mem_->set_int(key, *i);
    else mem_->set_string(key, std::get<std::string>(value));
    bump_revision();
    if (!same) {
      dirty_.insert(key);
      fresh_changes_ = true;
    }
    if (on_write) on_write(key, value);
  }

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
    // The background side may be starting the next log generation (a few milliseconds of disk
    // sync under the write lock): the frame does not wait for it but commits at its next end.
    std::unique_lock starting(log_start_mu_, std::try_to_lock);
    if (!starting.owns_lock()) {
      if (busy_ms == 0) {
        fresh_changes_ = true;
        return;
      }
      starting.lock();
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
  // NORMAL, not OFF: with OFF SQLite skips the sync of a restarted WAL's header, and a disk
  // that reorders writes can then replay the old generation's frames after a power cut. The
  // commits themselves still wait for no disk; the header's sync happens on the background
  // side (start_next_log).
  static constexpr const char* kConnectionSetup =
      "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 0";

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
        wal && wal->pMethods && wal->pMethods->xSync(wal, SQLITE_SYNC_NORMAL) != SQLITE_OK)
      return false;
    if (rc == SQLITE_OK && log_frames > 0 && done == log_frames) start_next_log();
    return true;
  }

  // Everything in the WAL is in the database now, so the next commit starts the WAL over, and
  // the new generation's header must reach the disk before any of its frames can (else a disk
  // that reorders writes may replay frames of the old generation over newer pages after a power
  // cut). The writer syncs that header itself (synchronous=NORMAL); starting the generation
  // here, with a commit that rewrites the header page to what it holds, keeps that sync off the
  // frame.
  void start_next_log() {
    std::lock_guard starting(log_start_mu_);
    sqlite3_busy_timeout(bg_.handle, 0);
    std::string why;
    const std::string sql = fmt::format("BEGIN IMMEDIATE; PRAGMA user_version = {}; COMMIT", kSchemaVersion);
    if (!exec(bg_.handle, sql.c_str(), &why)) {
      std::string ignored;
      exec(bg_.handle, "ROLLBACK", &ignored);
    }
    sqlite3_busy_timeout(bg_.handle, kBusyTimeoutMs);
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

  std::unique_ptr<InUseLock> in_use_;  // first: let go of after everything else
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
  std::mutex log_start_mu_;  // held by a commit, and by the background starting a WAL generation
  std::vector<std::pair<bool, std::string>> bg_lines_;
  std::unique_ptr<StoreWorker> worker_;  // last: stopped before the rest goes
};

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
  struct stat link {};
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(path, ec);
    throw StoreRefused(fmt::format(
        "preferences {}: it is a symbolic link (to {}); the game saves only into a real file "
        "there and does not follow it: put the file itself in its place",
        path, ec ? "somewhere it cannot read" : target.string()));
  }
  std::unique_ptr<InUseLock> in_use;
  if (opts.one_game) in_use = std::make_unique<InUseLock>(path);
  OpenLock lock(path);
  if (lock.refused()) throw StoreRefused(fmt::format("preferences {}: {}", path, lock.why()));
  if (lock.held()) clear_leftovers(path);

  // SQLite silently drops a WAL that sits next to an empty or missing database: keep it instead.
  off_t size = 0;
  const bool was_missing = !exists(path, &size);
  if (was_missing || size == 0) {
    for (const char* s : {"-wal", "-journal"}) {
      off_t side = 0;
      if (exists(path + s, &side) && side > 0) {
        std::string aside = move_aside(path);
        log.error(fmt::format(
            "preferences {}: found {}{} without its database; moved it to {}{}",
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
      auto store = std::make_unique<SqliteStore>(path, std::move(db), std::move(p.values), mode,
                                                 unwritable, opts, log_in);
      store->hold(std::move(in_use));
      return store;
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
    auto store = std::make_unique<SqliteStore>(path, std::move(db), std::move(p.values),
                                               Mode::kUnwritable, kNewerStore, opts, log_in);
    store->hold(std::move(in_use));
    return store;
  }

  // A store set aside, or one that is missing or holds nothing while backups are there (a
  // kill between setting aside and restoring, a store deleted or truncated): the newest good
  // backup takes its place.
  std::string gone;
  if (p.kind == Probe::kNotOurs) {
    db.close();
    gone = fmt::format("not a valid preference store ({}); moved it to {}", p.why, move_aside(path));
  } else if (p.kind == Probe::kEmpty && mode == Mode::kWritable) {
    gone = was_missing ? "the store is missing" : size == 0 ? "the store is empty (0 bytes)" : "the store holds nothing";
  }
  if (!gone.empty()) {
    db.close();
    const bool bad = p.kind == Probe::kNotOurs;
    Restored r = restore_backup(path, opts.backups_kept, log);
    if (!r.found && !bad) {
      open_db(db, path, false);  // a first start: the fresh store as it is
    } else if (r.found && !r.copied) {
      // Most often a full disk: play on from the backup in memory and save it all once there is
      // room; until then a kill leaves the store as it is, and the next start restores again.
      try {
        create_private_file(path);
      } catch (const std::runtime_error&) {
      }
      const bool full = r.why.find(std::strerror(ENOSPC)) != std::string::npos ||
                        r.why.find(std::strerror(EFBIG)) != std::string::npos ||
                        r.why.find(std::strerror(EDQUOT)) != std::string::npos;
      log.error(fmt::format(
          "preferences {}: {}; {} cannot be put in its place ({}): the game runs from it in memory "
          "and saves once {}",
          path, gone, r.said, r.why, full ? "there is room" : "the store can be written"));
      auto store = std::make_unique<SqliteStore>(path, Db(), std::move(r.values), Mode::kWaiting,
                                                 full ? kDiskFull : r.why, opts, log_in, true);
      store->hold(std::move(in_use));
      return store;
    } else {
      log.error(fmt::format("preferences {}: {} and {}", path, gone,
                            r.found ? "restored " + r.said : "started a fresh store"));
      create_private_file(path);
      open_db(db, path, false);
      p = probe(db.handle, path, log);
      if (p.kind != (r.found ? Probe::kValid : Probe::kEmpty))
        throw std::runtime_error(
            fmt::format("preferences {}: cannot start a fresh store: {}", path, p.why));
    }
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
    if (!unwritable.empty() && disk_full(db.handle, sqlite3_extended_errcode(db.handle))) {
      // A first start on a full disk: the store is made once there is room.
      log.error(fmt::format(
          "preferences {}: the disk is full: nothing can be saved now ({}); the game runs from "
          "memory and saves again once there is room",
          path, unwritable));
      db.close();
      mode = Mode::kWaiting;
      unwritable = kDiskFull;
    } else if (!unwritable.empty()) {
      log.error(fmt::format(
          "preferences {}: cannot write to the store ({}); changes made this run will not be "
          "saved",
          path, unwritable));
      mode = Mode::kUnwritable;
    }
  }
  auto store = std::make_unique<SqliteStore>(path, std::move(db), std::move(p.values), mode,
                                             std::move(unwritable), opts, log_in);
  store->hold(std::move(in_use));
  return store;
}

}  // namespace eng
