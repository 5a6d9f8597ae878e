// The screens played through the real program, headless, with a player's clicks on the UI:
// level selection and loading, finishing a course, the next level, the pause, the game-over
// offers, the tutorial and the sound switch. The trace is the record of what happened.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include "support/skips.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// The headless run steps 60 frames to the second, so script times turn into frame numbers: 4.0 s
// is frame 240 and 5 s is frame 300, the literals some tests below compare with. It also serves as
// the tolerance where an event may fall a frame late.
constexpr double kFrame = 1.0 / 60.0;

// One run of the program and its trace.
struct GameRun {
  // Stays -1 when the program did not exit normally, for example when a signal ended it, so a
  // crash cannot pass for an exit code.
  int status = -1;
  // One object per trace line, in the order written. The tests rely on that order: the first match
  // is the earliest, and the last element is the closing record with the final scene, time scale
  // and game state.
  std::vector<json> ev;
  std::string err;

  // Events of kind `kind` whose fields hold everything in `match`.
  std::vector<json> all(const std::string& kind, const json& match = json::object()) const {
    std::vector<json> out;
    for (auto& e : ev) {
      if (e["ev"] != kind) continue;
      bool ok = true;
      // contains has to come first: reading a missing key from a const json object is undefined.
      // An empty match leaves ok true, so events are then chosen by kind alone.
      for (auto& [k, v] : match.items()) ok = ok && e.contains(k) && e[k] == v;
      if (ok) out.push_back(e);
    }
    return out;
  }
  // The first such event; null when there is none.
  json first(const std::string& kind, const json& match = json::object()) const {
    auto a = all(kind, match);
    return a.empty() ? json() : a.front();
  }
  // The frame of the first such event; -1 when there is none.
  long frame_of(const std::string& kind, const json& match = json::object()) const {
    // -1 can equal no real frame, so comparing the result with an event's frame also fails when
    // the event is missing, and comparing it with -1 states that it did not happen.
    json e = first(kind, match);
    return e.is_null() ? -1 : e["f"].get<long>();
  }
  // The click on the UI object at `path` (a suffix of its path), as the first one.
  json click(const std::string& name) const {
    // Matching a suffix lets tests name a button without its whole path, but a short name can fit
    // several: RetryButton is also the end of RestartRetryButton. Putting the parent in front, as
    // in PauseMenu/RetryButton, tells them apart.
    for (auto& e : ev)
      if (e["ev"] == "click" && ends_with(e["path"].get<std::string>(), name)) return e;
    return json();
  }
  static bool ends_with(const std::string& s, const std::string& tail) {
    // The length test guards the subtraction: with a tail longer than s the unsigned difference
    // would wrap and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
};

class Flow : public ::testing::Test {
 protected:
  void SetUp() override { HOPRUSH_NEEDS_PROCESSES(); }

  // Saves `prefs`, then runs scene `scene` headless with `script` (its text).
  GameRun play(int scene, const std::string& script, const std::map<std::string, int>& prefs = {}) {
    const std::string bin = HOPRUSH_BINARY, data = (dir_ / "data").string();
    // Preferences are written by separate runs of the program on the same data directory, before
    // the traced run starts. They therefore leave no pref events in the trace: those that appear
    // there come from the game itself. The directory lives as long as the fixture, so a second
    // play in one test uses the same one again.
    for (auto& [k, v] : prefs) {
      std::string cmd = bin + " prefs set " + k + " " + std::to_string(v) + " --data-dir " + data;
      EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    std::string file = (dir_ / "script.txt").string(), out = (dir_ / "trace.jsonl").string(),
                err = (dir_ / "err.txt").string();
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the program opens it.
    std::ofstream(file) << script;
    return run(bin + " run --headless --offline --seed 5 --scene " + std::to_string(scene) + " --script " + file +
               " --data-dir " + data + " --trace " + out + " 2>" + err, out, err);
  }
  // Runs a scenario file of tests/scenarios.
  GameRun play_file(int scene, const std::string& name, const std::map<std::string, int>& prefs = {}) {
    std::ifstream in(std::string(HOPRUSH_SCENARIOS) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return play(scene, s.str(), prefs);
  }

 private:
  static GameRun run(const std::string& cmd, const std::string& out, const std::string& err) {
    GameRun r;
    int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(out);
    std::string line;
    // Blank lines are skipped because json::parse throws on empty input. A line cut short by a
    // crash throws too and fails the test.
    while (std::getline(in, line))
      if (!line.empty()) r.ev.push_back(json::parse(line));
    std::ifstream e(err);
    std::stringstream s;
    s << e.rdbuf();
    r.err = s.str();
    return r;
  }
  // Must stay above dir_: members are initialised in declaration order, and dir_ takes its value
  // from tmp_.
  test::TempDir tmp_{"flow"};
  fs::path dir_ = tmp_.path();
};

const char* kLevelSelection = "Hub/Canvas/LevelSelectionMenu";
const char* kLoading = "Hub/Canvas/LoadingScreen";
const char* kGameOn = "Hub/Canvas/GameOnScreen";
const char* kPause = "Hub/Canvas/PauseMenu";
const char* kCompleted = "Hub/Canvas/LevelCompleted";
const char* kGameOver = "Hub/Canvas/GameOverMenu";

json shown(const std::string& path) { return {{"path", path}, {"value", true}}; }
json hidden(const std::string& path) { return {{"path", path}, {"value", false}}; }

// ---------------------------------------------------------------- level selection

struct LevelCase {
  const char* name;
  int completed;     // saved "CompletedLeves"; -1 for nothing saved
  int level;         // the button clicked
  // One more than the completed levels, as the next one to play is open too, up to the twelve
  // there are: nothing saved gives 1, one completed gives 2, and a saved 13 gives 12.
  int open_buttons;  // buttons that take the open look at the first frame
  bool open;         // the click shows the loading screen (an open level the build holds)
  bool in_build;     // and the level's scene exists, so it loads
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

class LevelSelection : public Flow, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelSelection, AnOpenLevelLoadsTwoSecondsAfterTheLoadingScreenALockedOneNever) {
  const LevelCase& c = GetParam();
  std::map<std::string, int> prefs;
  if (c.completed >= 0) prefs["CompletedLeves"] = c.completed;
  const std::string button = "LevelSelectionMenu/Grid/Level" + std::to_string(c.level);
  // The level click comes at 1.0 s and an open level's scene is due at about 3.02 s, so quitting
  // at 5 s leaves room to see that a locked level is still not loaded.
  GameRun r = play(0, "0.5 click PlayButton\n1.0 click " + button + "\n5 quit\n", prefs);
  ASSERT_EQ(r.status, 0) << r.err;

  auto opened = r.all("sprite", {{"value", "level_open"}});
  ASSERT_EQ(opened.size(), static_cast<size_t>(c.open_buttons));
  for (size_t i = 0; i < opened.size(); ++i) {
    EXPECT_EQ(opened[i]["path"], "Hub/Canvas/LevelSelectionMenu/Grid/Level" + std::to_string(i + 1));
    EXPECT_EQ(opened[i]["f"], 0) << "the first frame opens the buttons";
  }
  // The completed levels (those before the first one still to play) carry their mark.
  auto marks = r.all("active", {{"object", "Done"}, {"value", true}});
  // Nothing saved counts as 0 marks, and a saved 13 is cut to the 12 buttons of the grid.
  const size_t completed = static_cast<size_t>(std::clamp(c.completed, 0, 12));
  ASSERT_EQ(marks.size(), completed);
  for (size_t i = 0; i < marks.size(); ++i)
    EXPECT_EQ(marks[i]["path"], "Hub/Canvas/LevelSelectionMenu/Grid/Level" + std::to_string(i + 1) + "/Done");
  ASSERT_EQ(r.frame_of("active", shown(kLevelSelection)), r.click("PlayButton")["f"]);
  json click = r.click(button);
  ASSERT_FALSE(click.is_null()) << "the button is shown and takes the click";
  long loading = r.frame_of("active", shown(kLoading));
  auto scenes = r.all("scene");
  if (!c.open) {
    EXPECT_EQ(loading, -1);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(r.ev.back()["scene"], 0);
    EXPECT_TRUE(r.first("active", hidden(kLevelSelection)).is_null()) << "the menu stays";
    return;
  }
  EXPECT_EQ(loading, click["f"]) << "the loading screen comes with the click";
  EXPECT_EQ(r.frame_of("active", hidden(kLevelSelection)), click["f"]);
  if (!c.in_build) {
    EXPECT_EQ(scenes.size(), 1u) << "a level the build does not hold is not loaded";
    return;
  }
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]["index"], c.level);
  // Two seconds of waiting, then one more frame of the menu while the level loads.
  EXPECT_NEAR(scenes[1]["t"].get<double>() - click["t"].get<double>(), 2.0 + kFrame, 1e-6);
  EXPECT_EQ(r.ev.back()["scene"], c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelSelection,
    ::testing::Values(LevelCase{"nothing_saved_first_level", -1, 1, 1, true, true},
                      LevelCase{"nothing_saved_second_level_locked", -1, 2, 1, false, false},
                      LevelCase{"one_completed_second_level", 1, 2, 2, true, true},
                      LevelCase{"one_completed_third_level_locked", 1, 3, 2, false, false},
                      LevelCase{"all_completed_last_level", 13, 12, 12, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- finishing a course

TEST_F(Flow, FinishingALevelAlreadyCompletedLeavesCompletedLevesAsItIs) {
  for (int saved : {2, 5}) {  // this level completed before; later ones too
    // FirstTime 1 marks the tutorial as already seen; where it comes up, it takes the presses on
    // the play field that the scripted run needs.
    GameRun r = play_file(2, "level2_solution.txt", {{"FirstTime", 1}, {"CompletedLeves", saved}});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(r.first("sound", {{"clip", "level_completed"}}).is_null()) << "the runner never reached the finish";
    EXPECT_TRUE(r.first("pref", {{"key", "CompletedLeves"}}).is_null()) << "saved " << saved;
    // When no Cash event exists its frame is null, which equals no number, so this line checks
    // both that the reward came and that it came in the finish frame.
    EXPECT_EQ(r.first("pref", {{"key", "Cash"}})["f"], r.first("sound", {{"clip", "level_completed"}})["f"])
        << "the reward is still paid";
  }
}

TEST_F(Flow, TheEighthCourseIsSolvedWithThePlayFieldAndPaysAtTheFinish) {
  GameRun r = play_file(8, "level8_solution.txt", {{"FirstTime", 1}});
  ASSERT_EQ(r.status, 0) << r.err;
  // Four of the seven presses leap: three off platforms and the one past the last gate. The other
  // two flips counted below are hops set off by reaching a flag, with no press of their own.
  auto presses = r.all("hold", {{"path", "Hub/Canvas/GameOnScreen/PlayField"}, {"value", "press"}});
  EXPECT_EQ(presses.size(), 7u) << "one press per platform and one after each wait at a hurdle";
  // On the last segment the runner still counts as on its platform, so the press after the
  // wait at the gate is a leap too.
  EXPECT_EQ(r.all("anim", {{"clip", "flip1"}}).size(), 6u)
      << "three leaps off platforms, two hops from flags, the leap past the last gate";
  EXPECT_GE(r.all("anim", {{"clip", "zombie_run"}}).size(), 6u) << "both zombie groups came out and gave chase";

  json finish = r.first("sound", {{"clip", "level_completed"}});
  ASSERT_FALSE(finish.is_null()) << "the runner never reached the finish";
  const long f = finish["f"];
  EXPECT_EQ(r.frame_of("pref", {{"key", "QuillbarDiamond"}, {"value", 3}}), f) << "three lives: three diamonds";
  EXPECT_EQ(r.frame_of("pref", {{"key", "Cash"}, {"value", 10}}), f);
  // With nothing saved before, finishing level 8 writes 1: the value saved is not the level's
  // number.
  EXPECT_EQ(r.frame_of("pref", {{"key", "CompletedLeves"}, {"value", 1}}), f);
  EXPECT_EQ(r.frame_of("text", {{"path", "Hub/Canvas/GameOnScreen/CashLabel"}, {"value", "10"}}), f);

  json screen = r.first("active", shown(kCompleted));
  ASSERT_FALSE(screen.is_null());
  EXPECT_NEAR(screen["gt"].get<double>() - finish["gt"].get<double>(), 10.0, kFrame + 1e-6);
  EXPECT_EQ(r.frame_of("active", hidden(kGameOn)), screen["f"]);
  EXPECT_EQ(r.frame_of("active", hidden("Hub/Canvas/LevelCompleted/DoubleCashOffer")), screen["f"])
      << "all lives left: the diamond offer only";
  auto& end = r.ev.back();
  EXPECT_EQ(end["reason"], "quit");
  EXPECT_EQ(end["game"]["index"], 2);
  EXPECT_EQ(end["game"]["gameStart"], false);
}

TEST_F(Flow, TheNextButtonLoadsTheNextLevelBehindTheLoadingScreen) {
  // The call stands in for running the course. The completion screen follows ten seconds later, at
  // 15.0 s, so at 15.5 its button is there to take the click; the next scene is due at about 17.52
  // s, before the quit.
  GameRun r = play(1, "5.0 call GameManager.Level_Completed\n15.5 click NextButton\n19 quit\n", {{"FirstTime", 1}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NEAR(r.first("active", shown(kCompleted))["t"].get<double>(), 15.0, 1e-6);
  json click = r.click("LevelCompleted/NextButton");
  ASSERT_FALSE(click.is_null());
  EXPECT_EQ(r.frame_of("active", shown(kLoading)), click["f"]);
  EXPECT_EQ(r.frame_of("active", hidden(kCompleted)), click["f"]);
  auto scenes = r.all("scene");
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]["index"], 2);
  EXPECT_NEAR(scenes[1]["t"].get<double>() - click["t"].get<double>(), 2.0 + kFrame, 1e-6);
}

TEST_F(Flow, TheNextButtonOfTheLastLevelsGoesOnToTwelveAndThenStays) {
  // From level 11 the next level is 12; level 12 is the last, so its next level is itself again.
  for (auto [from, to] : {std::pair{11, 12}, std::pair{12, 12}}) {
    GameRun r = play(from, "5.0 call GameManager.Level_Completed\n15.5 click NextButton\n19 quit\n", {{"FirstTime", 1}});
    ASSERT_EQ(r.status, 0) << r.err;
    auto scenes = r.all("scene");
    ASSERT_EQ(scenes.size(), 2u) << "from level " << from;
    EXPECT_EQ(scenes[0]["index"], from);
    EXPECT_EQ(scenes[1]["index"], to) << "from level " << from;
    EXPECT_EQ(r.first("active", shown(kLoading))["f"], r.click("LevelCompleted/NextButton")["f"]);
  }
}

// ---------------------------------------------------------------- pause

TEST_F(Flow, ThePauseMenuHoldsTheCountDownUntilResume) {
  GameRun r = play(2, "2.5 click MenuButton\n4.0 click ResumeButton\n7 quit\n", {{"FirstTime", 1}});
  ASSERT_EQ(r.status, 0) << r.err;
  json pause = r.click("GameOnScreen/MenuButton"), resume = r.click("PauseMenu/ResumeButton");
  ASSERT_FALSE(pause.is_null());
  ASSERT_FALSE(resume.is_null());
  EXPECT_EQ(r.frame_of("time_scale", {{"value", 0.0}}), pause["f"]);
  EXPECT_EQ(r.frame_of("active", shown(kPause)), pause["f"]);
  EXPECT_EQ(r.frame_of("active", hidden(kGameOn)), pause["f"]);
  EXPECT_EQ(r.frame_of("sound", {{"source", "Music"}, {"op", "pause"}}), pause["f"]);
  // Nothing of the count-down runs while paused.
  for (auto& e : r.all("log", {{"text", "Called"}}))
    EXPECT_TRUE(e["f"] < pause["f"] || e["f"] > resume["f"]) << e.dump();
  auto scales = r.all("time_scale");
  ASSERT_GE(scales.size(), 2u);
  EXPECT_EQ(scales.back()["f"], resume["f"]);
  EXPECT_EQ(scales.back()["value"], 1.0);
  // frame_of finds the earliest activation in the whole trace, so this also shows that nothing
  // switched the screen back on before the resume.
  EXPECT_EQ(r.frame_of("active", {{"path", kGameOn}, {"value", true}}), resume["f"]);
  auto music = r.all("sound", {{"source", "Music"}, {"op", "play"}});
  ASSERT_EQ(music.size(), 2u) << "the scene's first frame and the resume";
  EXPECT_EQ(music[1]["f"], resume["f"]);
  // The run starts after four seconds of game time, later by as long as the pause lasted.
  json start = r.first("active", hidden("Hub/Canvas/GameOnScreen/ComeDown"));
  ASSERT_FALSE(start.is_null());
  EXPECT_NEAR(start["gt"].get<double>(), 4.0, kFrame + 1e-6);
  // With the clicks at 2.5 and 4.0 s the pause lasts 1.5 s: game time still reads 4.0 at the start
  // of the run, while running time reads 5.5.
  EXPECT_NEAR(start["t"].get<double>(), 4.0 + (resume["t"].get<double>() - pause["t"].get<double>()), 2 * kFrame);
}

TEST_F(Flow, ThePauseToggleFlipsTimeAndItsIconOnly) {
  // Both clicks come after the count-down has ended at 4 s. Its own changes on the screen would
  // otherwise break the check that no active event follows the first click.
  GameRun r = play(2, "5 click PauseToggle\n6 click PauseToggle\n7 quit\n", {{"FirstTime", 1}});
  ASSERT_EQ(r.status, 0) << r.err;
  auto clicks = r.all("click", {{"path", "Hub/Canvas/GameOnScreen/PauseToggle"}});
  ASSERT_EQ(clicks.size(), 2u);
  auto icons = r.all("sprite", {{"path", "Hub/Canvas/GameOnScreen/PauseToggle/PauseIcon"}});
  ASSERT_EQ(icons.size(), 2u);
  EXPECT_EQ(icons[0]["value"], "icon_play");
  EXPECT_EQ(icons[0]["f"], clicks[0]["f"]);
  EXPECT_EQ(icons[1]["value"], "icon_pause");
  auto scales = r.all("time_scale");
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_EQ(scales[0]["value"], 0.0);
  EXPECT_EQ(scales[0]["f"], clicks[0]["f"]);
  EXPECT_EQ(scales[1]["value"], 1.0);
  EXPECT_EQ(scales[1]["f"], clicks[1]["f"]);
  // No screen changes and the music goes on.
  for (auto& e : r.all("active")) EXPECT_LT(e["f"], clicks[0]["f"]) << e.dump();
  for (auto& e : r.all("sound", {{"source", "Music"}})) EXPECT_EQ(e["op"], "play") << e.dump();
}

// Losing the window's (or page's) focus reaches the game as input, at the input step of the
// frame the script line runs in.
struct FocusCase {
  const char* name;
  const char* script;
  bool pauses;        // the pause menu comes up at the first "focus lost"
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class Focus : public Flow, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(Focus, LosingFocusDuringARunPausesItOnce) {
  const FocusCase& c = GetParam();
  GameRun r = play(2, c.script, {{"FirstTime", 1}});
  ASSERT_EQ(r.status, 0) << r.err;
  json lost = r.first("input", {{"command", "focus lost"}});
  ASSERT_FALSE(lost.is_null());
  auto pauses = r.all("active", shown(kPause));
  if (!c.pauses) {
    EXPECT_TRUE(pauses.empty()) << pauses.front().dump();
    EXPECT_EQ(r.ev.back()["time_scale"], 1.0);
    return;
  }
  // In the lost_twice case the second loss finds the game already paused and must not show the
  // menu again.
  ASSERT_EQ(pauses.size(), 1u) << "one pause, however often focus goes";
  EXPECT_EQ(pauses[0]["f"], lost["f"]);
  EXPECT_EQ(r.frame_of("time_scale", {{"value", 0.0}}), lost["f"]);
  EXPECT_EQ(r.frame_of("sound", {{"source", "Music"}, {"op", "pause"}}), lost["f"]);
  // Coming back leaves the pause menu for the player.
  EXPECT_EQ(r.ev.back()["time_scale"], 0.0);
  EXPECT_TRUE(r.first("active", hidden(kPause)).is_null());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Focus,
    ::testing::Values(FocusCase{"during_the_run", "6 focus lost\n6.5 focus gained\n7 quit\n", true},
                      FocusCase{"lost_twice", "5.5 focus lost\n6 focus lost\n6.5 focus gained\n7 quit\n", true},
                      FocusCase{"gained_first", "5 focus gained\n5.5 focus lost\n6 quit\n", true},
                      FocusCase{"during_the_count_down", "1.5 focus lost\n2 focus gained\n3 quit\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flow, ExitGameEndsAHeadlessRunAsItClosesTheWindow) {
  // The quit at 9 s is a fallback that ends with the same reason, so the reason alone proves
  // nothing. The frame does: the call at 0.5 s falls in frame 30, the fallback in frame 540.
  GameRun r = play(0, "0.5 call UIManager.Exit_Game\n9 quit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  json exit = r.first("input", {{"command", "call UIManager.Exit_Game"}});
  ASSERT_FALSE(exit.is_null());
  ASSERT_EQ(r.ev.back()["ev"], "end");
  EXPECT_EQ(r.ev.back()["reason"], "quit");
  EXPECT_EQ(r.ev.back()["f"], exit["f"]) << "no frame runs after the one that exits";
}

struct LeaveCase {
  const char* name;
  const char* script;
  const char* button;  // the clicked button's path suffix
  int scene;           // the scene it loads, in the frame of the click
};

void PrintTo(const LeaveCase& c, std::ostream* os) { *os << c.name; }

class Leave : public Flow, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(Leave, RetryAndHomeLoadAtOnceWithTimeRunning) {
  const LeaveCase& c = GetParam();
  // The game-over scripts call Game_Over twice to get past the offer of a life to the restart
  // panel. The menu takes two seconds to appear, so by the click at 8 s it is up.
  GameRun r = play(2, c.script, {{"FirstTime", 1}});
  ASSERT_EQ(r.status, 0) << r.err;
  json click = r.click(c.button);
  ASSERT_FALSE(click.is_null());
  auto scenes = r.all("scene");
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]["index"], c.scene);
  // Unlike a level picked from the menu or reached by the next button, these load without the
  // two-second wait behind the loading screen.
  EXPECT_EQ(scenes[1]["f"], click["f"]);
  // The pause menu had set the time scale to 0; left there, the newly loaded scene would stand
  // still.
  EXPECT_EQ(r.ev.back()["time_scale"], 1.0);
  EXPECT_EQ(r.ev.back()["scene"], c.scene);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Leave,
    ::testing::Values(
        LeaveCase{"pause_retry", "5 click MenuButton\n6 click RetryButton\n7 quit\n", "PauseMenu/RetryButton", 2},
        LeaveCase{"pause_home", "5 click MenuButton\n6 click HomeButton\n7 quit\n", "PauseMenu/HomeButton", 0},
        LeaveCase{"game_over_retry", "5 call GameManager.Game_Over\n5.1 call GameManager.Game_Over\n8 click RestartRetryButton\n9 quit\n",
                  "RestartPanel/RestartRetryButton", 2},
        LeaveCase{"game_over_home", "5 call GameManager.Game_Over\n5.1 call GameManager.Game_Over\n8 click RestartHomeButton\n9 quit\n",
                  "RestartPanel/RestartHomeButton", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- game over

TEST_F(Flow, TheFirstGameOverOffersALifeUntilItsCountDownEnds) {
  // The game over at 5 s brings up the menu at 7, the click at 8 asks for the life, the call at
  // 8.5 grants it, the offer runs out at 15, and the game over at 16 brings the menu back at 18.
  GameRun r = play(2,
               "5 call GameManager.Game_Over\n"
               "8 click GetLifeButton\n"
               "8.5 call AdsCallerManager.Reward_Player\n"  // the video was watched
               "16 call GameManager.Game_Over\n"
               "19 quit\n",
               {{"FirstTime", 1}});
  ASSERT_EQ(r.status, 0) << r.err;
  auto overs = r.all("active", shown(kGameOver));
  ASSERT_EQ(overs.size(), 2u);
  EXPECT_NEAR(overs[0]["t"].get<double>(), 7.0, 1e-6) << "two seconds after the game over";
  EXPECT_NEAR(overs[1]["t"].get<double>(), 18.0, 1e-6);
  // Frame 300 is 5 s: the panel is switched on at once, though the menu around it appears two
  // seconds later. The ten seconds of the offer count from here, not from when the player first
  // sees it.
  EXPECT_EQ(r.frame_of("active", shown("Hub/Canvas/GameOverMenu/GetLifePanel")), 300);
  auto timer = r.all("text", {{"path", "Hub/Canvas/GameOverMenu/GetLifePanel/TimerLabel"}});
  ASSERT_FALSE(timer.empty());
  EXPECT_EQ(timer.front()["value"], "00:10");
  // The label runs down to zero even though the menu was hidden at 8.5 s: taking the life does not
  // stop the offer's clock.
  EXPECT_EQ(timer.back()["value"], "00:00");
  // The video's extra life: one more life on the label and back to the game.
  json click = r.click("GetLifePanel/GetLifeButton");
  ASSERT_FALSE(click.is_null());
  json back = r.first("active", shown(kGameOn));
  ASSERT_FALSE(back.is_null());
  // The return belongs to the reward call at 8.5 s, not to the click at 8: asking for the video
  // does not resume the game on its own.
  EXPECT_NEAR(back["t"].get<double>(), 8.5, 1e-6);
  EXPECT_EQ(r.frame_of("active", hidden(kGameOver)), back["f"]);
  // The direct call to Game_Over takes no life, so the three lives of the start become four.
  EXPECT_EQ(r.frame_of("text", {{"path", "Hub/Canvas/GameOnScreen/LivesLabel"}, {"value", "4"}}), back["f"]);
  // Ten seconds after the offer came, it gives way to the restart panel, and the second
  // game over shows that at once.
  json gone = r.first("active", hidden("Hub/Canvas/GameOverMenu/GetLifePanel"));
  ASSERT_FALSE(gone.is_null());
  EXPECT_NEAR(gone["t"].get<double>(), 15.0, 2 * kFrame);
  EXPECT_EQ(r.frame_of("active", shown("Hub/Canvas/GameOverMenu/RestartPanel")), gone["f"]);
  EXPECT_EQ(r.all("active", shown("Hub/Canvas/GameOverMenu/GetLifePanel")).size(), 1u);
}

// ---------------------------------------------------------------- tutorial

TEST_F(Flow, TheTutorialTakesEveryPressButItsStartButton) {
  // No FirstTime is saved, which is what brings the tutorial up. The press at 4.5 s falls between
  // its appearance at 4.0 and the click at 5.0 that closes it.
  GameRun r = play(1, "4.5 down PlayField\n4.7 up\n5.0 click StartButton\n6 quit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NEAR(r.first("active", shown("Hub/Canvas/TutorialScreen"))["t"].get<double>(), 4.0, 1e-6);
  // Saved in the frame the tutorial appears, 4.0 s at 60 frames a second, and not when it is
  // closed, so leaving midway still counts as seen.
  EXPECT_EQ(r.frame_of("pref", {{"key", "FirstTime"}, {"value", 1}}), 240);
  EXPECT_TRUE(r.all("hold").empty()) << "the tutorial lies over the play field";
  json start = r.click("TutorialScreen/StartButton");
  ASSERT_FALSE(start.is_null());
  EXPECT_EQ(r.frame_of("active", hidden("Hub/Canvas/TutorialScreen")), start["f"]);
  EXPECT_EQ(r.frame_of("anim", {{"clip", "flip1"}}), start["f"]) << "the start leaps off the first platform";
  EXPECT_EQ(r.ev.back()["game"]["gameStart"], true);
}

// ---------------------------------------------------------------- sound

TEST_F(Flow, SoundSwitchedOffInTheMenuSilencesTheLevelUntilSwitchedOnAgain) {
  // Level1 is clicked at 2.5 s and loads at about 4.52, and its four-second count-down ends at
  // about 8.52. The menu click at 10 s therefore falls in the run, after the whole count-down has
  // gone by with the switch off.
  GameRun r = play(0,
               "0.5 click SoundButton\n"
               "1.0 click VibrationButton\n"
               "1.5 click VibrationButton\n"
               "2.0 click PlayButton\n"
               "2.5 click Level1\n"
               "10 click MenuButton\n"
               "11 click PauseMenu/SoundButton\n"
               "12 click ResumeButton\n"
               "13 down PlayField\n"
               "14 quit\n",
               {{"FirstTime", 1}});
  ASSERT_EQ(r.status, 0) << r.err;
  json off = r.click("MenuScreen/SoundButton");
  ASSERT_FALSE(off.is_null());
  auto looks = r.all("sprite", {{"object", "SoundIcon"}});
  ASSERT_EQ(looks.size(), 1u) << "the level's button keeps its own look, which is already the on look";
  EXPECT_EQ(looks[0]["value"], "icon_sound_off");
  EXPECT_EQ(looks[0]["f"], off["f"]);
  auto vib = r.all("sprite", {{"object", "VibrationIcon"}});
  ASSERT_EQ(vib.size(), 2u);
  EXPECT_EQ(vib[0]["value"], "icon_vibration_off");
  EXPECT_EQ(vib[1]["value"], "icon_vibration_on");

  auto scenes = r.all("scene");
  ASSERT_EQ(scenes.size(), 2u);
  const long level = scenes[1]["f"];
  auto music = r.all("sound", {{"source", "Music"}});
  ASSERT_EQ(music.size(), 6u);
  EXPECT_EQ(music[0]["op"], "play");  // the menu's first frame
  EXPECT_EQ(music[1]["op"], "pause");
  EXPECT_EQ(music[1]["f"], off["f"]);
  EXPECT_EQ(music[2]["op"], "pause") << "the level's first frame follows the switch";
  // The scene event is written in the frame that loads the level, and the new scene's own first
  // frame is the next one, hence the + 1.
  EXPECT_EQ(music[2]["f"], level + 1);
  EXPECT_EQ(music[3]["op"], "pause");  // the pause menu
  EXPECT_EQ(music[4]["op"], "play");   // switched on in the pause menu
  EXPECT_EQ(music[4]["f"], r.click("PauseMenu/SoundButton")["f"]);
  EXPECT_EQ(music[5]["op"], "play");   // the resume
  // No effect plays while the switch is off: the level's count-down is silent.
  // Button clicks are heard from the click that switches the sound back on.
  auto effects = r.all("sound", {{"source", "Effects"}});
  ASSERT_FALSE(effects.empty());
  std::vector<json> game_sounds;
  for (auto& e : effects) {
    if (e["clip"] == "click") {
      // At or after: the click that turns the sound on is itself heard. Sounds of the game must
      // come strictly later, as the game is still paused in that frame.
      EXPECT_GE(e["f"], r.click("PauseMenu/SoundButton")["f"]) << e.dump();
      continue;
    }
    EXPECT_GT(e["f"], r.click("PauseMenu/SoundButton")["f"]) << e.dump();
    game_sounds.push_back(e);
  }
  ASSERT_FALSE(game_sounds.empty());
  // The press at 13 s makes the earliest game sound in the trace, so nothing silenced before was
  // played late once the switch came back on.
  EXPECT_EQ(game_sounds.front()["f"], r.frame_of("hold", {{"value", "press"}})) << "the leap's jump sound";
}

}  // namespace
