// The loading screen's three dots, shown one after another in game time (so they stand still
// while the game is paused).
#pragma once
#include <vector>

#include "platform/object/reflection.h"

class LoadingDots : public eng::Component {
 public:
  std::vector<eng::ObjectRef> dots;  // the three dots, in order
  float timerTH = 0.2f;              // seconds between two steps

  void on_frame() override;
  // One step of the cycle none → one → two → three → none; any other pattern stays as it is.
  void Hiddd();

 private:
  float timer = 0;
};

void register_loading_dots(eng::Registry& r);
