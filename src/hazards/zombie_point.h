// A zombie group: its zombies wait hidden until the runner enters the group's area.
#pragma once
#include "platform/object/reflection.h"

class ZombiePoint : public eng::Component {
 public:
  // Puts the group's zombies back at their start places, hidden.
  void Reset();
};

void register_zombie_point(eng::Registry& r);
