// The data directory as players share and mistreat it: two copies of the game on it at once,
// symbolic links in the places of the game's own files, a store emptied beside its backups.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/program.h"
#include "support/skips.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using test::spawn_hoprush;

int status_of(pid_t pid) {
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

class DataDir : public ::testing::Test {
 protected:
  void SetUp() override { HOPRUSH_NEEDS_PROCESSES(); }
  test::ProgramRun run(const std::string& args) { return test::run_hoprush(args + " --data-dir " + data, dir); }
  int cash() {
    auto r = run("prefs get Cash");
    return r.status == 0 ? std::stoi(r.out) : 0;
  }
  std::vector<std::string> level1(const std::string& seed) {
    return {"hoprush", "run", "--headless", "--scene", "1", "--seed", seed, "--script",
            std::string(HOPRUSH_SCENARIOS) + "/level1_solution.txt", "--data-dir", data};
  }
  // Waits until the game `pid` has taken the store for itself.
  bool wait_until_held(pid_t by) {
    for (int i = 0; i < 1500; ++i) {
      std::ifstream in(data + "/prefs.sqlite3.in-use");
      std::string pid;
      if (std::getline(in, pid) && pid == std::to_string(by)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  test::TempDir tmp{"datadir"};
  fs::path dir = tmp.path();
  std::string data = (dir / "data").string();
};

// A second copy is refused (status 2, saying why) while the first plays; the prefs tool still
// works beside it; pairs of level-1 plays started together keep the pay of every play that ran.
TEST_F(DataDir, ASecondCopyIsRefusedAndNoPayIsLost) {
  ASSERT_EQ(run("prefs set FirstTime 1").status, 0);
  ASSERT_EQ(status_of(spawn_hoprush(level1("11"))), 0);
  const int pay = cash();
  ASSERT_GT(pay, 0);

  pid_t first = spawn_hoprush({"hoprush", "run", "--headless", "--scene", "0", "--until", "100000", "--data-dir", data});
  ASSERT_TRUE(wait_until_held(first));
  auto second = test::run_hoprush("run --headless --scene 1 --seed 11 --script " + std::string(HOPRUSH_SCENARIOS) +
                                      "/level1_solution.txt --data-dir " + data,
                                  dir);
  EXPECT_EQ(second.status, 2) << second.err;
  EXPECT_NE(second.err.find("already running"), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("process " + std::to_string(first)), std::string::npos) << second.err;
  EXPECT_EQ(run("prefs set Other 1").status, 0) << "the prefs tool shares the store";
  kill(first, SIGTERM);
  EXPECT_EQ(status_of(first), 128 + SIGTERM);

  int expected = cash(), refused = 0;
  for (int pair = 0; pair < 6; ++pair) {
    pid_t a = spawn_hoprush(level1("11")), b = spawn_hoprush(level1("11"));
    for (int st : {status_of(a), status_of(b)}) {
      ASSERT_TRUE(st == 0 || st == 2) << "status " << st;
      if (st == 0) expected += pay;
      else ++refused;
    }
    ASSERT_EQ(cash(), expected) << "pair " << pair << ": a pay was lost (" << refused << " refused so far)";
  }
}

// Symbolic links where the game's own files go: never followed; the store is refused naming
// the link, the log's target keeps its text and the game runs on with stderr only.
TEST_F(DataDir, SymlinksInTheDataDirAreNeverFollowed) {
  fs::create_directories(data);
  const fs::path theirs = dir / "theirs.txt";
  std::ofstream(theirs) << "someone else's file\n";
  ASSERT_EQ(chmod(theirs.c_str(), 0644), 0);

  fs::create_symlink(theirs, fs::path(data) / "hoprush.log");
  auto r = run("run --headless --scene 1 --until 5 --seed 2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("symbolic link"), std::string::npos) << r.err;
  EXPECT_EQ(test::read_text(theirs), "someone else's file\n");
  fs::remove(fs::path(data) / "hoprush.log");

  fs::remove(fs::path(data) / "prefs.sqlite3");
  fs::create_symlink(theirs, fs::path(data) / "prefs.sqlite3");
  r = run("run --headless --scene 1 --until 5 --seed 2");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("prefs.sqlite3: it is a symbolic link (to " + theirs.string() + ")"), std::string::npos) << r.err;
  EXPECT_EQ(test::read_text(theirs), "someone else's file\n");
  struct stat st {};
  ASSERT_EQ(stat(theirs.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "the target's mode is not ours to change";
}

// The store deleted or emptied by hand, with its backups beside it: the progress comes back.
TEST_F(DataDir, AnEmptiedStoreComesBackFromItsBackup) {
  ASSERT_EQ(run("prefs set FirstTime 1").status, 0);
  ASSERT_EQ(status_of(spawn_hoprush(level1("11"))), 0);  // a completion takes a backup
  const int pay = cash();
  ASSERT_GT(pay, 0);
  ASSERT_TRUE(fs::exists(data + "/prefs.sqlite3.backup-1"));
  fs::resize_file(data + "/prefs.sqlite3", 0);
  auto r = run("prefs get Cash");
  EXPECT_EQ(r.out, std::to_string(pay) + "\n") << r.err;
  EXPECT_NE(r.err.find("restored the backup"), std::string::npos) << r.err;
}

}  // namespace
