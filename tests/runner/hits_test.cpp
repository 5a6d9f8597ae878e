// Hits, lives and restarts on the first course: the rag doll, the life taken, the restart
// five seconds later on the segment's platform, game over and the extra life.
#include <gtest/gtest.h>

#include "ads/ads_caller_manager.h"
#include "core/game_manager.h"
#include "core/keys.h"
#include "runner/player.h"
#include "runner/player_mover.h"
#include "platform/render/render.h"
#include "screens/ui_manager.h"
#include "shop/model.h"
#include "support/test_game.h"

namespace {

class HitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.prefs().set_int(keys::FirstTime, 1);
    game.load(1);
    game.run_until(4.5);
    mover = game.component<PlayerMover>();
    ui = game.component<UIManager>();
    runner = game.find("PlayerRoot/Runner");
    ASSERT_TRUE(mover && ui && runner);
    ASSERT_TRUE(GameManager::gameStart);
  }
  size_t ragdolls() { return game.find("RagDolls")->children().size(); }
  std::string text(const std::string& path) { return game.find(path)->get_component<eng::Text>()->text; }
  bool shown(const std::string& path) { return game.find(path)->active_in_hierarchy(); }

  test::TestGame game;
  PlayerMover* mover = nullptr;
  UIManager* ui = nullptr;
  eng::GameObject* runner = nullptr;
};

TEST_F(HitsTest, AHurdleHitCostsALifeAndTheRunnerRestartsFiveSecondsLater) {
  // Move along first, so that the restart visibly puts the runner back.
  mover->isOnWayPoint = false;
  runner->set_position({3, 3, 0.5f});
  mover->Herdle_Collided();
  EXPECT_TRUE(mover->attcked);
  EXPECT_FALSE(runner->active_self());
  ASSERT_EQ(ragdolls(), 1u);
  EXPECT_NEAR(game.find("RagDolls")->children()[0]->position().x, 3, 1e-4);
  EXPECT_EQ(ui->lives, 2);
  EXPECT_EQ(text("Hub/Canvas/GameOnScreen/LivesLabel"), "2");
  double hit = game.now();
  game.run_until(hit + 4.9);
  EXPECT_FALSE(runner->active_self());
  game.run_until(hit + 5.0);
  EXPECT_TRUE(runner->active_self());
  EXPECT_FALSE(mover->attcked);
  EXPECT_FALSE(mover->movePlayer);
  EXPECT_TRUE(mover->isOnWayPoint);
  EXPECT_FALSE(runner->get_component<Player>()->playerAttacked);
  EXPECT_NEAR(runner->position().x, game.find("Course/WayPoint0")->position().x, 0.05);
  game.frame();
  EXPECT_EQ(ragdolls(), 0u) << "the restart clears the rag dolls";
  EXPECT_TRUE(GameManager::gameStart);
}

TEST_F(HitsTest, TheLastLifeEndsTheRunAndOneExtraLifeIsOffered) {
  for (int hit = 0; hit < 2; ++hit) {
    mover->Herdle_Collided();
    game.run_until(game.now() + 5.0);
  }
  mover->Herdle_Collided();
  EXPECT_EQ(ui->lives, 0);
  EXPECT_FALSE(GameManager::gameStart);
  EXPECT_TRUE(shown("Hub/Canvas/GameOverMenu") == false) << "the game-over screen waits 2 s";
  double over = game.now();
  game.run_until(over + 2.0);
  EXPECT_TRUE(shown("Hub/Canvas/GameOverMenu"));
  EXPECT_TRUE(shown("Hub/Canvas/GameOverMenu/GetLifePanel"));
  EXPECT_FALSE(shown("Hub/Canvas/GameOverMenu/RestartPanel"));
  // The offer counts down from 10 s in whole seconds.
  std::vector<std::string> texts;
  for (auto& e : game.events_of("text"))
    if (e["object"] == "TimerLabel" && (texts.empty() || texts.back() != e["value"])) texts.push_back(e["value"]);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "00:10");
  EXPECT_EQ(texts.back(), "00:08");

  // The video's reward: one life, the run goes on from the segment's platform.
  auto* ads = game.component<AdsCallerManager>();
  ASSERT_TRUE(ads);
  ui->Get_Reward_OnVideo();
  EXPECT_TRUE(ads->getFreeEnergy);
  ads->Reward_Player();
  EXPECT_EQ(ui->lives, 1);
  EXPECT_EQ(text("Hub/Canvas/GameOnScreen/LivesLabel"), "1");
  EXPECT_TRUE(GameManager::gameStart);
  EXPECT_TRUE(shown("Hub/Canvas/GameOnScreen"));
  EXPECT_FALSE(shown("Hub/Canvas/GameOverMenu"));
  EXPECT_TRUE(runner->active_self());

  // The offer's count-down still runs out, to the restart panel.
  game.run_until(over + 11);
  EXPECT_EQ(texts.size() > 0, true);
  EXPECT_TRUE(game.find("Hub/Canvas/GameOverMenu/RestartPanel")->active_self());
  EXPECT_FALSE(game.find("Hub/Canvas/GameOverMenu/GetLifePanel")->active_self());
  std::string last;
  for (auto& e : game.events_of("text"))
    if (e["object"] == "TimerLabel") last = e["value"];
  EXPECT_EQ(last, "00:00");

  // A second game over shows the restart panel at once, with no new offer.
  mover->Herdle_Collided();
  EXPECT_FALSE(GameManager::gameStart);
  EXPECT_TRUE(game.find("Hub/Canvas/GameOverMenu/RestartPanel")->active_self());
  EXPECT_FALSE(game.find("Hub/Canvas/GameOverMenu/GetLifePanel")->active_self());
  EXPECT_FALSE(ui->timerStarted);
}

TEST_F(HitsTest, AZombieTakesTheLifeAtOnceAndThrowsTheRagDollAfterPointFourSeconds) {
  ui->lives = 1;
  mover->Zombie_Attacked("attack", nullptr);
  EXPECT_EQ(ui->lives, 0);
  EXPECT_FALSE(GameManager::gameStart) << "the game over comes with the contact";
  EXPECT_TRUE(runner->active_self()) << "the attack clip plays first";
  double t = game.now();
  game.run_until(t + 0.38);
  EXPECT_TRUE(runner->active_self());
  game.run_until(t + 0.4);
  EXPECT_FALSE(runner->active_self());
  ASSERT_TRUE(mover->ragDoll);
  EXPECT_EQ(mover->ragDoll->parent(), nullptr) << "a zombie's rag doll is not under the hurdle dolls' parent";
  game.frame();
  // Thrown forward along the course: each limb got (60, 0, 0).
  for (const char* limb : {"Torso", "Head", "ArmL", "LegR"}) {
    auto* rb = mover->ragDoll->find_child(limb)->get_component<eng::RigidBody>();
    EXPECT_NEAR(rb->velocity().x, 60.0f / rb->mass, 0.05f) << limb;
  }
}

// The knocked-down runner stays where the player looks (the camera trails the hidden
// runner's last place) for the seconds until the restart, and keeps the runner's looks.
TEST_F(HitsTest, AZombiesThrowKeepsTheRagDollOnTheCourseAndInView) {
  game.prefs().set_int(keys::QuillbarTexture_Selected, 3);
  // Where the first zombies come out, on the first runway.
  mover->isOnWayPoint = false;
  runner->set_position({11, 0.1f, 0});
  game.run_until(game.now() + 0.3);
  const eng::Vec3 at = runner->position();
  mover->Zombie_Attacked("attack", nullptr);
  double t = game.now();
  game.run_until(t + 0.4);
  ASSERT_TRUE(mover->ragDoll);
  eng::GameObject* torso = mover->ragDoll->find_child("Torso");
  float far = 0, low = 1e9f;
  for (double s = 0.45; s < 4.9; s += 0.05) {
    game.run_until(t + s);
    eng::Vec3 p = torso->position();
    far = std::max(far, std::fabs(p.x - at.x) + std::fabs(p.z - at.z));
    low = std::min(low, p.y);
  }
  EXPECT_LT(far, 7.0f) << "thrown out of the camera's view";
  EXPECT_GT(low, at.y - 1.0f) << "fell off the course";
  EXPECT_GT(torso->position().x, at.x + 1.0f) << "thrown forward along the course";
  // The runner's looks: its shirt in the saved skin colour, its face and hair.
  auto* model = mover->ragDoll->get_component<Model>();
  ASSERT_TRUE(model);
  auto* runner_model = runner->get_component<Model>();
  ASSERT_TRUE(runner_model);
  const ModelColor& c = runner_model->colors.at(3);
  for (const char* part : {"Torso", "ArmL", "ArmR"}) {
    eng::Vec3 got = mover->ragDoll->find_child(part)->get_component<eng::MeshRenderer>()->materials().front().color;
    EXPECT_NEAR(got.x, c.r, 1e-6f) << part;
    EXPECT_NEAR(got.y, c.g, 1e-6f) << part;
    EXPECT_NEAR(got.z, c.b, 1e-6f) << part;
  }
  for (const char* part : {"Head/Hair", "Head/EyeL", "Head/EyeR", "Torso/Belt"}) {
    eng::GameObject* doll_part = mover->ragDoll->find_path(part);
    ASSERT_TRUE(doll_part) << part;
    eng::GameObject* own = runner->find_path(std::string("Body/") + part);
    ASSERT_TRUE(own) << part;
    EXPECT_EQ(doll_part->get_component<eng::MeshRenderer>()->color, own->get_component<eng::MeshRenderer>()->color) << part;
  }
}

}  // namespace

TEST_F(HitsTest, AFallPastMinusFiveEndsTheRunOnThatFrameAndNotBefore) {
  // Off the course, in the air: the runner falls freely.
  eng::GameObject& body = game.component<Player>()->object();
  body.set_position({body.position().x, 2.0f, body.position().z - 60.0f});
  float last_y = body.position().y;
  bool crossed = false;
  for (int f = 0; f < 600 && !crossed; ++f) {
    game.frame();
    const float y = body.position().y;
    ASSERT_LE(y, last_y + 1e-4f) << "still falling";
    last_y = y;
    crossed = y < -5.0f;
    EXPECT_EQ(GameManager::gameStart, !crossed) << "frame " << f << ", y " << y;
  }
  ASSERT_TRUE(crossed) << "the runner never fell past -5";
}
