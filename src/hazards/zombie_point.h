// A zombie group: its zombies wait hidden until the runner enters the group's trigger volume,
// and a restart of the runner's segment puts them back, hidden again.
#pragma once
#include "core/game_calls.h"
#include "platform/object/reflection.h"

class ZombiePoint : public eng::Component, public RestartResets {
 public:
  // Where every zombie of a group stands after a reset, in the group's local space.
  static constexpr eng::Vec3 kResetPosition{-3.8f, 0.2f, 0.0f};

  // The runner entering the group's volume shows every zombie and sets the runner running.
  void on_trigger_enter(const eng::Contact& c) override;
  bool hears_contact_with(std::string_view tag) const override { return tag == "Player"; }
  // Puts the group's zombies back at their start places, hidden.
  void Reset() override;
};

void register_zombie_point(eng::Registry& r);
