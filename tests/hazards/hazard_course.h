// A flat test course for the hazards: the real templates, clips and sounds, the hub (lives),
// the runner standing at x = 0 on a long floor, a waypoint and a target per segment, and
// the hurdles and zombie groups each test brings.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "core/game_manager.h"
#include "hazards/animation1.h"
#include "hazards/zombie.h"
#include "hazards/zombie_point.h"
#include "runner/player.h"
#include "runner/player_mover.h"
#include "screens/ui_manager.h"
#include "support/test_game.h"

namespace hazards_test {

class Course {
 public:
  // `hurdles`: the children of "Hurdles" (JSON objects, comma-separated); `extra`: further
  // root objects (zombie groups "zp0" and "zp1", markers). Segment 0 runs from x = 0 to the
  // target at x = 60, segment 1 from x = 70 to x = 120.
  Course(const std::string& hurdles, const std::string& extra, uint64_t seed = 7) {
    namespace fs = std::filesystem;
    for (const char* dir : {"templates", "clips", "sounds"})
      for (auto& e : fs::directory_iterator(test::real_assets() + "/" + dir))
        assets.copy_real(std::string(dir) + "/" + e.path().filename().string());
    std::string groups = extra.find("\"zp1\"") == std::string::npos ? R"({"name":"Zp1","id":"zp1"},)" : "";
    if (extra.find("\"zp0\"") == std::string::npos) groups += R"({"name":"Zp0","id":"zp0"},)";
    assets.write("scenes/01-hazards.json", R"({"scene":"hazards","include":["hub"],"objects":[
      {"name":"Floor","tag":"Floor","position":[50,-0.5,0],"components":[
        {"type":"BoxCollider","size":[240,1,40]},
        {"type":"BoxCollider","isTrigger":true,"size":[240,0.3,40],"center":[0,0.55,0]}]},
      {"name":"W0","id":"w0"},{"name":"W1","id":"w1","position":[70,0,0]},
      {"name":"T0","id":"t0","tag":"Target","position":[60,1.2,0],"components":[
        {"type":"BoxCollider","isTrigger":true,"size":[0.6,2.4,3]},{"type":"Target"}]},
      {"name":"T1","id":"t1","tag":"Target","position":[120,1.2,0],"components":[
        {"type":"BoxCollider","isTrigger":true,"size":[0.6,2.4,3]},{"type":"Target"}]},
      {"name":"RagDolls","id":"ragdolls"},
      {"name":"Hurdles","id":"hurdles","children":[)" +
                               hurdles + R"(]},
      )" + groups + extra + (extra.empty() ? "" : ",") +
                               R"(
      {"name":"PlayerRoot","position":[-2.75,0,0],"components":[{"type":"PlayerMover",
        "targets":["t0","t1"],"wayPoints":["w0","w1"],"hurdles":"hurdles","ragDollPrefab":["ragdoll"],
        "TPosParent":"ragdolls","zomiesPoint":["zp0","zp1"]}],
       "children":[{"template":"runner","position":[2.75,0,0]}]}
    ]})");
    game = std::make_unique<test::TestGame>(assets.root(), seed);
    game->load(1);
    game->frame();
    mover = game->component<PlayerMover>();
    ui = game->component<UIManager>();
    runner = game->find("PlayerRoot/Runner");
    player = runner ? runner->get_component<Player>() : nullptr;
  }

  eng::GameObject* find(const std::string& path) const { return game->find(path); }
  template <class T>
  T* get(const std::string& path) const {
    eng::GameObject* o = game->find(path);
    return o ? o->get_component<T>() : nullptr;
  }
  void run_for(double seconds) { game->run_until(game->now() + seconds); }

  test::FixtureAssets assets;
  std::unique_ptr<test::TestGame> game;
  PlayerMover* mover = nullptr;
  UIManager* ui = nullptr;
  eng::GameObject* runner = nullptr;
  Player* player = nullptr;
};

}  // namespace hazards_test
