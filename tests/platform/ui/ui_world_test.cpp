// The scene's UI world: turned (and scaled) parents carry their children with them in the
// layout and in hit testing; 2D trigger colliders on a turning wheel report a pointer's
// enters and exits once per passage, in a fixed order; two engines keep apart.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/object/fault.h"
#include "platform/scene/active_ui.h"
#include "platform/scene/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_pointer.h"
#include "platform/ui/ui_world.h"
#include "support/test_game.h"

namespace {

const eng::UiNode* node_of(eng::Engine& e, const eng::GameObject* obj) {
  for (eng::Canvas* c : eng::shown_canvases(e))
    for (auto& n : c->layout())
      if (n.object == obj) return &n;
  return nullptr;
}

std::string hit(eng::Engine& e, float x, float y) {
  eng::UiHit h = eng::ui_hit_test(e, x, y);
  return h ? h.node().object->name() : "-";
}

// ---------------------------------------------------------------- turned layout

struct TurnCase {
  const char* name;
  float outer_deg, outer_scale;  // "Wheel", centred on a 1080×1920 screen
  float inner_deg, inner_scale;  // "Arm", centred in the wheel
  // "Seg" (100×40, 300 units right of the arm's centre) on screen:
  float cx, cy;                  // its centre
  float w, h;                    // its unturned size
  float deg;                     // its turn, anticlockwise as seen
  bool hit_unturned;             // does the point 45·scale px right of its centre lie on it?
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class TurnedLayout : public ::testing::TestWithParam<TurnCase> {};

TEST_P(TurnedLayout, ChildrenLieHitAndTurnWithTheirParent) {
  const TurnCase& c = GetParam();
  test::FixtureAssets a;
  auto f = [](float v) { return std::to_string(v); };
  a.write("scenes/01-ui.json",
          std::string(R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
      {"name":"Wheel","rotation":[0,0,)") + f(c.outer_deg) + "],\"scale\":[" + f(c.outer_scale) + "," +
              f(c.outer_scale) + R"(,1],"components":[{"type":"RectTransform","sizeDelta":[400,400]}],"children":[
        {"name":"Arm","rotation":[0,0,)" + f(c.inner_deg) + "],\"scale\":[" + f(c.inner_scale) + "," +
              f(c.inner_scale) + R"(,1],"components":[{"type":"RectTransform","sizeDelta":[400,400]}],"children":[
          {"name":"Seg","components":[{"type":"RectTransform","anchoredPosition":[300,0],"sizeDelta":[100,40]},
                                      {"type":"Image"}]}]}]}]}]})");
  test::TestGame g(a.root());
  g.engine().device().screen_width = 1080;
  g.engine().device().screen_height = 1920;
  g.load(1);
  g.frame();
  const eng::UiNode* n = node_of(g.engine(), g.find("Canvas/Wheel/Arm/Seg"));
  ASSERT_TRUE(n);
  EXPECT_NEAR(n->rect.center_x(), c.cx, 0.05f) << c.name;
  EXPECT_NEAR(n->rect.center_y(), c.cy, 0.05f) << c.name;
  EXPECT_NEAR(n->rect.width(), c.w, 0.05f) << c.name;
  EXPECT_NEAR(n->rect.height(), c.h, 0.05f) << c.name;
  const float rad = c.deg * 3.14159265f / 180;
  EXPECT_NEAR(n->rot_c, std::cos(rad), 1e-4f) << c.name;
  EXPECT_NEAR(n->rot_s, -std::sin(rad), 1e-4f) << c.name;  // y down on screen

  // Hit testing follows the turn: along the segment's long axis it is hit, across it (past
  // its half height) it is not, and the same distance to the right of it only when unturned.
  const float k = c.w / 100, along = 45 * k, across = 25 * k;
  const float ux = std::cos(rad), uy = -std::sin(rad);  // its long axis on screen
  EXPECT_EQ(hit(g.engine(), c.cx + along * ux, c.cy + along * uy), "Seg") << c.name;
  EXPECT_EQ(hit(g.engine(), c.cx - along * ux, c.cy - along * uy), "Seg") << c.name;
  EXPECT_EQ(hit(g.engine(), c.cx - across * uy, c.cy + across * ux), "-") << c.name;
  EXPECT_EQ(hit(g.engine(), c.cx + along, c.cy), c.hit_unturned ? "Seg" : "-") << c.name;
  // Scripts find it at its centre whatever the turn.
  auto at = eng::locate_ui(g.engine(), "Seg");
  ASSERT_TRUE(at);
  EXPECT_NEAR(at->first, c.cx, 0.05f);
  EXPECT_NEAR(at->second, c.cy, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurnedLayout,
    ::testing::Values(TurnCase{"unturned", 0, 1, 0, 1, 840, 960, 100, 40, 0, true},
                      TurnCase{"quarter_turn", 90, 1, 0, 1, 540, 660, 100, 40, 90, false},
                      TurnCase{"eighth_turn", 45, 1, 0, 1, 752.132f, 747.868f, 100, 40, 45, false},
                      TurnCase{"back_a_quarter_by_the_arm", 0, 1, -90, 1, 540, 1260, 100, 40, -90, false},
                      // 30° and then 15° more, scaled 2 and then 0.75: 45° at 1.5.
                      TurnCase{"nested_turns_with_scale", 30, 2, 15, 0.75f, 858.198f, 641.802f, 150, 60, 45, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- 2D triggers

// Writes down each 2D report it gets, with the other object's name.
class Seen : public eng::Component {
 public:
  std::vector<std::string> log;
  void on_trigger_enter_2d(const eng::Contact& c) override { log.push_back("enter " + c.other->name()); }
  void on_trigger_exit_2d(const eng::Contact& c) override { log.push_back("exit " + c.other->name()); }
};

// A wheel of two prizes 300 units from its centre (a circle at 0°, a box at 180°, a second
// circle just clockwise of the first) under a fixed pointer at 90° (the top).
const char* kWheel = R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
  {"name":"Wheel","components":[{"type":"RectTransform","sizeDelta":[700,700]}],"children":[
    {"name":"Coin","components":[{"type":"RectTransform","anchoredPosition":[300,0],"sizeDelta":[60,60]},
                                 {"type":"CircleCollider2D"},{"type":"Seen"}]},
    {"name":"Gem","components":[{"type":"RectTransform","anchoredPosition":[-300,0],"sizeDelta":[50,30]},
                                {"type":"BoxCollider2D","size":[60,60]},{"type":"Seen"}]},
    {"name":"Coin2","components":[{"type":"RectTransform","anchoredPosition":[299,-12],"sizeDelta":[60,60]},
                                  {"type":"CircleCollider2D","radius":30}]}]},
  {"name":"Pointer","components":[{"type":"RectTransform","anchoredPosition":[0,300],"sizeDelta":[40,40]},
                                  {"type":"BoxCollider2D"},{"type":"Seen"}]}]}]})";

TEST(Triggers2D, SegmentsPassingAPointerReportEachEntryOnceInOrder) {
  test::FixtureAssets a;
  a.write("scenes/01-wheel.json", kWheel);
  test::TestGame g(a.root());
  g.engine().registry().add<Seen>("Seen");
  g.engine().device().screen_width = 540;  // half the reference: the test holds at any scale
  g.engine().device().screen_height = 960;
  g.load(1);
  eng::GameObject* wheel = g.find("Canvas/Wheel");
  auto* pointer = g.find("Canvas/Pointer")->get_component<Seen>();
  auto* coin = g.find("Canvas/Wheel/Coin")->get_component<Seen>();
  // One and a quarter turns anticlockwise, 4° a frame: the coin reaches the top at 90°, the
  // gem at 270°, the coin again at 450°.
  for (int deg = 0; deg <= 452; deg += 4) {
    wheel->set_local_euler({0, 0, static_cast<float>(deg)});
    g.frame();
  }
  const std::vector<std::string> want{"enter Coin", "enter Coin2", "exit Coin",  "exit Coin2",
                                      "enter Gem",  "exit Gem",    "enter Coin", "enter Coin2"};
  EXPECT_EQ(pointer->log, want);
  // Both sides of a pair hear of it; the two coins overlap each other from the first step on.
  EXPECT_EQ(coin->log, (std::vector<std::string>{"enter Coin2", "enter Pointer", "exit Pointer", "enter Pointer"}));
}

// A 2D report that throws ends the frame as a fault naming the component and the hook, as
// every other hook does.
class Breaks : public eng::Component {
 public:
  void on_trigger_enter_2d(const eng::Contact&) override { throw std::runtime_error("bad prize"); }
};

TEST(Triggers2D, AReportThatThrowsIsAFaultNamingItsComponent) {
  test::FixtureAssets a;
  std::string scene = kWheel;
  scene.replace(scene.find("{\"type\":\"Seen\"}"), 15, "{\"type\":\"Breaks\"}");
  a.write("scenes/01-wheel.json", scene);
  test::TestGame g(a.root());
  g.engine().registry().add<Seen>("Seen");
  g.engine().registry().add<Breaks>("Breaks");
  g.load(1);
  try {
    for (int i = 0; i < 5; ++i) g.frame();
    FAIL() << "the overlapping coins' report did not throw";
  } catch (const eng::ComponentFault& f) {
    EXPECT_STREQ(f.what(), "Breaks.on_trigger_enter_2d: bad prize");
  }
}

TEST(Triggers2D, ShapesOverlapOnlyWhereTheyTouch) {
  auto box = [](float cx, float cy, float hx, float hy, float deg) {
    eng::Shape2D s;
    s.cx = cx;
    s.cy = cy;
    s.hx = hx;
    s.hy = hy;
    s.c = std::cos(deg * 3.14159265f / 180);
    s.s = std::sin(deg * 3.14159265f / 180);
    return s;
  };
  auto circle = [](float cx, float cy, float r) {
    eng::Shape2D s;
    s.circle = true;
    s.cx = cx;
    s.cy = cy;
    s.r = r;
    return s;
  };
  struct Case {
    const char* name;
    eng::Shape2D a, b;
    bool overlap;
  };
  const Case cases[] = {
      {"circles_apart", circle(0, 0, 10), circle(25, 0, 10), false},
      {"circles_touching", circle(0, 0, 10), circle(20, 0, 10), true},
      // A circle beyond a box's corner, clear of it though within both extents' sum.
      {"circle_off_a_corner", box(0, 0, 10, 10, 0), circle(17, 17, 8), false},
      {"circle_on_an_edge", box(0, 0, 10, 10, 0), circle(17, 0, 8), true},
      // Turned 45°, the same box's corner reaches 14.1 along x.
      {"circle_at_a_turned_corner", box(0, 0, 10, 10, 45), circle(21, 0, 8), true},
      {"boxes_side_by_side", box(0, 0, 10, 10, 0), box(21, 0, 10, 10, 0), false},
      {"turned_box_reaches_over", box(0, 0, 10, 10, 0), box(23, 0, 10, 10, 45), true},
      // Two thin bars crossing diagonally, with their centres far apart on each axis.
      {"diagonal_bars_parted", box(0, 0, 30, 2, 45), box(20, -20, 30, 2, 45), false},
      {"diagonal_bars_crossing", box(0, 0, 30, 2, 45), box(0, 0, 30, 2, -45), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(eng::shapes_overlap(c.a, c.b), c.overlap) << c.name;
    EXPECT_EQ(eng::shapes_overlap(c.b, c.a), c.overlap) << c.name << " (swapped)";
  }
}

// ---------------------------------------------------------------- two engines

TEST(UiWorld, TwoEnginesKeepTheirOwnCanvasesAndChangeCounts) {
  test::FixtureAssets a;
  a.write("scenes/01-ui.json", R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas"}],"children":[
      {"name":"Box","components":[{"type":"RectTransform","sizeDelta":[100,100]},{"type":"Image"}]}]}]})");
  test::TestGame one(a.root()), two(a.root());
  one.load(1);
  two.load(1);
  one.frame();
  two.frame();
  const uint64_t before = two.scene().ui().change_count();
  auto* rt = one.find("Canvas/Box")->get_component<eng::RectTransform>();
  rt->set_anchored_position({200, 0});
  one.find("Canvas/Box")->set_active(false);
  EXPECT_GT(one.scene().ui().change_count(), 0u);
  EXPECT_EQ(two.scene().ui().change_count(), before);
  ASSERT_EQ(eng::shown_canvases(two.engine()).size(), 1u);
  EXPECT_EQ(&eng::shown_canvases(two.engine())[0]->object(), two.find("Canvas"));
  // The other engine's layout is untouched by the first one's move.
  EXPECT_EQ(hit(two.engine(), 540, 960), "Box");
}

}  // namespace
