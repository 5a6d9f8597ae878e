// The trace: one JSON object per line for every observable event of a run, stamped with
// the frame, the unscaled time and the game time. Off unless a sink is set.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <string>

namespace eng {

class Time;

class Trace {
 public:
  explicit Trace(const Time& time) : time_(time) {}
  ~Trace();
  // Writes to `file` (not owned when `own` is false, e.g. stdout).
  void open(std::FILE* file, bool own);
  bool on() const { return file_ != nullptr || listener; }
  // Also receives every event (the run summary listens here).
  std::function<void(const nlohmann::ordered_json&)> listener;
  // One line: {"f","t","gt","ev", ...fields}.
  void emit(const char* ev, nlohmann::ordered_json fields = nlohmann::ordered_json::object());
  void flush();
  // Flushes and closes the file (an owned one); false when any line could not be written.
  bool close();
  // A line could not be written (a full disk, /dev/full, a closed pipe): errno's number.
  int write_error() const { return write_error_; }

 private:
  const Time& time_;
  std::FILE* file_ = nullptr;
  bool own_ = false;
  int write_error_ = 0;
};

}  // namespace eng
