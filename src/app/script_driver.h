// Runs a script's lines against a running engine, each at the first frame at or after its time.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/script.h"
#include "platform/scene/engine.h"

namespace app {

class ScriptDriver {
 public:
  enum class Status { Running, Done, Quit, Error };

  ScriptDriver(std::string file, std::vector<ScriptLine> lines) : file_(std::move(file)), lines_(std::move(lines)) {}

  // Checks what can be checked before the run: types and operations exist, arguments fit.
  bool check(const eng::Registry& reg, ScriptError& err) const;
  // Readies the script for `engine`: checks it against the engine's types and finds UI
  // objects through the engine's UI. False, with `err` set, when the check fails.
  bool attach(eng::Engine& engine, ScriptError& err);
  // Runs the lines due at `now` (unscaled seconds), before the frame runs, then the live lines
  // queued since the last frame.
  Status run_due(eng::Engine& engine, double now);
  // What the player does in the window, as a script command ("touch down 120 400", "key
  // Escape", "ad close", "quit"): it runs at the start of the next frame, as the same line of
  // a script would. False (and nothing queued) for a command that does not parse.
  bool push_live(const std::string& command);
  bool finished() const { return next_ >= lines_.size(); }
  const ScriptError& error() const { return error_; }
  bool empty() const { return lines_.empty(); }

  // Where the UI object NAME is on screen (its centre), if it exists and is shown.
  std::function<std::optional<std::pair<float, float>>(const std::string&)> locate_ui;
  // Writes a screenshot (window only).
  std::function<bool(const std::string& path, std::string& err)> screenshot;
  // A recording: called for every line about to run (file and live ones) with the frame's
  // time; returns the line's number in the recording, 0 for a line it leaves out (a
  // screenshot changes nothing of the play). The trace then names the recording's line.
  std::function<int(const ScriptLine&, double now)> record;

 private:
  Status fail(const ScriptLine& l, const std::string& msg);
  bool run_line(eng::Engine& engine, const ScriptLine& l);
  // Traces and runs one line; false when the run stops at it.
  bool run_one(eng::Engine& engine, const ScriptLine& l, double now, bool live);
  std::string file_;
  std::vector<ScriptLine> lines_;
  std::vector<ScriptLine> live_;
  size_t next_ = 0;
  ScriptError error_{};
  // A click releases in the frame after its press.
  std::vector<std::pair<float, float>> release_next_;
  std::optional<std::pair<float, float>> down_at_;
  Status status_ = Status::Running;
};

}  // namespace app
