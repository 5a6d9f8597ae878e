// Preference stores: the shared contract on both stores, then what the SQLite file must
// survive (kills, bad files, failing disks, read-only saves).
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#ifdef __linux__
#include <linux/capability.h>
#endif
#include <signal.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/skips.h"
#include "platform/store/preference_store.h"
#include "platform/store/sqlite_common.h"

namespace eng {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// Helpers

// A fresh directory per test, removed afterwards even if a test left it read-only.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer. The string
    // still has the same length afterwards and then holds the real name.
    std::string tmpl = (fs::temp_directory_path() / "hr_store_test.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  // The error_code overloads keep this destructor from throwing. The directory gets its owner bits
  // back before anything else, because one left at 0500 would refuse to let its entries be
  // unlinked. The loop does the same for what is inside, and only then does remove_all run.
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(path_, ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Routes spdlog into a string for the duration of a test.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out_);
    auto logger = std::make_shared<spdlog::logger>("capture", sink);
    // The level in brackets opens each message. errors() looks for that "[error]" prefix, and the
    // read-only test searches for text beginning with "[warning]", so a change of pattern breaks
    // both.
    logger->set_pattern("[%l] %v");
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  // The sink keeps a reference to out_, so the old logger has to be back before out_ is destroyed.
  // A destructor body runs before the members go, which gives that order.
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::string text() const { return out_.str(); }
  // Counts messages rather than text lines: if a message holds a newline, its continuation does
  // not begin with "[error]" and is dropped. Tests can therefore demand exactly one entry per
  // problem.
  std::vector<std::string> errors() const {
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("[error]", 0) == 0) lines.push_back(line);
    return lines;
  }
  // Called between setup and the step under test, so that messages logged while preparing a file
  // do not count towards the errors expected later.
  void clear() { out_.str(""); }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::logger> previous_;
};

// A missing file gives an empty string, the same as an empty file. Callers for which the
// difference matters test fs::exists first, or take the name from a directory listing.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated. Different seeds
// give the tests files they can tell apart by content.
std::string noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Runs SQL on the file through a connection of its own, as another program would.
void raw_sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  // An ASSERT only leaves this helper, not the test that called it. The test is still marked as
  // failed, but it runs on.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (msg ? msg : "");
  sqlite3_free(msg);
  sqlite3_close(db);
}

// Returns the first column of the first row, or -1 if opening, preparing or stepping fails. No
// caller expects -1, so a missing table or row shows up as a mismatch. Finalize and close both
// accept null, so the cleanup is the same on every path.
int64_t raw_count(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  int64_t n = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return n;
}

// Gives 0 when stat fails, so a comparison with 0600 also fails for a file that does not exist.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  // Drops the file type bits and keeps the permissions together with setuid, setgid and sticky.
  return st.st_mode & 07777;
}

// Makes permission bits bind this thread even when the tests run as root.
class WithoutFileOverride {
 public:
  // Root normally holds capabilities that ignore permission bits, which would make a chmod to 0400
  // or 0500 mean nothing. They are taken out of the effective set only. They stay in the permitted
  // set, and that is what lets the destructor raise them again.
  WithoutFileOverride() {
#ifdef __linux__
    if (geteuid() != 0) return;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    // Version 3 of the capability interface splits the sets over two 32-bit structs. Both
    // capabilities cleared here have numbers below 32, so their bits are in element 0, and element
    // 1 is passed on unchanged.
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    // Stays false when the process is not root or a call failed, and then the destructor has
    // nothing to restore.
    active_ = syscall(SYS_capset, &header_, reduced) == 0;
#endif
  }
  ~WithoutFileOverride() {
#ifdef __linux__
    if (active_) syscall(SYS_capset, &header_, saved_);
#endif
  }
  // True when `locked` (a file, or a directory to create in) really refuses writes now.
  static bool bites(const std::string& locked, bool directory) {
    // Tries a real write instead of reading mode bits, since some file systems and privileges
    // ignore those. A directory is probed by creating a file in it. A file is opened for writing
    // without O_TRUNC, so the probe leaves its contents alone.
    std::string target = directory ? locked + "/.probe" : locked;
    int fd = open(target.c_str(), directory ? O_WRONLY | O_CREAT | O_EXCL : O_WRONLY, 0600);
    if (fd < 0) return true;
    close(fd);
    if (directory) unlink(target.c_str());
    return false;
  }

 private:
#ifdef __linux__
  // Pid 0 means the calling thread. Capabilities belong to a thread, so threads that are already
  // running keep theirs.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
#endif
};

// Runs `fn` in a child process; `fn` ends by killing itself with SIGKILL, so nothing it opened
// gets closed and its files stay as a crash would leave them.
// Where there are no processes the calling test is skipped (check IsSkipped() after it).
void run_and_kill(const std::function<void()>& fn) {
  HOPRUSH_NEEDS_PROCESSES();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An exception must not leave this block: the child would unwind into the test runner it was
    // forked from and carry on with the remaining tests as a second copy.
    try {
      fn();
    } catch (...) {
    }
    // Unlike exit, _exit runs no atexit handlers and flushes no stdio buffers inherited from the
    // parent, which would otherwise be printed twice.
    _exit(3);  // fn did not get as far as the kill
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Only death by SIGKILL counts. Exit code 3 from the fallback above, or a crash by another
  // signal, means the files are not in the state the caller wants to examine.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
}

// The defaulted comparison lets whole vectors of writes be compared in order, and PrintTo makes a
// mismatch readable.
struct Written {
  std::string key;
  PrefValue value;
  bool operator==(const Written&) const = default;
};
void PrintTo(const Written& w, std::ostream* os) {
  *os << w.key << "=";
  // Texts are printed in quotes and numbers without, so the number 5 and the text "5" look
  // different in a failure message.
  if (auto* i = std::get_if<int32_t>(&w.value))
    *os << *i;
  else
    *os << '"' << std::get<std::string>(w.value) << '"';
}

// The handler keeps a reference to `into`, so the vector has to outlive the last write made
// through this store. Writes made before this call are not recorded.
void record_writes(PreferenceStore& store, std::vector<Written>& into) {
  store.on_write = [&into](const std::string& k, const PrefValue& v) { into.push_back({k, v}); };
}

// ---------------------------------------------------------------------------------------------
// The contract, as a table of scripts run on both stores

struct Op {
  // The kind decides which other fields count: i for kSetInt, s for kSetText and erased for
  // kErase. The small builder functions below fill the rest with neutral values.
  enum Kind { kSetInt, kSetText, kErase } kind;
  std::string key;
  int32_t i = 0;
  std::string s;
  bool erased = false;  // kErase: the expected result
};
Op set_int(std::string k, int32_t v) { return {Op::kSetInt, std::move(k), v, {}, false}; }
Op set_text(std::string k, std::string v) {
  return {Op::kSetText, std::move(k), 0, std::move(v), false};
}
Op erase(std::string k, bool existed) { return {Op::kErase, std::move(k), 0, {}, existed}; }

// An empty `want` is a real expectation, namely that the store holds nothing. `absent` lists near
// misses such as another case or a cut-off key, which all() alone would not show going wrong in a
// lookup.
struct ContractCase {
  std::string name;
  std::vector<Op> ops;
  std::map<std::string, PrefValue> want;  // the whole contents afterwards
  std::vector<std::string> absent;        // keys that must read as missing
};

void PrintTo(const ContractCase& c, std::ostream* os) { *os << c.name; }

const std::vector<ContractCase>& contract_cases() {
  // Texts with a NUL are built with an explicit length of 3, because a plain literal would end at
  // the NUL and leave just "a". In the erase script, "a" is erased once with true and once with
  // false, and "c" is written, erased and written again as 2, so b="x" and c=2 remain.
  static const std::vector<ContractCase> cases = {
      {"MissingKeysGiveTheFallback", {}, {}, {"best", "", "coins"}},
      {"IntsAndTextsRoundTrip",
       {set_int("best", 1234), set_int("lowest", INT32_MIN), set_int("highest", INT32_MAX),
        set_int("zero", 0), set_text("name", "Ana"), set_text("blank", ""),
        set_text("nul", std::string("a\0b", 3)), set_text("utf8", "Grüße 🐇"),
        set_text("long", std::string(5000, 'x'))},
       {{"best", 1234},
        {"lowest", INT32_MIN},
        {"highest", INT32_MAX},
        {"zero", 0},
        {"name", std::string("Ana")},
        {"blank", std::string()},
        {"nul", std::string("a\0b", 3)},
        {"utf8", std::string("Grüße 🐇")},
        {"long", std::string(5000, 'x')}},
       {"Best", "nam"}},
      {"LaterWriteReplacesEarlier",
       {set_int("best", 1), set_int("best", 2), set_text("name", "a"), set_text("name", "b")},
       {{"best", 2}, {"name", std::string("b")}},
       {}},
      {"WriteChangesTheKindOfAKey",
       {set_int("a", 5), set_text("a", "5"), set_text("b", "7"), set_int("b", 7)},
       {{"a", std::string("5")}, {"b", 7}},
       {}},
      {"KeysAreCaseSensitiveAndExact",
       {set_int("Best", 1), set_int("best", 2), set_int("BEST", 3), set_int("best ", 4)},
       {{"Best", 1}, {"best", 2}, {"BEST", 3}, {"best ", 4}},
       {"bEst", " best"}},
      {"EraseRemovesOnlyThatKey",
       {set_int("a", 1), set_text("b", "x"), erase("a", true), erase("a", false),
        erase("missing", false), set_int("c", 1), erase("c", true), set_int("c", 2)},
       {{"b", std::string("x")}, {"c", 2}},
       {"a", "missing"}},
      {"KeysAndTextsAreDataNotSql",
       {set_text("it's'; DROP TABLE prefs; --", "x'); DELETE FROM prefs; --"), set_int("", 3),
        set_int("two\nlines", 4)},
       {{"it's'; DROP TABLE prefs; --", std::string("x'); DELETE FROM prefs; --")},
        {"", 3},
        {"two\nlines", 4}},
       {}},
  };
  return cases;
}

enum class Impl { kMemory, kSqlite };

class PrefStoreContractTest : public ::testing::TestWithParam<std::tuple<Impl, ContractCase>> {
 protected:
  // For SQLite, a second call opens the same path and sees what the first store saved. For the
  // memory store it gives a new, empty one, so the reopening check is limited to SQLite.
  std::unique_ptr<PreferenceStore> open() {
    return std::get<0>(GetParam()) == Impl::kMemory ? make_memory_store()
                                                    : open_sqlite_store(dir_.path() + "/prefs.db");
  }
  TempDir dir_;
  LogCapture log_;
};

// Looks at the same contents through all(), find() and both typed getters, so a store whose
// lookups disagree with its listing fails.
void expect_contents(const PreferenceStore& store, const ContractCase& c) {
  EXPECT_EQ(store.all(), c.want);
  for (const auto& [key, value] : c.want) {
    SCOPED_TRACE("key '" + key + "'");
    EXPECT_EQ(store.find(key), value);
    const auto* i = std::get_if<int32_t>(&value);
    const auto* s = std::get_if<std::string>(&value);
    // A typed getter has to give the fallback when the key holds the other kind. With name="Ana",
    // get_int("name", -77) must be -77, not 0 or a converted number.
    EXPECT_EQ(store.get_int(key, -77), i ? *i : -77);
    EXPECT_EQ(store.get_string(key, "<none>"), s ? *s : "<none>");
  }
  // Uses both the explicit fallback and the default one, which is 0 for numbers and an empty
  // string for texts.
  for (const auto& key : c.absent) {
    SCOPED_TRACE("absent key '" + key + "'");
    EXPECT_EQ(store.find(key), std::nullopt);
    EXPECT_EQ(store.get_int(key, -7), -7);
    EXPECT_EQ(store.get_int(key), 0);
    EXPECT_EQ(store.get_string(key, "fb"), "fb");
    EXPECT_EQ(store.get_string(key), "");
  }
}

TEST_P(PrefStoreContractTest, ScriptGivesExpectedContents) {
  const ContractCase& c = std::get<1>(GetParam());
  auto store = open();
  std::vector<Written> seen, expected_writes;
  // Installed before the first operation, so the recorded list can be compared with the whole
  // script.
  record_writes(*store, seen);
  for (const Op& op : c.ops) {
    switch (op.kind) {
      case Op::kSetInt:
        store->set_int(op.key, op.i);
        expected_writes.push_back({op.key, op.i});
        EXPECT_EQ(store->get_int(op.key, -1), op.i) << "not visible at once: " << op.key;
        break;
      case Op::kSetText:
        store->set_string(op.key, op.s);
        expected_writes.push_back({op.key, op.s});
        EXPECT_EQ(store->get_string(op.key, "<none>"), op.s) << "not visible at once: " << op.key;
        break;
      // Nothing is added to expected_writes here, so the comparison after the loop also proves
      // that an erase does not call on_write.
      case Op::kErase:
        EXPECT_EQ(store->erase(op.key), op.erased) << "erase " << op.key;
        break;
    }
  }
  EXPECT_EQ(seen, expected_writes);
  expect_contents(*store, c);

  if (std::get<0>(GetParam()) == Impl::kSqlite) {
    // The store is closed before it is opened again, so the second check can only be met from the
    // file and not from values still in memory.
    store.reset();
    SCOPED_TRACE("after reopening");
    expect_contents(*open(), c);
    EXPECT_TRUE(log_.errors().empty()) << log_.text();
  }
}

// Seven scripts on two stores make fourteen tests, with names such as
// Sqlite_EraseRemovesOnlyThatKey. GoogleTest wants these names unique and without spaces, so a new
// case needs a name of letters and digits.
INSTANTIATE_TEST_SUITE_P(BothStores, PrefStoreContractTest,
                         ::testing::Combine(::testing::Values(Impl::kMemory, Impl::kSqlite),
                                            ::testing::ValuesIn(contract_cases())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Impl::kMemory
                                                  ? "Memory_"
                                                  : "Sqlite_") +
                                  std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------------------------
// SQLite file behaviour

class SqlitePrefStoreTest : public ::testing::Test {
 protected:
  TempDir dir_;
  LogCapture log_;
  // Members are initialised in declaration order, so dir_ has to stay above this line. Stores that
  // tests keep in local variables are closed before log_ and dir_ go away.
  std::string path_ = dir_.path() + "/prefs.db";

  // Names in the directory that start with `<path>.corrupt-`, without their -wal/-shm/-journal.
  std::set<std::string> asides() const {
    std::set<std::string> bases;
    for (const auto& e : fs::directory_iterator(dir_.path())) {
      std::string name = e.path().filename().string();
      if (name.rfind("prefs.db.corrupt-", 0) != 0) continue;
      // Cuts the side-file ending so that a database and its companions count as one entry: a base
      // name and the same name with "-wal" both insert the base. A "-wal" set aside without a main
      // file still yields its base.
      for (const char* s : {"-wal", "-shm", "-journal"}) {
        std::string suffix = s;
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
          name.resize(name.size() - suffix.size());
      }
      bases.insert(dir_.path() + "/" + name);
    }
    return bases;
  }
};

TEST_F(SqlitePrefStoreTest, WriteSurvivesKillOfTheWritingProcess) {
  HOPRUSH_NEEDS_PROCESSES();
  run_and_kill([&] {
    auto store = open_sqlite_store(path_);
    store->set_int("best", 4321);
    store->set_string("name", "Ana");
    store->end_frame();
    // Has to come while the store is in scope. Its destructor would close the database, and a
    // clean close of the last connection moves the WAL into the main file and deletes it.
    raise(SIGKILL);
  });
  // The kill left the WAL behind: the values live only there until recovery.
  EXPECT_TRUE(fs::exists(path_ + "-wal"));

  auto store = open_sqlite_store(path_);
  EXPECT_EQ(store->get_int("best"), 4321);
  EXPECT_EQ(store->get_string("name"), "Ana");
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
}

TEST_F(SqlitePrefStoreTest, AFrameSavesAllOfItsWritesOrNone) {
  // What the killed child read back in its own frame, told to the parent through a pipe (an
  // expectation inside the child would die with it).
  int seen[2];
  ASSERT_EQ(pipe(seen), 0);
  run_and_kill([&] {
    close(seen[0]);
    auto store = open_sqlite_store(path_);
    store->set_int("Cash", 10);
    store->set_int("QuillbarDiamond", 5);
    store->end_frame();
    // The next frame pays both again, but is killed before it ends.
    store->set_int("Cash", 20);
    const int32_t cash = store->get_int("Cash");
    if (write(seen[1], &cash, sizeof cash) != static_cast<ssize_t>(sizeof cash)) _exit(4);
    store->set_int("QuillbarDiamond", 8);
    raise(SIGKILL);
  });
  close(seen[1]);
  int32_t read_back = -1;
  EXPECT_EQ(read(seen[0], &read_back, sizeof read_back), static_cast<ssize_t>(sizeof read_back));
  close(seen[0]);
  EXPECT_EQ(read_back, 20) << "a write is read back in its own frame";
  auto store = open_sqlite_store(path_);
  EXPECT_EQ(store->get_int("Cash"), 10);
  EXPECT_EQ(store->get_int("QuillbarDiamond"), 5);
}

// A value written again unchanged is no change: nothing waits to be committed, so a game that
// writes its settings at every start leaves the file alone. Whatever differs from the file
// (another value, another kind, a key erased first, a change taken back in the same frame)
// is still saved.
TEST_F(SqlitePrefStoreTest, RewritingTheSavedValueCommitsNothingAndEveryRealChangeIsSaved) {
  struct Case {
    const char* name;
    std::function<void(PreferenceStore&)> frame;  // after "n" = 5 and "s" = "a" are saved
    bool uncommitted;
    int32_t n;
    std::string s;
  };
  const std::vector<Case> cases = {
      {"the same int", [](PreferenceStore& p) { p.set_int("n", 5); }, false, 5, "a"},
      {"the same text", [](PreferenceStore& p) { p.set_string("s", "a"); }, false, 5, "a"},
      {"a new value", [](PreferenceStore& p) { p.set_int("n", 6); }, true, 6, "a"},
      {"text where an int was", [](PreferenceStore& p) { p.set_string("n", "5"); }, true, 0, "a"},
      {"changed and taken back", [](PreferenceStore& p) { p.set_int("n", 6); p.set_int("n", 5); }, true, 5, "a"},
      {"erased and written again", [](PreferenceStore& p) { p.erase("s"); p.set_string("s", "a"); }, true, 5, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_.path());
    fs::create_directories(dir_.path());
    {
      auto store = open_sqlite_store(path_);
      store->set_int("n", 5);
      store->set_string("s", "a");
      store->end_frame();
      ASSERT_FALSE(store->has_uncommitted());
    }
    {
      auto store = open_sqlite_store(path_);
      int writes = 0;
      store->on_write = [&](const std::string&, const PrefValue&) { ++writes; };
      c.frame(*store);
      EXPECT_GT(writes, 0) << "every write is still announced (the trace records it)";
      EXPECT_EQ(store->has_uncommitted(), c.uncommitted);
      store->end_frame();
      EXPECT_FALSE(store->has_uncommitted());
    }
    auto store = open_sqlite_store(path_);
    EXPECT_EQ(store->get_int("n"), c.n);
    EXPECT_EQ(store->get_string("s"), c.s);
  }
}

TEST_F(SqlitePrefStoreTest, FilesArePrivateWhateverTheUmask) {
  {
    // With a umask of 0 the process masks no permission bits, so the 0600 seen below must come
    // from the store. The destructor puts the old mask back even when an ASSERT leaves the test
    // early, and being declared first it does so after the store is closed.
    struct OpenUmask {
      mode_t old = umask(0);
      ~OpenUmask() { umask(old); }
    } open_umask;
    auto store = open_sqlite_store(path_);
    store->set_int("best", 1);
    // Checked while the store is open, because the -wal and -shm files are removed when the last
    // connection closes cleanly.
    for (const char* s : {"", "-wal", "-shm"}) {
      ASSERT_TRUE(fs::exists(path_ + s)) << s;
      EXPECT_EQ(mode_of(path_ + s), 0600u) << path_ + s;
    }
  }

  // A save left world-readable by hand is closed up again on open.
  ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
  auto store = open_sqlite_store(path_);
  EXPECT_EQ(mode_of(path_), 0600u);
  EXPECT_EQ(store->get_int("best"), 1);
}

TEST_F(SqlitePrefStoreTest, EmptyFileFromAnInterruptedFirstRunIsJustANewStore) {
  // SQLite takes a file of zero bytes for an empty database, so this must not be treated as
  // damage: nothing is set aside and no error is logged.
  write_bytes(path_, "");
  auto store = open_sqlite_store(path_);
  store->set_int("best", 2);
  store.reset();
  EXPECT_EQ(open_sqlite_store(path_)->get_int("best"), 2);
  EXPECT_TRUE(asides().empty());
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
}

TEST_F(SqlitePrefStoreTest, MissingDirectoriesAreCreated) {
  std::string nested = dir_.path() + "/a/b/prefs.db";
  // The temporary store is destroyed at the end of the statement. No end_frame is called, so this
  // also relies on closing to save pending writes.
  open_sqlite_store(nested)->set_int("best", 3);
  EXPECT_EQ(open_sqlite_store(nested)->get_int("best"), 3);
  // Looks at the outer directory, which had to be made on the way to the inner one. No bit for
  // group or others may be set on it.
  EXPECT_EQ(mode_of(dir_.path() + "/a") & 077, 0u);
}

TEST_F(SqlitePrefStoreTest, UnreadableRowIsReportedSkippedAndKeptOnDisk) {
  {
    auto store = open_sqlite_store(path_);
    store->set_int("best", 10);
    store->set_string("name", "Ana");
  }
  // These rows go in past the store's own checks. 'odd' has 7 in the second column and no value at
  // all; 'huge' holds 1099511627776, which is 2 to the power 40 and does not fit the int32_t of a
  // PrefValue.
  raw_sql(path_,
          "INSERT INTO prefs VALUES ('odd', 7, NULL, NULL);"
          "INSERT INTO prefs VALUES ('huge', 0, 1099511627776, NULL);");
  auto store = open_sqlite_store(path_);
  EXPECT_EQ(store->all(),
            (std::map<std::string, PrefValue>{{"best", 10}, {"name", std::string("Ana")}}));
  auto errors = log_.errors();
  ASSERT_EQ(errors.size(), 2u) << log_.text();
  std::string all_errors = errors[0] + errors[1];
  for (const char* want : {"'odd'", "'huge'", path_.c_str()})
    EXPECT_NE(all_errors.find(want), std::string::npos) << want << " in " << all_errors;
  store.reset();
  // Two good rows and two unreadable ones make 4. Skipping a row on load must not delete it, even
  // after the store has been closed again.
  EXPECT_EQ(raw_count(path_, "SELECT count(*) FROM prefs"), 4);
}

// A store with enough values to span several pages, closed (so all of it is in the main file).
void make_big_store(const std::string& path) {
  // 300 values of 200 bytes are 60,000 bytes of text. The file therefore reaches well past bytes
  // 12288 to 16383, which one of the bad-file cases overwrites, and cutting it in half loses real
  // data.
  auto store = open_sqlite_store(path);
  for (int i = 0; i < 300; ++i)
    store->set_string(fmt::format("key{:03}", i), std::string(200, 'a' + i % 26));
}

// ---------------------------------------------------------------------------------------------
// Files that are not a valid store: moved aside intact, and a fresh store takes their place

struct BadFileCase {
  std::string name;
  // Leaves a bad store at the path; returns the files it made, by suffix ("" is the main file).
  std::function<std::map<std::string, std::string>(const std::string& path)> make;
  std::string reason;  // must appear in the error
};

void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }

// A file that does not exist has no entry, while an empty one has an entry with an empty string.
// Comparing two of these maps therefore also notices files that appeared or vanished.
std::map<std::string, std::string> files_of(const std::string& path) {
  std::map<std::string, std::string> files;
  for (const char* s : {"", "-wal", "-shm", "-journal"})
    if (fs::exists(path + s)) files[s] = read_bytes(path + s);
  return files;
}

const std::vector<BadFileCase>& bad_file_cases() {
  static const std::vector<BadFileCase> cases = {
      {"GarbageBytes",
       [](const std::string& p) {
         write_bytes(p, noise(5000, 1));
         return files_of(p);
       },
       "not a SQLite database file"},
      {"GarbageWithLeftoverWalAndShm",
       [](const std::string& p) {
         write_bytes(p, noise(3000, 2));
         write_bytes(p + "-wal", noise(4000, 3));
         write_bytes(p + "-shm", noise(32768, 4));
         return files_of(p);
       },
       "not a SQLite database file"},
      {"TruncatedStore",
       [](const std::string& p) {
         make_big_store(p);
         fs::resize_file(p, fs::file_size(p) / 2);
         return files_of(p);
       },
       "malformed"},
      {"StoreWithAPageOverwritten",
       [](const std::string& p) {
         make_big_store(p);
         std::string bytes = read_bytes(p);
         bytes.replace(3 * 4096, 4096, std::string(4096, '\xAA'));
         write_bytes(p, bytes);
         return files_of(p);
       },
       "integrity check failed"},
      {"ForeignDatabaseWithAnotherTable",
       [](const std::string& p) {
         raw_sql(p,
                 "CREATE TABLE scores (name TEXT, points INTEGER); INSERT INTO scores VALUES ('x', "
                 "1);");
         return files_of(p);
       },
       "tables: scores"},
      {"OurTableInAnotherProgramsDatabase",
       [](const std::string& p) {
         open_sqlite_store(p)->set_int("best", 5);
         raw_sql(p, "PRAGMA application_id = 1234;");
         return files_of(p);
       },
       "application id 0x4d2"},
      {"PrefsTableWithWrongColumns",
       [](const std::string& p) {
         open_sqlite_store(p)->set_int("best", 5);
         raw_sql(p,
                 "DROP TABLE prefs; CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value BLOB);"
                 "INSERT INTO prefs VALUES ('best', 5);");
         return files_of(p);
       },
       "columns (key TEXT, value BLOB)"},
      {"PrefsTableMissing",
       [](const std::string& p) {
         open_sqlite_store(p)->set_int("best", 5);
         raw_sql(p, "DROP TABLE prefs; CREATE TABLE other (x);");
         return files_of(p);
       },
       "prefs table is missing"},
      {"WalLeftWithoutItsDatabase",
       [](const std::string& p) {
         write_bytes(p + "-wal", noise(4128, 5));
         return files_of(p);
       },
       "without its database"},
      // A first start killed after SQLite made the file but before the store was set up, then
      // a WAL from elsewhere: SQLite would drop that WAL; it is kept aside.
      {"WalBesideAnEmptyDatabase",
       [](const std::string& p) {
         write_bytes(p, "");
         write_bytes(p + "-wal", noise(4128, 6));
         return files_of(p);
       },
       "without its database"},
  };
  return cases;
}

class PrefStoreBadFileTest : public SqlitePrefStoreTest,
                             public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(PrefStoreBadFileTest, IsMovedAsideAndAFreshStoreTakesItsPlace) {
  std::map<std::string, std::string> original = GetParam().make(path_);
  if (IsSkipped()) return;
  // With an empty map the loop over the original files would check nothing and the test would pass
  // without proving anything.
  ASSERT_FALSE(original.empty());
  // Some cases open a real store while making the bad file. Messages from that step must not count
  // towards the single error expected below.
  log_.clear();

  auto store = open_sqlite_store(path_);
  EXPECT_TRUE(store->all().empty());

  auto bases = asides();
  ASSERT_EQ(bases.size(), 1u);
  const std::string aside = *bases.begin();
  EXPECT_TRUE(std::regex_match(aside, std::regex(".*/prefs\\.db\\.corrupt-[0-9]{8}T[0-9]{6}")))
      << aside;
  for (const auto& [suffix, bytes] : original) {
    // Side files have to travel under the same base name as their database. A WAL left at the old
    // path could otherwise be taken for that of the fresh store.
    ASSERT_TRUE(fs::exists(aside + suffix)) << aside + suffix;
    // SQLite may rebuild a -shm it opened (it is only an index of the WAL); the rest must be
    // intact.
    if (suffix != "-shm" || GetParam().reason == "not a SQLite database file") {
      // Compared inside EXPECT_TRUE so that a failure does not print thousands of binary bytes, as
      // EXPECT_EQ would.
      EXPECT_TRUE(read_bytes(aside + suffix) == bytes)
          << aside + suffix << " differs from the original";
    }
  }

  auto errors = log_.errors();
  // One line must carry the path, the new name and the reason, so that somebody reading a log can
  // find the old file from that line alone.
  ASSERT_EQ(errors.size(), 1u) << log_.text();
  EXPECT_NE(errors[0].find(path_), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(aside), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(GetParam().reason), std::string::npos) << errors[0];

  // The fresh store is a real one: private, durable, and accepted as ours next time.
  EXPECT_EQ(mode_of(path_), 0600u);
  store->set_int("best", 77);
  store.reset();
  log_.clear();
  EXPECT_EQ(open_sqlite_store(path_)->get_int("best"), 77);
  // Still one: opening the fresh store again must not set it aside too.
  EXPECT_EQ(asides().size(), 1u);
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefStoreBadFileTest, ::testing::ValuesIn(bad_file_cases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(SqlitePrefStoreTest, MovingAsideNeverReplacesAnEarlierAsideFile) {
  const std::string first = noise(3000, 10), second = noise(3000, 11);
  write_bytes(path_, first);
  // The returned store is destroyed at once, so the path holds a closed, fresh database when the
  // second batch of noise is written over it.
  open_sqlite_store(path_);
  write_bytes(path_, second);  // usually within the same second as the first
  open_sqlite_store(path_);

  // Compares contents rather than counting names. If the second move had replaced the first file,
  // this set would hold only the second noise.
  std::set<std::string> contents;
  for (const auto& a : asides()) contents.insert(read_bytes(a));
  EXPECT_EQ(contents, (std::set<std::string>{first, second}));
}

// ---------------------------------------------------------------------------------------------
// Writes the disk refuses: logged with the key, kept in memory, saved once the disk takes writes
// again

struct WriteFault {
  std::string name;
  // Makes writes fail from now until the returned function is called.
  std::function<std::function<void()>(const std::string& path)> start;
  std::string reason;
};

void PrintTo(const WriteFault& c, std::ostream* os) { *os << c.name; }

// Other tests pick faults by position: front() for the lock and [1] for the size limit. Reordering
// the table or inserting at its start changes what those tests do.
const std::vector<WriteFault>& write_faults() {
  static const std::vector<WriteFault> faults = {
      {"LockedByAnotherConnection",
       [](const std::string& path) -> std::function<void()> {
         // The returned function has to be copyable to fit in std::function, and its copies must
         // share one connection. The shared pointer holds the handle until `stop` closes it.
         auto db = std::make_shared<sqlite3*>(nullptr);
         EXPECT_EQ(sqlite3_open(path.c_str(), db.get()), SQLITE_OK);
         // BEGIN IMMEDIATE takes the write lock at once, while a plain BEGIN would wait for the
         // first write. Until the rollback, another connection's attempt to write finds the
         // database locked.
         EXPECT_EQ(sqlite3_exec(*db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
         return [db] {
           sqlite3_exec(*db, "ROLLBACK", nullptr, nullptr, nullptr);
           sqlite3_close(*db);
         };
       },
       "database is locked"},
      {"FileSizeLimitLikeAFullDisk",
       [](const std::string&) -> std::function<void()> {
#ifdef __EMSCRIPTEN__
         []() { HOPRUSH_NEEDS_RESOURCE_LIMITS(); }();
         return [] {};
#endif
         rlimit old{};
         getrlimit(RLIMIT_FSIZE, &old);
         // Going over the limit sends SIGXFSZ, which by default ends the process. When it is
         // ignored, the write call fails with an error instead, and that is what the store has to
         // cope with.
         auto old_handler = signal(SIGXFSZ, SIG_IGN);
         rlimit tiny = old;
         // Lowers only the soft limit. A process may raise that again up to its hard limit without
         // privileges, so the returned function can restore it.
         tiny.rlim_cur = 1;
         EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
         // The limit goes back first and the handler second. In the other order, a write in
         // between could still raise the signal with its old action in place.
         return [old, old_handler] {
           setrlimit(RLIMIT_FSIZE, &old);
           signal(SIGXFSZ, old_handler);
         };
       },
       "disk I/O error"},
  };
  return faults;
}

class PrefStoreWriteFaultTest : public SqlitePrefStoreTest,
                                public ::testing::WithParamInterface<WriteFault> {};

TEST_P(PrefStoreWriteFaultTest, FailedWriteIsLoggedKeptAndSavedLater) {
  auto store = open_sqlite_store(path_);
  store->set_int("best", 1);
  std::vector<Written> seen;
  record_writes(*store, seen);

  auto stop = GetParam().start(path_);
  if (IsSkipped()) return;
  EXPECT_NO_THROW(store->set_int("best", 2));
  EXPECT_NO_THROW(store->set_string("name", "Ana"));
  EXPECT_NO_THROW(store->end_frame());
  EXPECT_NO_THROW(store->end_frame());  // tried again: no second line for the same refusal
  EXPECT_NE(store->saving_problem(), "") << "the player is told that progress is not saved";
  stop();

  EXPECT_EQ(store->get_int("best"), 2);
  EXPECT_EQ(store->get_string("name"), "Ana");
  // One entry per set call, although end_frame ran twice: trying again must not report a write
  // again. The first value, 1, is missing because it was written before the handler was installed.
  EXPECT_EQ(seen, (std::vector<Written>{{"best", 2}, {"name", std::string("Ana")}}));
  auto errors = log_.errors();
  // Both refused keys share one line, and the second end_frame adds none, so a disk that stays
  // full does not fill the log.
  ASSERT_EQ(errors.size(), 1u) << log_.text();
  for (const char* want : {"'best'", "'name'", path_.c_str(), GetParam().reason.c_str()})
    EXPECT_NE(errors[0].find(want), std::string::npos) << want << " in " << errors[0];

  // The disk works again: the next frame with a write also saves what was refused.
  store->set_int("coins", 3);
  store->end_frame();
  // Reads through a separate connection while the store is still open, so it sees committed data
  // only. Key and value are matched together: a stale best=1 would give 2 instead of 3.
  EXPECT_EQ(raw_count(path_,
                      "SELECT count(*) FROM prefs WHERE (key = 'best' AND ival = 2)"
                      " OR (key = 'name' AND tval = 'Ana') OR (key = 'coins' AND ival = 3)"),
            3);
  EXPECT_EQ(store->saving_problem(), "");
  store.reset();
  EXPECT_EQ(
      open_sqlite_store(path_)->all(),
      (std::map<std::string, PrefValue>{{"best", 2}, {"coins", 3}, {"name", std::string("Ana")}}));
}

TEST_F(SqlitePrefStoreTest, RefusedWriteIsSavedAtCloseIfNothingFollows) {
  auto store = open_sqlite_store(path_);
  // Uses the lock held by another connection. It is released before the store is closed, so the
  // attempt made on closing can succeed without any further frame.
  auto stop = write_faults().front().start(path_);
  store->set_int("best", 8);
  store->end_frame();
  stop();
  store.reset();
  EXPECT_EQ(open_sqlite_store(path_)->get_int("best"), 8);
}

INSTANTIATE_TEST_SUITE_P(Faults, PrefStoreWriteFaultTest, ::testing::ValuesIn(write_faults()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Read-only saves: the game runs on with what was saved, its changes logged and kept in memory

struct ReadOnlyCase {
  std::string name;
  bool directory;  // the directory is read-only (else the file is)
};

void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

class PrefStoreReadOnlyTest : public SqlitePrefStoreTest,
                              public ::testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(PrefStoreReadOnlyTest, SavedValuesLoadAndChangesStayInMemory) {
  open_sqlite_store(path_)->set_int("best", 5);
  const std::string& locked = GetParam().directory ? dir_.path() : path_;
  // 0500 still allows listing and entering the directory but not creating files in it, which
  // SQLite needs for its -wal and -shm. 0400 leaves the directory alone and refuses writes to the
  // database file itself.
  ASSERT_EQ(chmod(locked.c_str(), GetParam().directory ? 0500 : 0400), 0);
  {
    // Declared before the store, so it is undone after the store is closed. Closing therefore also
    // happens under the restriction, and the chmod further down after it is lifted.
    WithoutFileOverride guard;
    if (!WithoutFileOverride::bites(locked, GetParam().directory))
      GTEST_SKIP() << "permissions are not enforced here";
    std::unique_ptr<PreferenceStore> store;
    ASSERT_NO_THROW(store = open_sqlite_store(path_));
    EXPECT_EQ(store->get_int("best"), 5);
    EXPECT_NE(log_.text().find("[warning] preferences " + path_ + ": the store is read-only"),
              std::string::npos)
        << log_.text();

    std::vector<Written> seen;
    record_writes(*store, seen);
    log_.clear();
    EXPECT_NO_THROW(store->set_int("best", 9));
    EXPECT_NO_THROW(store->end_frame());
    EXPECT_EQ(store->get_int("best"), 9);
    EXPECT_EQ(seen, (std::vector<Written>{{"best", 9}}));
    auto errors = log_.errors();
    ASSERT_EQ(errors.size(), 1u) << log_.text();
    EXPECT_NE(errors[0].find("'best'"), std::string::npos) << errors[0];
    // Accepts both spellings, since SQLite's own message says "readonly" while other text may say
    // "read-only".
    EXPECT_TRUE(std::regex_search(errors[0], std::regex("read-?only"))) << errors[0];
    // False because the 9 exists only in memory. The value read after the permissions are restored
    // is still 5.
    EXPECT_FALSE(store->flush());
  }
  ASSERT_EQ(chmod(locked.c_str(), GetParam().directory ? 0700 : 0600), 0);
  // The file was not touched: the old value is still the saved one.
  EXPECT_EQ(open_sqlite_store(path_)->get_int("best"), 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefStoreReadOnlyTest,
                         ::testing::Values(ReadOnlyCase{"ReadOnlyFile", false},
                                           ReadOnlyCase{"ReadOnlyDirectory", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SqlitePrefStoreTest, ThrowsNamingThePathWhenNoStoreCanBeCreated) {
  // There is no saved store in this directory, so nothing can be read and nothing created. That
  // differs from the read-only cases above, where a saved value exists and opening must not throw.
  ASSERT_EQ(chmod(dir_.path().c_str(), 0500), 0);
  WithoutFileOverride guard;
  if (!WithoutFileOverride::bites(dir_.path(), true))
    GTEST_SKIP() << "permissions are not enforced here";
  try {
    open_sqlite_store(path_);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------------------------------------
// A store saved by a newer version of the game: read, never written, never set aside

struct NewerCase {
  std::string name;
  std::function<void(const std::string& path)> make;  // leaves a version-2 store holding best=5
};
void PrintTo(const NewerCase& c, std::ostream* os) { *os << c.name; }

class PrefStoreNewerTest : public SqlitePrefStoreTest,
                           public ::testing::WithParamInterface<NewerCase> {};

TEST_P(PrefStoreNewerTest, IsReadAndLeftAsItIs) {
  GetParam().make(path_);
  // Taken before the store is opened, so that the comparison at the end covers whatever opening,
  // writing, flushing and closing might have done.
  std::map<std::string, std::string> before = files_of(path_);
  before.erase("-shm");  // only an index of the WAL, rebuilt by whoever opens it
  log_.clear();
  {
    auto store = open_sqlite_store(path_);
    EXPECT_EQ(store->get_int("best"), 5);
    auto errors = log_.errors();
    ASSERT_EQ(errors.size(), 1u) << log_.text();
    for (const char* want : {"newer version of the game", "update the game", "schema version 2",
                             "nothing is saved", path_.c_str()})
      EXPECT_NE(errors[0].find(want), std::string::npos) << want << " in " << errors[0];
    // The game plays on from memory, and the player is told to update.
    store->set_int("best", 9);
    store->end_frame();
    EXPECT_EQ(store->get_int("best"), 9);
    EXPECT_FALSE(store->flush());
    EXPECT_NE(store->saving_problem().find("saved by a newer Hop Rush\nUpdate the game"), std::string::npos)
        << store->saving_problem();
  }
  EXPECT_TRUE(asides().empty());
  std::map<std::string, std::string> after = files_of(path_);
  after.erase("-shm");
  // Opening a database in WAL mode may leave an empty -wal behind even when nothing is written. It
  // is ignored only if it is new and empty; one with contents would mean a write, and the
  // comparison then fails.
  if (!before.count("-wal") && after.count("-wal") && after["-wal"].empty()) after.erase("-wal");
  EXPECT_TRUE(after == before) << "the newer store was changed";
  EXPECT_EQ(open_sqlite_store(path_)->get_int("best"), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefStoreNewerTest,
    ::testing::Values(
        NewerCase{"Closed",
                  [](const std::string& p) {
                    auto store = open_sqlite_store(p);
                    store->set_int("best", 5);
                    // Closed before the version is changed, so no other connection is open and the
                    // raw connection's own close leaves everything in the main file.
                    store.reset();
                    raw_sql(p, "PRAGMA user_version = 2;");
                  }},
        NewerCase{"KilledWithItsWalPending",
                  [](const std::string& p) {
                    run_and_kill([&] {
                      auto store = open_sqlite_store(p);
                      store->set_int("best", 5);
                      store->end_frame();
                      // The store is still open, so the raw connection is not the last one and its
                      // close does not empty the WAL. The new version number then stays there
                      // beside best=5, and a reader that looked at the main file alone would miss
                      // both.
                      raw_sql(p, "PRAGMA user_version = 2;");
                      raise(SIGKILL);
                    });
                    EXPECT_TRUE(fs::exists(p + "-wal"));
                  }}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Rolling backups, and a damaged store replaced by the newest good one

// Saves `value` under "best" (and a page's worth of text) and takes a backup of it.
void save_with_backup(PreferenceStore& store, int value) {
  // The pad changes with the value: 1 gives 3000 times 'b' and 2 gives 'c'. Successive backups
  // therefore differ in more than a single number.
  store.set_int("best", value);
  store.set_string("pad", std::string(3000, static_cast<char>('a' + value % 26)));
  // Asked for after both writes and flushed before returning, so the backup holds this value and
  // two calls in a row give two backups rather than one.
  store.sync_soon(true);
  ASSERT_TRUE(store.flush());
}

int backup_value(const std::string& file) {
  return static_cast<int>(raw_count(file, "SELECT ival FROM prefs WHERE key = 'best'"));
}

TEST_F(SqlitePrefStoreTest, KeepsTheThreeNewestBackups) {
  auto store = open_sqlite_store(path_);
  // Each new backup takes number 1 and pushes the older ones up. After five saves, numbers 1, 2
  // and 3 hold the values 5, 4 and 3, while 1 and 2 have dropped off the end.
  for (int v = 1; v <= 5; ++v) save_with_backup(*store, v);
  // Nothing changed since the last one: no new copy.
  store->sync_soon(true);
  // If this request had made another copy, the value 5 would be in both backup-1 and backup-2, and
  // the check for 4 below would fail.
  ASSERT_TRUE(store->flush());
  EXPECT_EQ(backup_value(path_ + ".backup-1"), 5);
  EXPECT_EQ(backup_value(path_ + ".backup-2"), 4);
  EXPECT_EQ(backup_value(path_ + ".backup-3"), 3);
  EXPECT_FALSE(fs::exists(path_ + ".backup-4"));
  EXPECT_FALSE(fs::exists(path_ + ".backup-new"));
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(mode_of(fmt::format("{}.backup-{}", path_, n)), 0600u);
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
}

// bool: the worker is a thread (else it runs on the caller's loop, as where there are none).
class PrefStoreBackupTest : public SqlitePrefStoreTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PrefStoreBackupTest, ABackupAskedForInAFrameHoldsThatFramesWrites) {
  SqliteStoreOptions opts;
  opts.background_thread = GetParam();
  auto store = open_sqlite_store(path_, opts);
  store->set_int("best", 1);
  store->end_frame();
  // The level is completed: its pay and the request for a backup come in the same frame.
  store->set_int("best", 2);
  // The request comes while the frame is still open. A backup taken at that moment would hold the
  // 1 from the frame before, so it has to wait for end_frame.
  store->sync_soon(true);
  store->end_frame();
  ASSERT_TRUE(store->flush());
  EXPECT_EQ(backup_value(path_ + ".backup-1"), 2);
  // The first frame asked for no backup, so there must be exactly one. A second file would mean
  // that saving alone had triggered a copy.
  EXPECT_FALSE(fs::exists(path_ + ".backup-2"));
  EXPECT_TRUE(log_.errors().empty()) << log_.text();
}

INSTANTIATE_TEST_SUITE_P(Workers, PrefStoreBackupTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Thread" : "Loop"; });

struct DamageCase {
  std::string name;
  std::function<void(const std::string& file)> damage;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

const std::vector<DamageCase>& damage_cases() {
  static const std::vector<DamageCase> cases = {
      {"Zeroed",
       [](const std::string& f) { write_bytes(f, std::string(fs::file_size(f), '\0')); }},
      {"Truncated", [](const std::string& f) { fs::resize_file(f, fs::file_size(f) / 3); }},
      {"HalfOverwritten",
       [](const std::string& f) {
         std::string bytes = read_bytes(f);
         // Keeps the length the same, also for odd sizes: with 5 bytes, the 3 bytes from offset 2
         // are replaced. The header stays readable, so the file still looks like a database from
         // its start.
         bytes.replace(bytes.size() / 2, bytes.size() - bytes.size() / 2,
                       noise(bytes.size() - bytes.size() / 2, 7));
         write_bytes(f, bytes);
       }},
  };
  return cases;
}

class PrefStoreRestoreTest : public SqlitePrefStoreTest,
                             public ::testing::WithParamInterface<std::tuple<DamageCase, bool>> {};

// bool: the newest backup is damaged the same way, so the one before it is restored.
TEST_P(PrefStoreRestoreTest, DamagedStoreIsSetAsideAndTheNewestGoodBackupRestored) {
  const auto& [damage, newest_too] = GetParam();
  {
    auto store = open_sqlite_store(path_);
    save_with_backup(*store, 1);
    save_with_backup(*store, 2);
    // Reaches the main file when the block closes the store, but no backup holds it. Getting 2 or
    // 1 back later therefore proves that the value came from a backup and not from the damaged
    // file.
    store->set_int("best", 3);  // saved, but not in any backup
  }
  damage.damage(path_);
  if (newest_too) damage.damage(path_ + ".backup-1");
  log_.clear();

  auto store = open_sqlite_store(path_);
  const int want = newest_too ? 1 : 2;
  EXPECT_EQ(store->get_int("best"), want);
  EXPECT_EQ(asides().size(), 1u);
  auto errors = log_.errors();
  ASSERT_EQ(errors.size(), 1u) << log_.text();
  // The space and "made" after the number are part of the search, so the digit has to be the whole
  // backup number and the message has to go on to say when it was made.
  const std::string from = fmt::format("restored the backup {}.backup-{} made ", path_, newest_too ? 2 : 1);
  for (const std::string& want_text : {path_, from, *asides().begin()})
    EXPECT_NE(errors[0].find(want_text), std::string::npos) << want_text << " in " << errors[0];

  // The restored store is a real one again.
  store->set_int("best", 4);
  store.reset();
  EXPECT_EQ(open_sqlite_store(path_)->get_int("best"), 4);
}

// Three kinds of damage, each with the newest backup good or damaged as well, make six tests.
INSTANTIATE_TEST_SUITE_P(Cases, PrefStoreRestoreTest,
                         ::testing::Combine(::testing::ValuesIn(damage_cases()), ::testing::Bool()),
                         [](const auto& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) ? "_NewestBackupToo" : "");
                         });

// ---------------------------------------------------------------------------------------------
// A full disk: the saved progress is read, the game runs from memory, saves once there is room

TEST_F(SqlitePrefStoreTest, FullDiskStillReadsRunsFromMemoryAndSavesLater) {
  open_sqlite_store(path_)->set_int("best", 5);
  // Makes sure the next open has to create a file. With a -shm left over, the test might never
  // meet the full disk while opening.
  ASSERT_FALSE(fs::exists(path_ + "-shm"));  // a closed store: opening must make a new one

  // Entry [1] is the file size limit. It applies to the whole process, and log messages still get
  // through because LogCapture keeps them in memory.
  auto stop = write_faults()[1].start(path_);
  std::unique_ptr<PreferenceStore> store;
  ASSERT_NO_THROW(store = open_sqlite_store(path_));
  EXPECT_EQ(store->get_int("best"), 5);
  auto errors = log_.errors();
  ASSERT_EQ(errors.size(), 1u) << log_.text();
  EXPECT_NE(errors[0].find("the disk is full"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("saves again"), std::string::npos) << errors[0];
  EXPECT_NE(store->saving_problem().find("the disk is full"), std::string::npos) << store->saving_problem();

  store->set_int("best", 6);
  store->end_frame();
  EXPECT_EQ(store->get_int("best"), 6);
  EXPECT_FALSE(store->flush());
  EXPECT_NE(store->saving_problem().find("the disk is full"), std::string::npos) << store->saving_problem();
  stop();

  // No write comes in between: flush by itself has to save the 6 that was held in memory while the
  // disk was full.
  EXPECT_TRUE(store->flush());
  EXPECT_EQ(store->saving_problem(), "") << "the notice goes once the progress is saved";
  store.reset();
  EXPECT_EQ(open_sqlite_store(path_)->get_int("best"), 6);
  // A full disk must not be mistaken for a damaged store, which would have moved good progress out
  // of the way.
  EXPECT_TRUE(asides().empty());
}


// ---------------------------------------------------------------------------------------------
// A store gone missing or emptied beside good backups gets the newest one back

// Names in the directory left by a restore or a backup that a kill cut short.
std::vector<std::string> half_made(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n.find("backup-new") != std::string::npos || n.find("restore-new") != std::string::npos) out.push_back(n);
  }
  return out;
}

struct GoneCase {
  std::string name;
  std::function<void(const std::string& path)> lose;
  const char* said;  // what the log says about the store
};
void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class PrefStoreGoneTest : public SqlitePrefStoreTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(PrefStoreGoneTest, TheNewestGoodBackupTakesItsPlace) {
  {
    auto store = open_sqlite_store(path_);
    save_with_backup(*store, 1);
    save_with_backup(*store, 2);
  }
  GetParam().lose(path_);
  log_.clear();
  auto store = open_sqlite_store(path_);
  EXPECT_EQ(store->get_int("best"), 2) << log_.text();
  auto errors = log_.errors();
  ASSERT_EQ(errors.size(), 1u) << log_.text();
  for (std::string want : {std::string(GetParam().said), fmt::format("restored the backup {}.backup-1 made ", path_)})
    EXPECT_NE(errors[0].find(want), std::string::npos) << want << " in " << errors[0];
  store->set_int("best", 3);
  store.reset();
  EXPECT_EQ(open_sqlite_store(path_)->get_int("best"), 3);
  EXPECT_TRUE(half_made(dir_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrefStoreGoneTest,
    ::testing::Values(
        GoneCase{"Deleted",
                 [](const std::string& p) {
                   for (const char* s : {"", "-wal", "-shm"}) fs::remove(p + s);
                 },
                 "the store is missing"},
        GoneCase{"TruncatedToNothing", [](const std::string& p) { fs::resize_file(p, 0); },
                 "the store is empty (0 bytes)"},
        // A kill after a bad store was moved aside and before its backup was put back.
        GoneCase{"MovedAsideByAStartThatWasKilled",
                 [](const std::string& p) { fs::rename(p, p + ".corrupt-20270101T000000"); },
                 "the store is missing"}),
    [](const auto& info) { return info.param.name; });

// Runs `open` in a child that a hook kills (SIGKILL) at its `at`-th file step of setting aside,
// restoring or backing up; true when the child got through without reaching it.
bool kill_at_step(int at, const std::function<void()>& work) {
  static int g_left;
  g_left = at;
  pid_t child = fork();
  if (child == 0) {
    spdlog::set_level(spdlog::level::off);
    sqlite_detail::set_step_hook([](const char*) {
      if (--g_left == 0) raise(SIGKILL);
    });
    try {
      work();
    } catch (...) {
      _exit(4);
    }
    _exit(3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) || (WIFEXITED(status) && WEXITSTATUS(status) == 3))
      << "child status " << status;
  return WIFEXITED(status);
}

void copy_dir(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& e : fs::directory_iterator(from)) fs::copy(e.path(), fs::path(to) / e.path().filename());
}

// A start that sets a damaged store aside and restores its backup, killed at each of its file
// operations in turn: every next start ends with the backup's values, nothing half-made left.
TEST_F(SqlitePrefStoreTest, ARestoringStartKilledAtAnyStepStillEndsWithTheBackup) {
  HOPRUSH_NEEDS_PROCESSES();
  const std::string pristine = dir_.path() + "/pristine", work = dir_.path() + "/work";
  fs::create_directories(pristine);
  const std::string p0 = pristine + "/prefs.db", p = work + "/prefs.db";
  {
    SqliteStoreOptions opts;
    opts.background_thread = false;
    auto store = open_sqlite_store(p0, opts);
    save_with_backup(*store, 1);
    save_with_backup(*store, 2);
    store->set_int("best", 3);
    store->end_frame();
  }
  std::string bytes = read_bytes(p0);
  bytes.replace(bytes.size() / 2, bytes.size() - bytes.size() / 2, noise(bytes.size() - bytes.size() / 2, 3));
  write_bytes(p0, bytes);
  int steps = 0;
  for (int at = 1; at < 200; ++at) {
    copy_dir(pristine, work);
    bool finished = kill_at_step(at, [&] { open_sqlite_store(p); });
    if (finished) break;
    ++steps;
    SCOPED_TRACE("killed at step " + std::to_string(at));
    log_.clear();
    EXPECT_EQ(open_sqlite_store(p)->get_int("best"), 2) << log_.text();
    EXPECT_EQ(half_made(work), std::vector<std::string>{});
    if (HasFailure()) break;
  }
  EXPECT_GE(steps, 5) << "the restore should take several file steps";
}

// A backup killed at each of its file operations: the next start clears the half-made copy and
// every backup left is a good store.
TEST_F(SqlitePrefStoreTest, ABackupKilledAtAnyStepLeavesNothingHalfMade) {
  HOPRUSH_NEEDS_PROCESSES();
  const std::string pristine = dir_.path() + "/pristine", work = dir_.path() + "/work";
  fs::create_directories(pristine);
  const std::string p0 = pristine + "/prefs.db", p = work + "/prefs.db";
  {
    auto store = open_sqlite_store(p0);
    save_with_backup(*store, 1);
    save_with_backup(*store, 2);
    save_with_backup(*store, 3);
  }
  int steps = 0;
  for (int at = 1; at < 200; ++at) {
    copy_dir(pristine, work);
    bool finished = kill_at_step(at, [&] {
      SqliteStoreOptions opts;
      opts.background_thread = false;
      auto store = open_sqlite_store(p, opts);
      save_with_backup(*store, 4);
    });
    if (finished) break;
    ++steps;
    SCOPED_TRACE("killed at step " + std::to_string(at));
    auto store = open_sqlite_store(p);
    EXPECT_EQ(half_made(work), std::vector<std::string>{});
    for (int n = 1; n <= 3; ++n)
      if (fs::exists(fmt::format("{}.backup-{}", p, n)))
        EXPECT_EQ(raw_count(fmt::format("{}.backup-{}", p, n), "SELECT count(*) FROM prefs WHERE key = 'best'"), 1);
    if (HasFailure()) break;
  }
  EXPECT_GE(steps, 3);
}

// A damaged store on a full disk: the backup's values are played from memory and all of them
// are saved once there is room (until then the next start would restore again).
TEST_F(SqlitePrefStoreTest, ARestoreOnAFullDiskPlaysFromTheBackupAndSavesItLater) {
  {
    auto store = open_sqlite_store(path_);
    save_with_backup(*store, 1);
  }
  fs::resize_file(path_, 0);
  auto stop = write_faults()[1].start(path_);
  if (IsSkipped()) return;
  auto store = open_sqlite_store(path_);
  EXPECT_EQ(store->get_int("best"), 1);
  EXPECT_NE(store->saving_problem().find("the disk is full"), std::string::npos) << store->saving_problem();
  store->set_int("coins", 4);
  store->end_frame();
  stop();
  EXPECT_TRUE(store->flush()) << log_.text();
  EXPECT_EQ(store->saving_problem(), "");
  store.reset();
  auto again = open_sqlite_store(path_);
  EXPECT_EQ(again->get_int("best"), 1);
  EXPECT_EQ(again->get_int("coins"), 4);
}

// The first start of all on a full disk: nothing can be made yet; it is once there is room,
// and the strip says why meanwhile.
TEST_F(SqlitePrefStoreTest, AFirstStartOnAFullDiskSavesOnceThereIsRoom) {
  auto stop = write_faults()[1].start(path_);
  if (IsSkipped()) return;
  std::unique_ptr<PreferenceStore> store;
  ASSERT_NO_THROW(store = open_sqlite_store(path_));
  EXPECT_NE(store->saving_problem().find("the disk is full"), std::string::npos) << store->saving_problem();
  store->set_int("best", 7);
  store->end_frame();
  EXPECT_NE(store->saving_problem().find("the disk is full"), std::string::npos) << store->saving_problem();
  stop();
  EXPECT_TRUE(store->flush()) << log_.text();
  EXPECT_EQ(store->saving_problem(), "");
  store.reset();
  EXPECT_EQ(open_sqlite_store(path_)->get_int("best"), 7);
}

// ---------------------------------------------------------------------------------------------
// Symbolic links are never followed; one game at a time

TEST_F(SqlitePrefStoreTest, ASymlinkedStoreIsRefusedAndItsTargetLeftAlone) {
  const std::string target = dir_.path() + "/someone-elses.db";
  {
    auto other = open_sqlite_store(target);
    other->set_int("theirs", 1);
  }
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  const std::string before = read_bytes(target);
  fs::create_symlink(target, path_);
  try {
    open_sqlite_store(path_);
    ADD_FAILURE() << "a symlinked store was opened";
  } catch (const StoreRefused& e) {
    EXPECT_NE(std::string(e.what()).find("symbolic link"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
  }
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_EQ(read_bytes(target), before);
}

TEST_F(SqlitePrefStoreTest, SymlinkedLockFilesAreRefusedAndTheirTargetsNeverMade) {
  for (const char* lock : {".lock", ".in-use"}) {
    SCOPED_TRACE(lock);
    const std::string target = dir_.path() + "/made-through" + lock;
    fs::remove(path_ + lock);
    fs::create_symlink(target, path_ + lock);
    SqliteStoreOptions opts;
    opts.one_game = true;
    EXPECT_THROW(open_sqlite_store(path_, opts), StoreRefused);
    EXPECT_FALSE(fs::exists(target));
    fs::remove(path_ + lock);
  }
}

TEST_F(SqlitePrefStoreTest, OnlyOneGameHoldsTheStoreWhileToolsShareIt) {
  SqliteStoreOptions game;
  game.one_game = true;
  auto first = open_sqlite_store(path_, game);
  try {
    open_sqlite_store(path_, game);
    ADD_FAILURE() << "a second game opened the store";
  } catch (const StoreInUse& e) {
    EXPECT_NE(std::string(e.what()).find("already running"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("process " + std::to_string(getpid())), std::string::npos) << e.what();
  }
  open_sqlite_store(path_)->set_int("tool", 1);  // the prefs command still works
  first->set_int("game", 2);
  first.reset();
  auto next = open_sqlite_store(path_, game);  // the lock went with the first game
  EXPECT_EQ(next->get_int("tool"), 1);
  EXPECT_EQ(next->get_int("game"), 2);
}

}  // namespace
}  // namespace eng
