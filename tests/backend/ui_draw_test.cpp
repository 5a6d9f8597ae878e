// Drawing the UI: the procedural sprites (pictures and nine-slice panels), text labels and
// their cache, the atlas packer, and the real window showing the HUD, the menu's level
// buttons, the fallback for unknown sprites, fills and aligned labels (window cases are
// skipped without a display).
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>

#include <set>


#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "backend/sprites.h"
#include "backend/text_cache.h"
#include "backend/ui_renderer.h"
#include "platform/scene/active_ui.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "game/sprite_names.h"
#include "screens/ui_manager.h"
#include "support/program.h"
#include "support/test_game.h"
#include "support/picture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using backend::Bitmap;

namespace {

// --- pictures ------------------------------------------------------------------------------

struct Stats {
  double alpha = 0;         // summed coverage
  double r = 0, g = 0, b = 0;  // mean straight colour of the covered pixels
};

Stats stats_of(const Bitmap& bm, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
  if (x1 < 0) x1 = bm.w;
  if (y1 < 0) y1 = bm.h;
  Stats s;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = bm.px(x, y);
      s.alpha += p[3] / 255.0;
      s.r += p[0] / 255.0;
      s.g += p[1] / 255.0;
      s.b += p[2] / 255.0;
    }
  if (s.alpha > 0) {
    s.r /= s.alpha;
    s.g /= s.alpha;
    s.b /= s.alpha;
  }
  return s;
}

backend::Font& font() {
  static std::unique_ptr<backend::Font> f = [] {
    std::string err;
    auto p = backend::Font::open(err);
    EXPECT_TRUE(p) << err;
    return p;
  }();
  return *f;
}

backend::GlyphSource glyphs() {
  return [](const std::string& t, int px, int ol, backend::GlyphMasks& m) { return font().masks(t, px, ol, 0, 1, m); };
}

TEST(Sprites, EveryPictureIsPremultipliedCoversPartOfItsSquareAndScalesWithIt) {
  std::vector<std::pair<std::string, Bitmap>> painted;
  for (const std::string& name : backend::sprite_names()) {
    auto style = backend::sprite_style(name);
    ASSERT_TRUE(style) << name;
    if (style->kind != backend::SpriteStyle::Picture) continue;
    Bitmap b = backend::paint_picture(name, 64, 64, glyphs());
    ASSERT_EQ(b.w, 64);
    ASSERT_EQ(b.h, 64);
    for (size_t i = 0; i < b.rgba.size(); i += 4)
      for (int c = 0; c < 3; ++c) ASSERT_LE(b.rgba[i + c], b.rgba[i + 3]) << name << ": colour above alpha";
    double cover = stats_of(b).alpha / (64.0 * 64.0);
    EXPECT_GT(cover, 0.04) << name << " draws almost nothing";
    EXPECT_LT(cover, 0.95) << name << " fills its whole square";
    EXPECT_EQ(b.px(0, 0)[3], 0) << name << ": the top left corner should stay clear";
    EXPECT_EQ(b.px(63, 0)[3], 0) << name << ": the top right corner should stay clear";
    // Drawn from shapes, not pixels: four times the side, sixteen times the coverage (glyphs
    // are hinted and their outlines whole pixels, so small words stray further).
    Bitmap big = backend::paint_picture(name, 256, 256, glyphs());
    const double tol = name.rfind("countdown_", 0) == 0 ? 0.3 : 0.12;
    EXPECT_NEAR(stats_of(big).alpha / stats_of(b).alpha, 16.0, 16.0 * tol) << name;
    painted.emplace_back(name, std::move(b));
  }
  EXPECT_GE(painted.size(), 30u);
  // No two names draw the same picture (sound on and off, count-down digits, ...).
  for (size_t i = 0; i < painted.size(); ++i)
    for (size_t j = i + 1; j < painted.size(); ++j)
      EXPECT_NE(painted[i].second.rgba, painted[j].second.rgba) << painted[i].first << " and " << painted[j].first;
}

TEST(Sprites, TheLayoutsNamesAllHaveSpritesAndUnknownOnesDoNot) {
  for (const char* n :
       {"panel_rounded", "panel_plain", "button_round", "button_rounded", "icon_heart", "icon_coin", "icon_diamond",
        "icon_pause", "icon_play", "icon_sound_on", "icon_sound_off", "icon_vibration_on", "icon_vibration_off",
        "icon_lock", "icon_retry", "icon_home", "icon_menu", "icon_next", "icon_back", "icon_exit", "icon_loading",
        "icon_video", "icon_hand_tap", "level_open", "level_locked", "button_jump", "button_next", "button_start",
        "offer_double_diamonds", "offer_double_cash", "offer_extra_life", "countdown_ready", "countdown_3",
        "countdown_2", "countdown_1", "countdown_go"})
    EXPECT_TRUE(backend::sprite_style(n)) << n;
  EXPECT_FALSE(backend::sprite_style("no_such_sprite"));
  EXPECT_FALSE(backend::sprite_style("Icon_Heart"));
  // The names scene files are checked against are exactly the ones painted.
  std::set<std::string> painted(backend::sprite_names().begin(), backend::sprite_names().end());
  std::set<std::string> checked;
  for (std::string_view n : sprite_names()) checked.insert(std::string(n));
  EXPECT_EQ(painted, checked);
}

TEST(Sprites, PicturesLookLikeWhatTheyAreNamed) {
  struct Case {
    const char* name;
    std::function<bool(const Stats&)> colour;
    const char* what;
  } cases[] = {
      {"icon_heart", [](const Stats& s) { return s.r > 0.7 && s.g < 0.4 && s.b < 0.45; }, "red"},
      {"icon_coin", [](const Stats& s) { return s.r > 0.75 && s.g > 0.5 && s.b < 0.35; }, "gold"},
      {"icon_diamond", [](const Stats& s) { return s.b > 0.8 && s.r < 0.5; }, "blue"},
      {"level_open", [](const Stats& s) { return s.r > 0.75 && s.b < 0.35; }, "bright orange"},
      {"level_locked", [](const Stats& s) { return std::fabs(s.r - s.b) < 0.12 && s.r > 0.4 && s.r < 0.85; }, "grey"},
      {"icon_pause", [](const Stats& s) { return s.r > 0.8 && s.g > 0.8 && s.b > 0.8; }, "white (tinted by the Image)"},
      {"icon_lock", [](const Stats& s) { return s.r > 0.8 && s.g > 0.8 && s.b > 0.8; }, "white (tinted by the Image)"},
  };
  for (auto& c : cases) {
    Bitmap b = backend::paint_picture(c.name, 96, 96, glyphs());
    // Only the solid part: the soft shadows are dark on purpose.
    Stats s;
    double n = 0;
    for (size_t i = 0; i < b.rgba.size(); i += 4)
      if (b.rgba[i + 3] > 240) {
        s.r += b.rgba[i] / 255.0, s.g += b.rgba[i + 1] / 255.0, s.b += b.rgba[i + 2] / 255.0;
        ++n;
      }
    ASSERT_GT(n, 0) << c.name;
    s.r /= n, s.g /= n, s.b /= n;
    EXPECT_TRUE(c.colour(s)) << c.name << " should be " << c.what << ", mean " << s.r << " " << s.g << " " << s.b;
  }
  // Shapes: play points right (wide on its left, narrow on its right); pause has a gap
  // between its bars; the crossed speaker has its cross where the waves were.
  Bitmap play = backend::paint_picture("icon_play", 100, 100, glyphs());
  EXPECT_GT(stats_of(play, 38, 0, 44).alpha, 2 * stats_of(play, 66, 0, 72).alpha);
  Bitmap pause = backend::paint_picture("icon_pause", 100, 100, glyphs());
  EXPECT_LT(stats_of(pause, 48, 30, 52, 70).alpha, 1.0);
  EXPECT_GT(stats_of(pause, 34, 30, 38, 70).alpha, 100.0);
  Bitmap on = backend::paint_picture("icon_sound_on", 100, 100, glyphs());
  Bitmap off = backend::paint_picture("icon_sound_off", 100, 100, glyphs());
  EXPECT_NEAR(stats_of(on, 0, 0, 48).alpha, stats_of(off, 0, 0, 48).alpha, 1.0) << "the same speaker";
  // The cross's upper left arm lies between the waves (where only their shadows reach).
  EXPECT_GT(stats_of(off, 58, 34, 64, 40).alpha, 3 * stats_of(on, 58, 34, 64, 40).alpha + 5);
  // A picture in a wide rect keeps its shape: the square in the middle, clear sides.
  Bitmap wide = backend::paint_picture("icon_heart", 200, 100, glyphs());
  EXPECT_EQ(stats_of(wide, 0, 0, 50).alpha, 0);
  EXPECT_EQ(stats_of(wide, 150, 0, 200).alpha, 0);
}

TEST(Sprites, CountDownWordsAreOutlinedGlyphs) {
  Bitmap three = backend::paint_picture("countdown_3", 160, 160, glyphs());
  int dark = 0, bright = 0;
  for (size_t i = 0; i < three.rgba.size(); i += 4) {
    if (three.rgba[i + 3] < 250) continue;
    int sum = three.rgba[i] + three.rgba[i + 1] + three.rgba[i + 2];
    if (sum < 150) ++dark;
    if (three.rgba[i] > 200 && three.rgba[i + 1] > 120) ++bright;
  }
  EXPECT_GT(dark, 300) << "an outline";
  EXPECT_GT(bright, 1000) << "a bright fill";
  // Without glyphs there is nothing to draw, not a wrong picture.
  EXPECT_EQ(stats_of(backend::paint_picture("countdown_go", 64, 64, nullptr)).alpha, 0);
}

// --- nine-slice panels ---------------------------------------------------------------------

TEST(SlicedSprites, SizesFollowTheCanvasScaleAndStayInsideTheRect) {
  struct Case {
    const char* name;
    float scale, w, h;
    int radius, lip;
    bool shadow;
  } cases[] = {
      {"panel_rounded", 1.0f, 400, 300, 34, 0, true},
      {"panel_rounded", 0.5f, 400, 300, 17, 0, true},
      {"panel_rounded", 1.0f, 400, 20, 10, 0, true},     // never more than half the shorter side
      {"panel_plain", 1.0f, 400, 300, 0, 0, false},
      {"button_round", 0.5f, 60, 60, 28, 4, true},       // round: (60 - lip) / 2
      {"button_round", 0.5f, 200, 60, 28, 4, true},      // a pill
      {"button_rounded", 1.0f, 500, 120, 40, 8, true},
  };
  for (auto& c : cases) {
    auto style = backend::sprite_style(c.name);
    ASSERT_TRUE(style) << c.name;
    ASSERT_EQ(style->kind, backend::SpriteStyle::Sliced) << c.name;
    backend::SliceSpec spec = backend::slice_spec(*style, c.scale, c.w, c.h);
    EXPECT_EQ(spec.radius, c.radius) << c.name << " " << c.w << "x" << c.h;
    EXPECT_EQ(spec.lip, c.lip) << c.name << " " << c.w << "x" << c.h;
    EXPECT_EQ(spec.margin > 0, c.shadow) << c.name;
    // The corners (and the lip) always fit the rect.
    EXPECT_LE(2 * spec.radius, static_cast<int>(c.w)) << c.name;
    EXPECT_LE(2 * spec.radius + spec.lip, static_cast<int>(c.h)) << c.name;
  }
}

TEST(SlicedSprites, MiddleIsUniformCornersRoundShadowFallsBelowLipIsDarker) {
  auto style = backend::sprite_style("button_rounded");
  backend::SlicedSprite s = backend::paint_sliced("button_rounded", backend::slice_spec(*style, 1.0f, 300, 120));
  const Bitmap& b = s.bitmap;
  ASSERT_EQ(s.left + 2 + s.right, b.w);
  ASSERT_EQ(s.top + 2 + s.bottom, b.h);
  const int m = s.spec.margin;
  // The stretched middle: two by two opaque texels of one colour.
  for (int y = s.top; y < s.top + 2; ++y)
    for (int x = s.left; x < s.left + 2; ++x)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(b.px(x, y)[c], 255) << x << "," << y;
  // The rect's own corner is cut round; its edge midway along is solid.
  EXPECT_LT(b.px(m, m)[3], 40);
  EXPECT_EQ(b.px(s.left, m)[3], 255);
  // The shadow drops: more of it below the rect than above.
  EXPECT_GT(b.px(s.left, b.h - m + 1)[3], b.px(s.left, m - 2)[3] + 10);
  // The lip: the bottom rows of the rect are darker than the face, still opaque.
  const uint8_t* lip = b.px(s.left, b.h - m - 2);
  EXPECT_EQ(lip[3], 255);
  EXPECT_LT(lip[0], 220);
}

// --- labels --------------------------------------------------------------------------------

int lines_of(const backend::GlyphMasks& m, int px) {
  return static_cast<int>(std::lround((m.h - font().line_height(px)) / static_cast<double>(font().line_skip(px)))) + 1;
}

TEST(Labels, WrapAtTheWidthAlignEachLineAndScaleWithTheSize) {
  backend::Font& f = font();
  EXPECT_NE(f.file().find("DejaVuSans"), std::string::npos);
  const std::string text = "Hold to run, let go to stop";
  auto one = f.wrap(text, 24, 0);
  ASSERT_EQ(one.size(), 1u);
  auto lines = f.wrap(text, 24, 150);
  ASSERT_GE(lines.size(), 2u);
  std::string joined;
  for (auto& l : lines) {
    backend::GlyphMasks m;
    ASSERT_TRUE(f.masks(l, 24, 0, 0, 0, m));
    EXPECT_LE(m.w, 150) << l;
    joined += (joined.empty() ? "" : " ") + l;
  }
  EXPECT_EQ(joined, text) << "no word lost or split";
  EXPECT_EQ(f.wrap("a\nb\n\nc", 24, 0).size(), 4u);
  EXPECT_EQ(f.wrap("Unbreakablewordthatiswide", 24, 40).size(), 1u);

  backend::GlyphMasks small, big, ringed;
  ASSERT_TRUE(f.masks("Level 12", 20, 0, 0, 0, small));
  ASSERT_TRUE(f.masks("Level 12", 40, 0, 0, 0, big));
  EXPECT_NEAR(static_cast<double>(big.h) / small.h, 2.0, 0.2);
  EXPECT_NEAR(static_cast<double>(big.w) / small.w, 2.0, 0.2);
  ASSERT_TRUE(f.masks("Level 12", 20, 3, 0, 0, ringed));
  EXPECT_EQ(ringed.w, small.w + 6);
  EXPECT_EQ(ringed.h, small.h + 6);
  int outside = 0;
  for (size_t i = 0; i < ringed.fill.size(); ++i) outside += ringed.outline[i] > 128 && ringed.fill[i] == 0;
  EXPECT_GT(outside, 100) << "the outline reaches past the glyphs";

  // Lines of unequal length: the short one sits left, in the middle or right.
  for (int align : {0, 1, 2}) {
    backend::GlyphMasks m;
    ASSERT_TRUE(f.masks("WWWWWW\nW", 30, 0, 0, align, m));
    ASSERT_EQ(lines_of(m, 30), 2);
    const int skip = f.line_skip(30);
    int lo = m.w, hi = 0;
    for (int y = skip; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x)
        if (m.fill[static_cast<size_t>(y) * m.w + x] > 128) lo = std::min(lo, x), hi = std::max(hi, x);
    const double mid = (lo + hi) / 2.0 / m.w;
    const double want[] = {0.08, 0.5, 0.92};
    EXPECT_NEAR(mid, want[align], 0.08) << "align " << align;
  }
}

TEST(Labels, CacheDrawsALabelOnceAndForgetsUnusedOnes) {
  backend::TextCache cache(&font());
  backend::LabelKey a{"Level no 1", 25, 0, 1, true};
  const Bitmap& first = cache.label(a, 1);
  const Bitmap& again = cache.label(a, 2);
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(cache.rasterised(), 1);
  backend::LabelKey b = a;
  b.text = "Level no 2";
  cache.label(b, 3);
  b.px = 50;
  const Bitmap& bigger = cache.label(b, 3);
  EXPECT_EQ(cache.rasterised(), 3);
  EXPECT_GT(bigger.h, first.h * 3 / 2);
  // Light labels get a dark ring, dark ones none.
  EXPECT_TRUE(backend::label_wants_outline(1, 1, 1));
  EXPECT_TRUE(backend::label_wants_outline(1, 0.85f, 0.2f));
  EXPECT_FALSE(backend::label_wants_outline(0.17f, 0.19f, 0.27f));
  auto dark_pixels = [](const Bitmap& bm) {
    int n = 0;
    for (size_t i = 0; i < bm.rgba.size(); i += 4) n += bm.rgba[i + 3] > 200 && bm.rgba[i] < 60;
    return n;
  };
  backend::LabelKey plain = a;
  plain.outline = false;
  EXPECT_GT(dark_pixels(first), 50);
  EXPECT_EQ(dark_pixels(cache.label(plain, 3)), 0);
  // Unused for long enough, labels go; asked for again, they are drawn again.
  cache.trim(1000, 10);
  EXPECT_EQ(cache.size(), 0u);
  cache.label(a, 1000);
  EXPECT_EQ(cache.rasterised(), 5);
}

// --- the atlas -----------------------------------------------------------------------------

TEST(AtlasPacker, PlacesWithoutOverlapUntilFullThenStartsAfresh) {
  backend::AtlasPacker p(256);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> side(3, 60);
  struct Placed {
    int x, y, w, h;
  };
  std::vector<Placed> placed;
  for (int i = 0; i < 400; ++i) {
    int w = side(rng), h = side(rng);
    backend::AtlasPacker::Spot s;
    if (!p.place(w, h, s)) continue;
    placed.push_back({s.x, s.y, w, h});
  }
  ASSERT_GT(placed.size(), 20u);
  long area = 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& a = placed[i];
    area += static_cast<long>(a.w) * a.h;
    // Inside, with the clear pixel around it inside too.
    EXPECT_GE(a.x, 1);
    EXPECT_GE(a.y, 1);
    EXPECT_LE(a.x + a.w + 1, 256);
    EXPECT_LE(a.y + a.h + 1, 256);
    for (size_t j = i + 1; j < placed.size(); ++j) {
      const Placed& b = placed[j];
      // The reserved boxes, clear border included, do not overlap.
      bool apart = a.x + a.w + 1 <= b.x - 1 || b.x + b.w + 1 <= a.x - 1 || a.y + a.h + 1 <= b.y - 1 ||
                   b.y + b.h + 1 <= a.y - 1;
      EXPECT_TRUE(apart) << i << " and " << j << " touch";
    }
  }
  EXPECT_GT(area, 256L * 256 / 3) << "the shelves waste most of the atlas";
  backend::AtlasPacker::Spot s;
  EXPECT_FALSE(p.place(60, 60, s)) << "full by now";
  EXPECT_FALSE(p.place(255, 10, s)) << "no room for the border";
  p.clear();
  EXPECT_TRUE(p.place(254, 254, s));
}

// --- the real window -------------------------------------------------------------------------

bool have_display() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

// Runs `hoprush play` on `scene` with a script taking one screenshot at `when` seconds.
struct GameRun {
  int status = -1;
  std::string err, log;
  test::Picture shot;
};

GameRun play(const fs::path& tmp, const std::string& assets, int scene, const std::string& size, const std::string& before,
         double when, const std::string& env = "") {
  fs::path data = tmp / "data";
  std::string common = "--data-dir '" + data.string() + "' --assets '" + assets + "' --seed 3";
  std::system(("'" + std::string(HOPRUSH_BINARY) + "' prefs set FirstTime 1 " + common + " >/dev/null 2>&1").c_str());
  fs::path script = tmp / "script.txt";
  fs::path png = tmp / "shot.png";
  std::ofstream(script) << before << when << " screenshot " << png.string() << "\n" << when + 0.1 << " quit\n";
  // On an X server of its own (another test's window would take the focus and pause the run).
  std::string cmd = test::own_x_server() + " env " + env + " '" + std::string(HOPRUSH_BINARY) + "' play --scene " +
                    std::to_string(scene) + " --size " +
                    size + " --script '" + script.string() + "' " + common + " 2>'" + (tmp / "err.txt").string() +
                    "' >/dev/null";
  int rc = std::system(cmd.c_str());
  GameRun r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  auto slurp = [](const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  r.err = slurp(tmp / "err.txt");
  r.log = slurp(data / "hoprush.log");
  if (r.status == 0) r.shot.load(png);
  return r;
}

bool reddish(int r, int g, int b) { return r > 180 && g < 110 && b < 130; }
bool whitish(int r, int g, int b) { return r > 235 && g > 235 && b > 235; }

TEST(UiWindow, LevelOneShowsTheHudOverTheScene) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::TempDir on_dir{"uidraw"}, off_dir{"uidraw"};
  GameRun on = play(on_dir.path(), HOPRUSH_SOURCE_ASSETS, 1, "540x960", "", 1.0);
  GameRun off = play(off_dir.path(), HOPRUSH_SOURCE_ASSETS, 1, "540x960", "", 1.0, "HOPRUSH_UI=off");
  ASSERT_EQ(on.status, 0) << on.err;
  ASSERT_EQ(off.status, 0) << off.err;
  ASSERT_EQ(on.shot.w, 540);
  ASSERT_EQ(off.shot.w, 540);
  // The top of the screen (bar, level label, lives, counters) is not the bare scene.
  const int top = on.shot.h * 12 / 100;
  int differ = 0;
  for (int y = 0; y < top; ++y)
    for (int x = 0; x < on.shot.w; ++x) {
      const uint8_t *a = on.shot.at(x, y), *b = off.shot.at(x, y);
      differ += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 40;
    }
  EXPECT_GT(differ, on.shot.w * top / 5);
  // White labels and a red heart up there, neither of which the sky has.
  EXPECT_GT(on.shot.count(0, 0, 540, top, whitish), off.shot.count(0, 0, 540, top, whitish) + 150);
  EXPECT_GT(on.shot.count(0, 0, 540, top, reddish), 40);
  EXPECT_LT(off.shot.count(0, 0, 540, top, reddish), 5);
}

// Where the level buttons are at 540×960 and which picture each shows, from the game itself.
struct LevelButton {
  eng::UiRect rect;
  std::string sprite;
};

std::vector<LevelButton> level_buttons() {
  test::TestGame g;
  g.prefs().set_int("FirstTime", 1);
  g.engine().device().screen_width = 540;
  g.engine().device().screen_height = 960;
  g.load(0);
  g.frame();
  UIManager* m = UIManager::Instance();
  EXPECT_NE(m, nullptr);
  if (m) m->Show_Level_SelMenu();
  g.frame();
  std::vector<LevelButton> out;
  for (eng::Canvas* c : eng::shown_canvases(g.engine()))
    for (const eng::UiNode& n : c->layout())
      if (n.image && n.button && n.object->name().rfind("Level", 0) == 0 && n.object->name() != "LevelPanel")
        out.push_back({n.rect, n.image->sprite});
  return out;
}

TEST(UiWindow, MenuShowsTheLevelButtonsOpenAndLocked) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  std::vector<LevelButton> buttons = level_buttons();
  ASSERT_GE(buttons.size(), 6u);
  int open = 0, locked = 0;
  for (auto& b : buttons) (b.sprite == "level_open" ? open : locked) += 1;
  ASSERT_GT(open, 0);
  ASSERT_GT(locked, 0);
  test::TempDir tmp{"uidraw"};
  GameRun r = play(tmp.path(), HOPRUSH_SOURCE_ASSETS, 0, "540x960", "0.5 call UIManager.Show_Level_SelMenu\n", 1.2);
  ASSERT_EQ(r.status, 0) << r.err;
  for (auto& b : buttons) {
    // Beside the number, on the button's face.
    const int x = static_cast<int>(b.rect.x0 + b.rect.width() * 0.12f), y = static_cast<int>(b.rect.center_y());
    auto orange = [](int r_, int g_, int b_) { return r_ > 200 && g_ > 110 && g_ < 215 && b_ < 110; };
    auto grey = [](int r_, int g_, int b_) {
      return r_ > 110 && r_ < 215 && std::abs(r_ - g_) < 20 && std::abs(r_ - b_) < 30;
    };
    int n = r.shot.count(x - 1, y - 1, x + 2, y + 2, b.sprite == "level_open" ? orange : grey);
    const uint8_t* p = r.shot.at(x, y);
    EXPECT_GE(n, 8) << b.sprite << " at " << x << "," << y << " shows " << int(p[0]) << " " << int(p[1]) << " "
                    << int(p[2]);
  }
}

// A scene of known rects on a 1080×1920 canvas (half size at 540×960): an unknown sprite
// twice, a half-filled bar, and labels aligned three ways.
const char* kUiScene = R"({"objects":[
 {"name":"Eye","components":[{"type":"Camera"}]},
 {"name":"Canvas","components":[{"type":"Canvas","referenceResolution":[1080,1920]}],"children":[
  {"name":"Odd","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[0,1],"pivot":[0,1],
    "anchoredPosition":[100,-100],"sizeDelta":[300,200]},{"type":"Image","sprite":"panel_rounded","color":[1,0,1]}]},
  {"name":"Odd2","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[0,1],"pivot":[0,1],
    "anchoredPosition":[600,-100],"sizeDelta":[300,200]},{"type":"Image","sprite":"panel_rounded","color":[0,1,0]}]},
  {"name":"Bar","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[0,1],"pivot":[0,1],
    "anchoredPosition":[100,-400],"sizeDelta":[800,100]},
    {"type":"Image","sprite":"panel_plain","color":[0,0,1],"fillAmount":0.5}]},
  {"name":"Left","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[0,1],"pivot":[0,1],
    "anchoredPosition":[100,-600],"sizeDelta":[880,200]},
    {"type":"Text","text":"Left","fontSize":80,"color":[1,1,0],"alignment":"UpperLeft"}]},
  {"name":"Right","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[0,1],"pivot":[0,1],
    "anchoredPosition":[100,-900],"sizeDelta":[880,200]},
    {"type":"Text","text":"Right","fontSize":80,"color":[1,1,0],"alignment":"LowerRight"}]},
  {"name":"Middle","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[0,1],"pivot":[0,1],
    "anchoredPosition":[100,-1300],"sizeDelta":[880,400]},
    {"type":"Text","text":"Middle","fontSize":120,"color":[1,1,0],"alignment":"MiddleCenter"}]}
 ]}]})";

bool magenta(int r, int g, int b) { return r > 230 && g < 30 && b > 230; }
bool yellow(int r, int g, int b) { return r > 220 && g > 220 && b < 60; }

// The box of the yellow pixels in a region: x0, y0, x1, y1 (x1 < x0 when none).
std::array<int, 4> yellow_box(const test::Picture& s, int x0, int y0, int x1, int y1) {
  std::array<int, 4> b{x1, y1, x0 - 1, y0 - 1};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (yellow(s.at(x, y)[0], s.at(x, y)[1], s.at(x, y)[2]))
        b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
  return b;
}

TEST(UiWindow, PanelsFillsAndLabelsDrawWhereTheLayoutSays) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::FixtureAssets assets;
  assets.write("scenes/01-ui.json", kUiScene);
  test::TempDir tmp{"uidraw"};
  GameRun r = play(tmp.path(), assets.root(), 1, "540x960", "", 0.3);
  ASSERT_EQ(r.status, 0) << r.err;
  const test::Picture& s = r.shot;
  ASSERT_EQ(s.w, 540);
  // A rounded panel in the Image's colour, x 50..200, y 50..150 (an unknown sprite name is
  // refused when the scene loads; see the scene loader's tests).
  EXPECT_GT(s.count(55, 55, 195, 145, magenta), 140 * 90 * 95 / 100);
  EXPECT_FALSE(magenta(s.at(50, 50)[0], s.at(50, 50)[1], s.at(50, 50)[2])) << "a round corner";
  EXPECT_GT(s.count(305, 55, 445, 145, [](int r_, int g_, int b_) { return g_ > 230 && r_ < 30 && b_ < 30; }), 10000);
  // Half filled from the left: x 50..450, y 200..250.
  auto blue = [](int r_, int g_, int b_) { return b_ > 230 && r_ < 30 && g_ < 30; };
  EXPECT_GT(s.count(55, 205, 245, 245, blue), 190 * 40 * 95 / 100);
  EXPECT_EQ(s.count(255, 205, 445, 245, blue), 0);
  // Labels in rects x 50..490: "Left" at the top left of y 300..400, "Right" at the bottom
  // right of y 450..550, "Middle" centred in y 650..850.
  auto left = yellow_box(s, 0, 290, 540, 410);
  auto right = yellow_box(s, 0, 440, 540, 560);
  auto middle = yellow_box(s, 0, 640, 540, 860);
  ASSERT_LT(left[0], left[2]);
  ASSERT_LT(right[0], right[2]);
  ASSERT_LT(middle[0], middle[2]);
  EXPECT_NEAR(left[0], 50, 8);
  EXPECT_NEAR(left[1], 300, 14);
  EXPECT_NEAR(right[2], 490, 8);
  EXPECT_NEAR(right[3], 550, 16);
  EXPECT_NEAR((middle[0] + middle[2]) / 2.0, 270, 6);
  EXPECT_NEAR((middle[1] + middle[3]) / 2.0, 750, 10);
  // Readable over anything: a dark ring around the yellow glyphs.
  EXPECT_GT(s.count(middle[0] - 4, middle[1] - 4, middle[2] + 4, middle[3] + 4,
                    [](int r_, int g_, int b_) { return r_ + g_ + b_ < 150; }),
            200);

  // A smaller window: the same layout, the labels drawn smaller (at their final size, not
  // scaled pictures: the glyphs stay as sharp).
  test::TempDir tmp2{"uidraw"};
  GameRun small = play(tmp2.path(), assets.root(), 1, "360x640", "", 0.3);
  ASSERT_EQ(small.status, 0) << small.err;
  auto middle2 = yellow_box(small.shot, 0, 420, 360, 580);
  ASSERT_LT(middle2[0], middle2[2]);
  EXPECT_NEAR(static_cast<double>(middle[3] - middle[1]) / (middle2[3] - middle2[1]), 1.5, 0.15);
  EXPECT_NEAR(static_cast<double>(middle[2] - middle[0]) / (middle2[2] - middle2[0]), 1.5, 0.12);
  auto blurred = [](const test::Picture& sh, const std::array<int, 4>& b) {
    // Half-way yellows (edge pixels) per yellow pixel: blur makes many more of them.
    int edge = sh.count(b[0], b[1], b[2] + 1, b[3] + 1, [](int r_, int g_, int b_) {
      return r_ > 90 && r_ < 200 && g_ > 90 && g_ < 200 && b_ < 60;
    });
    int core = sh.count(b[0], b[1], b[2] + 1, b[3] + 1, yellow);
    return static_cast<double>(edge) / std::max(core, 1);
  };
  EXPECT_LT(blurred(small.shot, middle2), blurred(s, middle) * 1.6 + 0.05);
}


// A turned wheel: a magenta bar on a parent turned 45°, a label turned a quarter.
const char* kTurnedScene = R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
  {"name":"Back","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
                               {"type":"Image","sprite":"panel_plain","color":[0.1,0.1,0.2]}]},
  {"name":"Wheel","rotation":[0,0,45],"components":[{"type":"RectTransform","anchoredPosition":[0,400],
                                                     "sizeDelta":[400,400]}],"children":[
    {"name":"Bar","components":[{"type":"RectTransform","anchoredPosition":[300,0],"sizeDelta":[300,40]},
                                {"type":"Image","sprite":"panel_plain","color":[1,0,1]}]}]},
  {"name":"Side","rotation":[0,0,90],"components":[{"type":"RectTransform","anchoredPosition":[0,-400],
                                                   "sizeDelta":[700,200]},
    {"type":"Text","text":"SPIN","fontSize":140,"color":[1,1,0],"alignment":"MiddleCenter"}]}]}]})";

TEST(UiWindow, TurnedObjectsDrawTurned) {
  if (!have_display()) GTEST_SKIP() << "no DISPLAY (the CI runs this under xvfb-run)";
  test::FixtureAssets assets;
  assets.write("scenes/01-ui.json", kTurnedScene);
  test::TempDir tmp{"uidraw"};
  GameRun r = play(tmp.path(), assets.root(), 1, "540x960", "", 0.3);
  ASSERT_EQ(r.status, 0) << r.err;
  const test::Picture& s = r.shot;
  // The wheel's centre is at (270, 280); the bar 150 px up and right along the diagonal,
  // 150 × 20 px, centre (376, 174).
  auto magenta_at = [&](int x, int y) { return s.count(x - 2, y - 2, x + 3, y + 3, magenta) >= 20; };
  EXPECT_TRUE(magenta_at(376, 174));
  EXPECT_TRUE(magenta_at(376 + 45, 174 - 45));
  EXPECT_TRUE(magenta_at(376 - 45, 174 + 45));
  EXPECT_FALSE(magenta_at(376 + 60, 174)) << "drawn unturned";
  EXPECT_FALSE(magenta_at(376 - 60, 174)) << "drawn unturned";
  // The label reads upwards: its glyphs stand in a column, taller than wide, centred at (270, 680).
  auto label = yellow_box(s, 0, 480, 540, 900);
  ASSERT_LT(label[0], label[2]);
  EXPECT_GT(label[3] - label[1], 2 * (label[2] - label[0]));
  EXPECT_NEAR((label[0] + label[2]) / 2.0, 270, 8);
  EXPECT_NEAR((label[1] + label[3]) / 2.0, 680, 10);
}

}  // namespace
#endif
