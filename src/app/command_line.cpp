/*
 * Turns option texts into the fields of a CommandLine. A row of kTable is found by name and
 * command through find_option, and its take function hands the text to a reader such as
 * seed_option, which returns a value or throws BadInput. read_page_arguments drives that lookup
 * for the page's arguments, collecting unknown ones instead of refusing them. check_command_line
 * has to come after the options are read, because its scene check combines --scene with --assets
 * and the two may arrive in either order.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>

#include "platform/ads/simulated_networks.h"
#include "platform/assets/assets.h"
#include "platform/scene/engine.h"
#include "platform/text/numbers.h"

namespace app {

// The whole unsigned 64-bit range is a valid seed, so a successful parse needs no range check
// after it.
uint64_t seed_option(const std::string& text) {
  auto v = eng::parse_uint64(text);
  if (!v) throw BadInput("--seed: \"" + text + "\" is not a seed (a whole number from 0 to 18446744073709551615)");
  return *v;
}

// The comparison with 0 would let a NaN through, since NaN < 0 is false; parse_finite has to
// refuse it first.
double until_option(const std::string& text) {
  auto v = eng::parse_finite(text);
  if (!v || *v < 0) throw BadInput("--until: \"" + text + "\" is not a number of seconds (0 or more)");
  return *v;
}

// Checks the range only. Whether the assets hold a scene with this index is settled in
// check_command_line, once the assets folder is known.
int scene_option(const std::string& text) {
  auto v = eng::parse_int32(text);
  if (!v || *v < 0 || *v > 99) throw BadInput("--scene: \"" + text + "\" is not a build index (0 to 99)");
  return *v;
}

eng::DateTime clock_option(const std::string& text) {
  // Every field in digits, as the form shows: no sign, no blank, no longer year.
  static constexpr std::string_view kForm = "DDDD-DD-DDTDD:DD:DD";
  // Equal lengths come first: the loop indexes text by kForm's positions, so a shorter text would
  // be read past its end. A D in kForm stands for one digit and any other character for itself, so
  // 2024-1-05T10:00:00, one character short, is refused here.
  bool form = text.size() == kForm.size();
  for (size_t i = 0; form && i < kForm.size(); ++i)
    form = kForm[i] == 'D' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == kForm[i];
  // The form says nothing about the values of the fields; a text that fits it can still be refused
  // by parse_iso, with the same message.
  auto t = form ? eng::DateTime::parse_iso(text) : std::nullopt;
  if (!t) throw BadInput("--clock: \"" + text + "\" is not a date and time YYYY-MM-DDTHH:MM:SS");
  return *t;
}

// Cuts the text at its commas, with `at` as the start of the current number. For "10,0,20,0" the
// numbers start at 0, 3, 5 and 8.
std::array<int, 4> safe_area_option(const std::string& text) {
  std::array<int, 4> out{};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    // The first three numbers must end at a comma, the fourth at the end of the text. A missing
    // comma gives npos, which becomes an empty result and is refused before `at` is moved on from
    // it.
    size_t comma = i < 3 ? text.find(',', at) : text.size();
    auto v = comma == std::string::npos ? std::nullopt : eng::parse_int32(text.substr(at, comma - at));
    // The last condition refuses a fifth number: the fourth piece runs to the end of the text, so
    // a comma left in it means too many values.
    if (!v || *v < 0 || *v > 10000 || (i == 3 && text.find(',', at) != std::string::npos))
      throw BadInput("--safe-area: \"" + text +
                     "\" is not four pixel counts TOP,RIGHT,BOTTOM,LEFT (whole numbers from 0 to 10000)");
    out[static_cast<size_t>(i)] = *v;
    at = comma + 1;
  }
  return out;
}

std::pair<int, int> size_option(const std::string& text) {
  auto side = [](const std::string& s) -> std::optional<int> {
    // At most five digits keeps the value at or below 99999, so stoi can neither overflow nor
    // throw. Signs and blanks are refused too.
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoi(s);
  };
  // Splits at the first x of either case. In "540x960x2" the second side is "960x2", which is not
  // all digits, so the text is refused.
  const size_t x = text.find_first_of("xX");
  std::optional<int> w, h;
  if (x != std::string::npos) {
    w = side(text.substr(0, x));
    h = side(text.substr(x + 1));
  }
  if (!w || !h) throw BadInput("--size: \"" + text + "\" is not WIDTHxHEIGHT in pixels (e.g. 540x960)");
  // A separate message from the one above: here the text is well formed and only a side is out of
  // range, as in 32x960.
  if (*w < kMinWindowSide || *h < kMinWindowSide || *w > kMaxWindowSide || *h > kMaxWindowSide)
    throw BadInput("--size: \"" + text + "\": each side must be " + std::to_string(kMinWindowSide) + " to " +
                   std::to_string(kMaxWindowSide) + " pixels");
  return {*w, *h};
}

namespace {

// A text option that names something (a folder, a file): given, it may not be empty.
std::string named(const char* option, const std::string& text) {
  if (text.empty()) throw BadInput(std::string(option) + ": the value is empty");
  return text;
}

// The table itself. The `take` of every row checks the text before storing anything.
const std::vector<OptionSpec> kTable = {
    // --- every command ---
    {"--data-dir", "DIR", "Where saved progress, the log and screenshots live", kEveryCommand,
     [](const std::string& t, CommandLine& o) { o.common.data_dir = named("--data-dir", t); }},
    {"--assets", "DIR", "Where scenes, templates and clips are read from", kEveryCommand,
     [](const std::string& t, CommandLine& o) { o.common.assets_dir = named("--assets", t); }},
    {"--seed", "N", "Seed of every random draw of the run (0 to 18446744073709551615)", kEveryCommand | kPage,
     [](const std::string& t, CommandLine& o) { o.common.seed = seed_option(t); }},
    {"--offline", "", "The device reports no network connection", kEveryCommand | kPage,
     [](const std::string&, CommandLine& o) { o.common.offline = true; }},
    {"--clock", "YYYY-MM-DDTHH:MM:SS", "The local wall clock starts at this time", kEveryCommand | kPage,
     [](const std::string& t, CommandLine& o) {
       // Called only for its exception; the option keeps the text itself, not the parsed time.
       clock_option(t);
       o.common.clock = t;
     }},
    {"--ads", "finish|skip|fail|none", "Outcome of every simulated ad video", kEveryCommand,
     [](const std::string& t, CommandLine& o) {
       if (!eng::ads::parse_ad_outcome(t)) throw BadInput("--ads: \"" + t + "\" is not finish, skip, fail or none");
       o.common.ads = t;
     }},
    {"--platform", "android|ios|other",
     "The runtime platform the game sees (ad identifiers, store page); default android", kEveryCommand,
     [](const std::string& t, CommandLine& o) {
       if (!eng::parse_runtime_platform(t)) throw BadInput("--platform: \"" + t + "\" is not android, ios or other");
       o.common.platform = t;
       o.common.platform_set = true;  // a recording's header does not override it
     }},
    {"-v,--verbose", "", "Show information lines of the log on stderr", kEveryCommand | kPage,
     [](const std::string&, CommandLine& o) { o.common.verbose = true; }},
    // --- the window and headless runs ---
    {"--scene", "N", "Build index of the first scene (0 menu, 1-12 levels, 13 shop)", kPlay | kRun | kPage,
     [](const std::string& t, CommandLine& o) {
       // A row does not know which command is being read, so the value goes to both the window's
       // and the headless options, and the command uses its own.
       o.window.scene = o.headless.scene = scene_option(t);
       o.window.scene_set = o.headless.scene_set = true;  // a recording's header does not override it
     }},
    {"--script", "FILE", "Drive the game with a script (in the window: times in real seconds)", kPlay | kRun | kPage,
     [](const std::string& t, CommandLine& o) { o.window.script = o.headless.script = named("--script", t); }},
    {"--size", "WxH", "Window size in pixels (at most the display's)", kPlay,
     [](const std::string& t, CommandLine& o) {
       // Both sides are read before either is stored, so a refused text leaves the earlier size
       // whole.
       auto [w, h] = size_option(t);
       o.window.width = w;
       o.window.height = h;
     }},
    {"--fullscreen", "", "Start in full screen (F11 switches)", kPlay,
     [](const std::string&, CommandLine& o) { o.window.fullscreen = true; }},
    {"--safe-area", "TOP,RIGHT,BOTTOM,LEFT", "Lay the UI inside these insets (a notch, pixels)", kPlay,
     [](const std::string& t, CommandLine& o) {
       // The four numbers are dropped after the check; the window's option holds the text.
       safe_area_option(t);
       o.window.safe_area = t;
     }},
    {"--fixed-step", "", "Every frame advances exactly 1/60 s (the page's scripted tests)", kPage,
     [](const std::string&, CommandLine& o) { o.window.fixed_step = true; }},
    {"--full-resolution", "", "Draw the 3D scene at the canvas's full pixel count (no dynamic resolution)", kPage,
     [](const std::string&, CommandLine& o) { o.window.dynamic_resolution = false; }},
    {"--headless", "", "Run without a window (required)", kRun,
     [](const std::string&, CommandLine& o) { o.headless_flag = true; }},
    {"--until", "SECONDS", "End the run at this unscaled time, 0 or more (default: the script's end, or 600 s)", kRun,
     [](const std::string& t, CommandLine& o) { o.headless.until = until_option(t); }},
    {"--trace", "FILE|-", "Write the trace (JSON Lines) to FILE, or - for stdout", kRun | kPlay,
     [](const std::string& t, CommandLine& o) { o.headless.trace = o.window.trace = named("--trace", t); }},
    {"--record", "FILE",
     "Record the play as a script (header, then every input at its frame) for run --headless --script", kPlay | kPage,
     [](const std::string& t, CommandLine& o) { o.window.record = named("--record", t); }},
    {"--reduced-motion", "",
     "Less motion: no view shake, a calm outline instead of the red flash on a hit, less confetti (the game plays the same)",
     kPlay | kRun | kPage, [](const std::string&, CommandLine& o) { o.common.reduced_motion = true; }},
    {"--summary", "", "Print a readable account of the run on stdout", kRun,
     [](const std::string&, CommandLine& o) { o.headless.summary = true; }},
    {"--positions", "FILE",
     "Write the exact world pose of every object each frame (to compare platforms bit for bit)", kRun,
     [](const std::string& t, CommandLine& o) { o.headless.positions = named("--positions", t); }},
};

}  // namespace

// kTable is filled during static initialization, so a static initializer in another source file
// must not rely on its rows.
const std::vector<OptionSpec>& option_table() { return kTable; }

// A row matches when it shares at least one bit with `place`; passing several bits searches the
// options of any of those commands. The returned pointer stays valid for the program's run, as the
// table is never changed.
const OptionSpec* find_option(std::string_view name, unsigned place) {
  for (const OptionSpec& o : kTable) {
    if (!(o.places & place)) continue;
    std::string_view names = o.names;
    // Walks the comma-separated names. For "-v,--verbose" the pieces start at 0 and 3; the last
    // one ends at the size, 12, which moves `at` to 13 and ends the loop.
    for (size_t at = 0; at <= names.size();) {
      size_t comma = names.find(',', at);
      if (comma == std::string_view::npos) comma = names.size();
      if (names.substr(at, comma - at) == name) return &o;
      at = comma + 1;
    }
  }
  return nullptr;
}

void check_command_line(const CommandLine& cl) {
  if (cl.command == Command::Run && !cl.headless_flag)
    throw BadInput("run: add --headless (the window is hoprush play)");
  if (cl.command == Command::Run || cl.command == Command::Play) {
    // The default index is checked as well, so the --scene message can appear when that option was
    // not given.
    const int scene = cl.command == Command::Run ? cl.headless.scene : cl.window.scene;
    eng::Assets assets(cl.common.assets_dir.empty() ? eng::default_assets_dir(nullptr) : cl.common.assets_dir);
    if (!assets.scene_file(scene))
      throw BadInput("--scene: no scene with build index " + std::to_string(scene) + " in " + assets.root() +
                     "/scenes");
  }
}

// Does not call check_command_line, so a scene index accepted here may still be absent from the
// assets.
CommandLine read_page_arguments(const std::vector<std::string>& args, std::vector<std::string>& ignored) {
  CommandLine cl;
  cl.command = Command::Play;
  // The page chooses the 3D scene's pixel count from its frame rate unless told otherwise.
  cl.window.dynamic_resolution = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const OptionSpec* o = find_option(args[i], kPage);
    if (!o) {
      // Only this one argument is skipped. The value of an option the page does not take is looked
      // up next in its own right: "--size 540x960" leaves two entries in `ignored`.
      ignored.push_back(args[i]);
      continue;
    }
    if (o->value.empty()) {
      o->take("", cl);
    } else {
      // The next argument is the value whatever it looks like, so "--script --offline" names a
      // script file called --offline. The increment below keeps it from being read again as an
      // option.
      if (i + 1 >= args.size()) throw BadInput(args[i] + ": a value is missing");
      o->take(args[++i], cl);
    }
  }
  return cl;
}

// A const at namespace scope is normally private to its source file; the extern declaration in the
// header is what lets other files link to this one.
const char* const kEnvironmentHelp =
    "Environment:\n"
    "  XDG_DATA_HOME          the data directory is $XDG_DATA_HOME/hoprush (else ~/.local/share/hoprush)\n"
    "  HOPRUSH_ASSETS=DIR     where the assets are when --assets is not given (else beside the program)\n"
    "  HOPRUSH_NETWORK=up     the device reports a network even where this machine has none (--offline wins)\n"
    "  HOPRUSH_GL=es          the window asks for OpenGL ES 3.0 only, the phones' path\n"
    "  HOPRUSH_UI=off         the window draws the 3D scene without the UI (to look at the scene alone)\n"
    "  LC_ALL, LC_TIME, LANG  the locale of the wheel's saved fill time";

}  // namespace app
