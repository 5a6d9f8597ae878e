/*
 * Runs a level from count-down to finish. Outside the menu, the first frame starts a one-second
 * tick that, after its last step, either raises gameStart or hands over to the tutorial.
 * Completion and game over lower the flag before telling the hub, reached through a context handle
 * that may be null. The score crosses scenes in prevScore: Completed() stores it there and the
 * next controller's first frame reads it back.
 */
#include "core/game_manager.h"

#include "core/keys.h"
#include "core/scene_map.h"
#include "platform/anim/particles.h"
#include "platform/scene/engine.h"

void GameManager::on_created() { instance = self_ref(this); }

void GameManager::on_first_frame() {
  gameStart = false;
  if (engine().active_build_index() != scene_map::kMenu) {
    invoke_repeating(&GameManager::Start_ComeDown, 0, 1);
    // Falls between the silent tick at 0 s and the first picture at 1 s, giving the hub step 0.
    invoke(&GameManager::Play_Bg, 0.5);
  }
  score = prevScore;
}

void GameManager::Play_Bg() {
  if (GameHub* ui = game_context().hub.get()) ui->Play_ComeDown(0);
}

// Called once a second, with index counting the calls: the one at 0 s only counts, those at 1, 2
// and 3 s show steps 1 to 3, and the one at 4 s ends the count-down.
void GameManager::Start_ComeDown() {
  engine().log().info("Called");
  if (index < 4) {
    if (index > 0) {
      if (GameHub* ui = game_context().hub.get()) ui->Play_ComeDown(index);
      if (comeDownObject)
        if (auto* img = comeDownObject->get_component<eng::Image>())
          if (index < static_cast<int>(comeDownImages.size())) img->set_sprite(comeDownImages[index]);
    }
    ++index;
    return;
  }
  auto& prefs = engine().prefs();
  // The tutorial takes the place of the start, once per saved progress. gameStart stays false and
  // index stays 4, so a further call finds the key at 1 and starts the run at once.
  if (engine().active_build_index() == scene_map::kFirstLevel && prefs.get_int(keys::FirstTime, keys::fallback::FirstTime) == 0) {
    if (GameHub* ui = game_context().hub.get()) ui->Show_Tutorial_Screen();
    prefs.set_int(keys::FirstTime, 1);
    cancel_invoke(&GameManager::Start_ComeDown);
    if (comeDownObject) comeDownObject->set_active(false);
    return;
  }
  gameStart = true;
  if (comeDownObject) comeDownObject->set_active(false);
  cancel_invoke(&GameManager::Start_ComeDown);
}

void GameManager::Level_Completed() {
  eng::GameObject* runner = scene().find_with_tag("Player");
  gameStart = false;
  if (FollowCamera* cam = game_context().camera.get()) cam->Completed_Level();
  if (GameHub* ui = game_context().hub.get()) ui->Level_Completed();
  // The effect is optional: camera and hub are already told, so a scene without PS still completes
  // its level.
  if (!PS) return;
  eng::ObjectRef fx = scene().instantiate(PS);
  if (!fx) return;
  // Placed first: playing emits the burst at once, where the copy stands.
  if (runner) {
    eng::Vec3 p = fx->position();
    fx->set_position({runner->position().x, p.y, runner->position().z});
  }
  if (auto* ps = fx->get_component_in_children<eng::ParticleSystem>()) ps->play();
}

void GameManager::Game_Over() {
  gameStart = false;
  if (GameHub* ui = game_context().hub.get()) ui->Game_Over();
}

void GameManager::Completed() { prevScore = score; }

void GameManager::Game_Start() {
  timeGamePlayed = 0;
  Reset_Game();
}

// Both must go to zero: a prevScore left standing would become the next scene's score.
void GameManager::Reset_Game() {
  score = 0;
  prevScore = 0;
}

eng::Routine GameManager::Reset_After(double seconds) {
  co_await eng::wait(seconds);
  Reset_Game();
}

void GameManager::ResetAfterASecond() { start_routine(Reset_After(2.0)); }

void GameManager::Update_Points(int p) { engine().prefs().set_int(keys::Points, p); }

void GameManager::Play_Game() {}

void register_game_manager(eng::Registry& r) {
  r.add<GameManager>("GameManager")
      .field("distance", &GameManager::distance)
      .field("timer", &GameManager::timer)
      .field("comeDownObject", &GameManager::comeDownObject)
      .field("comeDownImages", &GameManager::comeDownImages).sprites()
      .field("PS", &GameManager::PS)
      .field("score", &GameManager::score)
      .field("playerDistanceCovered", &GameManager::playerDistanceCovered)
      .field("points", &GameManager::points)
      .field("distanceCovered", &GameManager::distanceCovered)
      .field("PlayerNo", &GameManager::PlayerNo)
      .field("timeGamePlayed", &GameManager::timeGamePlayed)
      .check([](GameManager& g, const eng::TypeInfo::Report& report) {
        // A level's count-down shows pictures 1 to 3; the menu's controller has no display.
        if (!g.comeDownObject) return;
        if (!g.comeDownObject->get_component<eng::Image>())
          report("comeDownObject", "the count-down display needs an Image");
        // Steps 1 to 3 are used directly as list positions, so picture 0 is not shown and a list
        // of 3 has nothing for step 3.
        if (g.comeDownImages.size() < 4)
          report("comeDownImages", "needs at least 4 pictures, has " + std::to_string(g.comeDownImages.size()));
      })
      .op("Play_Bg", &GameManager::Play_Bg)
      .op("Start_ComeDown", &GameManager::Start_ComeDown)
      .op("Level_Completed", &GameManager::Level_Completed)
      .op("Game_Over", &GameManager::Game_Over)
      .op("Completed", &GameManager::Completed)
      .op("Game_Start", &GameManager::Game_Start)
      .op("Reset_Game", &GameManager::Reset_Game)
      .op("ResetAfterASecond", &GameManager::ResetAfterASecond)
      .op("Update_Points", &GameManager::Update_Points)
      .op("Play_Game", &GameManager::Play_Game);
}
