// Particles fall under the fraction of world gravity their system asks for.
#include <gtest/gtest.h>

#include "platform/anim/particles.h"
#include "support/test_game.h"

namespace {

// How far one still particle falls in `seconds` under `gravity` (absent: the default).
float fallen(std::optional<float> gravity, double seconds) {
  test::FixtureAssets assets;
  std::string g = gravity ? ", \"gravity\": " + std::to_string(*gravity) : "";
  assets.write("scenes/01-fx.json", R"({"objects":[{"name":"Fx","position":[0,10,0],"components":[
    {"type":"ParticleSystem","burst":1,"velocity":[0,0,0],"spread":[0,0,0],"lifetime":10)" + g + R"(}]}]})");
  test::TestGame game(assets.root());
  game.load(1);
  game.frame();
  auto* fx = game.component<eng::ParticleSystem>();
  fx->play();
  game.run_until(seconds);
  EXPECT_EQ(fx->particles().size(), 1u);
  return fx->particles().empty() ? 0 : 10 - fx->particles()[0].pos.y;
}

TEST(Particles, GravityIsAFractionOfTheWorlds) {
  // In one second a free fall at 9.81 covers 4.9 units; the air's drag takes a little off.
  const float world = fallen(std::nullopt, 1.0);
  EXPECT_GT(world, 3.8f) << "the default is the world's gravity";
  EXPECT_LT(world, 4.95f) << "not ten times the world's gravity";
  struct Case {
    float gravity, share;
  };
  for (Case c : {Case{1, 1}, Case{0.5f, 0.5f}, Case{0, 0}, Case{2, 2}})
    EXPECT_NEAR(fallen(c.gravity, 1.0), world * c.share, 0.02f) << "gravity " << c.gravity;
}

}  // namespace
