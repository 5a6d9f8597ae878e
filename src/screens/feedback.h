// What the player feels besides the rules: a "GO!" as the run starts; on a hit a red flash,
// a small shake of the view and the lost heart popping; the clicks of buttons; the sounds of
// game over, of the extra-life offer and of balances that grow; a locked level's shake and
// what opens it; a pulsing "Tap to run" while the runner stands with the finger still down
// (a hop stops the run) or after a restart, until the next press; the run's controls put
// away while the runner dances at the finish.
// It watches the game's state each frame and changes nothing of it.
#pragma once
#include <string>
#include <vector>

#include "platform/object/reflection.h"
#include "platform/render/render.h"
#include "platform/store/preference_store.h"

namespace eng {
class HoldArea;
}  // namespace eng

class Feedback : public eng::Component {
 public:
  eng::ObjectRef goCue;          // the "GO!" picture, hidden
  eng::ObjectRef hitFlash;       // a red picture over the screen, hidden
  eng::ObjectRef heart;          // the lives icon
  eng::ObjectRef gameOverMenu;   // its showing plays gameOverSound
  eng::ObjectRef lifeOffer;      // its showing plays offerSound
  eng::ObjectRef tapCue;         // "Tap to run" on the hold area, hidden
  eng::ObjectRef holdArea;       // the hold area whose press ends the cue
  std::vector<eng::ObjectRef> runControls;  // hidden once the level is won
  eng::ObjectRef lockedHint;     // a text under a locked level's button: "Finish level N", hidden
  std::string clickSound = "click";
  std::string gameOverSound = "game_over";
  std::string offerSound = "life_offer";
  std::string rewardSound = "reward";
  std::string coinSound = "coin";
  std::string lockedSound = "locked";

  void on_created() override;
  void on_first_frame() override;
  void on_frame() override;

  // A level button that cannot be opened yet: it shakes, with the lock's sound.
  void Shake_Locked(eng::GameObject& button, int level = 0);

 private:
  void play(const std::string& clip);
  eng::Ref<eng::Camera> camera;  // the view that shakes, found at the first frame
  bool was_running = false;
  int lives = -1;
  int cash = 0, diamonds = 0;
  bool over_shown = false, offer_shown = false;
  float flash = 0;   // 1 at a hit, down to 0
  float shake = 0;   // 1 at a hit, down to 0
  double go_left = 0;  // seconds the "GO!" stays
  bool after_restart = false;  // the runner came back after a hit: the cue until a press
  bool was_attacked = false, was_pressed = false;
  double hint_left = 0;  // seconds the locked level's hint stays
  eng::StoreWatch balances_;  // the balances change only with a write
  // The hold area's press, found once per object named.
  const eng::GameObject* hold_of_ = nullptr;
  eng::Ref<eng::HoldArea> hold_;
};

void register_feedback(eng::Registry& r);
