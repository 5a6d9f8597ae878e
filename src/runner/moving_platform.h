// A course piece that moves on its own: a waypoint platform (or a runway) driven to and fro
// on one world axis, eased at both ends, without end — a lift the runner must leap from at
// the right height, or a platform it must reach while it is there. Needs a kinematic rigid
// body on the same object, so that the runner standing on it is carried.
#pragma once
#include <string>

#include "platform/object/reflection.h"

class MovingPlatform : public eng::Component {
 public:
  std::string axis = "y";  // the world axis it moves on: "x", "y" or "z"
  float moveTo = 0;        // the far end of its travel, as that axis's world coordinate
  float duration = 2;      // seconds from one end to the other (it turns at once, eased)
  float delay = 0;         // seconds before it first sets off: its phase against the hazards

  void on_first_frame() override;
};

void register_moving_platform(eng::Registry& r);
