#include "app/script.h"

#include <set>
#include <sstream>

#include "platform/assets/json_reader.h"
#include "platform/text/numbers.h"

namespace app {

bool parse_script(const std::string& file, std::vector<ScriptLine>& out, ScriptError& err) {
  std::string text;
  eng::LoadError le;
  if (!eng::read_text_file(file, kMaxScriptBytes, text, le)) {
    err = {file, 0, le.message};
    return false;
  }
  return parse_script_text(file, text, out, err);
}

static std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool parse_script_text(const std::string& file, const std::string& text, std::vector<ScriptLine>& out,
                       ScriptError& err) {
  static const std::set<std::string> commands{"down",       "up",    "click", "key",
                                                  "call",       "focus", "screenshot", "quit"};
  std::istringstream in(text);
  std::string raw;
  int n = 0;
  while (std::getline(in, raw)) {
    ++n;
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const std::string& msg) {
      err = {file, n, msg + " in \"" + line + "\""};
      return false;
    };
    std::istringstream ls(line);
    std::string time_s, cmd;
    ls >> time_s >> cmd;
    auto t = eng::parse_finite(time_s);
    if (!t || *t < 0) return fail("the time \"" + time_s + "\" is not a number of seconds");
    if (cmd.empty()) return fail("a command is missing after the time");
    if (!commands.count(cmd))
      return fail("unknown command \"" + cmd + "\" (expected down, up, click, key, call, focus, screenshot or quit)");
    std::string rest;
    std::getline(ls, rest);
    rest = trim(rest);
    ScriptLine sl;
    sl.line = n;
    sl.time = *t;
    sl.command = cmd;
    sl.text = trim(line.substr(time_s.size()));
    if (cmd == "quit") {
      if (!rest.empty()) return fail("quit takes no argument");
    } else if (cmd == "focus") {
      if (rest != "lost" && rest != "gained") return fail("focus takes lost or gained");
      sl.arg = rest;
    } else if (cmd == "up") {
      sl.arg = rest;
    } else if (cmd == "call") {
      std::istringstream rs(rest);
      std::string target;
      rs >> target;
      std::string carg;
      std::getline(rs, carg);
      carg = trim(carg);
      size_t dot = target.find('.');
      if (target.empty() || dot == std::string::npos || dot == 0 || dot + 1 == target.size())
        return fail("call needs TYPE.OPERATION");
      sl.arg = target;
      sl.call_arg = carg;
    } else {
      if (rest.empty()) return fail(cmd + " needs an argument");
      if (cmd == "key" && rest.find(' ') != std::string::npos) return fail("key takes one key name");
      sl.arg = rest;
    }
    out.push_back(std::move(sl));
  }
  return true;
}

}  // namespace app
