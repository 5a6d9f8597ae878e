// The options every command takes, and where the data lives.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/device/clock.h"

namespace app {

struct CommonOptions {
  std::string data_dir;  // empty: the default
  std::string assets_dir;
  std::optional<uint64_t> seed;
  bool offline = false;
  std::string clock;  // YYYY-MM-DDTHH:MM:SS (checked by clock_option), empty: the real clock
  std::string ads = "";  // finish, skip, fail, none; empty: the command's default
  std::string platform = "android";  // android, ios, other: the runtime platform the game sees
  bool platform_set = false;  // given on the command line (a script's header does not override it)
  bool force_online = false;  // tests: the device always reports a network
  bool reduced_motion = false;  // calmer cues: no shake, an outline for the hit, less confetti
  bool verbose = false;
};

// Bad input found while a command starts (an unusable data dir or store): exit status 2.
struct BadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// $XDG_DATA_HOME/hoprush, else ~/.local/share/hoprush.
std::string default_data_dir();
// Creates the data directory (mode 0700) if missing; false with `err` when it cannot be had.
bool ensure_data_dir(const std::string& dir, std::string& err);
// ensure_data_dir(), then checks that files can be made in the directory (a file is made and
// removed: the permission bits do not tell, for root or on /proc) and that the store's place
// holds a file, if anything; throws BadInput naming the path and the reason.
void prepare_data_dir(const std::string& dir);

}  // namespace app
