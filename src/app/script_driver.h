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
  // Runs the lines due at `now` (unscaled seconds), before the frame runs.
  Status run_due(eng::Engine& engine, double now);
  bool finished() const { return next_ >= lines_.size(); }
  const ScriptError& error() const { return error_; }
  bool empty() const { return lines_.empty(); }

  // Where the UI object NAME is on screen (its centre), if it exists and is shown.
  std::function<std::optional<std::pair<float, float>>(const std::string&)> locate_ui;
  // Writes a screenshot (window only).
  std::function<bool(const std::string& path, std::string& err)> screenshot;

 private:
  Status fail(const ScriptLine& l, const std::string& msg);
  bool run_line(eng::Engine& engine, const ScriptLine& l);
  std::string file_;
  std::vector<ScriptLine> lines_;
  size_t next_ = 0;
  ScriptError error_{};
  // A click releases in the frame after its press.
  std::vector<std::pair<float, float>> release_next_;
  std::optional<std::pair<float, float>> down_at_;
  Status status_ = Status::Running;
};

}  // namespace app
