// Scripts: one timed command per line, driving headless runs and the window alike.
//   TIME COMMAND [ARGS]   (blank lines and lines starting with '#' are ignored)
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace app {

// Scripts are a few hundred lines; a larger file is refused before it is read whole.
constexpr size_t kMaxScriptBytes = 1u << 20;

struct ScriptLine {
  int line = 0;          // 1-based line number in the file
  double time = 0;       // unscaled seconds since the run started
  std::string command;   // down, up, click, key, call, focus, screenshot, quit
  std::string arg;       // NAME, KEY, TYPE.OPERATION, lost|gained, PATH (may be empty)
  std::string call_arg;  // the argument of a call, as written
  std::string text;      // the line as written, without the time
};

struct ScriptError {
  std::string file;
  int line;  // 0: the whole file (it cannot be read)
  std::string message;
  std::string text() const {
    return line > 0 ? file + ": line " + std::to_string(line) + ": " + message : file + ": " + message;
  }
};

// Parses a whole script; false with `err` set at the first bad line.
bool parse_script(const std::string& file, std::vector<ScriptLine>& out, ScriptError& err);
bool parse_script_text(const std::string& file, const std::string& text, std::vector<ScriptLine>& out,
                       ScriptError& err);

}  // namespace app
