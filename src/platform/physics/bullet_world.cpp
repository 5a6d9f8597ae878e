// The scene's Bullet world: building Bullet objects from components, the step with its
// transform sync in both directions, and the contact bookkeeping.
#include "platform/physics/bullet_world.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>


#include "platform/object/fault.h"
#include "platform/object/game_object.h"
#include "platform/physics/overlap.h"
#include "platform/log/log.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/time/time.h"

namespace eng {

namespace {

// Bullet multiplies the two sides' friction; sqrt(0.6) each gives the usual 0.6 between two
// default surfaces (Bullet's own default would give 0.25). No bounce.
const float kFriction = std::sqrt(0.6f);
// Bullet's pools of contact manifolds and pair algorithms, laid out (every page written) when
// the world is made. A course touches a few at a time, a rag doll about twenty manifolds and
// thirty pairs; beyond the pools Bullet takes them from the heap, which changes nothing of a step.
constexpr int kManifoldPool = 32;
constexpr int kAlgorithmPool = 64;

bool has_physics(const GameObject& o) {
  for (auto& c : o.components())
    if (dynamic_cast<RigidBody*>(c.get()) || dynamic_cast<Collider*>(c.get())) return true;
  return false;
}

// Drag as "velocity loses drag * dt of itself per step" turned into Bullet's per-second damping.
float damping_of(float drag, float dt) {
  if (!(drag > 0)) return 0;
  float keep = 1.0f - drag * dt;
  if (keep <= 0) return 1;
  return 1.0f - std::pow(keep, 1.0f / dt);
}

// `pose` moved by `offset` in its own frame (pose * a pure shift, without the matrix product).
btTransform shifted(const btTransform& pose, const btVector3& offset) { return btTransform(pose.getBasis(), pose(offset)); }

auto touch_key(const PhysicsWorld::Impl::Touch& t) { return std::tie(t.sa, t.sb, t.ca, t.cb); }

}  // namespace

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
  if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) || !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
    return false;
  auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
  auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
  return oa->getUserIndex() != ob->getUserIndex();
}

namespace {

void near_callback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
  auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (a->getUserIndex2() < 0 && b->getUserIndex2() < 0) {
    btCollisionDispatcher::defaultNearCallback(pair, d, info);
    return;
  }
  if (d.needsCollision(a, b)) static_cast<TriggerDispatcher&>(d).impl->test_trigger_pair(*a, *b);
}

}  // namespace

TriggerDispatcher::TriggerDispatcher(btCollisionConfiguration* config, PhysicsWorld::Impl* w)
    : btCollisionDispatcher(config), impl(w) {
  setNearCallback(near_callback);
}

void PhysicsWorld::Impl::test_trigger_pair(const btCollisionObject& a, const btCollisionObject& b) {
  const int ia = a.getUserIndex(), ib = b.getUserIndex();
  if (ia < 0 || ib < 0 || ia >= static_cast<int>(slots.size()) || ib >= static_cast<int>(slots.size())) return;
  const Entry* ea = slots[ia];
  const Entry* eb = slots[ib];
  if (!ea || !eb || ea == eb) return;
  auto report = [&](int child_a, int child_b) {
    int ca = collider_at(*ea, a, child_a);
    int cb = collider_at(*eb, b, child_b);
    if (ca < 0 || cb < 0) return;
    if (ea->serial < eb->serial) trigger_touches.push_back({ea->serial, eb->serial, ca, cb, true});
    else trigger_touches.push_back({eb->serial, ea->serial, cb, ca, true});
  };
  object_overlaps(a, b, report);
}

PhysicsWorld::Impl::Impl(ObjectHost& s) : scene(s) {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = kManifoldPool;
  info.m_defaultMaxCollisionAlgorithmPoolSize = kAlgorithmPool;
  config = std::make_unique<btDefaultCollisionConfiguration>(info);
  dispatcher = std::make_unique<TriggerDispatcher>(config.get(), this);
  broadphase = std::make_unique<btDbvtBroadphase>();
  // New pairs are found once per step by one walk of the trees, not by a walk for each object
  // that moved (most bodies move every step).
  broadphase->m_deferedcollide = true;
  solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
  world->setGravity(btVector3(0, -9.81f, 0));
  // Static objects sleep in Bullet and get a new box only when they move (see place()).
  world->setForceUpdateAllAabbs(false);
  world->getPairCache()->setOverlapFilterCallback(&filter);
}

PhysicsWorld::Impl::~Impl() {
  // Objects that went to another scene without a detach carry on there.
  std::vector<ObjectRef> strays;
  for (auto& e : entries) {
    GameObject* o = e->obj.get();
    if (!e->dead && o && !o->destroyed() && &o->host() != &scene) strays.push_back(e->obj);
  }
  for (auto& e : entries) remove(e->serial);
  entries.clear();
  found.fill(nullptr);
  for (auto& r : strays)
    if (GameObject* o = r.get()) o->host().physics().attach(*o);
}

size_t PhysicsWorld::Impl::object_count() const {
  return static_cast<size_t>(world->getNumCollisionObjects()) + parked_objects;
}

std::vector<std::unique_ptr<PhysicsWorld::Impl::Entry>>::iterator PhysicsWorld::Impl::lower(uint64_t serial) {
  return std::lower_bound(entries.begin(), entries.end(), serial,
                          [](const std::unique_ptr<Entry>& e, uint64_t s) { return e->serial < s; });
}

PhysicsWorld::Impl::Entry* PhysicsWorld::Impl::find(uint64_t serial) const {
  Entry*& seen = found[serial % found.size()];
  if (seen && seen->serial == serial) return seen->dead ? nullptr : seen;
  auto it = std::lower_bound(entries.begin(), entries.end(), serial,
                             [](const std::unique_ptr<Entry>& e, uint64_t s) { return e->serial < s; });
  if (it == entries.end() || (*it)->serial != serial) return nullptr;
  seen = it->get();
  return seen->dead ? nullptr : seen;
}

btRigidBody* PhysicsWorld::Impl::body(uint64_t serial) const {
  Entry* e = find(serial);
  if (!e || e->mode == Mode::Static) return nullptr;
  return btRigidBody::upcast(e->main.get());
}

void PhysicsWorld::Impl::warn(const GameObject& o, const char* what, const std::string& msg) const {
  scene.services().log.warning("physics: " + o.path() + ": " + what + ": " + msg);
}

// --- attach / detach -------------------------------------------------------------------

void PhysicsWorld::Impl::attach_tree(GameObject& obj) {
  attach_one(obj);
  for (size_t i = 0; i < obj.children().size(); ++i) attach_tree(*obj.children()[i]);
}

void PhysicsWorld::Impl::detach_tree(GameObject& obj) {
  remove(obj.serial());
  for (size_t i = 0; i < obj.children().size(); ++i) detach_tree(*obj.children()[i]);
}

void PhysicsWorld::Impl::attach_one(GameObject& o) {
  if (!o.active_in_hierarchy() || o.destroyed()) {
    remove(o.serial());
    return;
  }
  if (Entry* existing = find(o.serial())) {
    if (params_changed(*existing, o)) rebuild(*existing, o);
    return;
  }
  if (!has_physics(o)) return;
  // Still held by another world (moved between scenes): that one lets go first.
  for (auto& c : o.components()) {
    PhysicsWorld::Impl* other = nullptr;
    if (auto* rb = dynamic_cast<RigidBody*>(c.get())) other = rb->state()->world;
    else if (auto* col = dynamic_cast<Collider*>(c.get())) other = col->state()->world;
    if (other && other != this) other->remove(o.serial());
  }
  // A removed entry of this object not yet dropped is taken up again.
  auto at = lower(o.serial());
  Entry* e = nullptr;
  if (at != entries.end() && (*at)->serial == o.serial()) {
    e = at->get();
    e->dead = false;
    --dead_count;
  } else {
    e = entries.insert(at, std::make_unique<Entry>())->get();
  }
  e->obj = o.ref();
  e->serial = o.serial();
  if (free_slots.empty()) {
    e->slot = static_cast<int>(slots.size());
    slots.push_back(nullptr);
  } else {
    e->slot = free_slots.back();
    free_slots.pop_back();
  }
  slots[e->slot] = e;
  if (!build(*e, o)) remove(o.serial());
}

void PhysicsWorld::Impl::remove(uint64_t serial) {
  Entry* found = find(serial);
  if (!found) return;
  Entry& e = *found;
  release(e);
  ++roster_version;
  if (e.rb) {
    auto* st = e.rb->state();
    st->world = nullptr;
    st->move_pos.reset();
    st->move_rot.reset();
  }
  for (auto& c : e.colliders) c.comp->state()->world = nullptr;
  if (GameObject* o = e.obj.get())
    if (o->physics_slot() == e.slot) o->set_physics_slot(-1);
  e.queued = false;
  slots[e.slot] = nullptr;
  free_slots.push_back(e.slot);
  // Its pairs end without an exit report: the object left, nothing was exited.
  touching.erase(std::remove_if(touching.begin(), touching.end(),
                                [serial](const Touch& t) { return t.sa == serial || t.sb == serial; }),
                 touching.end());
  // Erasing from the middle of `entries` for every object of a scene being torn down would
  // be quadratic; the entry stays, marked, until the next step drops all marked at once.
  e.dead = true;
  e.obj = ObjectRef();
  e.rb = nullptr;
  e.colliders.clear();
  e.slot = -1;
  ++dead_count;
  dynamic_dirty = true;
}

void PhysicsWorld::Impl::note_moved(GameObject& o) {
  const int slot = o.physics_slot();
  if (slot < 0 || slot >= static_cast<int>(slots.size())) return;
  Entry* e = slots[static_cast<size_t>(slot)];
  // Dynamic bodies are looked at every step anyway.
  if (!e || e->serial != o.serial() || e->mode == Mode::Dynamic || e->queued) return;
  // A quiet entry is read again when it may be reached; a move it asked for goes to its
  // object now.
  if (e->quiet && !(e->rb && (e->rb->state()->move_pos || e->rb->state()->move_rot))) return;
  e->queued = true;
  moved.push_back({e->serial, e->slot});
}

void PhysicsWorld::Impl::refresh(uint64_t serial) {
  Entry* e = find(serial);
  GameObject* o = e ? e->obj.get() : nullptr;
  if (o && params_changed(*e, *o)) rebuild(*e, *o);
}

// --- building --------------------------------------------------------------------------

bool PhysicsWorld::Impl::params_changed(Entry& e, const GameObject& o) const {
  if (o.components().size() != e.component_count) {
    // Something was added: only a new body or collider calls for a rebuild.
    const auto& comps = o.components();
    size_t next = 0;
    bool found_body = false;
    for (size_t i = 0; i < comps.size(); ++i) {
      Component* c = comps[i].get();
      if (auto* rb = dynamic_cast<RigidBody*>(c)) {
        if (rb != e.rb && !found_body) return true;
        found_body = true;
      } else if (auto* col = dynamic_cast<Collider*>(c)) {
        if (next >= e.colliders.size() || e.colliders[next].comp != col) return true;
        ++next;
      }
    }
    if (next != e.colliders.size() || (e.rb && !found_body)) return true;
    e.component_count = comps.size();
  }
  if (e.rb && (!same_bits(e.rb->mass, e.mass) || e.rb->isKinematic != e.kinematic_field)) return true;
  for (auto& c : e.colliders)
    if (!same_bits(shape_key(*c.comp, c.kind), c.key)) return true;
  return false;
}

// An object's Bullet objects, in four steps: which components count, their shapes, the main
// collision object (a body, or a static object of the solid colliders), and one collision
// object per trigger. Then the components learn which world holds them.
bool PhysicsWorld::Impl::build(Entry& e, GameObject& o) {
  ++roster_version;
  if (!find_components(e, o)) return false;
  o.set_physics_slot(e.slot);
  e.pos = o.position();
  e.rot = o.rotation();
  e.scale = o.lossy_scale();
  e.world_rev = o.world_revision();
  e.parked = false;
  e.awake = true;
  e.moved_step = step_no;
  const btTransform pose = to_bt(e.pos, e.rot);
  std::vector<BuiltShape> solids = make_shapes(e, o);
  make_main_shape(e, solids);
  if (e.rb) make_body(e, o, pose, !solids.empty());
  else make_static(e, pose);
  make_triggers(e, pose);
  if (e.mode == Mode::Dynamic) apply_settings(e, static_cast<float>(Time::kPhysicsStep));
  e.reach_radius = reach_radius_of(e);
  if (e.mode == Mode::Static) statics_dirty = true;
  if (e.rb) {
    e.rb->state()->world = this;
    e.rb->state()->serial = e.serial;
  }
  for (auto& c : e.colliders) {
    c.comp->state()->world = this;
    c.comp->state()->serial = e.serial;
  }
  return true;
}

bool PhysicsWorld::Impl::find_components(Entry& e, GameObject& o) {
  e.rb = nullptr;
  e.colliders.clear();
  const auto& comps = o.components();
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (auto* rb = dynamic_cast<RigidBody*>(c)) {
      if (!e.rb) e.rb = rb;
    } else if (auto* col = dynamic_cast<Collider*>(c)) {
      ShapeKind kind = shape_kind(*col);
      e.colliders.push_back({col, static_cast<int>(i), kind, shape_key(*col, kind)});
    }
  }
  e.component_count = comps.size();
  dynamic_dirty = true;
  return e.rb || !e.colliders.empty();
}

// Solid colliders make the main shape, each trigger its own collision object.
std::vector<BuiltShape> PhysicsWorld::Impl::make_shapes(Entry& e, GameObject& o) {
  std::vector<BuiltShape> solids;
  e.child_collider.clear();
  for (auto& slot : e.colliders) {
    BuiltShape b = make_shape(*slot.comp, e.scale);
    if (!b.warning.empty()) warn(o, slot.comp->type() ? slot.comp->type()->name.c_str() : "collider", b.warning);
    if (slot.comp->isTrigger) {
      TriggerObject t;
      t.collider = slot.index;
      t.offset = b.offset;
      t.shape = std::move(b.shape);
      e.triggers.push_back(std::move(t));
    } else {
      e.child_collider.push_back(slot.index);
      solids.push_back(std::move(b));
    }
  }
  return solids;
}

void PhysicsWorld::Impl::make_main_shape(Entry& e, std::vector<BuiltShape>& solids) {
  e.compound = false;
  e.main_shape = nullptr;
  if (solids.size() == 1 && solids[0].offset.isZero()) {
    e.main_shape = solids[0].shape.get();
    e.shapes.push_back(std::move(solids[0].shape));
  } else if (!solids.empty()) {
    auto comp = std::make_unique<btCompoundShape>(true, static_cast<int>(solids.size()));
    for (auto& s : solids) {
      comp->addChildShape(btTransform(btQuaternion::getIdentity(), s.offset), s.shape.get());
      e.shapes.push_back(std::move(s.shape));
    }
    e.compound = true;
    e.main_shape = comp.get();
    e.shapes.push_back(std::move(comp));
  } else if (e.rb) {
    // A body with no solid collider still moves; it just touches nothing.
    e.shapes.push_back(std::make_unique<btEmptyShape>());
    e.main_shape = e.shapes.back().get();
  }
}

void PhysicsWorld::Impl::make_body(Entry& e, GameObject& o, const btTransform& pose, bool solid) {
  e.mass = e.rb->mass;
  e.kinematic_field = e.rb->isKinematic;
  bool dynamic = !e.rb->isKinematic && e.rb->mass > 0;
  if (!e.rb->isKinematic && !dynamic)
    warn(o, "RigidBody", "mass " + std::to_string(e.rb->mass) + " is not above 0; the body is kinematic");
  e.mode = dynamic ? Mode::Dynamic : Mode::Kinematic;
  btVector3 inertia(0, 0, 0);
  if (dynamic && solid) e.main_shape->calculateLocalInertia(e.rb->mass, inertia);
  btRigidBody::btRigidBodyConstructionInfo ci(dynamic ? e.rb->mass : 0.0f, nullptr, e.main_shape, inertia);
  ci.m_startWorldTransform = pose;
  ci.m_friction = kFriction;
  ci.m_restitution = 0;
  auto body = std::make_unique<btRigidBody>(ci);
  body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  if (!dynamic) {
    body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // A body moved by game code jumps to its new pose before each step, and Bullet gives it
    // the velocity of that jump. Contacts still apart would be solved ahead of time with it:
    // the other body is shoved clear before the two ever touch, and no touch is reported.
    // Only touching points are solved, so the push comes on the step the touch is reported.
    body->setContactProcessingThreshold(kTouchDistance);
  }
  // Awake while it moves: a resting runner must keep reporting the same contacts, and a
  // kinematic body that stands still is put to sleep by the step, not by Bullet's timer.
  body->forceActivationState(DISABLE_DEACTIVATION);
  body->setUserIndex(e.slot);
  body->setUserIndex2(-1);
  // A kinematic body without a solid collider touches nothing and follows its object:
  // Bullet need not see it (its triggers, if any, are objects of their own).
  e.main_in_world = dynamic || solid;
  e.main_group = !solid ? 0 : dynamic ? kGroupDynamic : kGroupKinematic;
  if (e.main_in_world) world->addRigidBody(body.get(), e.main_group, collision_mask(e.main_group));
  e.main = std::move(body);
}

void PhysicsWorld::Impl::make_static(Entry& e, const btTransform& pose) {
  e.mode = Mode::Static;
  if (!e.main_shape) return;
  auto co = std::make_unique<btCollisionObject>();
  co->setCollisionShape(e.main_shape);
  co->setWorldTransform(pose);
  co->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
  co->setFriction(kFriction);
  co->setRestitution(0);
  co->setUserIndex(e.slot);
  co->setUserIndex2(-1);
  e.main_group = kGroupStatic;
  world->addCollisionObject(co.get(), kGroupStatic, collision_mask(kGroupStatic));
  e.main_in_world = true;
  co->forceActivationState(ISLAND_SLEEPING);
  e.main = std::move(co);
}

void PhysicsWorld::Impl::make_triggers(Entry& e, const btTransform& pose) {
  const bool on_body = e.mode != Mode::Static;
  for (auto& t : e.triggers) {
    t.co = std::make_unique<btCollisionObject>();
    t.co->setCollisionShape(t.shape.get());
    t.co->setWorldTransform(shifted(pose, t.offset));
    t.co->setCollisionFlags(btCollisionObject::CF_NO_CONTACT_RESPONSE |
                            (on_body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT));
    t.co->setUserIndex(e.slot);
    t.co->setUserIndex2(t.collider);
    t.group = on_body ? kGroupBodyTrigger : kGroupStaticTrigger;
    world->addCollisionObject(t.co.get(), t.group, collision_mask(t.group));
    t.co->forceActivationState(on_body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  }
}

void PhysicsWorld::Impl::release(Entry& e) {
  end_quiet(e);
  if (e.main) drop_constraints_of(e.main.get());
  if (e.parked) {
    e.parked = false;
    each_object(e, [&](btCollisionObject&, int) { --parked_objects; });
  } else {
    for (auto& t : e.triggers) world->removeCollisionObject(t.co.get());
    if (e.main && e.main_in_world) world->removeCollisionObject(e.main.get());
  }
  if (e.mode == Mode::Static) statics_dirty = true;
  e.triggers.clear();
  e.main_in_world = false;
  e.main.reset();
  e.shapes.clear();  // children before the compound would be fine too: nothing reads them now
  e.main_shape = nullptr;
  e.child_collider.clear();
}

void PhysicsWorld::Impl::rebuild(Entry& e, GameObject& o) {
  btVector3 lin(0, 0, 0), ang(0, 0, 0);
  const bool was_dynamic = e.mode == Mode::Dynamic && e.main;
  if (was_dynamic) {
    auto* b = btRigidBody::upcast(e.main.get());
    lin = b->getLinearVelocity();
    ang = b->getAngularVelocity();
  }
  release(e);
  e.pose_stale = false;  // built at the object's pose
  // Components are never taken off a live object, so the build finds them all again.
  if (!build(e, o)) return;
  if (was_dynamic && e.mode == Mode::Dynamic) {
    auto* b = btRigidBody::upcast(e.main.get());
    b->setLinearVelocity(lin);
    b->setAngularVelocity(ang);
  }
}

// --- stepping --------------------------------------------------------------------------

void PhysicsWorld::Impl::place(Entry& e) {
  e.moved_step = step_no;
  // Out of Bullet, nothing reads a parked body's objects but the world's own tests: the pose
  // is written when one of them needs it.
  if (e.parked) {
    e.pose_stale = true;
    return;
  }
  e.pose_stale = false;
  const btTransform pose = to_bt(e.pos, e.rot);
  const bool still = e.mode == Mode::Static;  // Bullet keeps a static box until told
  if (still) {
    static_moved_step = step_no;
    statics_dirty = true;
  }
  if (e.main) {
    e.main->setWorldTransform(pose);
    if (e.mode == Mode::Dynamic) e.main->setInterpolationWorldTransform(pose);  // a teleport
    if (still && e.main_in_world) world->updateSingleAabb(e.main.get());
  }
  for (auto& t : e.triggers) {
    t.co->setWorldTransform(shifted(pose, t.offset));
    if (still) world->updateSingleAabb(t.co.get());
  }
}

void PhysicsWorld::Impl::sync_pose(Entry& e) {
  if (!e.pose_stale) return;
  e.pose_stale = false;
  const btTransform pose = to_bt(e.pos, e.rot);
  if (e.main) e.main->setWorldTransform(pose);
  for (auto& t : e.triggers) t.co->setWorldTransform(shifted(pose, t.offset));
}

void PhysicsWorld::Impl::follow_body(Entry& e) {
  if (e.triggers.empty() || !e.main) return;
  const btTransform& pose = e.main->getWorldTransform();
  for (auto& t : e.triggers) t.co->setWorldTransform(shifted(pose, t.offset));
}

void PhysicsWorld::Impl::apply_settings(Entry& e, float dt) {
  auto* b = btRigidBody::upcast(e.main.get());
  const RigidBody& rb = *e.rb;
  b->setGravity(rb.useGravity ? world->getGravity() : btVector3(0, 0, 0));
  b->setAngularFactor(rb.freezeRotation ? 0.0f : 1.0f);
  if (rb.freezeRotation) b->setAngularVelocity(btVector3(0, 0, 0));
  b->setDamping(damping_of(rb.drag, dt), damping_of(rb.angularDrag, dt));
}

void PhysicsWorld::Impl::push(Entry& e, float dt) {
  GameObject& o = *e.obj.get();
  RigidBody::State* st = e.rb ? e.rb->state() : nullptr;

  // A kinematic body follows its object, so a requested move goes to the object.
  if (st && e.mode == Mode::Kinematic) {
    if (st->move_pos) o.set_position(*st->move_pos);
    if (st->move_rot) o.set_rotation(*st->move_rot);
    st->move_pos.reset();
    st->move_rot.reset();
  }

  bool rebuild_now = params_changed(e, o);
  bool moved = false;
  if (e.world_rev != o.world_revision()) {
    Vec3 p = o.position();
    Quat r = o.rotation();
    if (!same_bits(o.lossy_scale(), e.scale)) rebuild_now = true;
    moved = !same_bits(p, e.pos) || !same_bits(r, e.rot);
    e.pos = p;
    e.rot = r;
    e.world_rev = o.world_revision();
  }
  if (rebuild_now) rebuild(e, o);  // builds at the current pose, keeps a dynamic body's velocity
  else if (moved) place(e);        // moved by game code: a teleport, velocity kept

  if (e.mode != Mode::Dynamic || !e.main) return;
  auto* b = btRigidBody::upcast(e.main.get());
  if (st && (st->move_pos || st->move_rot)) {
    // Placed at the target; velocity untouched so gravity and jumps act on top.
    btTransform t = b->getWorldTransform();
    if (st->move_pos) t.setOrigin(to_bt(*st->move_pos));
    if (st->move_rot) {
      // The object turns now: a body with frozen rotation keeps what its object says.
      o.set_rotation(*st->move_rot);
      e.rot = o.rotation();
      e.world_rev = o.world_revision();
      t.setRotation(to_bt(e.rot));
    }
    b->setWorldTransform(t);
    b->setInterpolationWorldTransform(t);
    st->move_pos.reset();
    st->move_rot.reset();
  }
  apply_settings(e, dt);
  follow_body(e);
}

void PhysicsWorld::Impl::pull(Entry& e) {
  if (e.mode != Mode::Dynamic || !e.main) return;
  GameObject* o = e.obj.get();
  if (!o) return;
  auto* b = btRigidBody::upcast(e.main.get());
  btTransform t = b->getWorldTransform();
  if (e.rb->freezeRotation) {
    // Exactly the object's rotation again, not a matrix round trip of it.
    t.setRotation(to_bt(e.rot));
    b->setWorldTransform(t);
    b->setInterpolationWorldTransform(t);
    b->setAngularVelocity(btVector3(0, 0, 0));
  }
  o->set_position(to_vec(t.getOrigin()));
  if (!e.rb->freezeRotation) o->set_rotation(to_quat(t.getRotation()));
  e.pos = o->position();
  e.rot = o->rotation();
  e.world_rev = o->world_revision();
}

void PhysicsWorld::Impl::step(float dt) {
  if (!(dt > 0)) return;
  ++step_no;
  step_dt = dt;
  // Objects that are gone, hidden or moved to another scene leave; the others push their
  // moves into Bullet. One pass: each object is read once per step.
  leaving.clear();
  migrating.clear();
  if (dead_count > 0) {
    found.fill(nullptr);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [](const auto& e) { return e->dead; }),
                  entries.end());
    dead_count = 0;
  }
  if (dynamic_dirty) make_lists();
  // The dynamic bodies and whatever moved, in serial order as the whole list was walked
  // before: an object that did not move has nothing to push. (Hidden, destroyed and departed
  // objects leave through their components' hooks; the checks below are for those in view.)
  todo.clear();
  std::sort(moved.begin(), moved.end());
  for (size_t i = 0, j = 0; i < dynamic.size() || j < moved.size();) {
    Entry* e = nullptr;
    if (j == moved.size() || (i < dynamic.size() && dynamic[i]->serial < moved[j].serial)) {
      e = dynamic[i++];
    } else {
      const Moved m = moved[j++];
      Entry* at = m.slot >= 0 && static_cast<size_t>(m.slot) < slots.size() ? slots[static_cast<size_t>(m.slot)] : nullptr;
      e = at && at->serial == m.serial && !at->dead ? at : find(m.serial);
      if (!e) continue;
    }
    todo.push_back(e);
  }
  moved.clear();
  for (Entry* e : todo) {
    GameObject* o = e->obj.get();
    if (!o || o->destroyed() || !o->active_in_hierarchy()) {
      leaving.push_back(e->serial);
    } else if (&o->host() != &scene) {
      leaving.push_back(e->serial);
      migrating.push_back(e->obj);
    } else {
      push(*e, dt);  // still queued while it runs: its own moves need no second look
    }
    e->queued = false;
  }
  for (uint64_t s : leaving) remove(s);
  for (auto& r : migrating)
    if (GameObject* o = r.get()) o->host().physics().attach(*o);
  migrating.clear();

  if (dynamic_dirty) make_lists();
  settle_reach();
  sync_joints();
  trigger_touches.clear();
  world->stepSimulation(dt, 0);  // one step of dt: no sub-steps, no interpolation
  test_parked();

  if (dynamic_dirty) make_lists();
  for (Entry* e : dynamic) pull(*e);
  collect();
}

void PhysicsWorld::Impl::make_lists() {
  dynamic.clear();
  kinematic.clear();
  for (auto& e : entries) {
    if (e->dead) continue;
    if (e->mode == Mode::Dynamic) dynamic.push_back(e.get());
    if (e->mode == Mode::Kinematic) kinematic.push_back(e.get());
  }
  dynamic_dirty = false;
  ++lists_version;
}

// --- contacts --------------------------------------------------------------------------

int PhysicsWorld::Impl::collider_at(const Entry& e, const btCollisionObject& co, int child) const {
  if (co.getUserIndex2() >= 0) return co.getUserIndex2();
  if (e.child_collider.empty()) return -1;
  if (!e.compound) return e.child_collider.front();
  if (child >= 0 && child < static_cast<int>(e.child_collider.size())) return e.child_collider[child];
  return e.child_collider.front();
}

void PhysicsWorld::Impl::collect() {
  std::vector<Touch>& now = scratch;
  now.swap(trigger_touches);
  const int n = dispatcher->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    const btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
    const int points = m->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* a = m->getBody0();
    const btCollisionObject* b = m->getBody1();
    int ia = a->getUserIndex(), ib = b->getUserIndex();
    if (ia < 0 || ib < 0 || ia >= static_cast<int>(slots.size()) || ib >= static_cast<int>(slots.size())) continue;
    const Entry* ea = slots[ia];
    const Entry* eb = slots[ib];
    if (!ea || !eb || ea == eb) continue;
    for (int k = 0; k < points; ++k) {
      const btManifoldPoint& pt = m->getContactPoint(k);
      if (pt.getDistance() > kTouchDistance) continue;
      int ca = collider_at(*ea, *a, pt.m_index0);
      int cb = collider_at(*eb, *b, pt.m_index1);
      if (ca < 0 || cb < 0) continue;
      if (ea->serial < eb->serial) now.push_back({ea->serial, eb->serial, ca, cb, false});
      else now.push_back({eb->serial, ea->serial, cb, ca, false});
    }
  }
  // Trigger pairs whose two sides neither moved nor woke were not looked at: as they were.
  uint64_t last_sa = 0;
  const Entry* last_ea = nullptr;
  for (const Touch& t : touching) {
    if (!t.trigger) continue;
    if (t.sa != last_sa || !last_ea) {  // sorted: the pairs of one entry come together
      last_sa = t.sa;
      last_ea = find(t.sa);
    }
    const Entry* ea = last_ea;
    const Entry* eb = find(t.sb);
    if (ea && eb && !live(*ea) && !live(*eb)) now.push_back(t);
  }
  std::sort(now.begin(), now.end(), [](const Touch& x, const Touch& y) { return touch_key(x) < touch_key(y); });
  now.erase(std::unique(now.begin(), now.end(),
                        [](const Touch& x, const Touch& y) { return touch_key(x) == touch_key(y); }),
            now.end());

  auto ref_of = [this](uint64_t serial) {
    Entry* e = find(serial);
    return e ? e->obj : ObjectRef();
  };
  auto report = [&](Kind k, const Touch& t) { pending.push_back({k, ref_of(t.sa), t.ca, ref_of(t.sb), t.cb}); };
  // Both lists are sorted: one merge finds the pairs that began and the ones that ended.
  size_t i = 0, j = 0;
  while (i < touching.size() || j < now.size()) {
    if (j == now.size() || (i < touching.size() && touch_key(touching[i]) < touch_key(now[j]))) {
      if (touching[i].trigger) report(Kind::TriggerExit, touching[i]);
      ++i;
    } else if (i == touching.size() || touch_key(now[j]) < touch_key(touching[i])) {
      report(now[j].trigger ? Kind::TriggerEnter : Kind::CollisionEnter, now[j]);
      ++j;
    } else {
      now[j].trigger = touching[i].trigger;  // a pair ends the way it began
      ++i;
      ++j;
    }
  }
  touching.swap(now);
}

void PhysicsWorld::Impl::dispatch() {
  std::vector<Event> events;
  events.swap(pending);
  // Hooks may hide, destroy or create objects: everything is looked up again through handles.
  auto deliver = [](Kind kind, const ObjectRef& to, const ObjectRef& from, int from_collider) {
    each_contact_hook(to, from, [&](Component& target, GameObject& o) {
      const auto& ocomps = o.components();
      Component* oc = from_collider >= 0 && static_cast<size_t>(from_collider) < ocomps.size()
                          ? ocomps[static_cast<size_t>(from_collider)].get()
                          : nullptr;
      Contact c{&o, oc};
      switch (kind) {
        case Kind::TriggerEnter: guarded(target, "on_trigger_enter", [&] { target.on_trigger_enter(c); }); break;
        case Kind::TriggerExit: guarded(target, "on_trigger_exit", [&] { target.on_trigger_exit(c); }); break;
        case Kind::CollisionEnter: guarded(target, "on_collision_enter", [&] { target.on_collision_enter(c); }); break;
      }
    });
  };
  for (const Event& ev : events) {
    deliver(ev.kind, ev.a, ev.b, ev.cb);
    deliver(ev.kind, ev.b, ev.a, ev.ca);
  }
}

}  // namespace eng
