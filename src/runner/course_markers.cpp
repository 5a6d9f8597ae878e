/*
 * Passes the runner's contacts on to the one PlayerMover, which is looked up anew at each contact.
 * Waypoints keep its isOnWayPoint, targets start the hop into the next segment, and landing zones
 * ground the runner.
 */
#include "runner/course_markers.h"

#include "runner/moving_platform.h"
#include "runner/player_mover.h"

namespace {
// Is the runner in a segment before the last one?
bool before_last_segment(const PlayerMover& m) { return m.index < static_cast<int>(m.targets.size()) - 1; }
}  // namespace

void WayPoint::on_trigger_enter(const eng::Contact& c) {
  if (c.tag() != "Player") return;
  if (auto* m = PlayerMover::Instance()) m->isOnWayPoint = true;
}

void WayPoint::on_trigger_exit(const eng::Contact& c) {
  if (c.tag() != "Player") return;
  // In the last segment the flag stays as it is, so a press there can still leap after the
  // platform is left. With 3 targets the test passes for index 0 and 1, not 2.
  if (auto* m = PlayerMover::Instance(); m && before_last_segment(*m)) m->isOnWayPoint = false;
}

void WayPoint::on_collision_enter(const eng::Contact& c) {
  if (c.tag() != "Player") return;
  if (auto* m = PlayerMover::Instance(); m && before_last_segment(*m)) m->isOnWayPoint = true;
}

void Target::on_trigger_enter(const eng::Contact& c) {
  if (c.tag() != "Player" || once) return;
  // Set before the segment test, so a touch in the last segment spends the marker too, without a
  // hop.
  once = true;
  if (auto* m = PlayerMover::Instance(); m && before_last_segment(*m)) m->Reached_To_Distination();
}

void Force::on_trigger_enter(const eng::Contact& c) {
  if (c.tag() != "Player") return;
  if (auto* m = PlayerMover::Instance()) m->Change_Animation_Type(true);
}

void register_course_markers(eng::Registry& r) {
  r.add<WayPoint>("WayPoint");
  r.add<Target>("Target").field("targetNo", &Target::targetNo);
  r.add<Force>("Force").field("forceLeft", &Force::forceLeft);
  register_moving_platform(r);
}
