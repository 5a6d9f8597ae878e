// A zombie group: shows its zombies when the runner enters, hides them again on a reset.
#include "hazards/zombie_point.h"

#include "platform/anim/animation.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"

void ZombiePoint::on_trigger_enter(const eng::Contact& c) {
  if (c.tag() != "Player") return;
  // Each zombie shown here starts its run (a zombie already running goes on).
  const auto& kids = object().children();
  for (size_t i = 0; i < kids.size(); ++i) kids[i]->set_active(true);
  if (c.other)
    if (auto* a = c.other->get_component<eng::Animation>()) a->play("running1", eng::Animation::Mode::Exclusive);
}

void ZombiePoint::Reset() {
  const auto& kids = object().children();
  for (size_t i = 0; i < kids.size(); ++i) {
    kids[i]->set_local_position(kResetPosition);
    kids[i]->set_active(false);
  }
}

void register_zombie_point(eng::Registry& r) {
  r.add<ZombiePoint>("ZombiePoint")
      .check([](ZombiePoint& zp, const eng::TypeInfo::Report& report) {
        for (auto& c : zp.object().components())
          if (auto* col = dynamic_cast<eng::Collider*>(c.get()); col && col->isTrigger) return;
        report("", "a zombie group needs a trigger collider on its object: the runner entering it shows the zombies");
      })
      .op("Reset", &ZombiePoint::Reset);
}
