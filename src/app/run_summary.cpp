/*
 * Turns one trace event into a line of plain English. The ev field picks the wording, s() fetches
 * the other fields as text, and an event kind without wording returns an empty string before the
 * time is added.
 */
#include "app/run_summary.h"

#include <fmt/format.h>

namespace app {

std::string summary_line(const nlohmann::ordered_json& e) {
  const std::string ev = e.value("ev", "");
  std::string what;
  // Strings come out without quotes, other values as JSON, and a missing key as an empty string
  // rather than an exception.
  auto s = [&](const char* k) { return e.contains(k) ? (e[k].is_string() ? e[k].get<std::string>() : e[k].dump()) : ""; };
  if (ev == "scene") what = "scene " + s("index") + " is running";
  else if (ev == "log") what = "log (" + s("level") + "): " + s("text");
  else if (ev == "pref") what = "saved " + s("key") + " = " + s("value");
  else if (ev == "active") what = s("path") + (e.value("value", false) ? " shown" : " hidden");
  else if (ev == "text") what = s("path") + " reads \"" + s("value") + "\"";
  else if (ev == "sprite") what = s("path") + " shows picture " + s("value");
  else if (ev == "sound") {
    std::string op = s("op");
    what = op == "one_shot" ? "sound " + s("clip") + " plays once on " + s("source")
                            : s("source") + (op == "play" ? " plays " : " pauses ") + s("clip");
  } else if (ev == "anim") what = s("object") + " plays " + s("clip");
  else if (ev == "time_scale") what = "time scale " + s("value");
  else if (ev == "input") what = "script line " + s("line") + ": " + s("command");
  else if (ev == "end") what = "run ends (" + s("reason") + ") in scene " + s("scene") + ", " + s("game");
  else return "";
  // A scene event with index 2 at t 3.5 gives "    3.50s  scene 2 is running".
  return fmt::format("{:8.2f}s  {}", e.value("t", 0.0), what);
}

}  // namespace app
