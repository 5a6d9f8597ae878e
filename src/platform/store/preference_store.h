// Saved progress: int and text values under text keys.
// Reads come from memory. A frame's writes are committed together at the end of the frame
// (end_frame), so that a kill never keeps half of them; the disk sync happens off the frame.
#pragma once
#include "platform/device/jobs.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace eng {

class Log;
using PrefValue = std::variant<int32_t, std::string>;

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  // The stored int, or the fallback when the key is missing (or holds text).
  virtual int32_t get_int(std::string_view key, int32_t fallback = 0) const = 0;
  // The stored text, or the fallback when the key is missing (or holds an int).
  virtual std::string get_string(std::string_view key, const std::string& fallback = "") const = 0;
  // Stores the value, replacing any earlier one; visible to every later read at once.
  virtual void set_int(const std::string& key, int32_t value) = 0;
  virtual void set_string(const std::string& key, const std::string& value) = 0;
  // Tools only (the prefs command): the raw value, removal, and the sorted contents.
  virtual std::optional<PrefValue> find(const std::string& key) const = 0;
  virtual bool erase(const std::string& key) = 0;
  virtual std::map<std::string, PrefValue> all() const = 0;
  // Commits every change since the last call as one transaction (the engine calls it at the
  // end of each frame). Once it returns with nothing uncommitted the changes survive a kill of
  // the process; a power cut may still take the last moments until the background sync has run.
  virtual void end_frame() {}
  // True while a change has not been committed yet: a refused write, or a frame that ended
  // while the background sync was starting the store's next log (that frame's changes are
  // committed, together, at the end of the next one).
  virtual bool has_uncommitted() const { return false; }
  // Commits and syncs everything now, waiting for the disk; true when every change is on disk.
  virtual bool flush() { return true; }
  // Asks the background sync to run now rather than after its short wait (pause, focus loss,
  // scene switches) and, with `backup`, to take a backup copy (a level completed).
  virtual void sync_soon(bool backup = false) { (void)backup; }
  // Where diagnostic lines go (the engine's log once there is an engine).
  virtual void set_log(Log* log) { (void)log; }
  // What keeps progress from being saved now, for the player: a heading and a line of what it
  // means, split by a line break ("" while it saves as it should). A full disk, a store of a
  // newer version of the game, a store that cannot be written. The window shows it; the
  // details are in the log.
  virtual std::string saving_problem() const { return {}; }

  // Called after every write with the key and value (the trace listens here).
  std::function<void(const std::string&, const PrefValue&)> on_write;

  // Bumped by every write and removal: a reader that polls keys every frame may skip a frame
  // in which nothing was written since it last looked.
  uint64_t revision() const { return revision_; }

 protected:
  void bump_revision() { ++revision_; }

 private:
  uint64_t revision_ = 0;
};

// For a reader that polls keys every frame: whether the store was written since it last read
// them (a new watch has read nothing yet).
class StoreWatch {
 public:
  bool written_since_read(const PreferenceStore& s) const { return s.revision() != read_at_; }
  void read(const PreferenceStore& s) { read_at_ = s.revision(); }
  void forget() { read_at_ = ~uint64_t(0); }

 private:
  uint64_t read_at_ = ~uint64_t(0);
};

// A store that lives in memory only (tests).
std::unique_ptr<PreferenceStore> make_memory_store();

// A store the program must not use: a symbolic link where the store or its lock file should be.
// The command refuses to start, saying why (status 2).
struct StoreRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// The store is held by another copy of the game (SqliteStoreOptions::one_game).
struct StoreInUse : StoreRefused {
  using StoreRefused::StoreRefused;
};

struct SqliteStoreOptions {
  // How long the background sync waits after a commit to gather later ones (seconds).
  double sync_delay = 0.25;
  // Backups: at most one per this many seconds of changes, besides those asked for.
  double backup_interval = 60;
  int backups_kept = 3;
  // Run the sync and backups on a thread of their own; false runs them at end_frame on the
  // caller's thread (builds without threads: the browser's).
  bool background_thread = kHasThreads;
  // The game's own store: held for this program alone while it is open. A second program
  // asking the same is refused (StoreInUse): each copy plays from its own memory and would
  // overwrite what the other saved. Tools (the prefs command) leave it false and share the file.
  bool one_game = false;
};

// The SQLite store at `path` (created with mode 0600 if missing). A file that is not a
// valid store is moved aside to `<path>.corrupt-<timestamp>` with an error in the log, and the
// newest good backup (`<path>.backup-1` to `-3`) is restored, else a fresh store is used. A
// store of a newer version of the game is read and left untouched. A missing or empty store
// beside a good backup gets that backup back. A store that can be read but not written (full
// disk, read-only) runs from memory and saves again when it can. Never throws for a bad file;
// throws StoreRefused for a symbolic link (never followed) or a store in use by another game,
// std::runtime_error when no store can be had at all.
std::unique_ptr<PreferenceStore> open_sqlite_store(const std::string& path,
                                                   const SqliteStoreOptions& options = {},
                                                   Log* log = nullptr);

// One backup of the store at `path` as the background worker takes it: a checked copy made with
// SQLite's backup API becomes `<path>.backup-1`, the older ones move down, `kept` are kept.
bool backup_store(const std::string& path, int kept, std::string* why);

// Takes group and other permissions off the data directory, with a log line when it did.
void make_dir_private(const std::string& dir, Log& log);

}  // namespace eng
