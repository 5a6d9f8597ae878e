/*
 * Turns option texts into checked values and gets the data directory ready for use. The option
 * functions and prepare_data_dir throw BadInput with a message for the user, while
 * parse_window_size and ensure_data_dir return false and fill `err`, leaving the caller to word or
 * throw it.
 */
#include "app/options.h"

#include <cstdlib>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/numbers.h"

namespace app {

uint64_t seed_option(const std::string& text) {
  auto v = eng::parse_uint64(text);
  if (!v) throw BadInput("--seed: \"" + text + "\" is not a seed (a whole number from 0 to 18446744073709551615)");
  return *v;
}

double until_option(const std::string& text) {
  auto v = eng::parse_finite(text);
  if (!v || *v < 0) throw BadInput("--until: \"" + text + "\" is not a number of seconds (0 or more)");
  return *v;
}

int scene_option(const std::string& text) {
  auto v = eng::parse_int32(text);
  if (!v || *v < 0 || *v > 99) throw BadInput("--scene: \"" + text + "\" is not a build index (0 to 99)");
  return *v;
}

// Writes `w` and `h` only on success, so a refused text leaves the caller's values alone.
// "540x960" splits at the x into 540 and 960.
bool parse_window_size(const std::string& text, int& w, int& h, std::string& err) {
  size_t x = text.find_first_of("xX");
  auto number = [](const std::string& s, int& out) {
    // Digits only, which rules out signs and spaces, and at most five of them, so std::stoi cannot
    // overflow. In "1x2x3" the second part is "2x3" and fails here.
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return true;
  };
  int a = 0, b = 0;
  if (x == std::string::npos || !number(text.substr(0, x), a) || !number(text.substr(x + 1), b)) {
    err = "\"" + text + "\": expected WIDTHxHEIGHT in pixels, e.g. 540x960";
    return false;
  }
  if (a < 64 || b < 64 || a > 16384 || b > 16384) {
    err = "\"" + text + "\": each side must be 64 to 16384 pixels";
    return false;
  }
  w = a;
  h = b;
  return true;
}

// An empty variable counts as unset. With neither variable the path is relative to the working
// directory: ./.local/share/hoprush.
std::string default_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::string(xdg) + "/hoprush";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/hoprush";
}

bool ensure_data_dir(const std::string& dir, std::string& err) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return true;
  fs::path p(dir);
  // Missing parents get the default permissions; only the last directory is made with 0700. An
  // error here is not reported separately, as mkdir then fails and gives the reason.
  if (p.has_parent_path() && !p.parent_path().empty()) fs::create_directories(p.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0) {
    int e = errno;
    struct stat st {};
    // Something other than a directory in that place is reported as "not a directory" instead of
    // "file exists". A directory that another process made since the first check is accepted
    // below.
    if (e == EEXIST && ::stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) e = ENOTDIR;
    if (e != EEXIST || !fs::is_directory(dir, ec)) {
      err = "cannot use the data directory " + dir + ": " + std::strerror(e);
      return false;
    }
  }
  return true;
}

void prepare_data_dir(const std::string& dir) {
  std::string err;
  if (!ensure_data_dir(dir, err)) throw BadInput(err);
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    throw BadInput("cannot use the data directory " + dir + ": " + std::strerror(errno));
  const std::string store = dir + "/prefs.sqlite3";
  struct stat st {};
  // A store that does not exist yet passes, because stat fails.
  if (::stat(store.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw BadInput("cannot use the saved progress " + store + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  // A store that cannot even be read (another user's file): nothing to run on. One that can be
  // read but not written is the store's own business (it runs from memory).
  if (::access(store.c_str(), F_OK) == 0 && ::access(store.c_str(), R_OK) != 0)
    throw BadInput("cannot use the saved progress " + store + ": " + std::strerror(errno));
}

}  // namespace app
