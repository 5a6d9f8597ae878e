#include "runner/course_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/physics/physics.h"
#include "platform/scene/scene.h"
#include "runner/player_mover.h"

namespace {

std::string num(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  std::string s = b;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

struct Piece {
  const eng::GameObject* obj;
  float begin, end, top;
};

// The floor pieces of the scene along x: every object tagged "Floor" with a solid box.
std::vector<Piece> floor_pieces(const eng::Scene& scene) {
  std::vector<Piece> out;
  for (const auto& o : scene.objects()) {
    if (o->tag() != "Floor") continue;
    for (const auto& c : o->components()) {
      auto* box = dynamic_cast<const eng::BoxCollider*>(c.get());
      if (!box || box->isTrigger) continue;
      const eng::Vec3 p = o->position();
      const eng::Vec3 s = o->lossy_scale();
      const float half = std::fabs(box->size.x * s.x) / 2, cx = p.x + box->center.x * s.x;
      out.push_back({o.get(), cx - half, cx + half, p.y + box->center.y * s.y + std::fabs(box->size.y * s.y) / 2});
      break;
    }
  }
  std::sort(out.begin(), out.end(), [](const Piece& a, const Piece& b) { return a.begin < b.begin; });
  return out;
}

}  // namespace

float jump_reach(float forward, float up, bool running, float mass, float run_speed, float drop) {
  constexpr float g = 9.81f, kLanding = 1.0f;
  const float vx = forward / mass, vy = up / mass, run = running ? run_speed : 0.0f;
  const float disc = vy * vy + 2 * g * drop;
  if (disc < 0) return 0;  // never gets that high
  const float t = (vy + std::sqrt(disc)) / g;  // time to come down to the landing height
  if (t <= kLanding) return (vx + run) * t;
  // Past the landing call the runner drops from where it is (its height then, at rest).
  const float y1 = vy * kLanding - g * kLanding * kLanding / 2;  // height at the call, above the start
  const float rest = std::sqrt(std::max(0.0f, 2 * (y1 + drop) / g));
  return (vx + run) * kLanding + run * rest;
}

void check_course_can_be_run(PlayerMover& m, const eng::TypeInfo::Report& report) {
  const size_t segments = m.targets.size();
  auto name = [](const eng::ObjectRef& r) { return r ? r->name() : std::string("(null)"); };
  for (size_t i = segments; i < m.wayPoints.size(); ++i)
    report("wayPoints/" + std::to_string(i),
           name(m.wayPoints[i]) + " has no target: the course lists " + std::to_string(segments) +
               " targets, and a waypoint's segment ends at its target (the runner would stand there for good)");

  // The targets in the order the runner runs to them, each with its waypoint at or before it.
  const eng::GameObject* last = nullptr;
  for (size_t i = 0; i < segments; ++i) {
    const eng::GameObject* t = m.targets[i].get();
    if (!t) continue;  // said by the reference checks
    const std::string field = "targets/" + std::to_string(i);
    const float x = t->position().x;
    if (last && x < last->position().x) {
      report(field, t->name() + " (x " + num(x) + ") lies behind " + last->name() + " (x " + num(last->position().x) +
                        "), the target before it: the course runs along +x, its targets in the order listed");
    } else if (i < m.wayPoints.size() && m.wayPoints[i] && m.wayPoints[i]->position().x > x) {
      report("wayPoints/" + std::to_string(i), m.wayPoints[i]->name() + " (x " + num(m.wayPoints[i]->position().x) +
                                                   ") lies past its target " + t->name() + " (x " + num(x) +
                                                   "): a segment runs from its waypoint along +x to its target");
    }
    last = t;
  }

  // Gaps in the floor no jump carries the runner over.
  // The runner as loaded (nothing is live yet: the tag is looked up among all objects).
  const eng::GameObject* runner = nullptr;
  for (const auto& o : m.scene().objects())
    if (o->tag() == "Player") {
      runner = o.get();
      break;
    }
  float mass = 1, radius = 0;
  if (runner) {
    if (auto* rb = runner->get_component<eng::RigidBody>()) mass = rb->mass;
    if (auto* cap = runner->get_component<eng::CapsuleCollider>()) radius = cap->radius;
  }
  if (mass <= 0) return;
  std::vector<Piece> pieces = floor_pieces(m.scene());
  float covered_to = 0;
  const Piece* prev = nullptr;
  for (const Piece& p : pieces) {
    if (prev && p.begin > covered_to) {
      const float gap = p.begin - covered_to;
      float reach = 0;
      for (const PlayerMover::Launch& l : {PlayerMover::kLeap, PlayerMover::kFlagHop, PlayerMover::kHop})
        reach = std::max(reach, jump_reach(l.forward, l.up, l.running, mass, PlayerMover::kRunSpeed, prev->top - p.top));
      if (gap > reach + 2 * radius)
        report("wayPoints", "a gap of " + num(gap) + " in the floor between " + prev->obj->name() + " (ends at x " +
                                num(covered_to) + ") and " + p.obj->name() + " (begins at x " + num(p.begin) +
                                "): no jump of the runner carries it farther than " + num(reach + 2 * radius));
    }
    if (!prev || p.end > covered_to) {
      covered_to = p.end;
      prev = &p;
    }
  }
}
