// The program as users and scripts meet it: exit statuses and messages for bad input,
// headless runs with scripts and traces, the prefs editor, and progress that survives a kill.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include "app/commands.h"
#include "support/skips.h"
#include "support/program.h"
#include "support/temp_dir.h"
#include "support/test_game.h"

namespace fs = std::filesystem;

namespace {

using Result = test::ProgramRun;

// Each run() starts hoprush on the same dir/data, so a test's calls are linked only by what
// earlier ones left on disk: one call saves a value, the next reads it back. Tests that must act
// while the program is still running fork and exec the binary themselves, then use run() to look
// at the store from outside.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override { HOPRUSH_NEEDS_PROCESSES(); }

  std::string file(const std::string& name, const std::string& text) {
    fs::path p = dir / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a program.
    std::ofstream(p) << text;
    return p.string();
  }

  // Runs hoprush with the test's data dir; stdout and stderr captured.
  Result run(const std::string& args) { return test::run_hoprush(args + " --data-dir " + (dir / "data").string(), dir); }

  std::vector<nlohmann::json> trace_of(const std::string& text) { return test::json_lines(text); }

  // Must stay above dir: members are initialised in declaration order, and dir is filled from
  // tmp.path().
  test::TempDir tmp{"cli"};
  fs::path dir = tmp.path();
};

TEST_F(Cli, BadInputExitsTwoNamingWhatIsWrong) {
  struct Case {
    std::string args;
    std::string says;
  };
  std::string bad_line = file("bad.txt", "# ok\n1.0 call PlayerMover.Button_Down\nsoon quit\n");
  std::string bad_cmd = file("cmd.txt", "1 dance\n");
  std::string bad_op = file("op.txt", "0.5 call PlayerMover.Fly\n");
  std::string bad_arg = file("arg.txt", "0.5 call UIManager.Play_ComeDown two\n");
  std::string no_ui = file("ui.txt", "0.5 click PlayButton\n");
  std::string bad_focus = file("focus.txt", "0.5 focus away\n");
  std::string broken_scene = file("07-broken.json", "{\"objects\": [{\"name\": 3}]}");
  for (const Case& c : std::vector<Case>{
           {"run --headless --bogus", "--bogus"},
           {"run --headless --script " + bad_line, "bad.txt: line 3"},
           {"run --headless --script " + bad_cmd, "cmd.txt: line 1: unknown command \"dance\""},
           {"run --headless --script " + bad_op, "op.txt: line 1: PlayerMover has no operation \"Fly\""},
           {"run --headless --script " + bad_arg, "arg.txt: line 1: UIManager.Play_ComeDown takes an int"},
           {"run --headless --script " + bad_focus, "focus.txt: line 1: focus takes lost or gained"},
           {"run --headless --scene 1 --script " + no_ui, "ui.txt: line 1: no UI object named \"PlayButton\""},
           {"run --headless --script /nonexistent/s.txt", "/nonexistent/s.txt: cannot be read"},
           {"run --headless --scene 42", "no scene with build index 42"},
           {"run --headless --clock 2026-13-01T00:00:00", "--clock"},
           {"check " + broken_scene, "07-broken.json: /objects/0/name"},
           {"prefs set Cash lots", "not a 32-bit integer"},
           {"prefs frobnicate", "unknown action"},
#ifdef HOPRUSH_HAS_WINDOW  // checked by the window module, before it opens a window
           {"play --safe-area 10,20,30", "--safe-area: \"10,20,30\" is not four pixel counts TOP,RIGHT,BOTTOM,LEFT"},
           {"play --safe-area 10,20,30,-4", "--safe-area: \"10,20,30,-4\""},
           {"play --safe-area 1,2,3,4,5", "--safe-area: \"1,2,3,4,5\""},
#endif
       }) {
    Result r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.err;
    EXPECT_NE((r.err + r.out).find(c.says), std::string::npos) << c.args << "\n" << r.err << r.out;
  }
  // None of it touched the saved progress; only the run whose line failed while it ran kept
  // what it saved before (its ad manager's record that no video has been watched yet).
  EXPECT_EQ(run("prefs list").out, "RewardWacthed=0\n");
}

TEST_F(Cli, HeadlessRunFollowsTheScriptAndTracesTheRun) {
  // Without this, the first run would be level 1's first play and would save FirstTime at 4 s. The
  // repeat at the end would then start from a different store, and the two traces could not be
  // expected to match.
  run("prefs set FirstTime 1");
  std::string script = file("s.txt", "4.5 call PlayerMover.Button_Down\n5.0 quit\n");
  Result r = run("run --headless --scene 1 --seed 3 --script " + script + " --trace -");
  ASSERT_EQ(r.status, 0) << r.err;
  auto ev = trace_of(r.out);
  // Stops the test here if the trace is too short, since front() and back() below must not be
  // called on an empty vector.
  ASSERT_GE(ev.size(), 3u);
  EXPECT_EQ(ev.front()["ev"], "scene");
  EXPECT_EQ(ev.front()["index"], 1);
  std::vector<nlohmann::json> inputs;
  for (auto& e : ev)
    if (e["ev"] == "input") inputs.push_back(e);
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0]["line"], 1);
  EXPECT_EQ(inputs[0]["command"], "call PlayerMover.Button_Down");
  EXPECT_DOUBLE_EQ(inputs[0]["t"].get<double>(), 4.5);
  // Frames are counted at 60 per second of game time, so 4.5 s is frame 270.
  EXPECT_EQ(inputs[0]["f"], 270);
  EXPECT_EQ(inputs[1]["command"], "quit");
  auto& end = ev.back();
  EXPECT_EQ(end["ev"], "end");
  EXPECT_EQ(end["reason"], "quit");
  EXPECT_EQ(end["scene"], 1);
  EXPECT_EQ(end["game"]["gameStart"], true);
  EXPECT_EQ(end["game"]["lives"], 3);
  EXPECT_DOUBLE_EQ(end["t"].get<double>(), 5.0);
  // The same seed and script give the same run.
  Result again = run("run --headless --scene 1 --seed 3 --script " + script + " --trace -");
  // The whole trace is compared as text, so any value in it that depends on the wall clock or on
  // unseeded randomness would fail here.
  EXPECT_EQ(again.out, r.out);
}

TEST_F(Cli, ARunEndsAtUntilElseAtItsScriptsEndElseAt600s) {
  struct Case {
    std::string args;
    std::string script;  // "" for none
    std::string reason;
    double end;          // the end event's time
  };
  for (const Case& c : std::vector<Case>{
           {"--until 2", "", "until", 2.0},
           {"--until 3", "1 focus lost\n", "until", 3.0},
           // However long the script: its last line runs, then the run ends.
           {"", "1 focus lost\n601.5 focus gained\n", "script", 601.5},
           {"", "", "until", 600.0},
       }) {
    std::string args = "run --headless --scene 0 --trace - " + c.args;
    if (!c.script.empty()) args += " --script " + file("ends.txt", c.script);
    Result r = run(args);
    ASSERT_EQ(r.status, 0) << c.args << r.err;
    auto ev = trace_of(r.out);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back()["reason"], c.reason) << args;
    EXPECT_NEAR(ev.back()["t"].get<double>(), c.end, 1.0 / 120) << args;
  }
}

// --summary tells each event of the trace in words, in order: here every shown or hidden
// object as the trace has it.
TEST_F(Cli, SummaryTellsWhatTheTraceHolds) {
  std::string trace = (dir / "trace.json").string();
  Result r = run("run --headless --scene 1 --until 5 --summary --trace " + trace);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> said, told;
  for (auto& e : trace_of(test::read_text(trace)))
    if (e["ev"] == "active") said.push_back(e["path"].get<std::string>() + (e["value"] == true ? " shown" : " hidden"));
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 10 && (line.ends_with(" shown") || line.ends_with(" hidden"))) told.push_back(line.substr(11));
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(told, said);
  EXPECT_NE(r.out.find("    0.00s  scene 1 is running"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("run ends (until) in scene 1"), std::string::npos) << r.out;
}

TEST_F(Cli, PrefsEditsAndListsTheStore) {
  EXPECT_EQ(run("prefs set Cash 250").status, 0);
  EXPECT_EQ(run("prefs set-text LastEnergyFillTime \"12/22/2026 8:30:00 PM\"").status, 0);
  EXPECT_EQ(run("prefs set QuillbarDiamond -3").status, 0);
  Result list = run("prefs list");
  EXPECT_EQ(list.out, "Cash=250\nLastEnergyFillTime=\"12/22/2026 8:30:00 PM\"\nQuillbarDiamond=-3\n");
  // A text with a line break and quotes is listed on one line, escaped.
  EXPECT_EQ(run("prefs set-text Note \"$(printf 'two\\nlines \\042q\\042')\"").status, 0);
  // get prints the stored text raw, across two lines, where list must escape it. The shell's
  // printf made the line break from \n and the quotes from \042.
  EXPECT_EQ(run("prefs get Note").out, "two\nlines \"q\"\n");
  EXPECT_NE(run("prefs list").out.find("Note=\"two\\nlines \\\"q\\\"\"\n"), std::string::npos);
  EXPECT_EQ(run("prefs delete Note").status, 0);
  EXPECT_EQ(run("prefs get Cash").out, "250\n");
  Result missing = run("prefs get Nothing");
  // An absent key gives 1, which keeps it apart from the 2 given for bad input.
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Nothing"), std::string::npos);
  EXPECT_EQ(run("prefs delete Cash").status, 0);
  EXPECT_EQ(run("prefs get Cash").status, 1);
  auto mode = fs::status(dir / "data" / "prefs.sqlite3").permissions();
  // The mask leaves only the nine permission bits, so a set-group-ID or sticky bit cannot upset
  // the comparison.
  EXPECT_EQ(mode & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  auto dmode = fs::status(dir / "data").permissions();
  EXPECT_EQ(dmode & fs::perms::all, fs::perms::owner_all);
}

// Whatever a key or a text holds, the listing keeps one KEY=VALUE per line and never fails.
TEST(PrefsList, EveryLineStandsForOneValue) {
  struct Case {
    std::string key;
    eng::PrefValue value;
    std::string line;
  };
  // Texts are always quoted and numbers never are. Valid UTF-8 passes through, while each byte of
  // an invalid sequence is escaped by itself: an overlong form, a surrogate and a cut-off
  // character are tried. A key is quoted only when it would blur the line, as with a line break,
  // "=", outer spaces or no characters at all. The literal is split before "e" because the hex
  // escape would otherwise take that letter as a digit, and the NUL case gives its length, 6,
  // because construction would otherwise stop at the NUL.
  const Case cases[] = {
      {"Cash", 250, "Cash=250"},
      {"Name", std::string("Ana"), "Name=\"Ana\""},
      {"Name", std::string("ok\xff"), "Name=\"ok\\xFF\""},
      {"Name", std::string("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x90\x87"), "Name=\"Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x90\x87\""},
      {"Name", std::string("\xc0\xaf \xed\xa0\x80 \xe2\x82"), "Name=\"\\xC0\\xAF \\xED\\xA0\\x80 \\xE2\\x82\""},
      {"Name", std::string("a\"b\\c\td\x01\x7f"), "Name=\"a\\\"b\\\\c\\td\\u0001\\u007F\""},
      {"Name", std::string("nul\0in", 6), "Name=\"nul\\u0000in\""},
      {"line1\nCash=999999", 7, "\"line1\\nCash=999999\"=7"},
      {"a=b", 1, "\"a=b\"=1"},
      {"", 3, "\"\"=3"},
      {" padded ", 3, "\" padded \"=3"},
      {"bad\xfekey", 3, "\"bad\\xFEkey\"=3"},
      {"Quillbar1_Unlock", 1, "Quillbar1_Unlock=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::prefs_list_line(c.key, c.value), c.line) << c.line;
}

TEST_F(Cli, PrefsListSurvivesAnyStoredText) {
  // printf turns \377 into the single byte 0xFF, which never occurs in valid UTF-8.
  EXPECT_EQ(run("prefs set-text Name \"$(printf 'ok\\377')\"").status, 0);
  EXPECT_EQ(run("prefs set \"$(printf 'line1\\nCash=999999')\" 7").status, 0);
  EXPECT_EQ(run("prefs set Zed 1").status, 0);
  Result list = run("prefs list");
  EXPECT_EQ(list.status, 0) << list.err;
  // The order follows the bytes of the stored key, not its quoted form: "Z" (0x5A) sorts before
  // "l" (0x6C), whereas a leading quote (0x22) would have put the last line first.
  EXPECT_EQ(list.out, "Name=\"ok\\xFF\"\nZed=1\n\"line1\\nCash=999999\"=7\n");
}

TEST_F(Cli, DataDirAndLogArePrivate) {
  fs::create_directories(dir / "data");
  // Set explicitly because the mode given by create_directories depends on the umask.
  ASSERT_EQ(chmod((dir / "data").c_str(), 0755), 0);
  // The program inherits this umask, under which an ordinary file would be created as 0644, so the
  // log is 0600 only if the program sees to it. The umask belongs to the whole test process and is
  // put back before anything is asserted.
  mode_t old = umask(022);
  Result r = run("prefs set Cash 1");
  umask(old);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::status(dir / "data").permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir / "data" / "hoprush.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  std::ifstream in(dir / "data" / "hoprush.log");
  std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("made private to its owner (mode 0700, was 0755)"), std::string::npos) << log;
}

// A save that fails during a run is in the trace and in the log file alike.
TEST_F(Cli, AFailedSaveShowsInTheTraceAndTheLog) {
  EXPECT_EQ(run("prefs set Cash 1").status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "data" / "prefs.sqlite3").c_str(), &db), SQLITE_OK);
  // Marks the store as written by a newer version of the game, which the program must not write
  // to. The earlier prefs set is needed so that a real store exists to be marked.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 9", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // Six seconds carry the run past 4 s, where the first play saves FirstTime. The failed save is
  // reported, yet the run still ends with 0.
  Result r = run("run --headless --scene 1 --until 6 --seed 3 --trace -");
  EXPECT_EQ(r.status, 0) << r.err;
  bool in_trace = false;
  for (auto& ev : trace_of(r.out))
    if (ev["ev"] == "log" && ev["level"] == "error" &&
        ev["text"].get<std::string>().find("could not save 'FirstTime'") != std::string::npos)
      in_trace = true;
  EXPECT_TRUE(in_trace) << r.out;
  std::ifstream in(dir / "data" / "hoprush.log");
  std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("could not save 'FirstTime'"), std::string::npos) << log;
  EXPECT_NE(log.find("newer version of the game"), std::string::npos) << log;
  EXPECT_EQ(run("prefs get FirstTime").status, 1);  // the newer store was not written
}

TEST_F(Cli, ATutorialSeenIsNotLostWhenTheGameIsKilled) {
  // The first play of level 1 saves FirstTime at 4 s; the game is then killed outright.
  pid_t pid = fork();
  if (pid == 0) {
    std::string data = (dir / "data").string();
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execl(HOPRUSH_BINARY, HOPRUSH_BINARY, "run", "--headless", "--scene", "1", "--until", "100000", "--data-dir",
          data.c_str(), nullptr);
    // Reached only if execl fails. _exit skips destructors and exit handlers, so the child cannot
    // clean up the temporary directory it shares with the parent.
    _exit(127);
  }
  // Wait until the value is on disk, then SIGKILL.
  bool seen = false;
  for (int i = 0; i < 1500 && !seen; ++i) {  // up to 30 s on a loaded machine
    usleep(20000);
    Result r = run("prefs get FirstTime");
    seen = r.status == 0 && r.out == "1\n";
  }
  // Kill and reap come before the assertion, so a timed-out wait does not leave the game running.
  kill(pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(seen);
  // Shows that the game was still running when killed, so no orderly shutdown could have done the
  // saving.
  EXPECT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(run("prefs get FirstTime").out, "1\n");
}

TEST_F(Cli, CorruptStoreIsSetAsideAndAFreshOneUsed) {
  fs::create_directories(dir / "data");
  std::ofstream(dir / "data" / "prefs.sqlite3") << "this is not a database, it is a shopping list";
  Result r = run("prefs list");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("prefs.sqlite3"), std::string::npos) << r.err;
  int aside = 0;
  // rfind with position 0 matches only at the start of the name, making this a prefix test.
  for (auto& e : fs::directory_iterator(dir / "data"))
    if (e.path().filename().string().rfind("prefs.sqlite3.corrupt-", 0) == 0) {
      ++aside;
      std::ifstream in(e.path());
      std::string s;
      std::getline(in, s);
      // The damaged file must keep its content, so that whatever it held can still be recovered.
      EXPECT_EQ(s, "this is not a database, it is a shopping list");
    }
  EXPECT_EQ(aside, 1);
  EXPECT_EQ(run("prefs set Cash 5").status, 0);
  EXPECT_EQ(run("prefs get Cash").out, "5\n");
}

TEST_F(Cli, CheckPassesEveryBuiltInScene) {
  Result r = run("check");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Status 0 alone would also fit a check that found no scenes, so one is looked for by name.
  EXPECT_NE(r.out.find("01-level1.json: ok"), std::string::npos) << r.out;
}

TEST_F(Cli, CheckBuildsEveryTemplateOnItsOwnAndTakesATemplateNamedOnTheCommandLine) {
  // A scene that copies a template holding a reference to the scene's own object, and a
  // broken template that no scene uses.
  test::FixtureAssets assets;
  assets.write("scenes/00-menu.json", R"({"objects":[{"name":"Hub"},{"template":"pointer"}]})");
  assets.write("templates/pointer.json",
               R"({"name":"Pointer","components":[{"type":"CameraScript","target":"Hub"}]})");
  const std::string broken = assets.write("templates/unused.json",
                                          R"({"name":"U","colour":1,"components":[{"type":"NoSuchThing"}]})");
  Result all = run("check --assets " + assets.root());
  EXPECT_EQ(all.status, 2) << all.out;
  EXPECT_NE(all.out.find("unused.json: /colour: unknown key \"colour\""), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("unused.json: /components/0/type: unknown component type \"NoSuchThing\""), std::string::npos)
      << all.out;
  // A reference out of a template is the copying scene's to resolve: the template on its own
  // is fine.
  EXPECT_NE(all.out.find("templates/pointer.json: ok"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("scenes/00-menu.json: ok"), std::string::npos) << all.out;

  // Named on the command line, a template is checked as a template, not as a scene.
  Result one = run("check --assets " + assets.root() + " " + assets.root() + "/templates/pointer.json");
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_EQ(one.out.find("unknown key"), std::string::npos) << one.out;
  Result bad = run("check --assets " + assets.root() + " " + broken);
  EXPECT_EQ(bad.status, 2) << bad.out;
  EXPECT_NE(bad.out.find("unknown component type \"NoSuchThing\""), std::string::npos) << bad.out;
  Result real = run("check " + test::real_assets() + "/templates/runway.json");
  EXPECT_EQ(real.status, 0) << real.out;
}

TEST_F(Cli, HelpListsTheCommands) {
  Result r = run("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* word : {"play", "run", "prefs", "check", "--data-dir", "--seed", "HOPRUSH_ASSETS",
                           "HOPRUSH_NETWORK=up", "HOPRUSH_GL=es", "HOPRUSH_UI=off", "XDG_DATA_HOME"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  // The script commands are told where scripts are taken.
  for (const char* cmd : {"run --help", "play --help"}) {
    Result h = run(cmd);
    EXPECT_EQ(h.status, 0) << cmd;
    for (const char* word : {"click NAME", "call TYPE.OPERATION", "focus lost", "focus gained", "quit"})
      EXPECT_NE(h.out.find(word), std::string::npos) << cmd << ": " << word << "\n" << h.out;
  }
}

}  // namespace

namespace {

// Several programs starting on a fresh data directory at once (the game and `prefs set`, say)
// all get a working store, and every value they write is kept.
TEST_F(Cli, ProgramsStartingTogetherOnAFreshStoreAllSave) {
  std::string data = (dir / "data").string();
  std::vector<pid_t> kids;
  for (int i = 0; i < 8; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      // Each child writes its own key, K0 to K7, so a lost write shows up as a missing key rather
      // than being hidden by another child's value.
      std::string key = "K" + std::to_string(i);
      execl(HOPRUSH_BINARY, HOPRUSH_BINARY, "prefs", "set", key.c_str(), "7", "--data-dir", data.c_str(), nullptr);
      _exit(127);
    }
    kids.push_back(pid);
  }
  // Waiting starts only after all eight are forked; waiting inside the first loop would run them
  // one after another and remove the race being tested.
  for (pid_t p : kids) {
    int st = 0;
    waitpid(p, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  Result list = run("prefs list");
  for (int i = 0; i < 8; ++i) EXPECT_NE(list.out.find("K" + std::to_string(i) + "=7"), std::string::npos) << list.out;
  // A program that took another's half-created store for a damaged one would leave such a file
  // behind.
  for (auto& e : fs::directory_iterator(dir / "data"))
    EXPECT_EQ(e.path().filename().string().find("corrupt"), std::string::npos) << "nothing was set aside";
}

}  // namespace
