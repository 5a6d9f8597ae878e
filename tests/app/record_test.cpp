// Recorded plays: a window's input, run as script lines at its frames and written down with a
// header naming the run, replays headless to the same trace; the header and the recorded
// commands are read back with the same checks as the command line's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/run_loop.h"
#include "app/script.h"
#include "platform/scene/active_ui.h"
#include "platform/ui/ui_pointer.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct HeaderCase {
  const char* name;
  const char* text;
  // When not empty, this is a fragment to be found somewhere in the error text, so most rows leave
  // out the file name and start at the line number.
  const char* error;  // empty: parses
};
// googletest finds this by argument type, so it must stay in the same namespace as HeaderCase.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class ScriptText : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ScriptText, HeaderAndRecordedCommandsAreCheckedAsTheCommandLineIs) {
  const HeaderCase& c = GetParam();
  std::vector<app::ScriptLine> lines;
  app::ScriptError err{};
  app::ScriptHeader h;
  // The header is passed so that header lines are read; these cases check only success or the
  // error text.
  bool ok = app::parse_script_text("rec.txt", c.text, lines, err, &h);
  if (!*c.error) {
    EXPECT_TRUE(ok) << err.text();
    return;
  }
  ASSERT_FALSE(ok);
  EXPECT_NE(err.text().find(c.error), std::string::npos) << err.text();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptText,
    ::testing::Values(
        HeaderCase{"all_commands", "1 touch down 10.5 20\n1 touch move 11 20\n1 touch up 11 21\n1 pad added\n"
                                   "1 pad down a\n1 pad up leftshoulder\n1 pad axis lefty -0.75\n1 pad removed\n"
                                   "1 ad close\n1 ad tap\n1 ad banner\n1 resize 720x1280\n", ""},
        HeaderCase{"bad_seed", "seed -1\n0 quit\n", "rec.txt: line 1: --seed: \"-1\" is not a seed"},
        HeaderCase{"bad_scene", "scene 1x\n", "line 1: --scene: \"1x\" is not a build index"},
        HeaderCase{"bad_clock", "clock tomorrow\n", "line 1: --clock: \"tomorrow\" is not a date and time"},
        HeaderCase{"bad_ads", "ads maybe\n", "line 1: ads: \"maybe\" is not finish, skip, fail, none or player"},
        HeaderCase{"bad_network", "network sometimes\n", "line 1: network: \"sometimes\" is not up or down"},
        HeaderCase{"bad_size", "size 10x10\n", "line 1: size \"10x10\": each side must be 64 to 8192 pixels"},
        HeaderCase{"header_after_lines", "0 quit\nscene 2\n", "line 2: the header line \"scene\" comes after"},
        HeaderCase{"header_twice", "scene 1\nscene 2\n", "line 2: the header names scene twice"},
        HeaderCase{"header_without_value", "seed\n", "line 1: seed needs a value"},
        HeaderCase{"not_a_header", "sceen 1\n", "line 1: the time \"sceen\" is not a number of seconds (nor a header"},
        HeaderCase{"touch_without_point", "1 touch down 10\n", "line 1: touch down needs X Y in pixels"},
        HeaderCase{"touch_far_off", "1 touch down 1e300 2\n", "line 1: touch down needs X Y in pixels"},
        HeaderCase{"touch_kind", "1 touch drag 1 2\n", "line 1: touch takes down, up or move"},
        HeaderCase{"pad_button", "1 pad down z\n", "line 1: pad down: \"z\" is not a pad button (a, b,"},
        HeaderCase{"pad_axis_range", "1 pad axis lefty 1.5\n", "line 1: pad axis lefty needs a value from -1 to 1"},
        HeaderCase{"pad_axis_name", "1 pad axis wheel 0\n", "line 1: pad axis: \"wheel\" is not a pad axis"},
        HeaderCase{"pad_kind", "1 pad shake\n", "line 1: pad takes down BUTTON, up BUTTON, axis"},
        HeaderCase{"ad_kind", "1 ad open\n", "line 1: ad takes close, tap or banner"},
        HeaderCase{"resize_small", "1 resize 10x10\n", "line 1: resize \"10x10\": each side must be 64"}),
    [](const ::testing::TestParamInfo<HeaderCase>& i) { return std::string(i.param.name); });

TEST(ScriptHeader, NamesTheRunAndFrameTimesReadBackAsTheirOwnFrame) {
  std::vector<app::ScriptLine> lines;
  app::ScriptError err{};
  app::ScriptHeader h;
  ASSERT_TRUE(app::parse_script_text("rec.txt",
                                     "# a recording\nscene 3\nseed 18446744073709551615\nclock 2026-12-24T13:30:00\n"
                                     "ads player\nplatform ios\nnetwork down\nsize 540x1170\n4.5166 touch down 1 2\n",
                                     lines, err, &h))
      << err.text();
  EXPECT_EQ(h.scene, 3);
  // The largest 64-bit unsigned value: a reader going through a signed number or a double would
  // not return it exactly.
  EXPECT_EQ(h.seed, 18446744073709551615ull);
  EXPECT_EQ(h.clock, "2026-12-24T13:30:00");
  EXPECT_EQ(h.ads, "player");
  EXPECT_EQ(h.platform, "ios");
  EXPECT_EQ(h.network, false);
  EXPECT_EQ(h.width, 540);
  EXPECT_EQ(h.height, 1170);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].line, 9);
  // Every frame's written time is due at that frame of a headless run and not at the one
  // before (headless frames are f × 1/60 s).
  for (uint64_t f : {0ull, 1ull, 3ull, 59ull, 60ull, 271ull, 36000ull, 216000ull}) {
    // Multiplies by 1.0 / 60.0 exactly as the replay loop below does; dividing by 60 could round
    // differently.
    const double now = static_cast<double>(f) * (1.0 / 60.0);
    const double t = std::stod(app::script_time_text(now));
    // The written time may not lie past its own frame, or the replay would act one frame late. For
    // frame 271 the time is 4.51667 s and the frame before is at 4.5 s, so a text such as 4.5166
    // fits between them.
    EXPECT_LE(t, now + 1e-9) << f;
    // Frame 0 has no frame before it, and f - 1 would wrap round to a huge unsigned number.
    if (f > 0) EXPECT_GT(t, static_cast<double>(f - 1) * (1.0 / 60.0) + 1e-9) << f;
  }
}

// A play driven as the window drives it (its events become live lines at frame starts),
// recorded, then the recording run headless: the same trace, event for event.
TEST(RecordedPlay, LiveInputRecordedReplaysHeadlessToTheSameTrace) {
  // Holds the recording and a separate data directory for each run, so the replay can't pick up
  // saves left by the play.
  test::TempDir tmp{"record"};
  const fs::path rec = tmp.path() / "rec.txt";
  std::vector<nlohmann::ordered_json> played, replayed;

  {
    app::CommonOptions common;
    common.data_dir = (tmp.path() / "played").string();
    app::RunOptions ro;
    ro.scene = 1;
    ro.record = rec.string();
    app::RunLoop loop(ro);
    ASSERT_TRUE(loop.prepare());
    ASSERT_TRUE(loop.open(common, false));
    loop.engine().device().screen_width = 540;
    loop.engine().device().screen_height = 960;
    // Set before the first scene loads, as in the replay, so both traces start at the same point.
    // The vector is declared outside the block and outlives the loop that writes to it.
    loop.engine().trace().listener = [&](const nlohmann::ordered_json& ev) { played.push_back(ev); };
    loop.session().store().set_int("FirstTime", 1);
    ASSERT_TRUE(loop.load_first_scene());
    // What a player does, at frames a window would have: the play field held and let go at
    // points off its centre, the jump key, a stray key, a focus change, a drag.
    std::map<uint64_t, std::vector<std::string>> at;
    // Looks the field up afresh for each event and shifts the point by dx across and 31.5 down.
    // The hold begun at -40 and moved to -30 is thus a drag of 10 pixels.
    auto field = [&](const char* kind, float dx) {
      auto p = eng::locate_ui(loop.engine(), "PlayField");
      return std::string("touch ") + kind + " " + std::to_string(p->first + dx) + " " + std::to_string(p->second + 31.5f);
    };
    // The cap of 1200 frames is 20 seconds; the quit at frame 1150 should end the play first, and
    // the check of reason() below fails if it doesn't.
    for (uint64_t f = 0; f < 1200; ++f) {
      // Divides where the replay multiplies, so the two clocks may differ in their last bits; the
      // recorded times must still fall on the same frames.
      const double now = static_cast<double>(f) / 60.0;
      // An ASSERT inside a lambda returns from the lambda alone, so the play goes on after a
      // refused command, with the failure recorded.
      auto push = [&](const std::string& c) { ASSERT_TRUE(loop.script().push_live(c)) << c; };
      switch (f) {
        case 10: push("focus gained"); break;
        case 253: push(field("down", -40)); break;
        case 280: push(field("move", -30)); break;
        // Two commands on one frame, in the middle of a hold: both must be recorded and run again
        // at that same frame.
        case 367: push("key Space"); push("key Q"); break;
        case 416: push(field("up", -30)); break;
        case 419: push(field("down", 12)); break;
        case 586: push(field("up", 12)); break;
        case 589: push(field("down", 0)); break;
        case 926: push(field("up", 0)); break;
        // This last touch is never let go, so the recording also covers a run that quits with a
        // finger down.
        case 929: push(field("down", 5)); break;
        case 1150: push("quit"); break;
        default: break;
      }
      if (!loop.frame(now, f == 0 ? 0.0 : 1.0 / 60.0)) break;
    }
    EXPECT_EQ(loop.finish(), 0);
    EXPECT_EQ(loop.reason(), "quit");
  }
  const std::string text = test::read_text(rec);
  EXPECT_NE(text.find("\nscene 1\n"), std::string::npos) << text;
  // The test sets neither ads nor clock in its options, yet the header must name both for the
  // replay to run under the same conditions. The leading newline in each search makes it match a
  // whole line.
  EXPECT_NE(text.find("\nads player\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nsize 540x960\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nclock "), std::string::npos) << text;

  {
    app::CommonOptions common;
    common.data_dir = (tmp.path() / "replayed").string();
    app::RunOptions ro;
    // Marks the scene as not chosen here, leaving it to the recording's header.
    ro.scene_set = false;
    ro.script = rec.string();
    ro.end_with_script = true;
    app::RunLoop loop(ro);
    ASSERT_TRUE(loop.prepare());
    ASSERT_TRUE(loop.open(common, true));
    loop.engine().trace().listener = [&](const nlohmann::ordered_json& ev) { replayed.push_back(ev); };
    loop.session().store().set_int("FirstTime", 1);
    ASSERT_TRUE(loop.load_first_scene());
    // There is no frame cap here: the loop ends only when frame() returns false, which relies on
    // the recorded quit or the end of the script.
    for (uint64_t f = 0;; ++f)
      if (!loop.frame(static_cast<double>(f) * (1.0 / 60.0), f == 0 ? 0.0 : 1.0 / 60.0)) break;
    EXPECT_EQ(loop.finish(), 0);
    EXPECT_EQ(loop.reason(), "quit");
  }
  // Two empty traces would compare equal, so the play must first be shown to have produced events.
  ASSERT_GT(played.size(), 50u);
  EXPECT_EQ(test::game_events(played), test::game_events(replayed));
  // The play was a real one: the course was finished with every life left.
  bool finished = false;
  // The data directory was new, so a stored total of 3 diamonds can only have been earned in this
  // play. Without this check, two matching traces of a failed course would pass.
  for (const auto& ev : played)
    if (ev["ev"] == "pref" && ev["key"] == "QuillbarDiamond" && ev["value"] == 3) finished = true;
  EXPECT_TRUE(finished);
}

}  // namespace
