// The command line tells the truth: bad numbers and paths are refused before anything runs,
// a trace that cannot be written fails the run, signals end a run cleanly, stdout carries
// only what the command prints, the data dir's default place, script timing to the frame,
// and run-time script errors keep what was saved before them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "support/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Result = test::ProgramRun;
using test::json_lines;
using test::read_text;

class CliContract : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& text) {
    fs::path p = dir / name;
    std::ofstream(p) << text;
    return p.string();
  }
  // Runs `env ... hoprush ARGS` as written (no --data-dir added).
  Result raw(const std::string& args, const std::string& env = "") { return test::run_hoprush(args, dir, env); }
  // Runs with the test's data dir.
  Result run(const std::string& args) { return raw(args + " --data-dir " + data.string()); }

  test::TempDir tmp{"cli-contract"};
  fs::path dir = tmp.path();
  fs::path data = dir / "data";
};

TEST_F(CliContract, BadNumbersAndPathsAreRefusedNamingWhatIsWrong) {
  struct Case {
    std::string args;
    std::string says;  // the whole message line, or its telling part
  };
  fs::create_directories(dir / "a-folder");
  std::ofstream(dir / "plain-file") << "x";
  fs::create_directories(dir / "store-is-dir" / "prefs.sqlite3");
  std::string big = file("big.txt", std::string(2u << 20, '#'));
  for (const Case& c : std::vector<Case>{
           {"run --headless --until nan", "--until: \"nan\" is not a number of seconds (0 or more)"},
           {"run --headless --until inf", "--until: \"inf\" is not a number of seconds"},
           {"run --headless --until -0.5", "--until: \"-0.5\" is not a number of seconds"},
           {"run --headless --until 2s", "--until: \"2s\""},
           {"run --headless --seed -1", "--seed: \"-1\" is not a seed (a whole number from 0 to 18446744073709551615)"},
           {"run --headless --seed 18446744073709551616", "--seed: \"18446744073709551616\" is not a seed"},
           {"run --headless --seed 0x10", "--seed: \"0x10\""},
           {"run --headless --scene 100", "--scene: \"100\" is not a build index (0 to 99)"},
           {"run --headless --scene -1", "--scene: \"-1\""},
           {"run --headless --script " + (dir / "a-folder").string(),
            (dir / "a-folder").string() + ": is a directory, not a file"},
           {"run --headless --script " + big, big + ": is larger than 1048576 bytes"},
           // Empty values are refused, not taken as if the option were absent.
           {"run --headless --seed ''", "--seed: \"\" is not a seed"},
           {"run --headless --until ''", "--until: \"\" is not a number of seconds"},
           {"play --size ''", "--size: \"\" is not WIDTHxHEIGHT in pixels"},
           {"run --headless --script ''", "--script: the value is empty"},
           {"play --size 16384x16384", "--size: \"16384x16384\": each side must be 64 to 8192 pixels"},
           {"play --size 540x960x2", "--size: \"540x960x2\" is not WIDTHxHEIGHT"},
           // A year is four digits, nothing else.
           {"run --headless --clock +202-01-01T10:00:00", "--clock: \"+202-01-01T10:00:00\" is not a date and time"},
           {"run --headless --clock ' 202-01-01T10:00:00'", "--clock: \" 202-01-01T10:00:00\" is not a date"},
           {"run --headless --clock -999-01-01T10:00:00", "--clock: \"-999-01-01T10:00:00\" is not a date"},
           {"run --headless --clock 2026-02-30T10:00:00", "--clock: \"2026-02-30T10:00:00\""},
           // Every command checks every option it takes, whether it uses it or not.
           {"prefs --clock bogus list", "--clock: \"bogus\" is not a date and time YYYY-MM-DDTHH:MM:SS"},
           {"check --ads maybe", "--ads: \"maybe\" is not finish, skip, fail or none"},
           {"run --headless --platform windows", "--platform: \"windows\" is not android, ios or other"},
           // A first scene the assets do not hold, before the window or the data dir.
           {"run --headless --scene 42", "--scene: no scene with build index 42 in "},
           {"play --scene 42", "--scene: no scene with build index 42 in "},
           {"run --scene 1", "add --headless"},
           {"prefs set Cash \" 5\"", "hoprush prefs set Cash: \" 5\" is not a 32-bit integer"},
           {"prefs set Cash \"5 \"", "hoprush prefs set Cash: \"5 \" is not a 32-bit integer"},
           {"prefs set Cash +5", "\"+5\" is not a 32-bit integer"},
           {"prefs set Cash 2147483648", "hoprush prefs set Cash: \"2147483648\" is not a 32-bit integer"},
           {"prefs set Cash -2147483649", "\"-2147483649\" is not a 32-bit integer"},
       }) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_FALSE(fs::exists(data)) << c.args << ": refused only after making the data dir";
  }
  // An unusable data dir or store names the reason.
  for (const Case& c : std::vector<Case>{
           {"prefs list --data-dir " + (dir / "plain-file").string(),
            "cannot use the data directory " + (dir / "plain-file").string() + ": Not a directory"},
           {"run --headless --until 0 --data-dir " + (dir / "store-is-dir").string(),
            "prefs.sqlite3: Is a directory"},
           {"prefs list --data-dir " + (dir / "plain-file" / "below").string(), "Not a directory"},
           // A folder that takes no files, whatever its permission bits say (root passes them).
           {"run --headless --until 0 --data-dir /proc", "cannot use the data directory /proc: "},
           {"prefs list --data-dir ''", "--data-dir: the value is empty"},
       }) {
    Result r = raw(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
  }
  // None of it saved anything.
  EXPECT_EQ(run("prefs list").out, "");
}

// Without permission: a data dir another user keeps to themselves, one below it, and a store
// only its owner may read. Each is refused with the system's reason and nothing is changed.
// Root may read anything, so there the program runs as another user (setpriv), from a copy
// that user can reach.
TEST_F(CliContract, ADataDirOrStoreWithoutPermissionIsRefusedWithTheReason) {
  const bool root = geteuid() == 0;
  std::string as_other;
  if (root) {
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs setpriv to run as another user";
#ifdef __SANITIZE_ADDRESS__
    // A program that root hands to another user cannot read its own /proc/self/maps, so the
    // address sanitizer loses its stack bounds and reports a false overflow at the first
    // exception: the plain build runs this case.
    GTEST_SKIP() << "the address sanitizer cannot follow a program started as another user by root";
#endif
    as_other = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  const fs::path program = dir / "hoprush";
  fs::copy_file(HOPRUSH_BINARY, program);
  // The assets go beside it too: the checkout may sit in a folder only its owner can read (a
  // clone in a mktemp directory), and the scene is checked before the data directory.
  const fs::path assets = dir / "assets";
  fs::copy(HOPRUSH_SOURCE_ASSETS, assets, fs::copy_options::recursive);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  fs::create_directories(dir / "locked");
  fs::create_directories(dir / "open");
  ASSERT_EQ(raw("prefs set Cash 5 --data-dir " + (dir / "open").string()).status, 0);
  const fs::path store = dir / "open" / "prefs.sqlite3";
  const std::string before = read_text(store);
  fs::permissions(dir / "locked", root ? fs::perms::owner_all : fs::perms::none);
  fs::permissions(dir / "open", fs::perms::all);
  fs::permissions(store, root ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::owner_write);

  struct Case {
    std::string data_dir;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {(dir / "locked").string(), "cannot use the data directory " + (dir / "locked").string() + ": Permission denied"},
           {(dir / "locked" / "below").string(), "cannot use the data directory " + (dir / "locked" / "below").string() + ": Permission denied"},
           {(dir / "open").string(), "cannot use the saved progress " + store.string() + ": Permission denied"},
       }) {
    for (const std::string cmd : {"prefs list", "run --headless --until 1"}) {
      const std::string line =
          as_other + " " + program.string() + " " + cmd + " --assets " + assets.string() + " --data-dir " + c.data_dir;
      const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
      const int rc = std::system((line + " >" + out + " 2>" + err).c_str());
      const std::string said = read_text(err);
      EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 2) << line << "\n" << said;
      EXPECT_NE(said.find(c.says), std::string::npos) << line << "\n" << said;
      EXPECT_EQ(read_text(out), "") << line;
    }
  }
  fs::permissions(dir / "locked", fs::perms::owner_all);
  fs::permissions(store, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_text(store), before) << "the store was changed";
}

TEST_F(CliContract, PrefsSetTakesBothEndsOfThe32BitRange) {
  EXPECT_EQ(run("prefs set Low -2147483648").status, 0);
  EXPECT_EQ(run("prefs set High 2147483647").status, 0);
  EXPECT_EQ(run("prefs list").out, "High=2147483647\nLow=-2147483648\n");
}

TEST_F(CliContract, ATraceThatCannotBeWrittenFailsTheRun) {
  Result r = run("run --headless --until 1 --trace /dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--trace /dev/full: the file cannot be written: No space left on device"), std::string::npos)
      << r.err;
  Result dirs = run("run --headless --until 1 --trace " + dir.string());
  EXPECT_EQ(dirs.status, 2) << dirs.err;
  EXPECT_NE(dirs.err.find("--trace"), std::string::npos) << dirs.err;
}

TEST_F(CliContract, StdoutCarriesOnlyTheTraceAndTheResults) {
  // check's first line is a result, not a log line.
  Result check = run("check");
  ASSERT_EQ(check.status, 0) << check.err;
  std::istringstream lines(check.out);
  std::string line;
  while (std::getline(lines, line)) EXPECT_EQ(line.substr(line.size() - 4), ": ok") << line;
  // Every line of a verbose run's trace on stdout is a trace event, log lines included as events.
  Result r = run("run --headless --scene 1 --until 1 --trace - -v");
  ASSERT_EQ(r.status, 0) << r.err;
  for (auto& ev : json_lines(r.out)) EXPECT_TRUE(ev.contains("ev")) << ev.dump();
  EXPECT_NE(r.err.find("seed"), std::string::npos) << "the log's lines go to stderr";
  // A failure before the run writes nothing into the trace stream.
  Result bad = run("run --headless --scene 42 --trace -");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.out, "");
}

TEST_F(CliContract, TermAndIntEndTheRunCleanlyKeepingTraceAndProgress) {
  for (int sig : {SIGTERM, SIGINT}) {
    fs::path trace = dir / ("trace-" + std::to_string(sig));
    fs::remove_all(data);
    pid_t pid = fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      execl(HOPRUSH_BINARY, HOPRUSH_BINARY, "run", "--headless", "--scene", "1", "--until", "100000", "--trace",
            trace.c_str(), "--data-dir", data.c_str(), nullptr);
      _exit(127);
    }
    // The first play of level 1 saves FirstTime at 4 s of game time; then the signal.
    bool saved = false;
    for (int i = 0; i < 1500 && !saved; ++i) {
      usleep(20000);
      saved = run("prefs get FirstTime").out == "1\n";
    }
    kill(pid, sig);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(WIFEXITED(st)) << "killed by the signal instead of ending the run";
    EXPECT_EQ(WEXITSTATUS(st), 128 + sig);
    auto ev = json_lines(read_text(trace));
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back()["ev"], "end");
    EXPECT_EQ(ev.back()["reason"], "signal");
    EXPECT_EQ(run("prefs get FirstTime").out, "1\n");
  }
}

TEST_F(CliContract, TheDataDirIsUnderXdgDataHomeElseUnderHome) {
  fs::path xdg = dir / "xdg", home = dir / "home";
  fs::create_directories(home);
  Result a = raw("prefs set Cash 11", "env XDG_DATA_HOME=" + xdg.string() + " HOME=" + home.string());
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_TRUE(fs::is_regular_file(xdg / "hoprush" / "prefs.sqlite3"));
  EXPECT_FALSE(fs::exists(home / ".local"));
  // Without XDG_DATA_HOME, or with it empty: under HOME.
  for (std::string env : {"env -u XDG_DATA_HOME HOME=" + home.string(), "env XDG_DATA_HOME= HOME=" + home.string()}) {
    Result b = raw("prefs set Cash 12", env);
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_TRUE(fs::is_regular_file(home / ".local" / "share" / "hoprush" / "prefs.sqlite3")) << env;
    EXPECT_EQ(raw("prefs get Cash", env).out, "12\n");
  }
  EXPECT_EQ(raw("prefs get Cash", "env XDG_DATA_HOME=" + xdg.string()).out, "11\n");
}

TEST_F(CliContract, AScriptLineRunsOnTheFrameOfItsTime) {
  std::string script = file("times.txt", "0 key G\n1.85 key G\n3.7 key G\n6.9 key G\n7.5 quit\n");
  Result r = run("run --headless --seed 1 --script " + script + " --trace -");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int> frames;
  for (auto& ev : json_lines(r.out))
    if (ev["ev"] == "input") frames.push_back(ev["f"].get<int>());
  EXPECT_EQ(frames, (std::vector<int>{0, 111, 222, 414, 450}));
}

TEST_F(CliContract, ALineFailingDuringTheRunEndsItWithTwoAndKeepsWhatWasSaved) {
  // Level 1's first play saves FirstTime at 4 s; the button of line 3 is not there at 5 s.
  std::string script = file("late.txt", "# a comment\n1 key G\n5 click NoSuchButton\n9 quit\n");
  Result r = run("run --headless --scene 1 --script " + script + " --trace -");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("late.txt: line 3: no UI object named \"NoSuchButton\""), std::string::npos) << r.err;
  auto ev = json_lines(r.out);
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back()["reason"], "error");
  EXPECT_DOUBLE_EQ(ev.back()["t"].get<double>(), 5.0);
  EXPECT_EQ(run("prefs get FirstTime").out, "1\n");
}

}  // namespace
