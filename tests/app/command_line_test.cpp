// The command line's one declaration read without a process: window sizes, and the page's
// address, which takes its options by the same rows, ranges and messages.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

// Each accepted text must come back as exactly its pair of numbers, and each refused one must
// throw app::BadInput. The rows stand on both sides of the limits: 64 and 8192 pass, 10 and 8193
// do not. A capital X is taken, while a leading space, a minus sign or a third number spoils the
// whole text.
TEST(CommandLine, SizeIsWidthByHeightInPixelsWithinTheSaneRange) {
  struct Case {
    const char* text;
    bool ok;
    int w, h;
  } cases[] = {{"540x960", true, 540, 960}, {"1080X1920", true, 1080, 1920}, {"64x8192", true, 64, 8192},
               {"540", false, 0, 0},        {"x960", false, 0, 0},          {"540x", false, 0, 0},
               {"-5x960", false, 0, 0},     {"10x10", false, 0, 0},         {"540x960x2", false, 0, 0},
               {"abcxdef", false, 0, 0},    {"", false, 0, 0},              {"8193x960", false, 0, 0},
               {"16384x16384", false, 0, 0}, {" 540x960", false, 0, 0}};
  for (auto& c : cases) {
    if (c.ok) {
      EXPECT_EQ(app::size_option(c.text), std::make_pair(c.w, c.h)) << c.text;
      continue;
    }
    try {
      app::size_option(c.text);
      // Records the miss without leaving the test, so the remaining rows are still tried.
      ADD_FAILURE() << c.text << " was taken";
    } catch (const app::BadInput& e) {
      // The message must quote the refused text right after the option's name; the empty row
      // therefore looks for --size: "".
      EXPECT_NE(std::string(e.what()).find("--size: \"" + std::string(c.text) + "\""), std::string::npos) << e.what();
    }
  }
}

TEST(CommandLine, ThePageReadsItsAddressByTheSameRows) {
  std::vector<std::string> ignored;
  app::CommandLine cl = app::read_page_arguments(
      {"--scene", "3", "--seed", "5", "--clock", "2026-01-01T10:00:00", "--offline", "--fixed-step", "--until", "9"},
      ignored);
  EXPECT_EQ(cl.window.scene, 3);
  EXPECT_EQ(cl.common.seed, 5u);
  EXPECT_EQ(cl.common.clock, "2026-01-01T10:00:00");
  EXPECT_TRUE(cl.common.offline);
  EXPECT_TRUE(cl.window.fixed_step);
  // An option the page doesn't take is no error: it is handed back together with its value, in
  // order.
  EXPECT_EQ(ignored, (std::vector<std::string>{"--until", "9"})) << "the page takes no --until";
  // Refused with the command line's own messages.
  for (auto [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--seed", "-1"}, "--seed: \"-1\" is not a seed (a whole number from 0 to 18446744073709551615)"},
           {{"--scene", ""}, "--scene: \"\" is not a build index (0 to 99)"},
           {{"--clock", "+202-01-01T10:00:00"}, "--clock: \"+202-01-01T10:00:00\" is not a date and time"},
           {{"--scene"}, "--scene: a value is missing"}}) {
    try {
      // Reusing ignored is harmless here, since its contents were compared before this loop.
      app::read_page_arguments(args, ignored);
      ADD_FAILURE() << args[0] << " was taken";
    } catch (const app::BadInput& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
