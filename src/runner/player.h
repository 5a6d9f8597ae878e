// On the runner itself: landing on the ground, the finish line (level completion, the dance,
// the saved level progress), the fall check, and the hit flag the hazards read and set.
#pragma once
#include "platform/object/reflection.h"
#include "runner/runner_types.h"

class Player : public eng::Component {
 public:
  bool once = false;
  ANIMATION_TYPE animationType = ANIMATION_TYPE::idle;
  bool playerAttacked = false;

  void on_enabled() override;
  void on_trigger_enter(const eng::Contact& c) override;
  void on_frame() override;
  void Dance();

 private:
  eng::ObjectRef player;
};

void register_player(eng::Registry& r);
