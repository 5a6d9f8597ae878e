// Which kinematic bodies take part in a Bullet step. Only what a dynamic body (the runner, a
// rag doll's limbs) can reach is handed to Bullet; the rest is parked: out of Bullet's world,
// still moved by its tweens and steps, and tested here against what it may overlap (trigger
// pairs only: nothing out of a dynamic body's reach has a solid contact). A body comes back
// into Bullet at the pose it has then, a margin before anything dynamic can touch it. A body
// in Bullet that stands still sleeps there: Bullet neither refits its bounds nor tests its
// pairs with other sleepers, and what they touched stays touched.
#include <algorithm>

#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/physics/bullet_world.h"
#include "platform/physics/overlap.h"

namespace eng {

namespace {

// How far beyond the two bound spheres a kinematic body still counts as in reach of a dynamic
// one: a few steps of the fastest motion in the game (a limb thrown by a hit, a sliding bar).
constexpr float kReachMargin = 3.0f;
// How far a parked entry goes before the static objects near it are looked up again.
constexpr float kNearSlack = 2.0f;

float bound_radius(const btCollisionShape& shape, const btVector3& offset) {
  btVector3 center;
  btScalar radius = 0;
  shape.getBoundingSphere(center, radius);
  return (offset + center).length() + radius;
}

bool groups_meet(int a, int b) { return (collision_mask(a) & b) && (collision_mask(b) & a); }

// Does a component of `o` hear a contact with an object tagged `tag`?
bool hears(const GameObject& o, const std::string& tag) {
  for (const auto& c : o.components()) {
    const TypeInfo* t = c->type();
    if ((!t || (t->hooks & kHookContact)) && c->hears_contact_with(tag)) return true;
  }
  return false;
}

}  // namespace

float PhysicsWorld::Impl::reach_radius_of(const Entry& e) const {
  float r = 0;
  if (e.main_shape) r = std::max(r, bound_radius(*e.main_shape, btVector3(0, 0, 0)));
  for (auto& t : e.triggers) r = std::max(r, bound_radius(*t.shape, t.offset));
  return r;
}

bool PhysicsWorld::Impl::in_reach_at(const Entry& e, const Vec3& pos) const {
  for (const Entry* d : dynamic) {
    const float reach = e.reach_radius + d->reach_radius + kReachMargin;
    const Vec3 v = pos - d->pos;
    if (v.x * v.x + v.y * v.y + v.z * v.z <= reach * reach) return true;
  }
  return false;
}

bool PhysicsWorld::Impl::box_in_reach(const Entry& e, const Vec3& lo, const Vec3& hi) const {
  for (const Entry* d : dynamic) {
    const float reach = e.reach_radius + d->reach_radius + kReachMargin;
    const Vec3 n{std::clamp(d->pos.x, lo.x, hi.x), std::clamp(d->pos.y, lo.y, hi.y), std::clamp(d->pos.z, lo.z, hi.z)};
    const Vec3 v = n - d->pos;
    if (v.x * v.x + v.y * v.y + v.z * v.z <= reach * reach) return true;
  }
  return false;
}

void PhysicsWorld::Impl::set_awake(Entry& e, bool awake) {
  e.awake = awake;
  each_object(e, [&](btCollisionObject& co, int) { co.forceActivationState(awake ? DISABLE_DEACTIVATION : ISLAND_SLEEPING); });
}

void PhysicsWorld::Impl::park(Entry& e) {
  each_object(e, [&](btCollisionObject& co, int) {
    world->removeCollisionObject(&co);
    ++parked_objects;
  });
  e.parked = true;
  e.moved_step = step_no;  // its pairs are looked at here from now on
}

void PhysicsWorld::Impl::unpark(Entry& e) {
  sync_pose(e);
  e.parked = false;
  e.moved_step = step_no;
  if (e.main && e.main_in_world) {
    // Bullet takes a kinematic body's velocity from its last two poses: from a stale one it
    // would see a leap. Still for this step; moving again from the next, as it always did.
    auto* b = btRigidBody::upcast(e.main.get());
    b->setInterpolationWorldTransform(b->getWorldTransform());
    world->addRigidBody(b, e.main_group, collision_mask(e.main_group));
    --parked_objects;
  }
  for (auto& t : e.triggers) {
    world->addCollisionObject(t.co.get(), t.group, collision_mask(t.group));
    --parked_objects;
  }
  set_awake(e, true);
}

void PhysicsWorld::Impl::look_at_hearing() {
  const uint64_t listeners = GameObject::contact_listeners_revision();
  if (hearing_roster == roster_version && hearing_listeners == listeners) return;
  hearing_roster = roster_version;
  hearing_listeners = listeners;
  ++hearing_version;
  still_tags.clear();
  heard_tags.clear();
  everyone_hears = false;
  std::vector<Entry*> still;
  for (auto& up : entries) {
    Entry& x = *up;
    if (x.dead || x.mode == Mode::Dynamic) continue;
    look_at_ears(x);
    if (!x.ears_known) everyone_hears = true;
    still.push_back(&x);
    if (std::find(still_tags.begin(), still_tags.end(), x.tag) == still_tags.end()) still_tags.push_back(x.tag);
  }
  for (const std::string& tag : still_tags)
    for (Entry* x : still)
      if (hears_tag(*x, tag)) {
        heard_tags.push_back(tag);
        break;
      }
}

bool PhysicsWorld::Impl::work_out_deafness(Entry& e) {
  e.deaf_version = hearing_version;
  look_at_ears(e);
  // Heard by no static or kinematic entry, hearing none of them (itself counted: a little
  // cautious, never wrong).
  e.deaf = !everyone_hears && e.ears_known &&
           std::find(heard_tags.begin(), heard_tags.end(), e.tag) == heard_tags.end() &&
           std::none_of(still_tags.begin(), still_tags.end(), [&](const std::string& t) { return hears_tag(e, t); });
  return e.deaf;
}

const Vec3& PhysicsWorld::Impl::quiet_position(Entry& e, const GameObject& o) {
  // A world position follows from the local one and the parent's world pose alone; a parent
  // read since and not moved has the revision it had then.
  const GameObject* parent = o.parent();
  const bool same = e.reach_known && same_bits(o.local_position(), e.reach_local) && parent == e.reach_parent &&
                    (!parent || (!parent->world_stale() && parent->world_revision() == e.reach_parent_rev));
  if (!same) {
    e.reach_pos = o.position_before_turn();  // a turn that waits cannot move it
    e.reach_local = o.local_position();
    e.reach_parent = parent;
    e.reach_parent_rev = parent ? parent->world_revision() : 0;
    e.reach_known = true;
  }
  return e.reach_pos;
}

void PhysicsWorld::Impl::end_quiet(Entry& e) {
  if (!e.quiet) return;
  e.quiet = false;
  ++quiet_version;
  e.reach_known = false;
  if (GameObject* o = e.obj.get()) o->set_turn_unwatched(false);
}

void PhysicsWorld::Impl::wake(Entry& e) {
  end_quiet(e);
  GameObject* o = e.obj.get();
  if (o && !o->destroyed() && o->active_in_hierarchy() && &o->host() == &scene) push(e, step_dt);
}

void PhysicsWorld::Impl::settle_reach() {
  const bool statics_moved = static_moved_step == step_no;
  const bool unseen = !scene.services().poses_shown;
  look_at_hearing();
  for (Entry* e : kinematic) {
    if (e->quiet) {
      // Out of reach wherever a waiting move may have put it, or where it is: still quiet.
      const GameObject* o = e->obj.get();
      Vec3 lo, hi;
      if (o && deaf_to_the_still(*e) &&
          (o->waiting_move_bounds(lo, hi) ? !box_in_reach(*e, lo, hi) : !in_reach_at(*e, quiet_position(*e, *o))))
        continue;
      wake(*e);
    }
    const bool near = in_reach(*e);
    if (e->parked && near) {
      unpark(*e);
    } else if (!e->parked && !near) {
      bool jointed = false;
      for (auto& r : joints) jointed = jointed || (e->main && (r.ba == e->main.get() || r.bb == e->main.get()));
      if (!jointed) park(*e);
    }
    if (e->parked) {
      if (statics_moved) e->moved_step = step_no;
      if (deaf_to_the_still(*e)) {
        e->quiet = true;
        ++quiet_version;
        if (GameObject* o = e->obj.get(); o && unseen) o->set_turn_unwatched(true);
      }
      continue;
    }
    // Awake in the step after its last move too, so that Bullet's velocity of it comes to
    // rest (its last two poses the same) before it sleeps with that velocity.
    set_awake(*e, statics_moved || e->moved_step + 1 >= step_no);
  }
}

bool PhysicsWorld::Impl::live(const Entry& e) const {
  switch (e.mode) {
    case Mode::Dynamic: return true;
    case Mode::Static: return e.moved_step == step_no;
    case Mode::Kinematic: return e.parked ? e.moved_step == step_no : e.awake;
  }
  return true;
}

void PhysicsWorld::Impl::make_static_boxes() {
  static_boxes.clear();
  for (auto& up : entries) {
    Entry& e = *up;
    if (e.dead || e.mode != Mode::Static) continue;
    each_object(e, [&](btCollisionObject& co, int group) {
      StaticBox b{{}, {}, &co, group};
      touch_bounds(co, b.lo, b.hi);
      static_boxes.push_back(b);
    });
  }
  statics_dirty = false;
  ++statics_version;
}

PhysicsWorld::Impl::Entry* PhysicsWorld::Impl::entry_of(const btCollisionObject& co) const {
  const int i = co.getUserIndex();
  return i >= 0 && i < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(i)] : nullptr;
}

void PhysicsWorld::Impl::look_at_ears(Entry& e) {
  const uint64_t revision = GameObject::contact_listeners_revision();
  if (e.ears_revision == revision) return;
  e.ears_revision = revision;
  e.ears.clear();
  const GameObject* o = e.obj.get();
  e.ears_known = o != nullptr;
  e.tag = o ? o->tag() : std::string();
}

bool PhysicsWorld::Impl::hears_tag(Entry& e, const std::string& tag) {
  for (const auto& [t, answer] : e.ears)
    if (t == tag) return answer;
  const GameObject* o = e.obj.get();
  const bool answer = !o || hears(*o, tag);
  if (e.ears.size() < 8) e.ears.emplace_back(tag, answer);
  return answer;
}

bool PhysicsWorld::Impl::heard(Entry& a, Entry& b) {
  look_at_ears(a);
  look_at_ears(b);
  // Whatever cannot be looked at is tested as before.
  if (!a.ears_known || !b.ears_known) return true;
  return hears_tag(a, b.tag) || hears_tag(b, a.tag);
}

void PhysicsWorld::Impl::test_statics(Entry& p) {
  const btVector3 c = to_bt(p.pos);
  const uint64_t listeners = GameObject::contact_listeners_revision();
  if (p.near_version != statics_version || p.near_listeners != listeners ||
      (c - to_bt(p.near_center)).length2() > kNearSlack * kNearSlack) {
    // Near enough, and with someone on either side to hear a contact.
    p.near_statics.clear();
    const btScalar r = p.reach_radius + kNearSlack;
    for (size_t i = 0; i < static_boxes.size(); ++i) {
      const StaticBox& b = static_boxes[i];
      const btVector3 nearest(btClamped(c.x(), b.lo.x(), b.hi.x()), btClamped(c.y(), b.lo.y(), b.hi.y()),
                              btClamped(c.z(), b.lo.z(), b.hi.z()));
      if ((nearest - c).length2() > r * r) continue;
      Entry* s = entry_of(*b.co);
      if (!s || heard(p, *s)) p.near_statics.push_back(static_cast<uint32_t>(i));
    }
    p.near_center = p.pos;
    p.near_version = statics_version;
    p.near_listeners = listeners;
  }
  if (p.near_statics.empty()) return;
  each_object(p, [&](btCollisionObject& co, int group) {
    btVector3 lo, hi;
    bool bounds = false;
    for (uint32_t i : p.near_statics) {
      const StaticBox& b = static_boxes[i];
      if (!groups_meet(group, b.group)) continue;
      if (!bounds) {
        sync_pose(p);
        touch_bounds(co, lo, hi);
        bounds = true;
      }
      if (TestAabbAgainstAabb2(lo, hi, b.lo, b.hi)) test_trigger_pair(co, *b.co);
    }
  });
}

void PhysicsWorld::Impl::test_parked() {
  if (parked_objects == 0) return;
  if (statics_dirty) make_static_boxes();
  // The kinematic entries' bound spheres along x, for the pairs among them.
  auto before = [](const Span& a, const Span& b) { return a.lo < b.lo || (a.lo == b.lo && a.e->serial < b.e->serial); };
  // A quiet entry is heard by none of them: it takes no part.
  if (spans_version != lists_version || spans_quiet != quiet_version) {
    spans.clear();
    for (Entry* e : kinematic)
      if (!e->quiet) spans.push_back({e->pos.x - e->reach_radius, e->pos.x + e->reach_radius, e});
    std::sort(spans.begin(), spans.end(), before);
    spans_version = lists_version;
    spans_quiet = quiet_version;
  } else {
    // The same entries as last step, most where they were: an insertion sort moves the few
    // that overtook another (the order is total, so it is the order a full sort gives).
    for (Span& sp : spans) {
      sp.lo = sp.e->pos.x - sp.e->reach_radius;
      sp.hi = sp.e->pos.x + sp.e->reach_radius;
    }
    for (size_t i = 1; i < spans.size(); ++i)
      for (size_t j = i; j > 0 && before(spans[j], spans[j - 1]); --j) std::swap(spans[j], spans[j - 1]);
  }
  for (size_t i = 0; i < spans.size(); ++i) {
    Entry& p = *spans[i].e;
    const bool p_live = live(p);
    // Against the static objects: only a parked entry that moved can have met one.
    if (p.parked && p_live) test_statics(p);
    // Against the other kinematic entries whose spans begin before this one's ends; a pair of
    // two entries in Bullet is Bullet's.
    for (size_t j = i + 1; j < spans.size() && spans[j].lo <= spans[i].hi; ++j) {
      Entry& q = *spans[j].e;
      if (!p.parked && !q.parked) continue;
      if (!p_live && !live(q)) continue;
      const float reach = p.reach_radius + q.reach_radius + 0.01f;
      const Vec3 v = p.pos - q.pos;
      if (v.x * v.x + v.y * v.y + v.z * v.z > reach * reach) continue;
      if (!heard(p, q)) continue;
      sync_pose(p);
      sync_pose(q);
      each_object(p, [&](btCollisionObject& ca, int ga) {
        each_object(q, [&](btCollisionObject& cb, int gb) {
          if (groups_meet(ga, gb)) test_trigger_pair(ca, cb);
        });
      });
    }
  }
}

}  // namespace eng
