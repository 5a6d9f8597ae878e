// The window backend: the built-in meshes, the view and projection conventions, screenshots,
// the stand-in touch controls, and the real game window run under a display (skipped
// without one).
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>


#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "backend/gl_math.h"
#include "backend/meshes.h"
#include "platform/ui/ui_pointer.h"
#include "backend/screenshot.h"
#include "backend/window.h"
#include "core/game_manager.h"
#include "runner/player_mover.h"
#include "support/program.h"
#include "support/test_game.h"
#include "support/picture.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using backend::MeshKind;
using eng::Vec3;

namespace {

// --- meshes -------------------------------------------------------------------------------

// Volume enclosed by the triangles (divergence theorem): positive only when every triangle
// winds counter-clockwise seen from outside and the surface is closed.
double signed_volume(const backend::MeshData& m) {
  double v = 0;
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    const Vec3& a = m.vertices[m.indices[i]].pos;
    const Vec3& b = m.vertices[m.indices[i + 1]].pos;
    const Vec3& c = m.vertices[m.indices[i + 2]].pos;
    v += dot(a, cross(b, c)) / 6.0;
  }
  return v;
}

struct MeshCase {
  const char* name;
  Vec3 size;
  double volume;  // of the true shape in the unit box; the low-poly one is a little less
};
void PrintTo(const MeshCase& c, std::ostream* os) { *os << c.name; }

class MeshShapes : public ::testing::TestWithParam<MeshCase> {};

TEST_P(MeshShapes, FillTheUnitBoxClosedAndFacingOut) {
  const MeshCase& c = GetParam();
  auto kind = backend::mesh_kind(c.name);
  ASSERT_TRUE(kind);
  backend::MeshData m = backend::build_mesh(*kind, c.size);
  ASSERT_FALSE(m.indices.empty());
  ASSERT_EQ(m.indices.size() % 3, 0u);
  Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (auto& v : m.vertices) {
    lo = {std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y), std::min(lo.z, v.pos.z)};
    hi = {std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y), std::max(hi.z, v.pos.z)};
    EXPECT_NEAR(v.normal.length(), 1.0f, 1e-4f);
  }
  // The size field means the mesh's extents: the unit box, exactly.
  for (float e : {lo.x, lo.y, lo.z}) EXPECT_NEAR(e, -0.5f, 1e-3f) << c.name;
  for (float e : {hi.x, hi.y, hi.z}) EXPECT_NEAR(e, 0.5f, 1e-3f) << c.name;
  // Flat shading: each triangle's three vertices carry the normal its winding gives.
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    const auto& a = m.vertices[m.indices[i]];
    const auto& b = m.vertices[m.indices[i + 1]];
    const auto& d = m.vertices[m.indices[i + 2]];
    Vec3 wn = cross(b.pos - a.pos, d.pos - a.pos).normalized();
    for (const auto* v : {&a, &b, &d}) ASSERT_GT(dot(wn, v->normal), 0.999f) << c.name << " triangle " << i / 3;
  }
  double vol = signed_volume(m);
  EXPECT_GT(vol, c.volume * 0.85) << c.name;
  EXPECT_LE(vol, c.volume * 1.0001) << c.name;
}

constexpr double kPi = 3.14159265358979;
INSTANTIATE_TEST_SUITE_P(
    All, MeshShapes,
    ::testing::Values(MeshCase{"box", {1, 1, 1}, 1.0}, MeshCase{"sphere", {1, 1, 1}, kPi / 6},
                      MeshCase{"cylinder", {1, 1, 1}, kPi / 4}, MeshCase{"cone", {1, 1, 1}, kPi / 12},
                      // diameter 1, height 2: a cylinder of height 1 and a ball, in a box of height 2
                      MeshCase{"capsule", {1, 2, 1}, (kPi / 4 + kPi / 6) / 2},
                      // outer diameter 1, tube 0.2 thick: ring radius 0.4, tube radius 0.1
                      MeshCase{"torus", {1, 0.2f, 1}, 2 * kPi * kPi * 0.4 * 0.01 / 0.2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Meshes, PlaneFacesUpAndNamesAreTheLoadersOnes) {
  backend::MeshData p = backend::build_mesh(MeshKind::Plane, {1, 1, 1});
  ASSERT_EQ(p.indices.size(), 6u);
  for (auto& v : p.vertices) {
    EXPECT_FLOAT_EQ(v.pos.y, 0);
    EXPECT_GT(v.normal.y, 0.999f);
  }
  for (const char* n : {"box", "sphere", "capsule", "cylinder", "plane", "cone", "torus"})
    EXPECT_TRUE(backend::mesh_kind(n)) << n;
  EXPECT_FALSE(backend::mesh_kind("cube"));
  EXPECT_FALSE(backend::mesh_kind("Box"));
}

TEST(Meshes, RoundShapesKeepTheirProportions) {
  // A long capsule's caps stay round: its mesh differs from a short one's; boxes share one.
  EXPECT_NE(backend::mesh_key(MeshKind::Capsule, {0.6f, 1.8f, 0.6f}), backend::mesh_key(MeshKind::Capsule, {1, 1, 1}));
  EXPECT_EQ(backend::mesh_key(MeshKind::Capsule, {0.6f, 1.8f, 0.6f}), backend::mesh_key(MeshKind::Capsule, {1, 3, 1}));
  EXPECT_EQ(backend::mesh_key(MeshKind::Box, {4, 1, 3}), backend::mesh_key(MeshKind::Box, {1, 1, 1}));
  // The hemispheres of a 0.6 × 1.8 capsule end 0.3 from each end: in the unit box the
  // widest ring starts 0.3 / 1.8 below the top.
  backend::MeshData m = backend::build_mesh(MeshKind::Capsule, {0.6f, 1.8f, 0.6f});
  float top_of_straight = -1;
  for (auto& v : m.vertices)
    if (std::hypot(v.pos.x, v.pos.z) > 0.499f) top_of_straight = std::max(top_of_straight, v.pos.y);
  EXPECT_NEAR(top_of_straight, 0.5f - 0.3f / 1.8f, 1e-3f);
}

// --- view conventions ---------------------------------------------------------------------

// Where a world point lands on screen: x right, y up, both in [-1, 1] when visible.
Vec3 to_screen(const backend::Mat4& vp, const Vec3& p) { return vp.point(p); }

TEST(ViewMatrix, SceneRightAndUpStayRightAndUpOnScreen) {
  // A camera at the origin turned to look along +x (yaw 90): its right is −z in the
  // left-handed scene, its up is +y.
  eng::Quat rot = eng::Quat::euler({0, 90, 0});
  backend::Mat4 vp = backend::perspective(60, 0.5625f, 0.1f, 100) * backend::view_matrix({0, 0, 0}, rot);
  Vec3 ahead = to_screen(vp, {10, 0, 0});
  EXPECT_NEAR(ahead.x, 0, 1e-5f);
  EXPECT_NEAR(ahead.y, 0, 1e-5f);
  EXPECT_GT(ahead.z, -1);
  EXPECT_LT(ahead.z, 1);
  EXPECT_GT(to_screen(vp, {10, 0, -1}).x, 0.05f);  // the camera's right
  EXPECT_LT(to_screen(vp, {10, 0, 1}).x, -0.05f);
  EXPECT_GT(to_screen(vp, {10, 1, 0}).y, 0.05f);
  // Behind the eye is outside the depth range; nearer is smaller depth.
  EXPECT_GT(backend::view_matrix({0, 0, 0}, rot).point({-5, 0, 0}).z, 0);
  EXPECT_LT(to_screen(vp, {5, 0, 0}).z, to_screen(vp, {50, 0, 0}).z);
}

TEST(ViewMatrix, InverseAndNormalMatrixUndoAndKeepRightAngles) {
  backend::Mat4 m = backend::trs({1, 2, 3}, eng::Quat::euler({20, 40, 10}), {2, 0.5f, 3});
  backend::Mat4 id = backend::inverse(m) * m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(id.at(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
  // A normal stays perpendicular to the surface's tangents after a stretching transform.
  Vec3 n{1, 1, 0}, t{1, -1, 0};
  auto nm = backend::normal_matrix(m);
  Vec3 n2{nm[0] * n.x + nm[3] * n.y + nm[6] * n.z, nm[1] * n.x + nm[4] * n.y + nm[7] * n.z,
          nm[2] * n.x + nm[5] * n.y + nm[8] * n.z};
  EXPECT_NEAR(dot(n2.normalized(), m.vector(t).normalized()), 0, 1e-5f);
}

// --- screenshots and options --------------------------------------------------------------

TEST(Screenshot, PngRoundTripsAndRelativePathsGoUnderTheDataDir) {
  test::TempDir tmp{"window"};
  EXPECT_EQ(backend::screenshot_path("a/b.png", "/data"), "/data/screenshots/a/b.png");
  EXPECT_EQ(backend::screenshot_path("/abs/c.png", "/data"), "/abs/c.png");
  std::vector<uint8_t> px;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) px.insert(px.end(), {uint8_t(x * 50), uint8_t(y * 100), 7, 255});
  std::string err;
  fs::path out = tmp.path() / "new" / "shot.png";  // the folder does not exist yet
  ASSERT_TRUE(backend::write_png(out.string(), px, 5, 3, err)) << err;
  test::Picture pic;
  ASSERT_TRUE(pic.load(out));
  ASSERT_EQ(pic.w, 5);
  ASSERT_EQ(pic.h, 3);
  EXPECT_EQ(pic.rgb[0], 0);
  EXPECT_EQ(pic.rgb[(2 * 5 + 4) * 3 + 0], 200);  // last row, last column: x 4, y 2
  EXPECT_EQ(pic.rgb[(2 * 5 + 4) * 3 + 1], 200);

  // A file in the way of the folder: the message names the path and why.
  std::ofstream(tmp.path() / "blocker") << "x";
  std::string bad = (tmp.path() / "blocker" / "shot.png").string();
  EXPECT_FALSE(backend::write_png(bad, px, 5, 3, err));
  EXPECT_NE(err.find(bad), std::string::npos) << err;
  EXPECT_FALSE(backend::write_png(out.string(), px, 4, 3, err));  // size does not match the pixels
}

// --- the real window ----------------------------------------------------------------------

struct GameRun {
  int status = -1;
  std::string err;
};

// Runs the game binary with `args` (and `env` in front), capturing stderr.
GameRun run_game(const std::string& args, const fs::path& tmp, const std::string& env = "") {
  fs::path err_file = tmp / "stderr.txt";
  // On an X server of its own: on a shared one another test's window, mapped under the
  // pointer, takes the focus, and the run that loses it pauses.
  std::string cmd = test::own_x_server() + " env " + env + " '" + std::string(HOPRUSH_BINARY) + "' " + args + " 2>'" +
                    err_file.string() + "' >/dev/null";
  int rc = std::system(cmd.c_str());
  GameRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::ifstream in(err_file);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  return r;
}

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

std::string common_args(const fs::path& data) {
  return "--data-dir '" + data.string() + "' --assets '" + std::string(HOPRUSH_SOURCE_ASSETS) + "' --seed 3";
}

TEST(GameWindow, WithoutADisplayPointsToHeadlessRuns) {
  test::TempDir tmp{"window"};
  GameRun r = run_game("play --scene 1 " + common_args(tmp.path()), tmp.path(),
                   "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("hoprush run --headless"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(GameWindow, ScriptedRunShowsTheCourseAndTheRunnerMoving) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir tmp{"window"};
  fs::path data = tmp.path() / "data";
  ASSERT_EQ(run_game("prefs set FirstTime 1 " + common_args(data), tmp.path()).status, 0);
  fs::path script = tmp.path() / "run.txt";
  std::ofstream(script) << "# wait out the count-down, hold, look twice\n"
                           "4.3 call PlayerMover.Button_Down\n"
                           "5.0 screenshot one.png\n"
                           "6.0 screenshot two.png\n"
                           "6.1 quit\n";
  GameRun r = run_game("play --scene 1 --size 540x960 --script '" + script.string() + "' " + common_args(data), tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  test::Picture a, b;
  ASSERT_TRUE(a.load(data / "screenshots" / "one.png"));
  ASSERT_TRUE(b.load(data / "screenshots" / "two.png"));
  ASSERT_EQ(a.w, 540);
  ASSERT_EQ(a.h, 960);
  ASSERT_EQ(b.w, a.w);
  ASSERT_EQ(b.h, a.h);
  // Not a cleared screen: sky, sea, platforms and the runner make many colours.
  std::set<uint32_t> colours;
  for (size_t i = 0; i < a.rgb.size(); i += 3)
    colours.insert(uint32_t(a.rgb[i]) << 16 | uint32_t(a.rgb[i + 1]) << 8 | a.rgb[i + 2]);
  EXPECT_GT(colours.size(), 500u);
  // The sky is at the top: bluer than red there.
  size_t top = (10 * static_cast<size_t>(a.w) + static_cast<size_t>(a.w) / 2) * 3;
  EXPECT_GT(a.rgb[top + 2], a.rgb[top]);
  // A second later the runner (kept in the middle of the picture by the camera) has moved.
  int changed = 0;
  for (int y = a.h * 3 / 10; y < a.h * 8 / 10; ++y)
    for (int x = a.w / 4; x < a.w * 3 / 4; ++x) {
      size_t i = (static_cast<size_t>(y) * static_cast<size_t>(a.w) + static_cast<size_t>(x)) * 3;
      int d = std::abs(a.rgb[i] - b.rgb[i]) + std::abs(a.rgb[i + 1] - b.rgb[i + 1]) + std::abs(a.rgb[i + 2] - b.rgb[i + 2]);
      if (d > 30) ++changed;
    }
  EXPECT_GT(changed, 500);
}

TEST(GameWindow, EverySynthesisedSoundGoesIntoTheMixer) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir tmp{"window"};
  fs::path data = tmp.path() / "data";
  fs::path script = tmp.path() / "run.txt";
  std::ofstream(script) << "1.5 quit\n";
  // SDL's dummy driver: a device that plays into nothing, on any machine.
  GameRun r = run_game("play --scene 1 --size 360x640 --script '" + script.string() + "' " + common_args(data),
                       tmp.path(), "SDL_AUDIODRIVER=dummy");
  ASSERT_EQ(r.status, 0) << r.err;
  size_t recipes = 0;
  for (auto& e : fs::directory_iterator(fs::path(HOPRUSH_SOURCE_ASSETS) / "sounds"))
    recipes += e.path().extension() == ".json";
  std::ifstream in(data / "hoprush.log");
  std::string line, opened;
  while (std::getline(in, line)) {
    EXPECT_EQ(line.find("could not be loaded"), std::string::npos) << line;
    if (line.find("audio: device open") != std::string::npos) opened = line;
  }
  ASSERT_FALSE(opened.empty()) << "the audio did not come up";
  EXPECT_NE(opened.find(", " + std::to_string(recipes) + " sounds synthesised"), std::string::npos) << opened;
}

TEST(GameWindow, BadScriptLinesStopTheRunWithTheirLineNumber) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir tmp{"window"};
  fs::path data = tmp.path() / "data";
  struct Case {
    const char* script;
    const char* expect;
  } cases[] = {
      {"0 quit\n0.2 call NoSuchType.Op\n", "line 2: unknown component type \"NoSuchType\""},
      {"0.1 screenshot /proc/no/such/dir/x.png\n", "line 1: screenshot"},
  };
  for (auto& c : cases) {
    fs::path script = tmp.path() / "bad.txt";
    std::ofstream(script) << c.script;
    GameRun r = run_game("play --scene 1 --script '" + script.string() + "' " + common_args(data), tmp.path());
    EXPECT_EQ(r.status, 2) << c.script << r.err;
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
  }
}

TEST(GameWindow, TheKeyGSavesNumberedScreenshotsAtTwiceThePhoneSize) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir tmp{"window"};
  fs::path data = tmp.path() / "data";
  ASSERT_EQ(run_game("prefs set FirstTime 1 " + common_args(data), tmp.path()).status, 0);
  fs::path script = tmp.path() / "keys.txt";
  std::ofstream(script) << "1.0 key G\n1.5 key G\n2.0 screenshot window.png\n2.1 quit\n";
  GameRun r = run_game("play --scene 1 --size 540x960 --script '" + script.string() + "' " + common_args(data), tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  test::Picture first, second, window;
  // The window became 640 × 1136; each press drew it afresh at twice that size.
  ASSERT_TRUE(first.load(data / "screenshots" / "ScreenShot-640X1136-0.png"));
  ASSERT_TRUE(second.load(data / "screenshots" / "ScreenShot-640X1136-1.png"));
  ASSERT_TRUE(window.load(data / "screenshots" / "window.png"));
  EXPECT_EQ(first.w, 1280);
  EXPECT_EQ(first.h, 2272);
  EXPECT_EQ(window.w, 640);
  EXPECT_EQ(window.h, 1136);
  EXPECT_FALSE(fs::exists(data / "screenshots" / "ScreenShot-640X1136-2.png"));
  // Drawn at the larger size, not scaled up: neighbouring pixels differ along the hard edges
  // of labels and shapes, where a 2× copy repeats every pixel in 2 × 2 blocks.
  int odd = 0;
  for (int y = 0; y + 1 < second.h; y += 2)
    for (int x = 0; x + 1 < second.w; x += 2)
      if (std::abs(second.at(x, y)[0] - second.at(x + 1, y)[0]) > 24) ++odd;
  EXPECT_GT(odd, 200);
}

TEST(GameWindow, ASizeLargerThanTheDisplayShrinksToItInItsShape) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir tmp{"window"};
  fs::path data = tmp.path() / "data";
  fs::path script = tmp.path() / "shot.txt";
  std::ofstream(script) << "0.5 screenshot big.png\n0.6 quit\n";
  // Four times a phone's size each way: far larger than any display these tests run on.
  GameRun r = run_game("play --scene 0 --size 4320x7680 --script '" + script.string() + "' " + common_args(data),
                       tmp.path());
  ASSERT_EQ(r.status, 0) << r.err;
  test::Picture p;
  ASSERT_TRUE(p.load(data / "screenshots" / "big.png"));
  EXPECT_LT(p.w, 4320);
  EXPECT_NEAR(static_cast<double>(p.h) / p.w, 7680.0 / 4320.0, 0.01) << p.w << "x" << p.h;
  EXPECT_NE(test::read_text(data / "hoprush.log").find("is larger than the display"), std::string::npos);
}

TEST(GameWindow, AShownAdCoversTheGameAsATestAdAndHoldsTheSound) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir tmp{"window"};
  fs::path data = tmp.path() / "data";
  fs::path script = tmp.path() / "run.txt";
  // Script times are real seconds; the game's own clock can fall behind them on a loaded
  // machine (a frame counts at most 0.1 s), so the ad is asked for well after its 0.5 s load
  // and the run lasts well past its 3 s on screen. Level 1's first play stops at its tutorial
  // (nothing presses its start) and never starts the run: a focus loss cannot pause it and so
  // cannot bring the pause's ad. (Under one X server with no window manager, the window of a
  // window test running beside this one takes the focus when it opens; with the run started,
  // that pause showed a second ad: "held resumed held".)
  std::ofstream(script) << "3.0 call AdsCallerManager.LoadAdCall\n"
                           "3.5 screenshot ad.png\n"
                           "9.0 quit\n";
  GameRun r = run_game("play --scene 1 --size 540x960 --ads finish --script '" + script.string() + "' " +
                           common_args(data),
                       tmp.path(), "HOPRUSH_NETWORK=up SDL_AUDIODRIVER=dummy");
  ASSERT_EQ(r.status, 0) << r.err;
  test::Picture p;
  ASSERT_TRUE(p.load(data / "screenshots" / "ad.png"));
  ASSERT_EQ(p.w, 540);
  ASSERT_EQ(p.h, 960);
  // The ad's card (450 x 540 in the middle) in the panels' light colour...
  auto light = [](int r, int g, int b) { return r > 235 && g > 230 && b > 225; };
  EXPECT_GT(p.count(45, 210, 495, 750, light), 450 * 540 * 6 / 10);
  // ...its title in dark letters, the orange count-down, and the game dimmed all around.
  auto ink = [](int r, int g, int b) { return r < 90 && g < 90 && b < 110; };
  EXPECT_GT(p.count(150, 245, 390, 310, ink), 600);
  auto orange = [](int r, int g, int b) { return r > 200 && g > 110 && g < 190 && b < 100; };
  EXPECT_GT(p.count(205, 430, 335, 560, orange), 5000);
  auto dark = [](int r, int g, int b) { return r < 45 && g < 45 && b < 70; };
  EXPECT_GT(p.count(0, 800, 540, 960, dark), 540 * 160 * 9 / 10);
  // Every sound waits under it and goes on once it has closed (3 s later).
  std::ifstream in(data / "hoprush.log");
  std::string line, order;
  while (std::getline(in, line)) {
    if (line.find("every sound held while an ad is on screen") != std::string::npos) order += "held ";
    if (line.find("the sounds go on after the ad") != std::string::npos) order += "resumed ";
  }
  EXPECT_EQ(order, "held resumed ");
}

TEST(GameWindow, AModelBetweenTheCameraAndTheRunnerTurnsSeeThrough) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir tmp{"window"};
  // The real assets, with a green block on the first course between the follow camera and
  // the runner standing on the first platform.
  fs::path assets = tmp.path() / "assets";
  fs::copy(HOPRUSH_SOURCE_ASSETS, assets, fs::copy_options::recursive);
  fs::path level = assets / "scenes" / "01-level1.json";
  nlohmann::json scene = nlohmann::json::parse(std::ifstream(level));
  std::string size = "540x960";
  auto shot = [&](const std::string& name) {
    fs::path data = tmp.path() / ("data-" + name);
    EXPECT_EQ(run_game("prefs set FirstTime 1 --data-dir '" + data.string() + "'", tmp.path()).status, 0);
    fs::path script = tmp.path() / "shot.txt";
    std::ofstream(script) << "1.5 screenshot " << name << ".png\n1.6 quit\n";
    GameRun r = run_game("play --scene 1 --size " + size + " --seed 3 --script '" + script.string() + "' --data-dir '" +
                             data.string() + "' --assets '" + assets.string() + "'",
                         tmp.path());
    EXPECT_EQ(r.status, 0) << r.err;
    test::Picture p;
    EXPECT_TRUE(p.load(data / "screenshots" / (name + ".png")));
    return p;
  };
  auto shirt = [](const test::Picture& p) {  // the runner's red shirt, around the middle
    return p.count(p.w / 5, p.h / 5, p.w * 4 / 5, p.h * 4 / 5, [](int r, int g, int b) { return r > 100 && r * 10 > g * 16 && r * 10 > b * 16; });
  };
  const nlohmann::json plain = scene;
  for (const char* s : {"540x960", "540x1170"}) {
    size = s;
    std::ofstream(level) << plain.dump();
    scene = plain;
    test::Picture clear = shot("clear" + size);
    scene["objects"].push_back({{"name", "Wall"},
                                {"position", {-3.4, 2.8, -1.4}},
                                {"components", {{{"type", "MeshRenderer"}, {"mesh", "box"}, {"size", {2.6, 2.6, 2.6}},
                                                 {"color", {0.1, 0.8, 0.2}}}}}});
    std::ofstream(level) << scene.dump();
    test::Picture walled = shot("walled" + size);
    const int seen = shirt(clear), through = shirt(walled);
    ASSERT_GT(seen, 200) << size << ": the runner is not in the picture";
    // Behind a solid green block no red would show; faded, the shirt shows through, tinted.
    EXPECT_GT(through, seen / 2) << size << ": the block hides the runner: " << through << " red pixels of " << seen;
    int green = walled.count(0, 0, walled.w, walled.h, [](int r, int g, int b) { return g > r + 60 && g > b + 40; });
    EXPECT_GT(green, 2000) << size << ": the block is not drawn at all";
  }
}

TEST(GameWindow, AHitFlashesRedAndAHeldButtonIsDrawnPressedIn) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  for (const char* size : {"540x960", "540x1170"}) {
    test::TempDir tmp{"window"};
    fs::path data = tmp.path() / "data";
    ASSERT_EQ(run_game("prefs set FirstTime 1 " + common_args(data), tmp.path()).status, 0);
    ASSERT_EQ(run_game("prefs set NoAdsPurchase 1 " + common_args(data), tmp.path()).status, 0);
    fs::path script = tmp.path() / "hit.txt";
    // Window scripts run on real time (and a slow frame holds game time back): the life is
    // taken straight from the hub, and a few pictures just after it catch the flash. All of
    // it within the count-down (4 s of game time, never less in real time): the run has not
    // started, so a focus loss (a window test opening its window beside this one takes the
    // focus) cannot pause it and hide the menu button.
    std::ofstream(script) << "1.9 screenshot before.png\n"
                             "2.0 call UIManager.ReduceLife\n"
                             "2.05 screenshot hit0.png\n"
                             "2.12 screenshot hit1.png\n"
                             "2.2 screenshot hit2.png\n"
                             "2.32 screenshot hit3.png\n"
                             "2.45 screenshot hit4.png\n"
                             "3.0 down MenuButton\n"
                             "3.1 screenshot held.png\n"
                             "3.2 quit\n";
    GameRun r = run_game("play --scene 1 --size " + std::string(size) + " --script '" + script.string() + "' " +
                             common_args(data),
                         tmp.path());
    ASSERT_EQ(r.status, 0) << size << r.err;
    test::Picture before, held;
    ASSERT_TRUE(before.load(data / "screenshots" / "before.png"));
    ASSERT_TRUE(held.load(data / "screenshots" / "held.png"));
    auto redness = [](const test::Picture& p) {
      double sum = 0;
      for (size_t i = 0; i < p.rgb.size(); i += 3) sum += p.rgb[i] - (p.rgb[i + 1] + p.rgb[i + 2]) / 2.0;
      return sum / static_cast<double>(p.w) / p.h;
    };
    double reddest = -1e9;
    for (const char* shot : {"hit0.png", "hit1.png", "hit2.png", "hit3.png", "hit4.png"}) {
      test::Picture hit;
      ASSERT_TRUE(hit.load(data / "screenshots" / shot));
      reddest = std::max(reddest, redness(hit));
    }
    EXPECT_GT(reddest, redness(before) + 12) << size << ": no red flash on the hit";
    // The menu button (top left, blue) pressed in: smaller and darker than when it is up.
    auto blue_bright = [](const test::Picture& p) {
      long n = 0, sum = 0;
      for (int y = 0; y < p.h / 8; ++y)
        for (int x = 0; x < p.w / 4; ++x) {
          const uint8_t* c = p.at(x, y);
          if (c[2] > c[0] + 80 && c[2] > c[1] + 30) ++n, sum += c[2];
        }
      return std::pair<long, double>{n, n ? static_cast<double>(sum) / n : 0.0};
    };
    auto up = blue_bright(before), down = blue_bright(held);
    EXPECT_LT(down.first, up.first) << size << ": the held button is not drawn smaller";
    EXPECT_LT(down.second, up.second - 10) << size << ": the held button is not drawn darker";
  }
}

}  // namespace
#endif
