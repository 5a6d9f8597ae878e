// The course's markers: waypoint platforms, segment targets and landing zones, each reacting
// to the runner's contacts.
#pragma once
#include "platform/object/reflection.h"

// On each waypoint platform: is the runner standing on a platform?
class WayPoint : public eng::Component {
 public:
  void on_trigger_enter(const eng::Contact& c) override;
  bool hears_contact_with(std::string_view tag) const override { return tag == "Player"; }
  void on_trigger_exit(const eng::Contact& c) override;
  void on_collision_enter(const eng::Contact& c) override;
};

// On each segment's end marker: time to hop to the next platform (once per scene).
class Target : public eng::Component {
 public:
  int targetNo = 0;
  void on_trigger_enter(const eng::Contact& c) override;
  bool hears_contact_with(std::string_view tag) const override { return tag == "Player"; }
  bool spent() const { return once; }

 private:
  bool once = false;
};

// On landing zones: the runner has landed.
class Force : public eng::Component {
 public:
  bool forceLeft = false;
  void on_trigger_enter(const eng::Contact& c) override;
  bool hears_contact_with(std::string_view tag) const override { return tag == "Player"; }
};

void register_course_markers(eng::Registry& r);
