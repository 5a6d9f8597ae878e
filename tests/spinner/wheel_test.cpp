// The lucky wheel on the main menu's "LuckySpinner" screen: the spin button's two conditions
// (ready and permitted) as a table of situations, the video permission and its counter, the
// prize at the pointer (the right balance and message, the segment recorded at the stop), the
// presentation cleared by a refused spin, one flying picture per stop, and a seed repeating a spin.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ads/ads_caller_manager.h"
#include "core/keys.h"
#include "energy/time_span_energy_bars.h"
#include "platform/scene/engine.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_transform.h"
#include "screens/ui_manager.h"
#include "spinner/detector.h"
#include "spinner/spinner.h"
#include "support/test_game.h"

namespace {

const char* kScreen = "Hub/Canvas/LuckyWheel/LuckySpinner";

// The menu with the wheel screen open.
struct Wheel {
  explicit Wheel(uint64_t seed = 7, int energy = -1) : game(test::real_assets(), seed) {
    game.prefs().set_int(keys::FirstTime, 1);
    if (energy >= 0) {
      // A store that has been running a while: a fill time of now, the given count.
      game.prefs().set_int(keys::EnergyBars, energy);
    }
    game.load(0);
    if (energy >= 0)
      game.prefs().set_string(keys::LastEnergyFillTime,
                              game.engine().time_text().format(game.engine().wall_clock()));
    game.frame();
    UIManager::Instance()->Show_LuckySpinner();
    game.frame();
    spinner = Spinner::Instance();
    detector = game.component<Detector>();
  }
  eng::GameObject* obj(const std::string& rel) { return game.find(std::string(kScreen) + "/" + rel); }
  bool shown(const std::string& rel) { return obj(rel)->active_in_hierarchy(); }
  int energy() { return game.prefs().get_int(keys::EnergyBars, -99); }
  float angle() { return obj("WheelHolder/Wheel")->local_euler().z; }
  void press_spin() { UIManager::Instance()->Spin_Btn(); }
  // Frames until the wheel stops (it must within 20 s).
  void until_stopped() {
    for (int i = 0; i < 1200 && spinner->spinning(); ++i) game.frame();
    ASSERT_FALSE(spinner->spinning());
  }
  void seconds(double s) {
    for (int i = 0; i < static_cast<int>(s * 60); ++i) game.frame();
  }
  std::string message() { return obj("RewardLayer/PrizeMessage")->get_component<eng::Text>()->text; }
  int sounds(const std::string& clip) {
    int n = 0;
    for (auto& e : game.events_of("sound"))
      if (e["clip"] == clip) ++n;
    return n;
  }

  test::TestGame game;
  Spinner* spinner = nullptr;
  Detector* detector = nullptr;
};

// ---------------------------------------------------------------- the spin button

struct PressCase {
  const char* name;
  int energy;                           // saved count before the screen opens
  std::function<void(Wheel&)> before;   // brings the wheel into the situation
  bool spins;                           // the press starts a spin
  bool offers_video;                    // the press shows the video offer
  int energy_after;
};

void PrintTo(const PressCase& c, std::ostream* os) { *os << c.name; }

class SpinPress : public ::testing::TestWithParam<PressCase> {};

TEST_P(SpinPress, StartsASpinOnlyWhenReadyAndPermitted) {
  const PressCase& c = GetParam();
  Wheel w(7, c.energy);
  ASSERT_TRUE(w.spinner && w.detector);
  c.before(w);
  const float angle = w.angle();
  const bool was_spinning = w.spinner->spinning();
  w.press_spin();
  w.game.frame();
  w.game.frame();
  if (c.spins) {
    EXPECT_TRUE(w.spinner->spinning());
    EXPECT_NE(w.angle(), angle);
  } else if (!was_spinning) {
    EXPECT_FALSE(w.spinner->spinning());
    EXPECT_FLOAT_EQ(w.angle(), angle) << "the wheel stands still";
  } else {
    // A press during a spin leaves the spin as it is: the same spin unpressed turns at the
    // same speed, stops at the same angle and pays the same segment.
    EXPECT_TRUE(w.spinner->spinning());
    Wheel twin(7, c.energy);
    c.before(twin);
    twin.game.frame();
    twin.game.frame();
    EXPECT_FLOAT_EQ(w.spinner->speed(), twin.spinner->speed());
    EXPECT_FLOAT_EQ(w.angle(), twin.angle());
    w.until_stopped();
    twin.until_stopped();
    EXPECT_FLOAT_EQ(w.angle(), twin.angle());
    ASSERT_TRUE(w.detector->lastTouchObject && twin.detector->lastTouchObject);
    EXPECT_EQ(w.detector->lastTouchObject->name(), twin.detector->lastTouchObject->name());
    EXPECT_EQ(w.game.prefs().get_int(keys::Cash, 0), twin.game.prefs().get_int(keys::Cash, 0));
    EXPECT_EQ(w.game.prefs().get_int(keys::QuillbarDiamond, 0), twin.game.prefs().get_int(keys::QuillbarDiamond, 0));
  }
  EXPECT_EQ(w.shown("WatchVideoButton"), c.offers_video);
  EXPECT_EQ(w.shown("VideoOffer"), c.offers_video);
  EXPECT_EQ(w.energy(), c.energy_after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpinPress,
    ::testing::Values(
        PressCase{"a_free_spin", 1, [](Wheel&) {}, true, false, 0},
        PressCase{"during_a_spin", 1, [](Wheel& w) { w.press_spin(); w.seconds(1); }, false, false, 0},
        PressCase{"in_the_pause_after_a_stop", 1,
                  [](Wheel& w) { w.press_spin(); w.until_stopped(); w.seconds(3.5); }, false, false, 0},
        PressCase{"after_the_pause_without_energy", 1,
                  [](Wheel& w) { w.press_spin(); w.until_stopped(); w.seconds(4.1); }, false, true, 0},
        PressCase{"without_permission", 0, [](Wheel&) {}, false, true, 0},
        PressCase{"on_a_watched_video_with_no_energy", 0, [](Wheel& w) { w.spinner->Video_Watched(); }, true, false, 0},
        // Energy left after a spin does not keep the permission: it comes back only with the
        // store's next refresh or a video.
        PressCase{"energy_left_after_a_spin", 5,
                  [](Wheel& w) { w.press_spin(); w.until_stopped(); w.seconds(4.1); }, false, true, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpinPress, ARefusedPressClearsThePresentationAndTheLetterSounds) {
  Wheel w(7, 1);
  w.press_spin();
  w.until_stopped();
  w.seconds(1.5);  // the picture has landed, the message is being typed
  const std::string partial = w.message();
  ASSERT_FALSE(partial.empty());
  ASSERT_TRUE(w.shown("RewardLayer/Shine"));
  w.seconds(3);  // ready again, with no energy left
  const int letters = w.sounds("letter_type");
  w.press_spin();
  w.game.frame();
  EXPECT_EQ(w.message(), "");
  EXPECT_FALSE(w.shown("RewardLayer/Shine"));
  EXPECT_FALSE(w.shown("RewardLayer/RewardDisc/RewardPicture"));
  w.seconds(2);
  EXPECT_EQ(w.sounds("letter_type"), letters) << "typing stopped";
  EXPECT_EQ(w.message(), "");
}

TEST(VideoPermission, EachWatchedVideoGrantsAndASpinResetsTheCount) {
  Wheel w(7, 0);
  EXPECT_FALSE(w.shown("SpinButton/FreeSpinBadge"));
  w.spinner->Video_Watched();
  EXPECT_EQ(w.spinner->watched_counter(), 0);
  w.spinner->Video_Watched();
  EXPECT_EQ(w.spinner->watched_counter(), -1);
  EXPECT_TRUE(w.shown("SpinButton/FreeSpinBadge"));
  w.press_spin();
  EXPECT_TRUE(w.spinner->spinning());
  EXPECT_EQ(w.spinner->watched_counter(), 1);
  EXPECT_EQ(w.energy(), 0);
  EXPECT_FALSE(w.shown("SpinButton/FreeSpinBadge"));
  // The video button asks for a wheel video; its reward is a spin.
  w.until_stopped();
  w.seconds(4.1);
  UIManager::Instance()->watchVideoForSpinnerBtn();
  auto* ads = AdsCallerManager::Instance();
  ASSERT_TRUE(ads);
  EXPECT_TRUE(ads->getLife);
  ads->Reward_Player();
  w.press_spin();
  EXPECT_TRUE(w.spinner->spinning());
}

// ---------------------------------------------------------------- the prize

TEST(Prize, TheStopPaysTheSegmentUnderThePointerOnceWithItsMessage) {
  Wheel w(11, 1);
  const int cash = 40;  // a balance of cash; no diamonds saved at all
  w.game.prefs().set_int(keys::Cash, cash);
  w.press_spin();
  w.until_stopped();
  eng::GameObject* won = w.detector->lastTouchObject.get();
  ASSERT_TRUE(won);
  const bool is_cash = won->tag() == "RewardCash";
  const std::string amount = won->children()[1]->get_component<eng::Text>()->text;
  w.seconds(6);  // flight, typing and the pause are over
  const int paid = std::stoi(amount);
  EXPECT_EQ(w.game.prefs().get_int(keys::Cash, -1), is_cash ? cash + paid : cash);
  EXPECT_EQ(w.game.prefs().get_int(keys::QuillbarDiamond, -1), is_cash ? -1 : paid);
  EXPECT_EQ(w.message(), "Congratulation you won " + amount + (is_cash ? " Cash!!" : " Diamonds!!"));
  // The segment under the pointer is the current one and the only one enlarged.
  for (eng::GameObject* seg : w.obj("WheelHolder/Wheel/Segments")->children()) {
    auto* rt = seg->children()[0]->get_component<eng::RectTransform>();
    EXPECT_EQ(rt->sizeDelta.x, seg == won ? 20 : 5) << seg->name();
  }
  // The balance label shows it.
  EXPECT_EQ(w.game.find("Hub/Canvas/Balances/CashLabel")->get_component<eng::Text>()->text,
            std::to_string(w.game.prefs().get_int(keys::Cash, 0)));
}

TEST(Prize, CashAndDiamondSegmentsPayTheirOwnKeyAndALateContactOnlyMovesThePreview) {
  struct Case {
    const char* segment;
    const char* key;
    int amount;
    const char* message;
  };
  const Case cases[] = {{"Cash100", keys::Cash, 100, "Congratulation you won 100 Cash!!"},
                        {"Diamond20", keys::QuillbarDiamond, 20, "Congratulation you won 20 Diamonds!!"}};
  for (const Case& c : cases) {
    Wheel w;
    eng::GameObject* segments = w.obj("WheelHolder/Wheel/Segments");
    eng::GameObject* seg = segments->find_child(c.segment);
    eng::GameObject* other = segments->find_child("Cash25");
    ASSERT_TRUE(seg && other);
    eng::Contact contact{seg, nullptr}, late{other, nullptr};
    w.detector->on_trigger_enter_2d(contact);  // the first contact is the one under the pointer at the start
    EXPECT_FALSE(w.detector->lastTouchObject) << c.segment;
    w.detector->on_trigger_enter_2d(contact);
    w.detector->SpinCompleted();
    w.detector->on_trigger_enter_2d(late);  // the wheel's last tiny turn, after the stop
    EXPECT_EQ(w.game.prefs().get_int(c.key, -1), c.amount) << c.segment;
    EXPECT_EQ(w.detector->message, c.message);
    EXPECT_EQ(w.obj("RewardLayer/RewardDisc/RewardAmount")->get_component<eng::Text>()->text, "25") << "the preview moved";
    w.seconds(5);
    EXPECT_EQ(w.message(), c.message) << "the grant's message is typed, not the late segment's";
  }
}

TEST(Prize, AnAmountThatIsNotANumberPaysNothing) {
  Wheel w;
  eng::GameObject* seg = w.obj("WheelHolder/Wheel/Segments")->find_child("Cash50");
  seg->children()[1]->get_component<eng::Text>()->set_text("fifty");
  eng::Contact contact{seg, nullptr};
  w.detector->on_trigger_enter_2d(contact);
  w.detector->on_trigger_enter_2d(contact);
  w.detector->SpinCompleted();
  w.seconds(3);
  EXPECT_EQ(w.game.prefs().get_int(keys::Cash, -1), -1);
  EXPECT_EQ(w.message(), "");
  EXPECT_TRUE(w.shown("RewardLayer/PrizeMessage"));
  bool warned = false;
  for (auto& e : w.game.events_of("log"))
    if (e["text"].get<std::string>().find("\"fifty\" is not a whole number") != std::string::npos) warned = true;
  EXPECT_TRUE(warned);
}

TEST(Prize, AnAmountWithBlanksAroundOrAPlusSignPaysItsNumber) {
  for (const char* text : {" 40 ", "+40", "\t+40\t"}) {
    Wheel w;
    eng::GameObject* seg = w.obj("WheelHolder/Wheel/Segments")->find_child("Cash50");
    seg->children()[1]->get_component<eng::Text>()->set_text(text);
    eng::Contact contact{seg, nullptr};
    w.detector->on_trigger_enter_2d(contact);
    w.detector->on_trigger_enter_2d(contact);
    w.detector->SpinCompleted();
    EXPECT_EQ(w.game.prefs().get_int(keys::Cash, -1), 40) << "\"" << text << "\"";
  }
}

TEST(Prize, EachStopFliesItsOwnPictureWhichGoesWhenItLands) {
  Wheel w;
  eng::GameObject* seg = w.obj("WheelHolder/Wheel/Segments")->find_child("Cash50");
  eng::Contact contact{seg, nullptr};
  w.detector->on_trigger_enter_2d(contact);
  w.detector->on_trigger_enter_2d(contact);
  eng::GameObject* box = w.obj("RewardLayer/FlightBox");
  w.detector->SpinCompleted();
  w.seconds(0.5);
  w.detector->SpinCompleted();
  w.game.frame();
  EXPECT_EQ(box->children().size(), 2u);
  EXPECT_EQ(w.detector->flying(), 2u);
  w.seconds(1.2);
  EXPECT_EQ(w.detector->flying(), 0u);
  EXPECT_TRUE(box->children().empty());
  EXPECT_TRUE(w.shown("RewardLayer/Shine"));
  EXPECT_TRUE(w.shown("RewardLayer/RewardDisc/RewardPicture"));
}

// Both wheels come to rest on the first frame whose speed falls below 0.1 degrees a frame,
// not earlier (where the segment under the pointer would be another).
TEST(SpinRampStop, IsTheFirstStepBelowATenth) {
  for (uint64_t seed : {7u, 11u, 15u}) {
    eng::Random rnd(seed);
    SpinRamp ramp;
    ramp.start(rnd, 5, 7, 20, 25);
    float before = ramp.rotSpeed;
    bool slowing = false;
    int steps = 0;
    while (!ramp.step(1.0f / 60) && steps < 100000) {
      slowing = slowing || ramp.deccelarate;
      before = ramp.rotSpeed;
      ++steps;
    }
    ASSERT_TRUE(slowing) << seed;
    EXPECT_LT(ramp.rotSpeed, 0.1f) << seed;
    EXPECT_GE(before, 0.1f) << seed << ": it should have stopped a step earlier";
    EXPECT_FALSE(ramp.accelarate || ramp.deccelarate) << seed;
  }
  // And the wheel on the screen stops there too.
  Wheel w(11, 1);
  w.press_spin();
  w.until_stopped();
  EXPECT_LT(w.spinner->speed(), 0.1f);
}

TEST(Prize, TheSameSeedSpinsTheSameWay) {
  auto spin = [](uint64_t seed) {
    Wheel w(seed, 1);
    w.press_spin();
    w.until_stopped();
    return std::make_pair(w.detector->lastTouchObject ? w.detector->lastTouchObject->name() : std::string("-"),
                          w.angle());
  };
  auto a = spin(21), b = spin(21);
  EXPECT_EQ(a.first, b.first);
  EXPECT_FLOAT_EQ(a.second, b.second);
  EXPECT_NE(a.first, "-");
}

}  // namespace
