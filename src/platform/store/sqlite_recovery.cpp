// The store's files around the database: setting a bad file aside, restoring a backup in its
// place, and taking the rolling backups. Every step leaves the files in a state the next start
// can finish from, whatever the moment a kill or a power cut falls on.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/log/log.h"
#include "platform/store/sqlite_common.h"

namespace eng {
namespace sqlite_detail {

namespace {
StepHook g_step = nullptr;
}  // namespace

void set_step_hook(StepHook hook) { g_step = hook; }
void step(const char* what) {
  if (g_step) g_step(what);
}

bool exists(const std::string& path, off_t* size) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  if (size) *size = st.st_size;
  return true;
}

std::string header_problem(const std::string& path) {
  static constexpr char kMagic[16] = "SQLite format 3";  // with its terminating NUL
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return {};  // SQLite will say what is wrong with opening it
  struct stat st {};
  char head[sizeof kMagic];
  ssize_t n = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::read(fd, head, sizeof head) : -1;
  ::close(fd);
  // Only a readable regular file is judged here; anything odd is left to SQLite to report.
  if (n <= 0 || (n == sizeof head && std::memcmp(head, kMagic, sizeof head) == 0)) return {};
  return "not a SQLite database file";
}

std::string errno_text() { return std::strerror(errno); }

std::string move_aside(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);

  std::string base;
  for (int n = 0;; ++n) {
    base = fmt::format("{}.corrupt-{}{}", path, stamp, n ? fmt::format("-{}", n) : "");
    bool taken = exists(base);
    for (const char* s : kSidecars) taken = taken || exists(base + s);
    if (!taken) break;
  }
  // Main file first: a sidecar that then cannot move is found without its database next time.
  if (exists(path) && (step("move the store aside"), std::rename(path.c_str(), base.c_str()) != 0))
    throw std::runtime_error(
        fmt::format("preferences {}: cannot move it aside to {}: {}", path, base, errno_text()));
  for (const char* s : kSidecars) {
    if (exists(path + s) && (step("move a leftover aside"), std::rename((path + s).c_str(), (base + s).c_str()) != 0))
      throw std::runtime_error(fmt::format("preferences {}: cannot move {}{} aside to {}{}: {}",
                                           path, path, s, base, s, errno_text()));
  }
  return base;
}

void make_private(const std::string& path) {
  struct stat st {};
  // A symbolic link is never followed: its target is someone else's file.
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  mode_t mode = st.st_mode & 0700;
  if ((st.st_mode & 0777) != mode) chmod(path.c_str(), mode);
  for (const char* s : kSidecars) {
    std::string side = path + s;
    struct stat ss {};
    if (lstat(side.c_str(), &ss) == 0 && S_ISREG(ss.st_mode) && (ss.st_mode & 0777) != mode)
      chmod(side.c_str(), mode);
  }
}

void make_parent_dirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (dir.back() == '/') continue;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error(
          fmt::format("preferences {}: cannot create directory {}: {}", path, dir, errno_text()));
  }
}

void create_private_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == EEXIST) return;
  if (fd < 0)
    throw std::runtime_error(
        fmt::format("preferences {}: cannot create the file: {}", path, errno_text()));
  fchmod(fd, 0600);  // in case the umask took the owner's bits
  ::close(fd);
}

std::string local_time_text(std::time_t t) {
  char stamp[32];
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  return stamp;
}

std::string backup_name(const std::string& path, int n) { return fmt::format("{}.backup-{}", path, n); }

void sync_dir_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  step("sync the directory");
  ::fsync(fd);
  ::close(fd);
}

namespace {
std::string restore_name(const std::string& path) { return path + ".restore-new"; }

// Copies a file byte for byte, synced, with mode 0600.
bool copy_file(const std::string& from, const std::string& to, std::string* why) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) {
    *why = fmt::format("{}: {}", from, errno_text());
    return false;
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    *why = fmt::format("{}: {}", to, errno_text());
    ::close(in);
    return false;
  }
  char buf[1 << 16];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      step("write the copy");
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  if (ok) step("sync the copy");
  if (ok && ::fsync(out) != 0) ok = false;
  if (!ok) *why = fmt::format("{}: {}", to, errno_text());
  ::close(out);
  ::close(in);
  return ok;
}
}  // namespace

bool take_backup(sqlite3* source, const std::string& path, int kept, std::string* why) {
  // Under the open lock: an opening program clears a half-made copy, never the one being made.
  OpenLock lock(path);
  if (!lock.held()) {
    *why = lock.why();
    return false;
  }
  const std::string fresh = path + ".backup-new";
  clear_leftovers(path);
  try {
    create_private_file(fresh);
  } catch (const std::runtime_error& e) {
    *why = e.what();
    return false;
  }
  Db dest;
  if (sqlite3_open_v2(fresh.c_str(), &dest.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    *why = dest.handle ? sqlite_error(dest.handle) : "out of memory";
    return false;
  }
  sqlite3_extended_result_codes(dest.handle, 1);
  // A copy that is checked before it counts needs no journal of its own (none to leave behind).
  std::string ignored;
  exec(dest.handle, "PRAGMA journal_mode = OFF", &ignored);
  sqlite3_backup* b = sqlite3_backup_init(dest.handle, "main", source, "main");
  if (!b) {
    *why = sqlite_error(dest.handle);
    return false;
  }
  step("copy the store");
  int rc = sqlite3_backup_step(b, -1);
  sqlite3_backup_finish(b);
  if (rc != SQLITE_DONE) {
    *why = sqlite_error(dest.handle);
    ::unlink(fresh.c_str());
    return false;
  }
  Probe p;
  std::string check;
  query(dest.handle, "PRAGMA quick_check(1)", p,
        [&](sqlite3_stmt* st) { check = column_text(st, 0); });
  dest.close();
  if (check != "ok") {
    *why = "the copy does not pass the integrity check: " + check;
    ::unlink(fresh.c_str());
    return false;
  }
  for (int n = kept; n > 1; --n)
    if (exists(backup_name(path, n - 1)))
      step("move a backup down"), std::rename(backup_name(path, n - 1).c_str(), backup_name(path, n).c_str());
  step("put the new backup in place");
  if (std::rename(fresh.c_str(), backup_name(path, 1).c_str()) != 0) {
    *why = errno_text();
    return false;
  }
  sync_dir_of(path);
  return true;
}

namespace {
// Opens (creating, mode 0600) a lock file beside the store, never through a symbolic link.
int open_lock_file(const std::string& name, std::string* why) {
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    const int e = errno;
    *why = e == ELOOP ? fmt::format("{} is a symbolic link; the game does not follow it (remove it)", name)
                      : fmt::format("cannot open {}: {}", name, std::strerror(e));
    errno = e;  // the caller tells a link from the rest by it
  }
  return fd;
}
}  // namespace

OpenLock::OpenLock(const std::string& path) {
  fd_ = open_lock_file(path + ".lock", &why_);
  refused_ = fd_ < 0 && errno == ELOOP;
  if (fd_ >= 0) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

OpenLock::~OpenLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

InUseLock::InUseLock(const std::string& path) {
  const std::string name = path + ".in-use";
  std::string why;
  fd_ = open_lock_file(name, &why);
  if (fd_ < 0 && errno == ELOOP) throw StoreRefused(fmt::format("preferences {}: {}", path, why));
  // A directory the game cannot write in: nothing it plays can be saved there, so nothing a
  // second copy does can be lost either.
  if (fd_ < 0) return;
  int rc;
  while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (rc != 0 && errno == EWOULDBLOCK) {
    char buf[32] = {};
    ssize_t n = ::pread(fd_, buf, sizeof buf - 1, 0);
    std::string pid = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
    ::close(fd_);
    fd_ = -1;
    throw StoreInUse(fmt::format(
        "another copy of Hop Rush is already running on this saved progress ({}{}); close it "
        "first, or give this one a data directory of its own (--data-dir)",
        path, pid.empty() ? "" : fmt::format(", process {}", pid)));
  }
  // Where locks do not exist (some network file systems) the game runs as before.
  if (rc != 0) return;
  std::string me = fmt::format("{}\n", ::getpid());
  // Written over the last holder's number, then cut to length: never read back empty.
  if (::pwrite(fd_, me.data(), me.size(), 0) == static_cast<ssize_t>(me.size()) &&
      ::ftruncate(fd_, static_cast<off_t>(me.size())) != 0) {
  }
}

InUseLock::~InUseLock() {
  if (fd_ >= 0) ::close(fd_);
}

Restored restore_backup(const std::string& path, int kept, Log& log) {
  Restored out;
  for (int n = 1; n <= kept; ++n) {
    std::string name = backup_name(path, n);
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !header_problem(name).empty())
      continue;
    Db db;
    Probe p;
    try {
      open_db(db, name, true);
      p = probe(db.handle, name, log);
    } catch (const std::runtime_error&) {
      continue;
    }
    db.close();
    if (p.kind != Probe::kValid) continue;
    const std::string made = fmt::format("the backup {} made {} ({} value(s))", name,
                                         local_time_text(st.st_mtime), p.values.size());
    // A whole copy beside the store, then one rename: a kill at any moment leaves either the
    // store as it was (and the next start restores again) or the backup in its place.
    const std::string fresh = restore_name(path);
    std::string why;
    ::unlink(fresh.c_str());
    if (!copy_file(name, fresh, &why) || (step("put the backup in place"), std::rename(fresh.c_str(), path.c_str()) != 0)) {
      if (why.empty()) why = fmt::format("{}: {}", path, errno_text());
      ::unlink(fresh.c_str());
      if (out.values.empty() && !out.found) {
        out.found = true;
        out.said = made;
        out.why = why;
        out.values = std::move(p.values);
      }
      log.error(fmt::format("preferences {}: cannot restore {}: {}", path, made, why));
      continue;
    }
    sync_dir_of(path);
    out = {};
    out.found = out.copied = true;
    out.said = made;
    out.values = std::move(p.values);
    return out;
  }
  return out;
}

void clear_leftovers(const std::string& path) {
  for (const std::string& base : {restore_name(path), path + ".backup-new"}) {
    if (exists(base)) step("remove a leftover"), ::unlink(base.c_str());
    for (const char* s : kSidecars)
      if (exists(base + s)) step("remove a leftover"), ::unlink((base + s).c_str());
  }
}

}  // namespace sqlite_detail

using namespace sqlite_detail;

bool backup_store(const std::string& path, int kept, std::string* why) {
  Db db;
  try {
    open_db(db, path, false);
  } catch (const std::runtime_error& e) {
    *why = e.what();
    return false;
  }
  return take_backup(db.handle, path, kept, why);
}

void make_dir_private(const std::string& dir, Log& log) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0) return;
  if (chmod(dir.c_str(), st.st_mode & 07700) != 0) {
    log.warning(fmt::format("data directory {} is open to other users (mode {:04o}) and cannot "
                            "be made private: {}",
                            dir, st.st_mode & 07777, errno_text()));
    return;
  }
  log.info(fmt::format("data directory {}: made private to its owner (mode {:04o}, was {:04o})",
                       dir, st.st_mode & 07700, st.st_mode & 07777));
}

}  // namespace eng
