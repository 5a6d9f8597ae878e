// The frame's steps in the order written at the top of platform/scene/engine.h: one frame
// in which every step has something to do, each step's work noted as it happens, with what
// it sees of the others (a body Bullet moves, an object a tween moves).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/anim/tween.h"
#include "platform/physics/physics.h"
#include "support/test_game.h"

namespace {

struct Note {
  std::string what;
  float ball_y;    // the falling body's height as this step sees it
  float slider_x;  // the tweened object's x as this step sees it
};

// Notes every hook it gets into the shared list, with what it sees of the ball and slider.
struct Probe : eng::Component {
  std::vector<Note>* notes = nullptr;
  std::string label;
  eng::ObjectRef ball, slider;
  bool armed = false;  // notes only in the frame under test

  void note(const std::string& what) {
    if (!notes || !armed) return;
    notes->push_back({what + " " + label, ball ? ball->position().y : 0, slider ? slider->position().x : 0});
  }
  void on_first_frame() override { note("first_frame"); }
  void on_physics_step() override { note("physics_hook"); }
  void on_trigger_enter(const eng::Contact&) override { note("contact"); }
  void on_trigger_enter_2d(const eng::Contact&) override { note("trigger_2d"); }
  void on_frame() override { note("frame_hook"); }
  void on_after_frame() override { note("after_frame"); }
  void Op() { note("scheduled"); }
  ~Probe() override { note("freed"); }
};

const char* kScene = R"({"objects":[
  {"name":"Ball","position":[0,5,0],"components":[{"type":"RigidBody","mass":1},{"type":"SphereCollider","radius":0.5}]},
  {"name":"Gate","position":[20,0,0],"components":[{"type":"BoxCollider","isTrigger":true,"size":[2,20,2]}]},
  {"name":"Slider"},
  {"name":"Doomed"},
  {"name":"Canvas","components":[{"type":"Canvas"}],"children":[
    {"name":"Pointer","components":[{"type":"RectTransform","sizeDelta":[40,40]},{"type":"BoxCollider2D"}]},
    {"name":"Coin","active":false,"components":[{"type":"RectTransform","sizeDelta":[60,60]},{"type":"CircleCollider2D"}]}]}
]})";

TEST(FrameOrder, EachStepOfAFrameComesInTheWrittenOrder) {
  test::FixtureAssets assets;
  assets.write("scenes/01-order.json", kScene);
  // Before the game: the probes still note their end while the game goes.
  std::vector<Note> notes;
  test::TestGame game(assets.root());
  game.engine().registry().add<Probe>("Probe").op("Op", &Probe::Op);
  game.load(1);
  eng::GameObject* ball = game.find("Ball");
  eng::GameObject* slider = game.find("Slider");
  auto probe_on = [&](eng::GameObject* o, const std::string& label) {
    auto* p = static_cast<Probe*>(o->add_component(std::make_unique<Probe>()));
    p->notes = &notes;
    p->label = label;
    p->ball = ball->ref();
    p->slider = slider->ref();
    return p;
  };
  Probe* on_ball = probe_on(ball, "Ball");
  Probe* on_coin = probe_on(game.find("Canvas/Coin"), "Coin");
  Probe* on_doomed = probe_on(game.find("Doomed"), "Doomed");
  for (int i = 0; i < 3; ++i) game.frame();

  // Frames until one that runs a physics step (0.02 s steps in 1/60 s frames).
  for (int attempt = 0; attempt < 4; ++attempt) {
    notes.clear();
    // Set up before the frame: an object not yet started, a trigger moved onto the falling
    // ball, a 2D trigger shown over another, a tween begun, an operation due, an object to
    // destroy from its frame hook.
    eng::GameObject* late = game.scene().create_object("Late");
    Probe* on_late = probe_on(late, "Late");
    for (Probe* p : {on_ball, on_coin, on_doomed, on_late}) p->armed = true;
    game.find("Gate")->set_position(ball->position());
    game.find("Canvas/Coin")->set_active(true);
    game.scene().tweens().move(*slider, eng::Axis::X, 10, 1.0);
    on_ball->invoke("Op", 0);
    struct Doom : eng::Component {
      eng::ObjectRef target;
      void on_frame() override {
        if (target) scene().destroy(target.get());
        target = {};
      }
    };
    auto* doom = static_cast<Doom*>(game.find("Slider")->add_component(std::make_unique<Doom>()));
    doom->target = game.find("Doomed")->ref();
    game.frame();
    bool stepped = false;
    for (const Note& n : notes) stepped |= n.what == "physics_hook Ball";
    if (stepped) break;
    // No step in that frame: put everything back and try the next.
    for (Probe* p : {on_ball, on_coin, on_doomed, on_late}) p->armed = false;
    ASSERT_NE(game.find("Doomed"), nullptr) << "destroyed in a frame without a step; the case needs rework";
    game.find("Gate")->set_position({20, 0, 0});
    game.find("Canvas/Coin")->set_active(false);
    game.scene().tweens().stop_all(*slider);
    slider->set_position({0, 0, 0});
    game.scene().destroy(late);
    game.frame();
  }

  std::vector<std::string> order;
  for (const Note& n : notes) order.push_back(n.what);
  // 1 first-frame hooks (the coin's too: it was hidden until now); 3 physics-step hooks, the Bullet step, the contact reports, the 2D
  // trigger reports; 4 frame hooks (creation order), then the tweens; 5 the operations due;
  // 6 after-frame hooks; 7 destruction of what was marked.
  const std::vector<std::string> want{
      "first_frame Coin",  "first_frame Late",  "physics_hook Ball", "physics_hook Coin", "physics_hook Doomed", "physics_hook Late",
      "contact Ball",      "trigger_2d Coin",   "frame_hook Ball",   "frame_hook Coin",     "frame_hook Doomed",
      "frame_hook Late",   "scheduled Ball",    "after_frame Ball",  "after_frame Coin",    "after_frame Late",
      "freed Doomed"};
  ASSERT_EQ(order, want);
  auto at = [&](const std::string& what) {
    for (const Note& n : notes)
      if (n.what == what) return n;
    return Note{};
  };
  // The Bullet step falls between the step hooks and the contact reports.
  EXPECT_LT(at("contact Ball").ball_y, at("physics_hook Ball").ball_y);
  EXPECT_EQ(at("trigger_2d Coin").ball_y, at("contact Ball").ball_y);
  // The tween moves the slider after the frame hooks, before the operations due.
  EXPECT_EQ(at("frame_hook Late").slider_x, 0.0f);
  EXPECT_GT(at("scheduled Ball").slider_x, 0.0f);
  EXPECT_EQ(at("after_frame Ball").slider_x, at("scheduled Ball").slider_x);
}

}  // namespace
