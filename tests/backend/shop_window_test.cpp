// What the player sees of the shop and of what it sells, in the real window at two phone
// shapes: the shop's two tabs with the runner lit in the middle, the runner on a course in a
// bought colour, and the finish of both courses with the dancing runner and the confetti.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/program.h"
#include "support/picture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// Runs `hoprush ARGS` on the data dir; the exit status.
int hoprush(const std::string& args, const fs::path& data) {
  // On an X server of its own (another test's window would take the focus and pause the run).
  std::string cmd = test::own_x_server() + " '" + std::string(HOPRUSH_BINARY) + "' " + args + " --data-dir '" + data.string() +
                    "' --assets '" + HOPRUSH_SOURCE_ASSETS + "' --seed 11 >/dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Plays scene `scene` at `size` with `script`, after saving `prefs` (KEY VALUE pairs).
void play(const fs::path& data, int scene, const std::string& size, const std::string& script,
          const std::vector<std::pair<std::string, int>>& prefs) {
  for (auto& [k, v] : prefs) ASSERT_EQ(hoprush("prefs set " + k + " " + std::to_string(v), data), 0);
  fs::path file = data.parent_path() / "script.txt";
  std::ofstream(file) << script;
  ASSERT_EQ(hoprush("play --scene " + std::to_string(scene) + " --size " + size + " --script '" + file.string() + "'", data), 0);
}

std::string solution(int level) {
  std::ifstream in(std::string(HOPRUSH_SCENARIOS) + "/level" + std::to_string(level) + "_solution.txt");
  std::stringstream out;
  std::string line;
  while (std::getline(in, line))
    if (line.find("quit") == std::string::npos) out << line << "\n";
  return out.str();
}

// Colours as they come out lit: the runner's shirts, the shown tab, a dance tile, confetti.
bool red_shirt(int r, int g, int b) { return r > 150 && g < 90 && b < 100; }
bool purple_shirt(int r, int g, int b) { return b > 140 && r > 90 && g < r - 25 && g < 130; }
bool orange_tab(int r, int g, int b) { return r > 200 && g > 110 && g < 190 && b < 90; }
bool pink(int r, int g, int b) { return r > 200 && g > 80 && g < 160 && b > 130 && b < 220; }

class ShopWindow : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  }
  test::Picture shot(const std::string& name) {
    test::Picture p;
    EXPECT_TRUE(p.load(data() / "screenshots" / name)) << name;
    return p;
  }
  fs::path data() { return tmp.path() / "data"; }
  test::TempDir tmp{"shop_window"};
};

TEST_P(ShopWindow, TheShopsTabsWithTheRunnerInTheMiddle) {
  play(data(), 0, GetParam(),
       "1.0 click ShopButton\n"
       "3.0 screenshot dances.png\n"
       "3.1 click TabColours\n"
       "3.6 click ColoursPanel/Item3\n"
       "4.5 screenshot colours.png\n"
       "4.6 quit\n",
       {});
  test::Picture d = shot("dances.png"), c = shot("colours.png");
  ASSERT_GT(d.w, 0);
  ASSERT_GT(c.w, 0);
  const int w = d.w, h = d.h;
  const float s = static_cast<float>(h) / 1920.0f;  // the canvas matches the height
  const int tab_y = static_cast<int>(h / 2 + 20 * s), left_x = static_cast<int>(w / 2 - 205 * s),
            right_x = static_cast<int>(w / 2 + 205 * s), r = static_cast<int>(60 * s);
  auto tab_lit = [&](const test::Picture& p, int x) { return p.count(x - r, tab_y - r / 2, x + r, tab_y + r / 2, orange_tab); };
  // The preview: the middle third across, between the title and the tabs.
  auto preview = [&](const test::Picture& p, bool (*f)(int, int, int)) {
    return p.count(w / 3, h * 12 / 100, w * 2 / 3, h * 45 / 100, f);
  };
  EXPECT_GT(tab_lit(d, left_x), r * r / 2) << "the dances tab is the shown one";
  EXPECT_LT(tab_lit(d, right_x), r * r / 10);
  EXPECT_GT(preview(d, red_shirt), 300) << "the runner, lit, in its saved (first) colour";
  EXPECT_GT(tab_lit(c, right_x), r * r / 2) << "the colours tab is the shown one";
  EXPECT_LT(tab_lit(c, left_x), r * r / 10);
  EXPECT_GT(preview(c, purple_shirt), 300) << "the previewed colour on the runner";
  EXPECT_LT(preview(c, red_shirt), 30);
  EXPECT_GT(c.count(0, h / 2, w, h, pink), 100) << "the swatches of the colour grid";
}

TEST_P(ShopWindow, TheRunnerWearsTheBoughtColourOnTheCourse) {
  play(data(), 1, GetParam(), "2.0 screenshot course.png\n2.1 quit\n", {{"FirstTime", 1}, {"QuillbarTexture_Selected", 3}});
  test::Picture p = shot("course.png");
  ASSERT_GT(p.w, 0);
  // The runner stands on the first platform, low in the middle of the picture.
  const int x0 = p.w * 35 / 100, x1 = p.w * 65 / 100, y0 = p.h * 45 / 100, y1 = p.h * 72 / 100;
  EXPECT_GT(p.count(x0, y0, x1, y1, purple_shirt), 150);
  EXPECT_LT(p.count(x0, y0, x1, y1, red_shirt), 30) << "no red shirt left";
}

// After each course's finish (18 s and 21.9 s into its scripted run, in game time), while the
// confetti still flies: the window's script runs on real seconds, and a loaded machine's slow
// frames hold game time back, so a few pictures are taken and one must show the finish.
TEST_P(ShopWindow, TheFinishShowsTheDancingRunnerAndTheConfetti) {
  // One course per phone shape keeps the check to half a minute.
  const bool first = std::string(GetParam()) == "540x960";
  const int level = first ? 1 : 2;
  const double finish = first ? 18.05 : 21.9;
  std::ostringstream tail;
  const double after[] = {4.0, 5.0, 6.0, 7.0};
  for (int i = 0; i < 4; ++i) tail << finish + after[i] << " screenshot finish" << i << ".png\n";
  tail << finish + 7.1 << " quit\n";
  play(data(), level, GetParam(), solution(level) + tail.str(), {{"FirstTime", 1}, {"QuillbarTexture_Selected", 3}});
  int seen = 0;
  for (int i = 0; i < 4; ++i) {
    test::Picture p = shot("finish" + std::to_string(i) + ".png");
    if (p.w == 0) continue;
    // The runner in the middle of the picture, the confetti's purple flakes around it.
    int runner = p.count(p.w / 4, p.h / 5, p.w * 3 / 4, p.h * 4 / 5, purple_shirt);
    int confetti = p.count(0, p.h / 8, p.w, p.h, [](int r, int g, int b) { return r > 190 && g > 80 && g < 150 && b > 220; });
    if (runner > 300 && confetti > 8) ++seen;
  }
  EXPECT_GT(seen, 0) << "no picture shows the dancing runner with the confetti";
}

INSTANTIATE_TEST_SUITE_P(Phones, ShopWindow, ::testing::Values("540x960", "540x1170"),
                         [](const auto& info) { return std::string(info.param).replace(3, 1, "_"); });

}  // namespace
