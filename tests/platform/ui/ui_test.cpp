// The UI service: rect layout on canvases of several screen sizes, hit testing, buttons and
// hold areas driven through the frame's input step, their bindings checked at load, and
// scripts pressing UI objects by name in a headless run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "app/headless.h"
#include "platform/scene/active_ui.h"
#include "platform/scene/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_pointer.h"
#include "support/test_game.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A component whose operations leave a visible mark, for bindings to call.
class Counter : public eng::Component {
 public:
  // The tests read these fields to learn which bindings ran. total adds up arguments, while bumps
  // counts calls, so a binding that ran twice shows in either.
  int total = 0, bumps = 0;
  std::string label;
  float speed = 0;
  bool held = false;
  // The five operations cover the kinds of argument a binding can carry here: int, string, float,
  // bool and none.
  void Add(int n) { total += n; }
  void SetLabel(const std::string& s) { label = s; }
  void SetSpeed(float f) { speed = f; }
  void Hold(bool on) { held = on; }
  void Bump() { ++bumps; }
};

// Call this before loading a scene that mentions Counter: the loader looks up the type and
// operation names while it checks the bindings. The strings given here are the ones that "type"
// and "op" must match in the JSON.
void add_counter(eng::Engine& e) {
  e.registry()
      .add<Counter>("Counter")
      .op("Add", &Counter::Add)
      .op("SetLabel", &Counter::SetLabel)
      .op("SetSpeed", &Counter::SetSpeed)
      .op("Hold", &Counter::Hold)
      .op("Bump", &Counter::Bump);
}

// The laid-out rect of `obj`, failing the test when it is not a shown UI object.
eng::UiRect rect_of(eng::Engine& e, const eng::GameObject* obj) {
  // Objects are compared by address, not by name, so equal names in different places cannot be
  // mixed up.
  for (eng::Canvas* c : eng::shown_canvases(e))
    for (auto& n : c->layout())
      if (n.object == obj) return n.rect;
  // ADD_FAILURE records the failure without leaving the function, so an empty rect is returned and
  // the caller carries on.
  ADD_FAILURE() << "not a shown UI object";
  return {};
}

void expect_rect(const eng::UiRect& got, const eng::UiRect& want, const std::string& what) {
  const float eps = 0.01f;
  EXPECT_NEAR(got.x0, want.x0, eps) << what;
  EXPECT_NEAR(got.y0, want.y0, eps) << what;
  EXPECT_NEAR(got.x1, want.x1, eps) << what;
  EXPECT_NEAR(got.y1, want.y1, eps) << what;
}

// ---------------------------------------------------------------- layout

struct LayoutCase {
  const char* name;
  int screen_w, screen_h;
  // 0 scales by the screen's width against the reference, 1 by its height, and values between
  // blend the two.
  float match;
  const char* panel;  // RectTransform fields of Panel, a child of the canvas
  // Applied to x and y of the panel about its pivot, so it enlarges the item inside as well.
  float panel_scale;
  const char* item;   // RectTransform fields of Item, a child of Panel
  eng::UiRect want;   // Item on screen: pixels, y down
  // In screen pixels. The fields from here on have defaults, so a case without a notch or
  // expansion can stop after the expected rect.
  int top = 0, bottom = 0;  // safe-area insets
  bool expand = false;      // the canvas scales so the whole reference fits
};

// Anchors on opposite corners with no size difference give exactly the parent's rect.
const char* kFull = R"("anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0])";
// No anchors are given, so the box sits in the middle of its parent. On a 1080 × 1920 screen that
// is x 340..740, y 760..1160, which the cases inside a panel build on.
const char* kBox400 = R"("sizeDelta":[400,400])";
const char* kCentre200 = R"("sizeDelta":[200,100])";
// Anchored positions count y upwards while screen rects count it downwards. An offset of 20 puts
// the lower edge at 1920 - 20 = 1900 and the upper one at 1850.
const char* kBottomLeft = R"("anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],"anchoredPosition":[10,20],"sizeDelta":[100,50])";
// Negative offsets lead inwards from the top right corner: the right edge is 1080 - 10 = 1070 and
// the top edge is 20.
const char* kTopRight = R"("anchorMin":[1,1],"anchorMax":[1,1],"pivot":[1,1],"anchoredPosition":[-10,-20],"sizeDelta":[100,50])";
// With stretched anchors sizeDelta is added to the parent's size. -40 leaves 1040 of 1080, split
// evenly into 20 on either side, and -100 leaves 50 above and below.
const char* kMargins = R"("anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[-40,-100])";
// 10 units off each side: inside the 400 box this gives x 350..730, y 770..1150.
const char* kInset10 = R"("anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[-20,-20])";

// GoogleTest picks up this overload when it prints a parameter, so a failure shows the case's name
// instead of the bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PlacesTheRectOnScreen) {
  const LayoutCase& c = GetParam();
  test::FixtureAssets a;
  // The scene is put together from the case's fragments. Panel and Item begin with the
  // RectTransform type and a comma, so a fragment must hold at least one field and no braces.
  a.write("scenes/01-ui.json", std::string(R"({"objects":[{"name":"Canvas","components":[
      {"type":"Canvas","expand":)") + (c.expand ? "true" : "false") + R"(,"matchWidthOrHeight":)" +
                                       std::to_string(c.match) + R"(}],"children":[
      {"name":"Panel","scale":[)" + std::to_string(c.panel_scale) + "," + std::to_string(c.panel_scale) +
                                       R"(,1],"components":[{"type":"RectTransform",)" + c.panel + R"(}],
       "children":[{"name":"Item","components":[{"type":"RectTransform",)" + c.item + R"(}]}]}]}]})");
  test::TestGame g(a.root());
  // The device is set before the load, so the first layout already sees this screen. The insets go
  // in as top first and bottom third.
  g.engine().device().screen_width = c.screen_w;
  g.engine().device().screen_height = c.screen_h;
  g.engine().device().safe_area = {c.top, 0, c.bottom, 0};
  g.load(1);
  g.frame();
  // The path leads from the root, and the frame above has run, so the canvas has been laid out for
  // the device just set.
  expect_rect(rect_of(g.engine(), g.find("Canvas/Panel/Item")), c.want, c.name);
  // The canvas object itself always covers the screen.
  expect_rect(rect_of(g.engine(), g.find("Canvas")),
              {0, 0, static_cast<float>(c.screen_w), static_cast<float>(c.screen_h)}, "canvas");
}

// Scale first, then place. At 540 × 960 the factor is 0.5, so the 200 × 100 item becomes 100 × 50
// around (270, 480). In landscape, matching height gives 1080 / 1920 = 0.5625 and a width of
// 112.5; halfway, 1.7778 and 0.5625 cancel to 1. The panel scaled by 2 grows about its centre to x
// 140..940, y 560..1360, and its item to 200 × 200 at that top right corner. On the 2400 high
// phone matching height gives 1.25, so 200 becomes 250, while expanding keeps the smaller factor,
// 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        LayoutCase{"point_centre", 1080, 1920, 0, kFull, 1, kCentre200, {440, 910, 640, 1010}},
        LayoutCase{"point_bottom_left_offset", 1080, 1920, 0, kFull, 1, kBottomLeft, {10, 1850, 110, 1900}},
        LayoutCase{"point_top_right_pivot", 1080, 1920, 0, kFull, 1, kTopRight, {970, 20, 1070, 70}},
        LayoutCase{"stretch_margins", 1080, 1920, 0, kFull, 1, kMargins, {20, 50, 1060, 1870}},
        LayoutCase{"stretch_width_bottom_bar", 1080, 1920, 0, kFull, 1,
                   R"("anchorMin":[0,0],"anchorMax":[1,0],"pivot":[0.5,0],"sizeDelta":[0,200])",
                   {0, 1720, 1080, 1920}},
        LayoutCase{"top_left_pivot_offset", 1080, 1920, 0, kFull, 1,
                   R"("anchorMin":[0,1],"anchorMax":[0,1],"pivot":[0,1],"anchoredPosition":[30,-40],"sizeDelta":[300,100])",
                   {30, 40, 330, 140}},
        LayoutCase{"half_screen_centre", 540, 960, 0, kFull, 1, kCentre200, {220, 455, 320, 505}},
        LayoutCase{"half_screen_top_right", 540, 960, 0, kFull, 1, kTopRight, {485, 10, 535, 35}},
        LayoutCase{"half_screen_stretch", 540, 960, 0, kFull, 1, kMargins, {10, 25, 530, 935}},
        LayoutCase{"landscape_match_height", 1920, 1080, 1, kFull, 1, kCentre200,
                   {903.75f, 511.875f, 1016.25f, 568.125f}},
        LayoutCase{"landscape_match_width", 1920, 1080, 0, kFull, 1, kBottomLeft,
                   {17.7778f, 955.5556f, 195.5556f, 1044.4444f}},
        LayoutCase{"landscape_match_between", 1920, 1080, 0.5f, kFull, 1, kCentre200, {860, 490, 1060, 590}},
        LayoutCase{"inside_a_panel", 1080, 1920, 0, kBox400, 1, kInset10, {350, 770, 730, 1150}},
        LayoutCase{"hung_below_the_panel_corner", 1080, 1920, 0, kBox400, 1,
                   R"("anchorMin":[1,0],"anchorMax":[1,0],"pivot":[0,1],"sizeDelta":[100,50])",
                   {740, 1160, 840, 1210}},
        LayoutCase{"panel_scaled_about_its_pivot", 1080, 1920, 0, kBox400, 2,
                   R"("anchorMin":[1,1],"anchorMax":[1,1],"pivot":[1,1],"sizeDelta":[100,100])",
                   {740, 560, 940, 760}},
        LayoutCase{"half_screen_inside_a_panel", 540, 960, 0, kBox400, 1, kInset10, {175, 385, 365, 575}},
        // A notch of 120 px and a home bar of 80: the UI is laid out in the 1080 × 1920 between.
        LayoutCase{"safe_area_top_right", 1080, 2120, 1, kFull, 1, kTopRight, {970, 140, 1070, 190}, 120, 80},
        LayoutCase{"safe_area_bottom_left", 1080, 2120, 1, kFull, 1, kBottomLeft, {10, 1970, 110, 2020}, 120, 80},
        LayoutCase{"safe_area_centre", 1080, 2120, 1, kFull, 1, kCentre200, {440, 1030, 640, 1130}, 120, 80},
        // A full-bleed backdrop reaches the screen's edges; a full-bleed bar at the top reaches
        // up under the notch, its own size below the safe area's edge.
        LayoutCase{"safe_area_full_bleed_backdrop", 1080, 2120, 1, kFull, 1,
                   R"("anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0],"fullBleed":true)", {0, 0, 1080, 2120}, 120,
                   80},
        LayoutCase{"safe_area_full_bleed_top_bar", 1080, 2120, 1, kFull, 1,
                   R"("anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1],"sizeDelta":[0,200],"fullBleed":true)",
                   {0, 0, 1080, 320}, 120, 80},
        // Below a panel that does not fill the safe area, full bleed reaches only the panel.
        LayoutCase{"full_bleed_inside_a_panel", 1080, 2120, 1, kBox400, 1,
                   R"("anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0],"fullBleed":true)",
                   {340, 880, 740, 1280}, 120, 80},
        // A 20:9 phone: matched to the height the reference layout runs off the sides; expanded
        // it keeps its size and gains room above and below.
        LayoutCase{"tall_phone_matched_to_the_height", 1080, 2400, 1, kFull, 1, kCentre200, {415, 1137.5f, 665, 1262.5f}},
        LayoutCase{"tall_phone_expanded", 1080, 2400, 1, kFull, 1, kCentre200, {440, 1150, 640, 1250}, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The factor blends the ratios screen / reference of width and height. The blend is made on their
// logarithms, so at 0.5 it is the square root of their product.
TEST(CanvasScale, FollowsTheMatchFactorAndTheScreen) {
  const eng::Vec2 ref{1080, 1920};
  EXPECT_FLOAT_EQ(eng::canvas_scale_factor(1080, 1920, ref, 0), 1);
  // Both ratios are 0.5 here, so the match value of 0.3 makes no difference.
  EXPECT_FLOAT_EQ(eng::canvas_scale_factor(540, 960, ref, 0.3f), 0.5f);
  EXPECT_FLOAT_EQ(eng::canvas_scale_factor(1920, 1080, ref, 0), 1920.0f / 1080);
  EXPECT_FLOAT_EQ(eng::canvas_scale_factor(1920, 1080, ref, 1), 1080.0f / 1920);
  // Half way in log space: a twice-wide screen and a twice-tall one get the same factor.
  EXPECT_FLOAT_EQ(eng::canvas_scale_factor(2160, 1920, ref, 0.5f), eng::canvas_scale_factor(1080, 3840, ref, 0.5f));
}

// ---------------------------------------------------------------- a menu to press

// Canvas "Top" (sortingOrder 1) comes first in the file but draws over "Canvas".
const char* kMenu = R"({"objects":[
  {"name":"Top","components":[{"type":"Canvas","sortingOrder":1}],"children":[
    {"name":"Toast","components":[{"type":"RectTransform","anchorMin":[0,1],"anchorMax":[0,1],"pivot":[0,1],
                                    "sizeDelta":[200,100]},{"type":"Image"}]}]},
  {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
    {"name":"Back","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
                                 {"type":"Image"}]},
    {"name":"Play","components":[{"type":"RectTransform","sizeDelta":[400,200]},{"type":"Image"},
       {"type":"Button","onClick":[{"target":"Score","type":"Counter","op":"Add","arg":5},
                                   {"target":"Score","type":"Counter","op":"SetLabel","arg":"five"},
                                   {"target":"Score","type":"Counter","op":"SetSpeed","arg":2}]}],
     "children":[{"name":"Badge","components":[{"type":"RectTransform","anchorMin":[1,1],"anchorMax":[1,1],
                                                 "sizeDelta":[80,80]},{"type":"Image"}]}]},
    {"name":"Veil","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,1],"sizeDelta":[0,0]},
                                 {"type":"Image","raycastTarget":false}]},
    {"name":"Popup","active":false,"components":[{"type":"RectTransform","sizeDelta":[600,600]},{"type":"Image"},
       {"type":"Button","onClick":[{"target":"Score","type":"Counter","op":"Bump"}]}]},
    {"name":"Pad","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,0],"pivot":[0.5,0],
                                 "sizeDelta":[0,400]},
       {"type":"HoldArea","onPress":[{"target":"Score","type":"Counter","op":"Hold","arg":true}],
                          "onRelease":[{"target":"Score","type":"Counter","op":"Hold","arg":false},
                                       {"target":"Score","type":"Counter","op":"Bump"}]}]}
  ]},
  {"name":"Score","components":[{"type":"Counter"}]}
]})";

// Play: x 340..740, y 860..1060. Badge: x 700..780, y 820..900. Pad: y 1520..1920. Toast: 0..200 × 0..100.
class Menu : public ::testing::Test {
 protected:
  // Counter has to be known before the load, because the menu's bindings name it. The frame runs
  // before the tests press or hit anything, and score points into the loaded scene, so it is good
  // only while that scene lives.
  void SetUp() override {
    assets.write("scenes/01-menu.json", kMenu);
    game = std::make_unique<test::TestGame>(assets.root());
    add_counter(game->engine());
    game->load(1);
    game->frame();
    score = game->find("Score")->get_component<Counter>();
  }
  // The dash stands for no hit, which lets the tests compare misses and hits as plain strings.
  std::string hit(float x, float y) {
    eng::UiHit h = eng::ui_hit_test(game->engine(), x, y);
    return h ? h.node().object->name() : "-";
  }
  // This only queues the event; buttons and hold areas react when the next frame runs its input
  // step. Coordinates are screen pixels with y down.
  void pointer(eng::PointerEvent::Kind k, float x, float y) { game->engine().input().push_pointer({k, x, y}); }
  // A press and a release, each in its own frame.
  void tap(float x, float y, float up_x, float up_y) {
    // The release has its own position, so a test can slide off a button or onto one between the
    // two frames.
    pointer(eng::PointerEvent::Down, x, y);
    game->frame();
    pointer(eng::PointerEvent::Up, up_x, up_y);
    game->frame();
  }
  void tap(float x, float y) { tap(x, y, x, y); }

  // Declared before the game so that the asset folder outlives it.
  test::FixtureAssets assets;
  std::unique_ptr<test::TestGame> game;
  Counter* score = nullptr;
};

TEST_F(Menu, HitTestingFindsTheTopMostShownRaycastTarget) {
  // Veil comes after Play and covers the whole canvas, so it would win here if its raycastTarget
  // were not false.
  EXPECT_EQ(hit(540, 960), "Play") << "the veil over it is no raycast target";
  EXPECT_EQ(hit(100, 1000), "Back");
  // The point lies outside Play's own rect, which ends at x 740 and begins at y 860, so Badge is
  // found by its own rect and not through its parent.
  EXPECT_EQ(hit(770, 830), "Badge") << "a child over its parent";
  // Back also covers this point. Top wins by its sortingOrder of 1, although it stands earlier in
  // the file.
  EXPECT_EQ(hit(100, 50), "Toast") << "the canvas of higher sorting order on top";
  EXPECT_EQ(hit(2000, 50), "-") << "off screen";
  // A label's events go to the button it sits on.
  eng::UiHit badge = eng::ui_hit_test(game->engine(), 770, 830);
  // control() is an index into the hit's nodes, or -1 when neither the object hit nor a parent
  // takes presses. The assertion stops the test before a negative index is used below.
  ASSERT_GE(badge.control(), 0);
  EXPECT_EQ((*badge.nodes)[badge.control()].object->name(), "Play");
  EXPECT_EQ(eng::ui_hit_test(game->engine(), 100, 1000).control(), -1);

  // Shown, hidden and moved take effect at once, within the frame.
  game->find("Canvas/Popup")->set_active(true);
  // Popup is a later sibling than Play and covers x 240..840, y 660..1260, so it takes the point
  // as soon as it is active, with no frame in between.
  EXPECT_EQ(hit(540, 960), "Popup");
  game->find("Canvas/Popup")->set_active(false);
  EXPECT_EQ(hit(540, 960), "Play");
  // Positive y moves up, so the centre goes from 960 to 460 on screen and the old place shows Back
  // again.
  game->find("Canvas/Play")->get_component<eng::RectTransform>()->set_anchored_position({0, 500});
  EXPECT_EQ(hit(540, 960), "Back");
  EXPECT_EQ(hit(540, 460), "Play");
  // A field written directly shows from the next frame on.
  game->find("Canvas/Play")->get_component<eng::RectTransform>()->anchoredPosition = {0, 0};
  // Unlike the setter above, a plain write to the field tells the layout nothing, so this frame is
  // needed before the check.
  game->frame();
  EXPECT_EQ(hit(540, 960), "Play");
  // Hiding a canvas takes its children out of hit testing too, while the other canvas stays as it
  // was.
  game->find("Canvas")->set_active(false);
  EXPECT_EQ(hit(540, 960), "-");
  EXPECT_EQ(hit(100, 50), "Toast");
  // A destroyed object is gone from the layout once it is freed.
  game->scene().destroy(game->find("Top"));
  game->frame();
  // Canvas is still hidden from the step above, so with Top gone nothing is left at this point,
  // not even Back.
  EXPECT_EQ(hit(100, 50), "-");
}

TEST_F(Menu, LocateFindsShownUiObjectsByNameOrPath) {
  // The result is optional: a position when the object is shown, empty otherwise.
  auto at = [&](const std::string& n) { return eng::locate_ui(game->engine(), n); };
  // The position is the centre of the rect: Play spans 340..740 and 860..1060, which gives (540,
  // 960).
  EXPECT_EQ(at("Play"), std::make_pair(540.0f, 960.0f));
  EXPECT_EQ(at("Badge"), std::make_pair(740.0f, 860.0f));
  // A path may start at any parent, so its last part is enough as long as the names follow each
  // other directly.
  EXPECT_EQ(at("Play/Badge"), at("Badge"));
  EXPECT_EQ(at("Canvas/Play/Badge"), at("Badge"));
  EXPECT_FALSE(at("Top/Badge")) << "a path must match the object's own parents";
  EXPECT_FALSE(at("Popup")) << "hidden";
  EXPECT_FALSE(at("Score")) << "not under a canvas";
  EXPECT_FALSE(at("/Play"));
  EXPECT_FALSE(at(""));
  game->find("Canvas/Popup")->set_active(true);
  EXPECT_EQ(at("Popup"), std::make_pair(540.0f, 960.0f));
  game->engine().device().screen_width = 540;
  game->engine().device().screen_height = 960;
  // Half the screen halves the scale: (740, 860) becomes (370, 430). No frame runs in between, so
  // the lookup must lay out afresh when the device's size has changed.
  EXPECT_EQ(at("Badge"), std::make_pair(370.0f, 430.0f)) << "the new screen size at once";
}

TEST_F(Menu, AButtonClicksOnPressAndReleaseOverItRunningItsBindings) {
  // One click runs the three bindings of Play. The speed binding gives a whole number in the JSON,
  // which is accepted for a float.
  tap(540, 960);
  EXPECT_EQ(score->total, 5);
  EXPECT_EQ(score->label, "five");
  EXPECT_FLOAT_EQ(score->speed, 2);
  auto clicks = game->events_of("click");
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0]["path"], "Canvas/Play");

  // This point is outside Play's rect, so the click can reach the button only by way of its child.
  tap(770, 830);  // on its badge
  EXPECT_EQ(score->total, 10);
  // A click needs both ends on the same button, so neither of these two taps may add to the total.
  tap(540, 960, 100, 1000);  // slid off before the release
  tap(100, 1000, 540, 960);  // pressed elsewhere
  EXPECT_EQ(score->total, 10);
  // Press and release inside one frame still make a click.
  pointer(eng::PointerEvent::Down, 540, 960);
  pointer(eng::PointerEvent::Up, 545, 965);
  game->frame();
  EXPECT_EQ(score->total, 15);

  // A button that is not interactable swallows the press; nothing below it clicks.
  game->find("Canvas/Popup")->set_active(true);
  // Popup lies over Play at this point, so a press that fell through it would raise the total to
  // 20.
  game->find("Canvas/Popup")->get_component<eng::Button>()->interactable = false;
  tap(540, 960);
  EXPECT_EQ(score->bumps, 0);
  EXPECT_EQ(score->total, 15);
  // Hidden between press and release: no click.
  game->find("Canvas/Popup")->get_component<eng::Button>()->interactable = true;
  // The frame between press and hiding matters: the press must land while Popup is still shown.
  // The release then falls on Play, which was not pressed and so must not click either.
  pointer(eng::PointerEvent::Down, 540, 960);
  game->frame();
  game->find("Canvas/Popup")->set_active(false);
  pointer(eng::PointerEvent::Up, 540, 960);
  game->frame();
  EXPECT_EQ(score->bumps, 0);
  EXPECT_EQ(score->total, 15);
  // The three clicks are the one on Play, the one on its badge and the one within a single frame.
  // Refused presses leave no event.
  EXPECT_EQ(game->events_of("click").size(), 3u);
}

TEST_F(Menu, PressingOneButtonAndReleasingOverAnotherClicksNeither) {
  // Popup moved above Play: x 240..840, y 160..760; Play stays at y 860..1060.
  game->find("Canvas/Popup")->get_component<eng::RectTransform>()->set_anchored_position({0, 500});
  game->find("Canvas/Popup")->set_active(true);
  // These two make sure the buttons no longer overlap; otherwise the taps below would hit one
  // button twice and prove nothing.
  ASSERT_EQ(hit(540, 460), "Popup");
  ASSERT_EQ(hit(540, 960), "Play");
  // Tried in both directions, so the result cannot depend on which button lies on top or comes
  // first in the file.
  tap(540, 960, 540, 460);
  tap(540, 460, 540, 960);
  EXPECT_EQ(score->total, 0);
  EXPECT_EQ(score->bumps, 0);
  EXPECT_TRUE(game->events_of("click").empty());
  // Each still clicks on its own.
  tap(540, 460);
  tap(540, 960);
  EXPECT_EQ(score->bumps, 1);
  EXPECT_EQ(score->total, 5);
}

TEST_F(Menu, AHoldAreaPressesOverItAndReleasesWhereverThePointerGoes) {
  // Pad has no Image, so a HoldArea takes presses by itself. The point is inside its strip of y
  // 1520..1920.
  pointer(eng::PointerEvent::Down, 540, 1700);
  game->frame();
  EXPECT_TRUE(score->held);
  // Unlike a button, the area owes a release to the press it accepted, wherever the pointer ends.
  // onRelease clears held and also calls Bump, so bumps counts releases.
  pointer(eng::PointerEvent::Up, 540, 300);  // far outside the pad
  game->frame();
  EXPECT_FALSE(score->held);
  EXPECT_EQ(score->bumps, 1);

  // The press lands on Back, so there is no hold to end and the count must stay at 1.
  tap(540, 300);  // never pressed on the pad: no release either
  EXPECT_EQ(score->bumps, 1);

  // Hidden while held: the release still reaches it, so what it started can stop.
  pointer(eng::PointerEvent::Down, 540, 1700);
  game->frame();
  EXPECT_TRUE(score->held);
  // The area is hidden after its press has been handled. If the release were looked up by position
  // alone, held would stay true.
  game->find("Canvas/Pad")->set_active(false);
  pointer(eng::PointerEvent::Up, 540, 1700);
  game->frame();
  EXPECT_FALSE(score->held);
  EXPECT_EQ(score->bumps, 2);
  auto holds = game->events_of("hold");
  // Two presses and two releases in turn; the tap that missed the pad leaves nothing. The
  // assertion guards the indexing below.
  ASSERT_EQ(holds.size(), 4u);
  EXPECT_EQ(holds[0]["value"], "press");
  EXPECT_EQ(holds[1]["value"], "release");
  EXPECT_EQ(holds[1]["path"], "Canvas/Pad");
}

// ---------------------------------------------------------------- bindings refused at load

struct BadBinding {
  const char* name;
  // A complete JSON list, brackets included, as it is pasted straight after the "components" key.
  const char* components;  // the components of object "Ctl" under the canvas
  const char* path;        // expected JSON path in the message
  // Part of the message is enough; it is searched for, not compared whole.
  const char* problem;
};

void PrintTo(const BadBinding& c, std::ostream* os) { *os << c.name; }

class BrokenBinding : public ::testing::TestWithParam<BadBinding> {};

TEST_P(BrokenBinding, IsALoadErrorNamingFilePathAndProblem) {
  const BadBinding& c = GetParam();
  test::FixtureAssets a;
  // A sound scene is loaded first, so there is something to remain in when the second one is
  // refused.
  a.write("scenes/01-good.json", R"({"objects":[{"name":"Good"}]})");
  // The order of the objects fixes the expected paths: Score is 0, Plain is 1, and Canvas with its
  // child Ctl is 2. Adding an object ahead of them would break the CTL prefix.
  a.write("scenes/02-bad.json", std::string(R"({"objects":[
      {"name":"Score","components":[{"type":"Counter"}]},
      {"name":"Plain"},
      {"name":"Canvas","components":[{"type":"Canvas"}],"children":[{"name":"Ctl","components":)") +
                                    c.components + "}]}]}");
  test::TestGame g(a.root());
  add_counter(g.engine());
  g.load(1);
  // The engine's own load is called here because it returns the errors for inspection.
  auto errors = g.engine().load_scene(2);
  ASSERT_FALSE(errors.empty()) << c.name;
  // The texts are joined, so a case does not depend on how many errors are reported or in which
  // order.
  std::string all;
  for (auto& e : errors) all += e.text() + "\n";
  // The closing colon and space pin the end of the path: an expected /onClick/0 does not match an
  // error at /onClick/0/arg.
  EXPECT_NE(all.find("02-bad.json: " + std::string(c.path) + ": "), std::string::npos) << all;
  EXPECT_NE(all.find(c.problem), std::string::npos) << all;
  // A frame is run before asking, so a scene change put off until then would show as well. The
  // index must still be that of the good scene.
  g.frame();
  EXPECT_EQ(g.engine().active_build_index(), 1);
}

// A macro rather than a constant, because the cases join it to the rest of the path as adjacent
// string literals.
#define CTL "/objects/2/children/0/components/0"
// A mistake in a value is reported at its key, as in /onClick/0/arg, while a missing argument has
// no key and is reported at the binding, /onClick/0. In arg_for_none the first binding is valid,
// so the path must count to /onRelease/1. The refused number for a bool shows that 1 does not pass
// as true. The last four cases break plain fields of RectTransform and Text instead of bindings.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenBinding,
    ::testing::Values(
        BadBinding{"unknown_type", R"([{"type":"Button","onClick":[{"target":"Score","type":"Countr","op":"Add","arg":1}]}])",
                   CTL "/onClick/0/type", "unknown component type \"Countr\""},
        BadBinding{"unknown_op", R"([{"type":"Button","onClick":[{"target":"Score","type":"Counter","op":"Sub","arg":1}]}])",
                   CTL "/onClick/0/op", "Counter has no operation \"Sub\" (it has: Add, Bump, Hold, SetLabel, SetSpeed)"},
        BadBinding{"text_for_int", R"([{"type":"Button","onClick":[{"target":"Score","type":"Counter","op":"Add","arg":"five"}]}])",
                   CTL "/onClick/0/arg", "Counter.Add takes an int, not \"five\""},
        BadBinding{"number_for_bool", R"([{"type":"HoldArea","onPress":[{"target":"Score","type":"Counter","op":"Hold","arg":1}]}])",
                   CTL "/onPress/0/arg", "Counter.Hold takes a bool, not 1"},
        BadBinding{"fraction_for_int", R"([{"type":"Button","onClick":[{"target":"Score","type":"Counter","op":"Add","arg":1.5}]}])",
                   CTL "/onClick/0/arg", "takes an int, not 1.5"},
        BadBinding{"missing_arg", R"([{"type":"Button","onClick":[{"target":"Score","type":"Counter","op":"SetSpeed"}]}])",
                   CTL "/onClick/0", "Counter.SetSpeed takes a float: give \"arg\""},
        BadBinding{"arg_for_none", R"([{"type":"HoldArea","onRelease":[{"target":"Score","type":"Counter","op":"Bump"},
                                                                         {"target":"Score","type":"Counter","op":"Bump","arg":3}]}])",
                   CTL "/onRelease/1/arg", "Counter.Bump takes no argument"},
        BadBinding{"target_nowhere", R"([{"type":"Button","onClick":[{"target":"Scor","type":"Counter","op":"Bump"}]}])",
                   CTL "/onClick/0/target", "reference to nothing"},
        BadBinding{"target_without_the_component", R"([{"type":"Button","onClick":[{"target":"Plain","type":"Counter","op":"Bump"}]}])",
                   CTL "/onClick/0/target", "object \"Plain\" has no Counter component"},
        BadBinding{"no_op", R"([{"type":"Button","onClick":[{"target":"Score","type":"Counter"}]}])",
                   CTL "/onClick/0/op", "missing: the operation's name"},
        BadBinding{"unknown_key", R"([{"type":"Button","onClick":[{"target":"Score","type":"Counter","op":"Bump","when":1}]}])",
                   CTL "/onClick/0/when", "unknown key \"when\" of a binding"},
        BadBinding{"not_a_list", R"([{"type":"Button","onClick":{"target":"Score"}}])", CTL "/onClick", "expected a list"},
        BadBinding{"anchor_outside", R"([{"type":"RectTransform","anchorMin":[0,-0.5]}])", CTL "/anchorMin",
                   "between 0 and 1"},
        BadBinding{"anchors_crossed", R"([{"type":"RectTransform","anchorMin":[0.8,0],"anchorMax":[0.2,1]}])",
                   CTL "/anchorMax", "must not be left of or below anchorMin"},
        BadBinding{"vec2_malformed", R"([{"type":"RectTransform","pivot":[0.5]}])", CTL "/pivot",
                   "expected a list of two numbers"},
        BadBinding{"text_alignment", R"([{"type":"Text","alignment":"Middle"}])", CTL "/alignment",
                   "expected one of: UpperLeft"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef CTL

// Both fields of one component are wrong, and both must be reported: checking goes on after the
// first error, so an author sees them together.
TEST(CanvasFields, AreCheckedAtLoad) {
  test::FixtureAssets a;
  a.write("scenes/01-bad.json",
          R"({"objects":[{"name":"C","components":[{"type":"Canvas","matchWidthOrHeight":1.5,"referenceResolution":[0,1920]}]}]})");
  test::TestGame g(a.root());
  auto errors = g.engine().load_scene(1);
  std::string all;
  for (auto& e : errors) all += e.text() + "\n";
  EXPECT_NE(all.find("/objects/0/components/0/matchWidthOrHeight: must be between 0"), std::string::npos) << all;
  EXPECT_NE(all.find("/objects/0/components/0/referenceResolution: both sizes must be above 0"), std::string::npos)
      << all;
}

// A template copy that replaces a button's bindings runs only the replacement.
TEST(Bindings, AnOverrideOnATemplateCopyReplacesTheTemplatesList) {
  test::FixtureAssets a;
  // The scene refers to the template by its file name, "ok", but the copy carries the object name
  // from inside it, which is why it is found as Canvas/Ok.
  a.write("templates/ok.json", R"({"name":"Ok","components":[{"type":"RectTransform"},
      {"type":"Button","onClick":[{"target":"Score","type":"Counter","op":"Add","arg":1}]}]})");
  // The replacement is longer than the template's list, four bindings against one, so leftovers
  // and merging by position would both show in the sums.
  a.write("scenes/01-x.json", R"({"objects":[{"name":"Score","components":[{"type":"Counter"}]},
      {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
        {"template":"ok","components":[{"type":"Button","onClick":[
            {"target":"Score","type":"Counter","op":"Add","arg":10},{"target":"Score","type":"Counter","op":"Add","arg":20},
            {"target":"Score","type":"Counter","op":"Add","arg":30},{"target":"Score","type":"Counter","op":"Bump"}]}]}]}]})");
  test::TestGame g(a.root());
  add_counter(g.engine());
  g.load(1);
  // The button is clicked directly, without pointer or frame, as only the bindings matter here.
  g.find("Canvas/Ok")->get_component<eng::Button>()->click();
  auto* score = g.find("Score")->get_component<Counter>();
  // 10 + 20 + 30 = 60. A total of 61 would mean the template's own binding had run as well.
  EXPECT_EQ(score->total, 60);
  EXPECT_EQ(score->bumps, 1);
}

// ---------------------------------------------------------------- scripts

class ScriptedClicks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The button turns itself off when clicked: a second click must do nothing.
    assets.write("scenes/00-ui.json", R"({"objects":[
      {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
        {"name":"Panel","components":[{"type":"RectTransform","anchorMin":[0,0],"anchorMax":[1,0.5],"sizeDelta":[0,0]}],
         "children":[
          {"name":"Once","components":[{"type":"RectTransform","sizeDelta":[300,120]},{"type":"Image"},
             {"type":"Button","onClick":[{"target":"Once","type":"Button","op":"SetInteractable","arg":false}]}]}]},
        {"name":"Hidden","active":false,"components":[{"type":"RectTransform"},{"type":"Button"}]}]}]})");
  }

  // Runs the headless app on a script and appends the trace's records to the caller's vector. The
  // exit status is returned, not checked, because one test expects a failure.
  int run(const std::string& script_text, std::vector<nlohmann::json>& trace) {
    std::string script = (dir / "s.txt").string(), out = (dir / "trace.jsonl").string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the app opens the script.
    std::ofstream(script) << script_text;
    app::CommonOptions common;
    common.assets_dir = assets.root();
    common.data_dir = (dir / "data").string();
    // A fixed seed and no network keep runs alike, so a test can rely on exact frame numbers.
    common.seed = 1;
    common.offline = true;
    app::HeadlessOptions opts;
    opts.script = script;
    opts.trace = out;
    int status = app::run_headless(common, opts);
    std::ifstream in(out);
    std::string line;
    // The trace holds one JSON record per line. Empty lines are skipped because parse throws on
    // empty input.
    while (std::getline(in, line))
      if (!line.empty()) trace.push_back(nlohmann::json::parse(line));
    return status;
  }

  // dir is initialised from tmp, so tmp has to be declared first. It also keeps the folder alive
  // for the length of the test.
  test::TempDir tmp{"ui"};
  fs::path dir = tmp.path();
  test::FixtureAssets assets;
};

TEST_F(ScriptedClicks, ClickByNameGoesThroughTheInputStepToTheButton) {
  std::vector<nlohmann::json> trace;
  // Script lines are a time in seconds and a command. The second click uses the full path and
  // reaches the same button, which by then is no longer interactable.
  ASSERT_EQ(run("0.1 click Once\n0.5 click Canvas/Panel/Once\n1.0 quit\n", trace), 0);
  std::vector<nlohmann::json> clicks;
  for (auto& e : trace)
    if (e["ev"] == "click") clicks.push_back(e);
  ASSERT_EQ(clicks.size(), 1u) << "the first click turned the button off";
  EXPECT_EQ(clicks[0]["path"], "Canvas/Panel/Once");
  // At 60 frames a second, 0.1 s is frame 6. The event carries the frame of the release, so it
  // shows that the click went through press and release and did not call the button directly.
  EXPECT_EQ(clicks[0]["f"], 7) << "pressed in frame 6, released in the next";
}

TEST_F(ScriptedClicks, AHiddenObjectCannotBeClickedByName) {
  std::vector<nlohmann::json> trace;
  // The script has no quit line: the click that cannot be carried out ends the run itself, with
  // status 2 instead of 0.
  EXPECT_EQ(run("0.1 click Hidden\n", trace), 2);
  for (auto& e : trace) EXPECT_NE(e["ev"], "click");
  // back() on an empty vector is undefined, so the test stops here if nothing was traced. The last
  // record must give the reason for the end.
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back()["reason"], "error");
}

}  // namespace
