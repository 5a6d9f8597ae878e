// A play in the real window, recorded with play --record, replays headless to the same trace:
// the same finish with the same lives. Needs a display (the CI runs it under xvfb-run).
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<nlohmann::json> game_events(const std::string& trace) { return test::game_events(test::json_lines(trace)); }

// An X server of this test's own: on a shared one another test's window, mapped under the
// pointer, takes the focus, and a window that loses it pauses the run.
const std::string kOwnDisplay = test::own_x_server() + " env LIBGL_ALWAYS_SOFTWARE=1 HOPRUSH_NETWORK=up";

bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null") == 0; }

TEST(RecordedWindowPlay, ReplaysHeadlessToTheSameFinishWithTheSameLives) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run (scripts/install-deps.sh installs it)";
  test::TempDir tmp{"record-window"};
  const fs::path played = tmp.path() / "played", replayed = tmp.path() / "replayed";
  for (const fs::path& d : {played, replayed})
    ASSERT_EQ(test::run_hoprush("prefs set FirstTime 1 --data-dir '" + d.string() + "'", tmp.path()).status, 0);
  // The first course as a player plays it: the play field held (let go a moment before each
  // new press), the jump key over the sliding bar; the window closes at the end.
  const fs::path script = tmp.path() / "play.txt", rec = tmp.path() / "rec.txt";
  std::ofstream(script) << "4.2 down PlayField\n6.1 key Space\n6.95 up\n7.0 down PlayField\n9.75 up\n"
                           "9.8 down PlayField\n15.45 up\n15.5 down PlayField\n17.5 quit\n";
  const fs::path win_trace = tmp.path() / "window.jsonl";
  test::ProgramRun w = test::run_hoprush("play --scene 1 --size 540x960 --data-dir '" + played.string() + "' --script '" +
                                             script.string() + "' --record '" + rec.string() + "' --trace '" +
                                             win_trace.string() + "'",
                                         tmp.path(), kOwnDisplay);
  ASSERT_EQ(w.status, 0) << w.err;
  // Nothing but the recording tells the replay what to run on: its header does.
  test::ProgramRun h =
      test::run_hoprush("run --headless --data-dir '" + replayed.string() + "' --script '" + rec.string() + "' --trace -",
                        tmp.path());
  ASSERT_EQ(h.status, 0) << h.err;
  auto a = game_events(test::read_text(win_trace)), b = game_events(h.out);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(b.back()["ev"], "end");
  EXPECT_EQ(b.back()["game"]["gameStart"], false);  // the course was finished
  EXPECT_EQ(b.back()["game"]["lives"], 3);
  EXPECT_EQ(test::run_hoprush("prefs get QuillbarDiamond --data-dir '" + replayed.string() + "'", tmp.path()).out, "3\n");
}

// Real input: the mouse and the keyboard of an X server of its own (so that no other test's
// window is under the pointer), moved by xdotool at whatever moments the machine's load makes
// of them; the window ended by SIGTERM. Up to the recording's last line the replay is the
// window's run, event for event.
TEST(RecordedWindowPlay, RealMouseAndKeysReplayToTheSameTrace) {
  if (!have_xvfb() || std::system("command -v xdotool >/dev/null") != 0)
    GTEST_SKIP() << "no xdotool or xvfb-run (scripts/install-deps.sh installs them)";
  test::TempDir tmp{"record-xdotool"};
  const fs::path played = tmp.path() / "played", replayed = tmp.path() / "replayed";
  for (const fs::path& d : {played, replayed})
    ASSERT_EQ(test::run_hoprush("prefs set FirstTime 1 --data-dir '" + d.string() + "'", tmp.path()).status, 0);
  const fs::path rec = tmp.path() / "rec.txt", win_trace = tmp.path() / "window.jsonl", sh = tmp.path() / "play.sh";
  std::ofstream(sh) << "LIBGL_ALWAYS_SOFTWARE=1 HOPRUSH_NETWORK=up '" HOPRUSH_BINARY "' play --scene 1 --size 540x960 "
                       "--record '" << rec.string() << "' --trace '" << win_trace.string() << "' --data-dir '"
                    << played.string() << "' 2>/dev/null &\n"
                       "pid=$!\n"
                       "wid=$(xdotool search --sync --onlyvisible --name 'Hop Rush' | head -1)\n"
                       "xdotool mousemove --window \"$wid\" 270 700\n"
                       "sleep 4.6; xdotool mousedown 1\n"
                       "sleep 1.2; xdotool key space\n"
                       "sleep 0.9; xdotool mouseup 1\n"
                       "sleep 0.1; xdotool mousedown 1\n"
                       "sleep 0.6; xdotool mousemove --window \"$wid\" 280 690\n"
                       "sleep 0.3; xdotool mouseup 1\n"
                       "sleep 0.3; kill -TERM $pid; wait $pid\n";
  const std::string x = test::own_x_server() + " bash '" + sh.string() + "'";
  ASSERT_EQ(std::system(x.c_str()) >> 8, 128 + 15);
  const std::string text = test::read_text(rec);
  for (const char* line : {" touch down 270 700\n", " key Space\n", " touch move 280 690\n", " touch up 280 690\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " is not in\n" << text;
  test::ProgramRun h =
      test::run_hoprush("run --headless --data-dir '" + replayed.string() + "' --script '" + rec.string() + "' --trace -",
                        tmp.path());
  ASSERT_EQ(h.status, 0) << h.err;
  auto replay = game_events(h.out);
  ASSERT_GT(replay.size(), 10u);
  const int last = replay.back()["f"];  // the frame of the recording's last line
  replay.pop_back();                    // its end event
  std::vector<nlohmann::json> window;
  for (auto& ev : game_events(test::read_text(win_trace)))
    if (ev["f"] <= last && ev["ev"] != "end") window.push_back(ev);
  EXPECT_EQ(window, replay);
}

}  // namespace
#endif
