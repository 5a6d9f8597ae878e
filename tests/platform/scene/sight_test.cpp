// Sight lines through gathered models: the world boxes that rule models out before the exact
// mesh-box test must never rule out one the exact test finds in the way, so every answer is
// the one of first_model_between over the whole scene (turned, scaled, mirrored and far-off
// models, segments grazing faces, edges and corners); and the finish view, which picks its
// place through them, sees a wall that stands between the ring and the runner.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/scene/sight.h"
#include "runner/camera_script.h"
#include "support/test_game.h"

namespace {

using eng::Vec3;

// A model's pose as a scene file gives it.
struct Pose {
  Vec3 position, rotation, scale, size, offset;
};

std::string vec(const Vec3& v) {
  std::ostringstream s;
  s.precision(9);
  s << "[" << v.x << ", " << v.y << ", " << v.z << "]";
  return s.str();
}

// Poses that stress the boxes: turned about odd axes, scaled unevenly and mirrored, off-centre
// meshes, long thin ones, far from the origin (where the floats are coarse), nested under a
// turned and scaled parent.
const Pose kPoses[] = {
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}},
    {{2, 1, -3}, {0, 37, 0}, {1, 1, 1}, {2, 0.5f, 1}, {0, 0, 0}},
    {{-1, 2, 4}, {23, 41, 67}, {1.5f, 0.4f, 2.2f}, {1, 1, 1}, {0.3f, -0.2f, 0.5f}},
    {{5, -2, 1}, {90, 0, 45}, {-1, 1, 2}, {0.6f, 3, 0.6f}, {0, 1.5f, 0}},
    {{0.5f, 0.5f, 0.5f}, {0, 0, 0}, {3, 3, 3}, {20, 0.05f, 0.2f}, {0, 0, 0}},
    {{1200, 3, -850}, {12, 200, 5}, {1, 2, 1}, {1, 1, 1}, {0, 0, 0}},
    {{-4000, 7, 9000}, {0, 45, 0}, {0.7f, 0.7f, 0.7f}, {4, 1, 0.3f}, {2, 0, 0}},
    {{3, 0, 3}, {179, -33, 91}, {0.02f, 5, 1}, {1, 1, 1}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 0, 1}, {0, 0, 0}},  // flat: a face only
};

class SightModelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ostringstream file;
    file << R"({"objects":[)";
    for (size_t i = 0; i < std::size(kPoses); ++i) {
      const Pose& p = kPoses[i];
      file << (i ? "," : "") << R"({"name":"M)" << i << R"(","position":)" << vec(p.position)
           << R"(,"rotation":)" << vec(p.rotation) << R"(,"scale":)" << vec(p.scale)
           << R"(,"components":[{"type":"MeshRenderer","size":)" << vec(p.size) << R"(,"offset":)" << vec(p.offset)
           << "}]}";
    }
    // A model under a turned, unevenly scaled parent.
    file << R"(,{"name":"Parent","position":[-2,1,2],"rotation":[10,70,-20],"scale":[2,0.5,1.5],"children":[)"
         << R"({"name":"Child","position":[0.5,1,-1],"rotation":[30,0,60],"components":[{"type":"MeshRenderer","size":[1,2,0.5],"offset":[0.2,0,0]}]}]})";
    file << "]}";
    assets.write("scenes/01-sight.json", file.str());
    game = std::make_unique<test::TestGame>(assets.root());
    game->load(1);
    game->frame();
  }

  // Segments near each model's mesh box: along faces, across edges and corners, through and
  // just past them, in the box's own space (so they graze exactly where the floats decide),
  // and a few long ones.
  std::vector<std::pair<Vec3, Vec3>> segments() {
    std::vector<std::pair<Vec3, Vec3>> out;
    std::mt19937 rng(25);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float nudges[] = {0.0f, 1e-7f, 1e-6f, 1e-5f, -1e-6f, 1e-3f};
    for (const eng::MeshRenderer* mr : game->scene().models()) {
      const eng::GameObject& o = mr->object();
      const Vec3 h{std::fabs(mr->size.x) * 0.5f, std::fabs(mr->size.y) * 0.5f, std::fabs(mr->size.z) * 0.5f};
      auto world = [&](const Vec3& local) { return o.transform_point(local + mr->offset); };
      for (int k = 0; k < 400; ++k) {
        // A point on the box's surface: one, two or three coordinates on a face (a face, an
        // edge, a corner), the others anywhere within.
        Vec3 p{unit(rng) * h.x, unit(rng) * h.y, unit(rng) * h.z};
        const int pinned = 1 + k % 3;
        for (int j = 0; j < pinned; ++j) {
          const int axis = (k / 3 + j) % 3;
          const float side = unit(rng) < 0 ? -1.0f : 1.0f;
          const float nudge = 1 + nudges[(k / 9) % std::size(nudges)];
          if (axis == 0) p.x = side * h.x * nudge;
          if (axis == 1) p.y = side * h.y * nudge;
          if (axis == 2) p.z = side * h.z * nudge;
        }
        // Through it along the surface, or from it outward, or a long line past it.
        Vec3 d{unit(rng), unit(rng), unit(rng)};
        if (k % 4 == 0) (k % 8 == 0 ? d.x : d.y) = 0;  // lying in a face's plane
        const float len = k % 5 == 0 ? 50.0f : 2.0f;
        out.push_back({world(p - d * len), world(p + d * len)});
        out.push_back({world(p), world(p + d)});
      }
    }
    for (int k = 0; k < 300; ++k) {
      Vec3 a{unit(rng) * 8, unit(rng) * 8, unit(rng) * 8}, b{unit(rng) * 8, unit(rng) * 8, unit(rng) * 8};
      out.push_back({a, b});
    }
    return out;
  }

  test::FixtureAssets assets;
  std::unique_ptr<test::TestGame> game;
};

TEST_F(SightModelsTest, AnswersAsTheExactTestOverTheWholeSceneForEverySegment) {
  const eng::SightModels all(game->scene(), {0, 0, 0}, 1e6f);
  ASSERT_EQ(all.size(), std::size(kPoses) + 1);
  int hits = 0;
  for (const auto& [a, b] : segments()) {
    const eng::MeshRenderer* want = eng::first_model_between(game->scene(), a, b);
    hits += want != nullptr;
    ASSERT_EQ(all.first_between(a, b), want) << "from " << vec(a) << " to " << vec(b);
  }
  EXPECT_GT(hits, 1000) << "the segments graze the models, most of them touching";
}

TEST_F(SightModelsTest, ModelsLeftOutOfABoxOrAFanAreThoseNoSegmentThereCanMeet) {
  const eng::SightModels all(game->scene(), {0, 0, 0}, 1e6f);
  eng::SightModels some;
  int kept_fewer = 0;
  for (const auto& [a, b] : segments()) {
    const eng::MeshRenderer* want = all.first_between(a, b);
    // The box around the segment's two ends, and a line it strays from by a little.
    all.within({std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
               {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}, some);
    ASSERT_EQ(some.first_between(a, b), want) << "within, from " << vec(a) << " to " << vec(b);
    kept_fewer += some.size() < all.size();
    // A fan from a to a body around a point near b (b at a corner of the body, or inside it).
    for (const Vec3& spread : {Vec3{0.3f, 0.2f, 0.4f}, Vec3{0, 0.5f, 0}, Vec3{2, 2, 2}}) {
      const Vec3 off{spread.x * (b.x > 0 ? 1.0f : -1.0f), -spread.y, spread.z * 0.5f};
      all.fan(a, b - off, spread, some);
      ASSERT_EQ(some.first_between(a, b), want) << "fan, from " << vec(a) << " to " << vec(b);
    }
  }
  EXPECT_GT(kept_fewer, 100) << "the boxes rule models out";
}

TEST_F(SightModelsTest, TheScenesModelsFollowObjectsAndComponentsComingAndGoing) {
  eng::Scene& scene = game->scene();
  const size_t before = scene.models().size();
  eng::GameObject* added = scene.create_object("Added");
  EXPECT_EQ(scene.models().size(), before) << "no model yet";
  added->add_component(game->engine().registry().find("MeshRenderer")->create());
  ASSERT_EQ(scene.models().size(), before + 1);
  EXPECT_EQ(&scene.models().back()->object(), added);
  // A second mesh on the same object is not a second model (the first one is the object's).
  added->add_component(game->engine().registry().find("MeshRenderer")->create());
  EXPECT_EQ(scene.models().size(), before + 1);
  // A destroyed object's model stays listed (marked) until the end of the frame, then goes.
  eng::GameObject* parent = game->find("Parent");
  scene.destroy(parent);
  game->frame();
  EXPECT_EQ(scene.models().size(), before) << "the added model in, the child's out";
  for (const eng::MeshRenderer* mr : scene.models()) EXPECT_NE(mr->object().name(), "Child");
  const eng::SightModels all(scene, {0, 0, 0}, 1e6f);
  EXPECT_EQ(all.size(), before);
}

// The finish view on a bare course: the runner, facing +x, on the ground with one blocker
// in the lines from the cheapest place of the ring (straight in front of the runner, 5.5 m
// out, 1.3 above its chest) to the runner: a wall across the middle of them, or a thin post
// by the runner's shoulder that cuts only the outermost line, to the edge of its width. The
// view must go elsewhere, with the runner in sight; without the blocker it takes that place.
struct Blocker {
  const char* name;
  const char* object;  // scene file text
};
class FinishViewSight : public ::testing::TestWithParam<Blocker> {};

TEST_P(FinishViewSight, ABlockerInTheLinesFromTheBestPlaceSendsTheViewElsewhere) {
  test::FixtureAssets assets;
  const Vec3 chest{0, 1.1f, 0}, best{5.5f, 2.4f, 0};
  assets.write("scenes/01-finish.json", std::string(R"({"objects":[
    {"name":"Main Camera","position":[-6,4,0],"components":[{"type":"CameraScript"}]},
    {"name":"Runner","tag":"Player","rotation":[0,90,0]},
    {"name":"Ground","position":[0,-0.5,0],"components":[{"type":"MeshRenderer","size":[40,1,40]}]},
    )") + GetParam().object + "]}");
  test::TestGame game(assets.root());
  game.load(1);
  game.frame();
  auto* cam = game.component<CameraScript>();
  eng::GameObject* runner = game.find("Runner");
  ASSERT_TRUE(cam && runner);
  const Vec3 facing = runner->forward();
  ASSERT_NEAR(facing.x, 1, 1e-4f);
  const Vec3 from = cam->object().position();
  const CameraScript::FinishView v = cam->choose_finish_view(runner->position(), facing, from, -1);
  EXPECT_LT(v.cost, 1000) << "a clear place is to be had";
  EXPECT_GT(eng::distance(v.position, best), 1.0f) << "the place behind the blocker was taken";
  // Nothing between the chosen place and the runner's chest, by the scene-wide test.
  EXPECT_EQ(eng::first_model_between(game.scene(), v.position, chest,
                                     [&](const eng::GameObject& o) { return &o == runner || &o == &cam->object(); }),
            nullptr);
  // Without the blocker that place is the one taken: the blocker alone sent the view away.
  game.find("Blocker")->set_active(false);
  const CameraScript::FinishView open = cam->choose_finish_view(runner->position(), facing, from, -1);
  EXPECT_LT(eng::distance(open.position, best), 1e-3f) << open.position.x << ", " << open.position.y << ", "
                                                       << open.position.z;
  EXPECT_EQ(open.cost, 0);
}

// The post: where the line from the place to 0.7 m beside the chest crosses x = 1 (z 0.573),
// 0.2 m short of the next line in.
const Blocker kBlockers[] = {
    {"Wall", R"({"name":"Blocker","position":[2.75,1.75,0],"components":[{"type":"MeshRenderer","size":[0.3,5,2.5]}]})"},
    {"Post", R"({"name":"Blocker","position":[1,1.5,0.573],"components":[{"type":"MeshRenderer","size":[0.06,3,0.06]}]})"},
};
INSTANTIATE_TEST_SUITE_P(Blockers, FinishViewSight, ::testing::ValuesIn(kBlockers),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
