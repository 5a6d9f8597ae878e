// The lucky wheel in the real window: the screen at rest (a colourful wheel under its red
// pointer, the green spin button, no message) and during the prize presentation (the prize
// picture on the centre plate, the message typed below the wheel). Skipped without a display.
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/program.h"
#include "support/picture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

int run(const std::string& args, const fs::path& tmp, std::string& err) {
  fs::path err_file = tmp / "stderr.txt";
  // On an X server of its own (another test's window would take the focus and pause the run).
  std::string cmd = test::own_x_server() + " '" + std::string(HOPRUSH_BINARY) + "' " + args + " 2>'" +
                    err_file.string() + "' >/dev/null";
  int rc = std::system(cmd.c_str());
  std::ifstream in(err_file);
  std::stringstream ss;
  ss << in.rdbuf();
  err = ss.str();
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool red(int r, int g, int b) { return r > 200 && g < 120 && b < 120; }
bool gold(int r, int g, int b) { return r > 220 && g > 140 && b < 110; }
bool green(int r, int g, int b) { return g > 160 && r < 130 && b < 140; }
bool blue(int r, int g, int b) { return b > 200 && r < 110 && g < 190; }
bool purple(int r, int g, int b) { return r > 130 && b > 200 && g < 140; }
bool bright(int r, int g, int b) { return r + g + b > 420; }
bool yellow_text(int r, int g, int b) { return r > 220 && g > 200 && b < 150; }

TEST(WheelWindow, TheWheelAtRestAndDuringThePrize) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir tmp{"wheelwin"};
  fs::path data = tmp.path() / "data";
  const std::string common =
      "--data-dir '" + data.string() + "' --assets '" + std::string(HOPRUSH_SOURCE_ASSETS) + "' --seed 3";
  std::string err;
  ASSERT_EQ(run("prefs set FirstTime 1 " + common, tmp.path(), err), 0) << err;
  fs::path script = tmp.path() / "wheel.txt";
  // The longest spin (slowest rates, highest top speed) stops within 9 s of the press.
  std::ofstream(script) << "0.3 click WheelButton\n"
                           "1.0 screenshot rest.png\n"
                           "1.2 click SpinButton\n"
                           "12.0 screenshot prize.png\n"
                           "12.1 quit\n";
  ASSERT_EQ(run("play --scene 0 --size 540x960 --script '" + script.string() + "' " + common, tmp.path(), err), 0) << err;
  test::Picture rest, prize;
  ASSERT_TRUE(rest.load(data / "screenshots" / "rest.png"));
  ASSERT_TRUE(prize.load(data / "screenshots" / "prize.png"));
  ASSERT_EQ(rest.w, 540);
  ASSERT_EQ(rest.h, 960);
  // The wheel: centred at (270, 450), 190 px in radius; its wedges in five colours.
  for (auto* colour : {red, gold, green, blue, purple})
    EXPECT_GT(rest.count(100, 280, 440, 620, colour), 1500);
  // The red pointer over its top, the green spin button below it.
  EXPECT_GT(rest.count(252, 245, 288, 290, red), 250);
  EXPECT_GT(rest.count(170, 750, 370, 810, green), 5000);
  // At rest the centre plate is empty and no message is written.
  EXPECT_LT(rest.count(240, 410, 300, 470, bright), 60);
  EXPECT_LT(rest.count(30, 650, 510, 725, yellow_text), 40);
  // The prize: its picture on the plate and the message under the wheel; the wheel stays.
  EXPECT_GT(prize.count(240, 410, 300, 470, bright), 600);
  EXPECT_GT(prize.count(30, 650, 510, 725, yellow_text), 800);
  for (auto* colour : {red, green, blue})
    EXPECT_GT(prize.count(100, 280, 440, 620, colour), 1500);
}

}  // namespace
#endif
