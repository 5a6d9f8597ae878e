// The command line, declared once: every option of every command (and of the page's address)
// with its value, its range, its help text and the message that refuses it. The program builds
// its parser and its --help from this table, the page reads its address with it, and every
// value is checked here, before anything is created (data dir, store, log).
//
// A new option is one more row of option_table() (names, value, help, the commands that take
// it, and the function that checks the text and stores it) and, where it needs one, a field
// of the options struct it fills.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/headless.h"
#include "app/options.h"
#include "app/window_main.h"

namespace app {

// The commands an option belongs to (a bit set).
enum OptionPlace : unsigned {
  kPlay = 1u << 0,   // hoprush [play]
  kRun = 1u << 1,    // hoprush run
  kPrefs = 1u << 2,  // hoprush prefs
  kCheck = 1u << 3,  // hoprush check
  kPage = 1u << 4,   // the page's address (web/pre.js turns ?scene=1&offline into --scene 1 --offline)
  kEveryCommand = kPlay | kRun | kPrefs | kCheck,
};

enum class Command { Play, Run, Prefs, Check };

// What a command line asks for, every value checked.
struct CommandLine {
  Command command = Command::Play;
  CommonOptions common;
  WindowOptions window;
  HeadlessOptions headless;
  bool headless_flag = false;            // run --headless
  std::vector<std::string> prefs_args;   // prefs ACTION [KEY [VALUE]]
  std::vector<std::string> check_files;  // check [FILE...]
};

struct OptionSpec {
  std::string_view names;  // "--seed", or "-v,--verbose"
  std::string_view value;  // the value's name in --help ("N"); empty for a flag
  std::string_view help;
  unsigned places;         // OptionPlace bits
  // Checks the text as written (a flag's is "") and stores the value in `out`; throws
  // BadInput with the message the program prints ("--seed: \"-1\" is not a seed (...)").
  void (*take)(const std::string& text, CommandLine& out);
};

// The one declaration, in the order --help lists it.
const std::vector<OptionSpec>& option_table();
// The row of an option by one of its names ("--seed", "-v"); null when there is none.
const OptionSpec* find_option(std::string_view name, unsigned place);

// The checks a whole command line needs once every option is read (run without --headless,
// a first scene that the assets do not hold); throws BadInput. Creates nothing.
void check_command_line(const CommandLine& cl);

// The page's address as arguments (--scene 1 --offline ...): the same rows, ranges and
// messages. Throws BadInput; an argument the page does not take is `ignored`.
CommandLine read_page_arguments(const std::vector<std::string>& args, std::vector<std::string>& ignored);

// The environment variables a user may set, for --help and the README.
extern const char* const kEnvironmentHelp;

// Numbers and texts of the options (also read by tests): the value, or BadInput.
uint64_t seed_option(const std::string& text);
double until_option(const std::string& text);
int scene_option(const std::string& text);
eng::DateTime clock_option(const std::string& text);
// WIDTHxHEIGHT, each side kMinWindowSide to kMaxWindowSide pixels (the window then keeps it
// within the display).
constexpr int kMinWindowSide = 64, kMaxWindowSide = 8192;
std::pair<int, int> size_option(const std::string& text);
// "TOP,RIGHT,BOTTOM,LEFT": the safe-area insets in pixels (whole numbers, 0 to 10000 each).
std::array<int, 4> safe_area_option(const std::string& text);

}  // namespace app
