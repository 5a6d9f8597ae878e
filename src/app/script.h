// Scripts: one timed command per line, driving headless runs and the window alike.
//   TIME COMMAND [ARGS]   (blank lines and lines starting with '#' are ignored)
// Before the first timed line a script may name the run it was recorded from, one
// `NAME VALUE` per line (scene, seed, clock, ads, platform, network, size): a recorded play
// replays on the same scene, seed, clock and screen as it was played.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Scripts are a few hundred lines; a larger file is refused before it is read whole.
constexpr size_t kMaxScriptBytes = 1u << 20;

struct ScriptLine {
  int line = 0;          // 1-based line number in the file
  double time = 0;       // unscaled seconds since the run started
  std::string command;   // down, up, click, key, call, focus, screenshot, quit, touch, ad, resize, pad
  std::string arg;       // NAME, KEY, TYPE.OPERATION, lost|gained, PATH, down|up|move (touch),
                         // close|tap|banner (ad), WxH (resize), down|up|axis|added|removed (pad)
  std::string call_arg;  // the argument of a call, as written; the button or axis of a pad line
  float x = 0, y = 0;    // touch: screen pixels; pad axis: x holds the value (-1 to 1)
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

// The header of a recorded play: what the command line would otherwise choose. Unset fields
// leave the command line's choice (or its default) alone.
struct ScriptHeader {
  std::optional<int> scene;
  std::optional<uint64_t> seed;
  std::string clock;     // YYYY-MM-DDTHH:MM:SS
  std::string ads;       // finish, skip, fail, none, or player (the script's ad lines decide)
  std::string platform;  // android, ios, other
  std::optional<bool> network;  // the device reports a network (up) or none (down)
  int width = 0, height = 0;    // size WxH: the screen the pointer's pixels belong to
  bool empty() const {
    return !scene && !seed && clock.empty() && ads.empty() && platform.empty() && !network && width == 0;
  }
};

// The header names, in the order a recording writes them.
extern const char* const kScriptHeaderNames;

// Parses a whole script; false with `err` set at the first bad line. The header, if any,
// goes to `header`.
bool parse_script(const std::string& file, std::vector<ScriptLine>& out, ScriptError& err,
                  ScriptHeader* header = nullptr);
bool parse_script_text(const std::string& file, const std::string& text, std::vector<ScriptLine>& out,
                       ScriptError& err, ScriptHeader* header = nullptr);

// A frame's time as a recording writes it: four decimals, rounded down, so that the line reads
// back as due at that very frame (at most 0.1 ms early, far less than a frame, never late).
std::string script_time_text(double now);

}  // namespace app
