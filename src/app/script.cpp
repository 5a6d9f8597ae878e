/*
 * Turns script text into ScriptLine records and stops at the first bad line. parse_script reads
 * the file and hands its text to parse_script_text, which takes a line either as a header entry,
 * checked by read_header, or as a timed command whose arguments are checked and spread over arg,
 * call_arg, x and y. ScriptDriver builds on these checks and does not reject an unknown command
 * word again. Apart from constant tables, nothing is kept between calls.
 */
#include "app/script.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <tuple>

#include "app/command_line.h"
#include "app/game_session.h"
#include "app/options.h"
#include "platform/assets/json_reader.h"
#include "platform/input/input.h"
#include "platform/text/numbers.h"

namespace app {

const char* const kScriptHeaderNames = "scene, seed, clock, ads, platform, network or size";

bool parse_script(const std::string& file, std::vector<ScriptLine>& out, ScriptError& err, ScriptHeader* header) {
  std::string text;
  eng::LoadError le;
  if (!eng::read_text_file(file, kMaxScriptBytes, text, le)) {
    err = {file, 0, le.message};
    return false;
  }
  return parse_script_text(file, text, out, err, header);
}

std::string script_time_text(double now) {
  char buf[32];
  // Rounding down matters at the frame's edge: 1/60 s is 0.016667, which floors to 166
  // ten-thousandths and prints as 0.0166. A plain %.4f would print 0.0167, later than that frame,
  // and on replay run_due would hold the line back until the next one.
  std::snprintf(buf, sizeof buf, "%.4f", std::floor(now * 10000.0) / 10000.0);
  return buf;
}

namespace {

// What size_option says is wrong with a size, without its option's name ("\"10x10\": each side ...").
std::string size_problem(const BadInput& e) {
  std::string m = e.what();
  const std::string prefix = "--size: ";
  // rfind at position 0 can match only at the start, so this is a prefix test; a message without
  // the prefix passes unchanged.
  return m.rfind(prefix, 0) == 0 ? m.substr(prefix.size()) : m;
}

// One header line `NAME VALUE`, checked as the command line checks the same option; the
// message when it does not fit.
std::optional<std::string> read_header(const std::string& name, const std::string& value, ScriptHeader& h) {
  // A bad value is reported by an exception from the option parsers; the outer catch turns its
  // text into the returned message.
  try {
    if (name == "scene") {
      h.scene = scene_option(value);
    } else if (name == "seed") {
      h.seed = seed_option(value);
    } else if (name == "clock") {
      // Called for its check alone: the result is dropped and the header keeps the text as
      // written.
      clock_option(value);
      if (value.empty()) return "clock needs a date and time YYYY-MM-DDTHH:MM:SS";
      h.clock = value;
    } else if (name == "ads") {
      static const std::set<std::string> outcomes{"finish", "skip", "fail", "none", "player"};
      if (!outcomes.count(value)) return "ads: \"" + value + "\" is not finish, skip, fail, none or player";
      h.ads = value;
    } else if (name == "platform") {
      if (value != "android" && value != "ios" && value != "other")
        return "platform: \"" + value + "\" is not android, ios or other";
      h.platform = value;
    } else if (name == "network") {
      if (value != "up" && value != "down") return "network: \"" + value + "\" is not up or down";
      // Without a network line this stays unset, which is not the same as false, the value for
      // down.
      h.network = value == "up";
    } else if (name == "size") {
      try {
        std::tie(h.width, h.height) = size_option(value);
      } catch (const BadInput& e) {
        // Caught here and not by the outer catch, so that the command line's option name can be
        // cut from the message.
        return "size " + size_problem(e);
      }
    }
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

// A first word found here makes parse_script_text treat the line as a header. A name added here
// also needs a branch in read_header, which accepts a name it does not know without storing
// anything.
const std::set<std::string>& header_names() {
  static const std::set<std::string> names{"scene", "seed", "clock", "ads", "platform", "network", "size"};
  return names;
}

// "X Y" as two numbers of pixels (within a million of the screen's corner).
bool read_point(const std::string& text, float& x, float& y) {
  std::istringstream in(text);
  std::string a, b, extra;
  in >> a >> b >> extra;
  auto px = eng::parse_finite(a), py = eng::parse_finite(b);
  // A third word lands in extra and refuses the point: "10 20 30" fails where "10 20" passes. On
  // failure x and y keep their old values.
  if (!px || !py || !extra.empty() || std::fabs(*px) > 1e6 || std::fabs(*py) > 1e6) return false;
  x = static_cast<float>(*px);
  y = static_cast<float>(*py);
  return true;
}

// pad down|up BUTTON, pad axis AXIS VALUE, pad added, pad removed.
bool parse_pad_line(const std::string& rest, ScriptLine& sl, std::string& why) {
  std::istringstream rs(rest);
  std::string kind, name, value, extra;
  rs >> kind >> name >> value >> extra;
  if (kind == "added" || kind == "removed") {
    // The comma operator stores the message in why first, then false is returned.
    if (!name.empty()) return why = "pad " + kind + " takes nothing more", false;
  } else if (kind == "down" || kind == "up") {
    if (!eng::is_pad_button(name) || !value.empty())
      return why = "pad " + kind + ": \"" + name + "\" is not a pad button (" + eng::pad_button_list() + ")", false;
  } else if (kind == "axis") {
    if (!eng::is_pad_axis(name))
      return why = "pad axis: \"" + name + "\" is not a pad axis (" + eng::pad_axis_list() + ")", false;
    auto v = eng::parse_finite(value);
    // Both ends of the range are allowed. Only an axis line sets x; for the other kinds it stays
    // 0.
    if (!v || *v < -1 || *v > 1 || !extra.empty()) return why = "pad axis " + name + " needs a value from -1 to 1", false;
    sl.x = static_cast<float>(*v);
  } else {
    return why = "pad takes down BUTTON, up BUTTON, axis AXIS VALUE, added or removed", false;
  }
  sl.arg = kind;
  sl.call_arg = name;
  return true;
}

}  // namespace

static std::string trim(const std::string& s) {
  // The carriage return counts as blank because getline cuts only at the newline and would leave
  // one at the end of a line from a CRLF file.
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Good lines are appended to out as they are read, so after a failure out still holds those before
// the bad one. Times are not required to ascend; run_due takes the lines in file order.
bool parse_script_text(const std::string& file, const std::string& text, std::vector<ScriptLine>& out,
                       ScriptError& err, ScriptHeader* header) {
  static const std::set<std::string> commands{"down",  "up",   "click", "key",    "call", "focus", "screenshot",
                                              "quit",  "touch", "ad",   "resize", "pad"};
  ScriptHeader seen;
  std::set<std::string> named;
  bool timed = false;
  std::istringstream in(text);
  std::string raw;
  int n = 0;
  while (std::getline(in, raw)) {
    ++n;
    std::string line = trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // Returns false so that a check can report and leave in one statement. It captures by
    // reference, so n and line are those of the current line.
    auto fail = [&](const std::string& msg) {
      err = {file, n, msg + " in \"" + line + "\""};
      return false;
    };
    std::istringstream ls(line);
    std::string time_s, cmd;
    ls >> time_s >> cmd;
    auto t = eng::parse_finite(time_s);
    if (!t && header_names().count(time_s)) {
      // A header line: NAME VALUE, before the first timed line, each name once.
      if (timed) return fail("the header line \"" + time_s + "\" comes after the first timed line");
      if (!named.insert(time_s).second) return fail("the header names " + time_s + " twice");
      std::string value;
      std::getline(ls, value);
      // cmd already took the first word of the value, so the remainder is joined back on: "seed
      // 42" gives cmd "42" and an empty remainder, hence "42".
      value = trim(cmd + value);
      if (value.empty()) return fail(time_s + " needs a value");
      if (auto why = read_header(time_s, value, seen)) return fail(*why);
      continue;
    }
    if (!t || *t < 0) {
      // The hint about headers is given only while a header could still stand here.
      if (!timed && !t)
        return fail("the time \"" + time_s + "\" is not a number of seconds (nor a header: " +
                    kScriptHeaderNames + ")");
      return fail("the time \"" + time_s + "\" is not a number of seconds");
    }
    timed = true;
    if (cmd.empty()) return fail("a command is missing after the time");
    if (!commands.count(cmd))
      return fail("unknown command \"" + cmd +
                  "\" (expected down, up, click, key, call, focus, touch, pad, ad, resize, screenshot or quit)");
    std::string rest;
    std::getline(ls, rest);
    rest = trim(rest);
    ScriptLine sl;
    sl.line = n;
    sl.time = *t;
    sl.command = cmd;
    // The line is trimmed and so begins with time_s: "1.5 touch down 10 20" leaves "touch down 10
    // 20".
    sl.text = trim(line.substr(time_s.size()));
    if (cmd == "quit") {
      if (!rest.empty()) return fail("quit takes no argument");
    } else if (cmd == "focus") {
      if (rest != "lost" && rest != "gained") return fail("focus takes lost or gained");
      sl.arg = rest;
    } else if (cmd == "up") {
      // The name may be empty; run_line then releases where the last press was.
      sl.arg = rest;
    } else if (cmd == "touch") {
      // touch down|up|move X Y: the pointer at a point of the screen, in pixels
      std::istringstream rs(rest);
      std::string kind, point;
      rs >> kind;
      std::getline(rs, point);
      if (kind != "down" && kind != "up" && kind != "move") return fail("touch takes down, up or move, then X Y");
      if (!read_point(point, sl.x, sl.y)) return fail("touch " + kind + " needs X Y in pixels");
      sl.arg = kind;
    } else if (cmd == "ad") {
      if (rest != "close" && rest != "tap" && rest != "banner") return fail("ad takes close, tap or banner");
      sl.arg = rest;
    } else if (cmd == "resize") {
      int w = 0, h = 0;
      try {
        std::tie(w, h) = size_option(rest);
      } catch (const BadInput& e) {
        return fail("resize " + size_problem(e));
      }
      sl.arg = rest;
      // The sides travel in the float fields, and run_line casts them back to int.
      sl.x = static_cast<float>(w);
      sl.y = static_cast<float>(h);
    } else if (cmd == "pad") {
      std::string why;
      if (!parse_pad_line(rest, sl, why)) return fail(why);
    } else if (cmd == "call") {
      std::istringstream rs(rest);
      std::string target;
      rs >> target;
      std::string carg;
      std::getline(rs, carg);
      carg = trim(carg);
      size_t dot = target.find('.');
      // The first dot splits the target and needs something on both sides: "Door.Open" passes,
      // ".Open" and "Door." do not. Whether the type exists is left to ScriptDriver::check, which
      // has the registry.
      if (target.empty() || dot == std::string::npos || dot == 0 || dot + 1 == target.size())
        return fail("call needs TYPE.OPERATION");
      sl.arg = target;
      sl.call_arg = carg;
    } else {
      // Left for this branch are down, click, key and screenshot. The argument keeps its inner
      // spaces, so object names and paths may contain them, but a key name may not.
      if (rest.empty()) return fail(cmd + " needs an argument");
      if (cmd == "key" && rest.find(' ') != std::string::npos) return fail("key takes one key name");
      sl.arg = rest;
    }
    out.push_back(std::move(sl));
  }
  // Written only once the whole text has parsed, so a failure leaves the caller's header as it
  // was.
  if (header) *header = seen;
  return true;
}

}  // namespace app
