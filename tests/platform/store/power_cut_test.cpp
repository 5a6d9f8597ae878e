// Power cuts: a child process plays frames on a real store through a SQLite VFS of our own
// that records every write and truncation since each file's last completed sync and, at a
// random disk operation, stops the program there. The disk is then rebuilt as a machine losing
// power could leave it, under four crash models: every unsynced write lost; an in-order prefix
// of them kept; each one kept, lost or torn (a random part of its sectors) on its own, in any
// order (a disk that reorders writes); and, in the last two, a file created since its directory
// was last synced gone altogether. Every rebuilt store must open intact, hold every frame
// committed before the last completed sync of its WAL, and hold each frame whole.
// HOPRUSH_POWER_CUTS sets the number of cuts (scripts/store-torture.sh runs 300).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/store/preference_store.h"
#include "support/temp_dir.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// The cutting VFS (used in the child process only)

bool volatile_file(const std::string& path) {
  return path.size() > 4 && path.compare(path.size() - 4, 4, "-shm") == 0;
}

struct Undo {
  int64_t offset;
  std::string old_bytes;
};
// A write (or, with `truncate_to` set, a truncation) not yet synced, in the order they came.
struct Pending {
  int64_t seq = 0;  // its place among all files' writes
  int64_t offset = 0;
  std::string bytes;
  int64_t truncate_to = -1;
};
struct FileState {
  int64_t synced_size = 0;   // the size at the last completed sync (or at first open)
  std::vector<Undo> undo;    // what to put back, newest last
  std::vector<Pending> pending;
  bool created = false;      // made during this run and not synced since: its name may be lost
};

struct CutFile {
  sqlite3_file base;
  sqlite3_file* real;
  std::string* path;
};

struct Cutter {
  sqlite3_vfs* real_vfs = nullptr;
  sqlite3_vfs vfs{};
  sqlite3_io_methods methods{};
  std::mutex mu;
  std::map<std::string, FileState> files;
  int64_t ops = 0, cut_at = 0;
  std::atomic<int64_t> acked{0};   // the last frame whose end_frame returned with it committed
  std::atomic<int64_t> begun{0};   // the last frame handed to end_frame
  int64_t durable = 0;             // frames committed before the last completed WAL sync
  int report_fd = -1;
  std::string dir;  // where the store lives
  int64_t next_seq = 0;
};
Cutter g_cut;


enum class Crash { kLoseAll, kPrefix, kEachOnItsOwn };
constexpr int kVariants = 6;  // disks rebuilt from each cut, beside the store (cut-v0 … cut-v5)

std::string whole_file(const std::string& path) {
  std::string s;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return s;
}

void put_file(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(95);
  ::close(fd);
}

void apply(std::string& content, const Pending& w, std::mt19937& rng, bool torn) {
  if (w.truncate_to >= 0) {
    content.resize(static_cast<size_t>(w.truncate_to));
    return;
  }
  const size_t end = static_cast<size_t>(w.offset) + w.bytes.size();
  if (content.size() < end) content.resize(end, '\0');
  for (size_t at = 0; at < w.bytes.size(); at += 512) {
    if (torn && rng() % 2) continue;  // this sector never reached the disk
    const size_t n = std::min<size_t>(512, w.bytes.size() - at);
    content.replace(static_cast<size_t>(w.offset) + at, n, w.bytes, at, n);
  }
}

// Every file as the disk could hold it after the cut under `model`; an empty optional for a
// file whose name was lost.
std::map<std::string, std::optional<std::string>> rebuild(Crash model, std::mt19937& rng) {
  // kPrefix: the writes that came before this one (across all files) reached the disk.
  std::vector<int64_t> seqs;
  for (auto& [path, st] : g_cut.files)
    for (const Pending& w : st.pending) seqs.push_back(w.seq);
  std::sort(seqs.begin(), seqs.end());
  const size_t k = seqs.empty() ? 0 : rng() % (seqs.size() + 1);
  const int64_t first_lost = k < seqs.size() ? seqs[k] : INT64_MAX;
  std::map<std::string, std::optional<std::string>> out;
  for (auto& [path, st] : g_cut.files) {
    if (volatile_file(path)) continue;
    if (::access(path.c_str(), F_OK) != 0) continue;  // removed or renamed since: nothing to lose
    std::string content = whole_file(path);
    for (auto it = st.undo.rbegin(); it != st.undo.rend(); ++it) {
      if (content.size() < static_cast<size_t>(it->offset) + it->old_bytes.size())
        content.resize(static_cast<size_t>(it->offset) + it->old_bytes.size(), '\0');
      content.replace(static_cast<size_t>(it->offset), it->old_bytes.size(), it->old_bytes);
    }
    content.resize(static_cast<size_t>(st.synced_size), '\0');
    if (model != Crash::kLoseAll) {
      if (st.created && rng() % 3 == 0) {
        out[path] = std::nullopt;
        continue;
      }
      for (const Pending& w : st.pending) {
        const bool keep = model == Crash::kPrefix ? w.seq < first_lost : rng() % 3 != 0;
        if (keep) apply(content, w, rng, model == Crash::kEachOnItsOwn && rng() % 3 == 0);
      }
    }
    out[path] = std::move(content);
  }
  return out;
}

// Rebuilds the disk under each model beside the store (the first in its place), says how far
// the store was durable, stops.
[[noreturn]] void power_cut() {
  std::mt19937 rng(static_cast<unsigned>(g_cut.cut_at * 7919 + g_cut.ops));
  const std::string dir = g_cut.dir;
  for (int v = kVariants - 1; v >= 0; --v) {
    const Crash model = v == 0 ? Crash::kLoseAll : v % 2 ? Crash::kEachOnItsOwn : Crash::kPrefix;
    auto files = rebuild(model, rng);
    const std::string into = v == 0 ? dir : dir + "/cut-v" + std::to_string(v);
    if (v != 0) {
      // The files the VFS never wrote (the backups' renames, the lock) as they stand.
      ::mkdir(into.c_str(), 0700);
      for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename().string().rfind("cut-v", 0) != 0)
          put_file(into + "/" + e.path().filename().string(), whole_file(e.path().string()));
    }
    for (auto& [path, content] : files) {
      const std::string target = into + "/" + fs::path(path).filename().string();
      if (content) put_file(target, *content);
      else ::unlink(target.c_str());
    }
  }
  std::string line = std::to_string(g_cut.durable) + " " + std::to_string(g_cut.begun.load()) + "\n";
  if (::write(g_cut.report_fd, line.data(), line.size()) < 0) _exit(92);
  _exit(0);
}

// Counts a disk operation; the one picked at random is where the power goes.
void tick_locked() {
  if (++g_cut.ops == g_cut.cut_at) power_cut();
}

FileState& state_of(CutFile* f) { return g_cut.files[*f->path]; }

std::string read_range(sqlite3_file* real, int64_t off, int64_t n) {
  std::string s(static_cast<size_t>(n), '\0');
  real->pMethods->xRead(real, s.data(), static_cast<int>(n), off);  // short reads come back zeroed
  return s;
}

int x_write(sqlite3_file* file, const void* buf, int n, sqlite3_int64 off) {
  auto* f = reinterpret_cast<CutFile*>(file);
  if (volatile_file(*f->path)) return f->real->pMethods->xWrite(f->real, buf, n, off);
  std::lock_guard lock(g_cut.mu);
  tick_locked();
  sqlite3_int64 size = 0;
  f->real->pMethods->xFileSize(f->real, &size);
  if (off < size) state_of(f).undo.push_back({off, read_range(f->real, off, std::min<int64_t>(n, size - off))});
  state_of(f).pending.push_back({g_cut.next_seq++, off, std::string(static_cast<const char*>(buf), static_cast<size_t>(n)), -1});
  return f->real->pMethods->xWrite(f->real, buf, n, off);
}

int x_truncate(sqlite3_file* file, sqlite3_int64 to) {
  auto* f = reinterpret_cast<CutFile*>(file);
  if (volatile_file(*f->path)) return f->real->pMethods->xTruncate(f->real, to);
  std::lock_guard lock(g_cut.mu);
  tick_locked();
  sqlite3_int64 size = 0;
  f->real->pMethods->xFileSize(f->real, &size);
  if (to < size) state_of(f).undo.push_back({to, read_range(f->real, to, size - to)});
  state_of(f).pending.push_back({g_cut.next_seq++, 0, {}, to});
  return f->real->pMethods->xTruncate(f->real, to);
}

int x_sync(sqlite3_file* file, int flags) {
  auto* f = reinterpret_cast<CutFile*>(file);
  if (volatile_file(*f->path)) return f->real->pMethods->xSync(f->real, flags);
  std::lock_guard lock(g_cut.mu);
  tick_locked();  // a cut here: this sync never completed
  const int64_t covered = g_cut.acked.load();
  int rc = f->real->pMethods->xSync(f->real, flags);
  if (rc == SQLITE_OK) {
    FileState& st = state_of(f);
    st.undo.clear();
    st.pending.clear();
    st.created = false;  // SQLite syncs the directory with a new journal's first sync
    sqlite3_int64 size = 0;
    f->real->pMethods->xFileSize(f->real, &size);
    st.synced_size = size;
    const std::string& p = *f->path;
    if (p.size() > 4 && p.compare(p.size() - 4, 4, "-wal") == 0) g_cut.durable = std::max(g_cut.durable, covered);
  }
  return rc;
}

int x_close(sqlite3_file* file) {
  auto* f = reinterpret_cast<CutFile*>(file);
  int rc = f->real->pMethods->xClose(f->real);
  delete f->path;
  return rc;
}

// Everything else goes straight to the real file.
int x_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xRead(r, b, n, o);
}
int x_size(sqlite3_file* f, sqlite3_int64* s) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xFileSize(r, s);
}
int x_lock(sqlite3_file* f, int l) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xLock(r, l);
}
int x_unlock(sqlite3_file* f, int l) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xUnlock(r, l);
}
int x_reserved(sqlite3_file* f, int* out) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xCheckReservedLock(r, out);
}
int x_control(sqlite3_file* f, int op, void* arg) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xFileControl(r, op, arg);
}
int x_sector(sqlite3_file* f) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xSectorSize(r);
}
int x_device(sqlite3_file* f) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xDeviceCharacteristics(r);
}
int x_shm_map(sqlite3_file* f, int pg, int sz, int ext, void volatile** pp) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xShmMap(r, pg, sz, ext, pp);
}
int x_shm_lock(sqlite3_file* f, int off, int n, int flags) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xShmLock(r, off, n, flags);
}
void x_shm_barrier(sqlite3_file* f) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  r->pMethods->xShmBarrier(r);
}
int x_shm_unmap(sqlite3_file* f, int del) {
  auto* r = reinterpret_cast<CutFile*>(f)->real;
  return r->pMethods->xShmUnmap(r, del);
}
int x_fetch(sqlite3_file*, sqlite3_int64, int, void** pp) {
  *pp = nullptr;  // no memory-mapped reads: every change goes through x_write
  return SQLITE_OK;
}
int x_unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* f = reinterpret_cast<CutFile*>(file);
  f->real = reinterpret_cast<sqlite3_file*>(f + 1);
  f->base.pMethods = nullptr;
  int rc = g_cut.real_vfs->xOpen(g_cut.real_vfs, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) return rc;
  f->path = new std::string(name ? name : "");
  f->base.pMethods = &g_cut.methods;
  std::lock_guard lock(g_cut.mu);
  if (!g_cut.files.count(*f->path)) {
    sqlite3_int64 size = 0;
    f->real->pMethods->xFileSize(f->real, &size);
    FileState& st = g_cut.files[*f->path];
    st.synced_size = size;  // what was there before this run counts as synced
    st.created = size == 0 && (flags & SQLITE_OPEN_WAL);
  }
  return SQLITE_OK;
}

void install_cutter(int64_t cut_at, int report_fd, const std::string& dir) {
  g_cut.dir = dir;
  g_cut.real_vfs = sqlite3_vfs_find(nullptr);
  g_cut.vfs = *g_cut.real_vfs;
  g_cut.vfs.zName = "power-cut";
  g_cut.vfs.szOsFile = static_cast<int>(sizeof(CutFile)) + g_cut.real_vfs->szOsFile;
  g_cut.vfs.xOpen = x_open;
  g_cut.vfs.pNext = nullptr;
  g_cut.methods = {3,          x_close,   x_read,    x_write,       x_truncate,  x_sync,
                   x_size,     x_lock,    x_unlock,  x_reserved,    x_control,   x_sector,
                   x_device,   x_shm_map, x_shm_lock, x_shm_barrier, x_shm_unmap, x_fetch,
                   x_unfetch};
  g_cut.cut_at = cut_at;
  g_cut.report_fd = report_fd;
  sqlite3_vfs_register(&g_cut.vfs, 1);
}

// ---------------------------------------------------------------------------------------------
// The play: every frame pays a balance pair and notes its number, as a level completion does

std::string note_of(int frame) { return "frame " + std::to_string(frame) + std::string(frame % 97, '.'); }

// `saved`: the frame the store held, synced, when this play began.
[[noreturn]] void play_until_cut(const std::string& path, int saved, int64_t cut_at, int report_fd,
                                 unsigned seed) {
  spdlog::set_level(spdlog::level::off);
  install_cutter(cut_at, report_fd, fs::path(path).parent_path().string());
  g_cut.acked = saved;
  g_cut.begun = saved;
  g_cut.durable = saved;
  std::mt19937 rng(seed);
  SqliteStoreOptions opts;
  opts.sync_delay = 0.001;
  opts.backup_interval = 0.02;
  auto store = open_sqlite_store(path, opts);
  int first = saved + 1;
  if (store->get_int("frame") != saved) _exit(94);
  for (int i = first; i < first + 3000; ++i) {
    store->set_int("frame", i);
    store->set_int("Cash", i * 10);
    store->set_string("note", note_of(i));
    store->set_int("QuillbarDiamond", i * 3);
    if (rng() % 8 == 0) store->sync_soon(rng() % 3 == 0);  // a pause, a level completed
    g_cut.begun.store(i);
    store->end_frame();
    // A frame that met the background starting the next log is committed with the next one.
    if (!store->has_uncommitted()) g_cut.acked.store(i);
    if (rng() % 4 == 0) usleep(rng() % 1500);
  }
  // The power never went: say so (the parent then picks a smaller moment).
  std::string line = "nocut\n";
  if (::write(report_fd, line.data(), line.size()) < 0) _exit(93);
  _exit(0);
}

int cuts_wanted() {
  const char* e = std::getenv("HOPRUSH_POWER_CUTS");
  return e && *e ? std::atoi(e) : 40;
}

int64_t raw_int(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return v;
}

std::string integrity_of(const std::string& file) {
  sqlite3* db = nullptr;
  std::string out = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return out;
}

TEST(PowerCut, StoreOpensIntactAndKeepsEverythingSyncedAndEveryFrameWhole) {
  test::TempDir dir("powercut");
  const std::string path = (dir.path() / "prefs.sqlite3").string();
  std::mt19937 rng(20261224);
  const int wanted = cuts_wanted();
  int cuts = 0, no_cut = 0, max_ops = 400, saved = 0;
  int64_t durable_frames = 0, lost_frames = 0, beyond_sync = 0, rebuilt = 0;
  while (cuts < wanted) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int64_t cut_at = 1 + static_cast<int64_t>(rng() % static_cast<unsigned>(max_ops));
    const unsigned seed = rng();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      play_until_cut(path, saved, cut_at, fds[1], seed);
    }
    close(fds[1]);
    std::string report;
    char buf[128];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    if (report == "nocut\n") {
      ++no_cut;
      max_ops = std::max(20, max_ops / 2);
      saved = open_sqlite_store(path)->get_int("frame");
      ASSERT_LT(no_cut, 50) << "the play never reached its cut";
      continue;
    }
    ++cuts;
    std::istringstream in(report);
    int64_t durable = -1, committed = -1;
    in >> durable >> committed;
    ASSERT_GE(durable, 0) << report;
    SCOPED_TRACE("cut " + std::to_string(cuts) + " at disk operation " + std::to_string(cut_at) +
                 ": durable through frame " + std::to_string(durable));

    // Each disk the cut may have left: the store opens intact with every synced frame, whole.
    int64_t frame_here = -1;
    for (int v = kVariants - 1; v >= 0; --v) {
      const std::string at = v == 0 ? dir.path().string() : (dir.path() / ("cut-v" + std::to_string(v))).string();
      const std::string store_path = at + "/prefs.sqlite3";
      SCOPED_TRACE(v == 0 ? std::string("every unsynced write lost")
                          : (v % 2 ? "each unsynced write kept, lost or torn on its own (" : "an in-order prefix kept (") +
                                at + ")");
      // The shared-memory index does not outlive a machine's restart.
      fs::remove(store_path + "-shm");
      EXPECT_EQ(integrity_of(store_path), "ok");
      std::ostringstream log_text;
      auto previous = spdlog::default_logger();
      spdlog::set_default_logger(std::make_shared<spdlog::logger>(
          "cut", std::make_shared<spdlog::sinks::ostream_sink_st>(log_text)));
      {
        auto store = open_sqlite_store(store_path);
        const int frame = store->get_int("frame");
        EXPECT_GE(frame, durable) << "a frame synced before the cut is lost";
        EXPECT_LE(frame, committed);
        EXPECT_EQ(store->get_int("Cash"), frame * 10) << "frame " << frame << " is not whole";
        EXPECT_EQ(store->get_int("QuillbarDiamond"), frame * 3) << "frame " << frame << " is not whole";
        EXPECT_EQ(store->get_string("note"), frame ? note_of(frame) : "");
        if (v == 0) frame_here = frame;
      }
      spdlog::set_default_logger(previous);
      EXPECT_EQ(log_text.str().find("not a valid preference store"), std::string::npos) << log_text.str();
      EXPECT_EQ(log_text.str().find("restored the backup"), std::string::npos) << log_text.str();
      for (int n = 1; n <= 3; ++n) {
        std::string b = store_path + ".backup-" + std::to_string(n);
        if (fs::exists(b)) EXPECT_EQ(integrity_of(b), "ok") << b;
      }
      for (auto& e : fs::directory_iterator(at))
        EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << e.path();
      if (v != 0) fs::remove_all(at);
    }
    ++rebuilt;
    durable_frames += durable - saved;
    lost_frames += committed - 1 - frame_here > 0 ? committed - 1 - frame_here : 0;
    beyond_sync += frame_here - durable;
    saved = static_cast<int>(frame_here);
    if (::testing::Test::HasFailure()) break;
  }
  // The cuts must have fallen after real syncs, not only before the first one.
  EXPECT_GT(durable_frames, 0);
  std::printf("%d power cuts, %lld disks rebuilt under the crash models, the store intact on each; frames "
              "committed but lost: %lld in all, frames kept beyond the last sync: %lld in all\n",
              cuts, static_cast<long long>(rebuilt * kVariants), static_cast<long long>(lost_frames),
              static_cast<long long>(beyond_sync));
}

}  // namespace
}  // namespace eng
