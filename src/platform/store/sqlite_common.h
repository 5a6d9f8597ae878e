// What the SQLite store's two halves share: the store file's handles and constants, the look at
// a database that tells our store from anything else, and the file operations on the store and
// its neighbours. The frame's store lives in sqlite_store.cpp; opening, setting bad files aside,
// restoring and taking backups in sqlite_recovery.cpp. Not for use outside platform/store.
#pragma once
#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/store/preference_store.h"

namespace eng {
class Log;
namespace sqlite_detail {

// 'HRPF' in the header tells our file apart from any other SQLite database.
inline constexpr int32_t kApplicationId = 0x48525046;
inline constexpr int32_t kSchemaVersion = 1;
// Long enough to ride out a `prefs set` from another process; a stuck lock costs a hitch, not a
// hang.
inline constexpr int kBusyTimeoutMs = 1000;  // another program (the prefs tool, a second start) may hold the lock
inline constexpr int kKindInt = 0;
inline constexpr int kKindText = 1;

inline constexpr const char* kCreateTable =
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
inline constexpr Column kColumns[] = {{"key", "TEXT", true, true},
                               {"kind", "INTEGER", true, false},
                               {"ival", "INTEGER", false, false},
                               {"tval", "TEXT", false, false}};

// Leftovers of a database that belong with it wherever it goes.
inline constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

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

inline std::string sqlite_error(sqlite3* db) {
  return fmt::format("{} (sqlite code {})", sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

inline bool is_corruption(int rc) {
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

inline Probe not_ours(std::string why) { return {Probe::kNotOurs, std::move(why), SQLITE_OK, {}}; }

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

inline std::string column_text(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

// Checks that `db` holds our store (or nothing yet) and reads its values. Only reads.
Probe probe(sqlite3* db, const std::string& path, Log& log);
bool exists(const std::string& path, off_t* size = nullptr);
// Garbage is told apart before SQLite opens it: SQLite would first wipe a leftover -shm.
std::string header_problem(const std::string& path);
std::string errno_text();
// Keeps the save and its leftovers private to the player (the db may be read-only on purpose).
void make_private(const std::string& path);
// Creates the missing directories on the way to `path`, private to the player.
void make_parent_dirs(const std::string& path);
// Creates an empty file with mode 0600 so SQLite (and its -wal/-shm, which copy the mode) never
// make a world-readable save.
void create_private_file(const std::string& path);
// Opens read-write, or (immutable) read-only without needing to write anything next to the file.
void open_db(Db& db, const std::string& path, bool immutable);
bool exec(sqlite3* db, const char* sql, std::string* why);
// Makes an empty database our store: the table, the application id and the schema version, in
// one transaction.
bool init_store(sqlite3* db, std::string* why);
bool disk_full(sqlite3* db, int rc);
std::string local_time_text(std::time_t t);
std::string backup_name(const std::string& path, int n);
// Makes a rename or a new file in `dir` durable.
void sync_dir_of(const std::string& path);
// A checked copy made with SQLite's backup API, then the older copies shift down by one.
bool take_backup(sqlite3* source, const std::string& path, int kept, std::string* why);
// Moves `path` and its leftovers to `<path>.corrupt-<time>[-n]`; returns that name.
std::string move_aside(const std::string& path);
// The newest backup that holds a valid store, put in the place of `path` (a copy beside it, then
// a rename: safe against a kill at any moment).
struct Restored {
  bool found = false;   // a good backup was there
  bool copied = false;  // and it is in place now (else it could not be copied: a full disk)
  std::string said;     // which backup, from when, how many values
  std::string why;      // why it could not be copied
  std::map<std::string, PrefValue> values;  // the backup's values, put in place or not
};
Restored restore_backup(const std::string& path, int kept, Log& log);
// Each file operation of setting aside, restoring and backing up calls step() first, naming
// it; tests set a hook there that ends the process at a chosen step, as a kill would.
using StepHook = void (*)(const char* what);
void set_step_hook(StepHook hook);
void step(const char* what);

// Removes what a killed restore or backup left beside the store (under the open lock).
void clear_leftovers(const std::string& path);

// Opening a store (looking at the file, setting a bad one aside, creating a fresh one) is done
// by one program at a time: the game and the prefs tool may start together, and one must not
// take the other's half-made store for a broken one.
class OpenLock {
 public:
  explicit OpenLock(const std::string& path);
  ~OpenLock();
  OpenLock(const OpenLock&) = delete;
  OpenLock& operator=(const OpenLock&) = delete;
  bool held() const { return fd_ >= 0; }
  // The lock file is a symbolic link: never followed, the store is not opened.
  bool refused() const { return refused_; }
  const std::string& why() const { return why_; }  // when not held

 private:
  int fd_ = -1;
  bool refused_ = false;
  std::string why_;
};

// One game at a time on a store: `<path>.in-use`, locked for as long as the game runs (the lock
// goes with the process, however it ends) and holding its process id for the next one's
// message. Throws StoreInUse while another program holds it, StoreRefused when the lock file is
// a symbolic link.
class InUseLock {
 public:
  explicit InUseLock(const std::string& path);
  ~InUseLock();
  InUseLock(const InUseLock&) = delete;
  InUseLock& operator=(const InUseLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace sqlite_detail
}  // namespace eng
