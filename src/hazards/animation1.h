// Animated hurdles: sliding, swinging and spinning obstacles that knock the runner down.
#pragma once
#include "platform/object/reflection.h"

class Animation1 : public eng::Component {
 public:
  // Back to the starting pose, then the motion starts again (restarts call this).
  void Resume_Kinesa();
  void Stop_Kinesa();
};

void register_animation1(eng::Registry& r);
