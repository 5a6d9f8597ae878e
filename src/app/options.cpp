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

std::array<int, 4> safe_area_option(const std::string& text) {
  std::array<int, 4> out{};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    size_t comma = i < 3 ? text.find(',', at) : text.size();
    auto v = comma == std::string::npos ? std::nullopt : eng::parse_int32(text.substr(at, comma - at));
    if (!v || *v < 0 || *v > 10000 || (i == 3 && text.find(',', at) != std::string::npos))
      throw BadInput("--safe-area: \"" + text +
                     "\" is not four pixel counts TOP,RIGHT,BOTTOM,LEFT (whole numbers from 0 to 10000)");
    out[static_cast<size_t>(i)] = *v;
    at = comma + 1;
  }
  return out;
}

int scene_option(const std::string& text) {
  auto v = eng::parse_int32(text);
  if (!v || *v < 0 || *v > 99) throw BadInput("--scene: \"" + text + "\" is not a build index (0 to 99)");
  return *v;
}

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
  if (p.has_parent_path() && !p.parent_path().empty()) fs::create_directories(p.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0) {
    int e = errno;
    struct stat st {};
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
  if (::stat(store.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw BadInput("cannot use the saved progress " + store + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  // A store that cannot even be read (another user's file): nothing to run on. One that can be
  // read but not written is the store's own business (it runs from memory).
  if (::access(store.c_str(), F_OK) == 0 && ::access(store.c_str(), R_OK) != 0)
    throw BadInput("cannot use the saved progress " + store + ": " + std::strerror(errno));
}

}  // namespace app
