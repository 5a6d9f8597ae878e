#include "app/options.h"

#include <cstdlib>
#include <filesystem>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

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
  // Root passes every access test: only making a file tells (/proc takes none).
  const std::string probe = dir + "/.hoprush-probe-" + std::to_string(::getpid());
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw BadInput("cannot use the data directory " + dir + ": " + std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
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
