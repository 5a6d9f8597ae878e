#include "app/options.h"

#include <cstdlib>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace app {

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
  if (::mkdir(dir.c_str(), 0700) != 0 && !fs::is_directory(dir, ec)) {
    err = "cannot create the data directory " + dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace app
