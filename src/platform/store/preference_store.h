// Saved progress: int and text values under text keys.
// Reads come from memory; every write reaches persistent storage before it returns
// (or is logged as failed and kept in memory for the run).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace eng {

using PrefValue = std::variant<int32_t, std::string>;

class PreferenceStore {
 public:
  virtual ~PreferenceStore() = default;
  // The stored int, or the fallback when the key is missing (or holds text).
  virtual int32_t get_int(const std::string& key, int32_t fallback = 0) const = 0;
  // The stored text, or the fallback when the key is missing (or holds an int).
  virtual std::string get_string(const std::string& key, const std::string& fallback = "") const = 0;
  // Stores the value, replacing any earlier one; visible to every later read at once.
  virtual void set_int(const std::string& key, int32_t value) = 0;
  virtual void set_string(const std::string& key, const std::string& value) = 0;
  // Tools only (the prefs command): the raw value, removal, and the sorted contents.
  virtual std::optional<PrefValue> find(const std::string& key) const = 0;
  virtual bool erase(const std::string& key) = 0;
  virtual std::map<std::string, PrefValue> all() const = 0;
  // Tries again to save what could not be saved; true when every change is on disk.
  virtual bool flush() { return true; }

  // Called after every write with the key and value (the trace listens here).
  std::function<void(const std::string&, const PrefValue&)> on_write;
};

// A store that lives in memory only (tests).
std::unique_ptr<PreferenceStore> make_memory_store();

// The SQLite store at `path` (created with mode 0600 if missing). A file that is not a
// valid store is moved aside to `<path>.corrupt-<timestamp>` with an error in the log and a
// fresh store is used. Never throws for a bad file; throws std::runtime_error only when no
// store can be had at all (the directory is not writable).
std::unique_ptr<PreferenceStore> open_sqlite_store(const std::string& path);

}  // namespace eng
