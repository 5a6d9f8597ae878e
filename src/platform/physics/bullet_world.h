// The Bullet side of a scene's physics world: one entry per game object that has a body or
// colliders, the touching collider pairs, and the contact reports waiting for delivery.
// Internal to platform/physics.
#pragma once
#include <btBulletDynamicsCommon.h>
#include <array>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/object/handle.h"
#include "platform/physics/physics.h"
#include "platform/physics/shapes.h"

namespace eng {

// Equal to the bit (no float comparison: -0 and 0 differ, a NaN equals itself).
template <class T>
bool same_bits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

struct RigidBody::State {
  PhysicsWorld::Impl* world = nullptr;  // the world holding the body, null while out of it
  uint64_t serial = 0;                  // the object's serial in that world
  std::optional<Vec3> move_pos;         // applied right before the next Bullet step
  std::optional<Quat> move_rot;
};

struct Collider::State {
  PhysicsWorld::Impl* world = nullptr;
  uint64_t serial = 0;
};

// Never pairs two Bullet objects of the same game object; otherwise group/mask as usual.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

// Runs Bullet's narrow phase for solid pairs only; a pair with a trigger gets a yes-or-no
// overlap test instead (no contact points, no manifold), noted for the contact walk.
struct TriggerDispatcher : btCollisionDispatcher {
  TriggerDispatcher(btCollisionConfiguration* config, PhysicsWorld::Impl* w);
  PhysicsWorld::Impl* impl;
};

struct PhysicsWorld::Impl {
  enum class Mode { Static, Kinematic, Dynamic };

  struct ColliderSlot {
    Collider* comp = nullptr;  // owned by the object; the entry goes before it does
    int index = 0;             // position among the object's components
    ShapeKind kind = ShapeKind::None;
    ShapeKey key{};
  };
  struct TriggerObject {
    int collider = 0;  // component index
    btVector3 offset;  // the collider's center in the object's frame (scaled): a shift only
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> co;
    int group = 0;
  };
  // One game object's share of the world.
  struct Entry {
    ObjectRef obj;
    uint64_t serial = 0;
    bool dead = false;  // removed; dropped from `entries` at the next step
    bool queued = false;  // in `moved`
    int slot = -1;  // user index of every Bullet object of this entry
    RigidBody* rb = nullptr;
    float mass = 0;
    bool kinematic_field = false;
    Mode mode = Mode::Static;
    size_t component_count = 0;
    std::vector<ColliderSlot> colliders;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    btCollisionShape* main_shape = nullptr;
    bool compound = false;
    std::vector<int> child_collider;  // compound child (or the single shape) -> component index
    std::unique_ptr<btCollisionObject> main;  // a btRigidBody when the object has a body
    bool main_in_world = false;               // not for a kinematic body with no solid collider
    int main_group = 0;                       // the main object's collision group
    std::vector<TriggerObject> triggers;
    // The pose physics last saw or wrote, and the object's world revision when it was read:
    // an unchanged revision means an unchanged world pose.
    uint64_t world_rev = 0;
    Vec3 pos;
    Quat rot;
    Vec3 scale;
    // Kinematic entries: out of Bullet while nothing dynamic is in reach (`parked`), asleep in
    // it while still (`awake` false). The bound sphere about the object's origin covers every
    // shape of the entry whatever its turn.
    bool parked = false;
    bool awake = true;
    // Parked, and heard by nothing but a dynamic body (which must come into reach first): its
    // moves are not looked at until it may be reached or heard again; its object learns that
    // nothing watches its turns (GameObject::turn_unwatched) unless poses are shown.
    bool quiet = false;
    uint64_t deaf_version = ~uint64_t(0);  // `hearing_version` when `deaf` was worked out
    bool deaf = false;
    // Quiet: where it was last found, and what that followed from (its local position and
    // its parent's world pose, as of the parent's revision).
    Vec3 reach_pos, reach_local;
    const GameObject* reach_parent = nullptr;
    uint64_t reach_parent_rev = 0;
    bool reach_known = false;
    // Parked: its Bullet objects do not have `pos`/`rot` yet (written when a test needs them).
    bool pose_stale = false;
    uint64_t moved_step = 0;  // the last step in which its pose changed (or it was let in or out)
    float reach_radius = 0;
    // Parked: the static objects near its bound sphere, found again once it has gone some way.
    std::vector<uint32_t> near_statics;
    Vec3 near_center;
    uint64_t near_version = 0;
    uint64_t near_listeners = 0;  // GameObject::contact_listeners_revision() when it was made
    // The object's tag and what it was found to hear, as of that revision.
    uint64_t ears_revision = ~uint64_t(0);
    bool ears_known = false;  // its object could be looked at
    std::string tag;
    std::vector<std::pair<std::string, bool>> ears;
  };

  struct Touch {
    uint64_t sa, sb;  // sa < sb
    int ca, cb;       // component indices
    bool trigger;
  };
  enum class Kind { TriggerEnter, TriggerExit, CollisionEnter };
  struct Event {
    Kind kind;
    ObjectRef a;
    int ca;
    ObjectRef b;
    int cb;
  };

  explicit Impl(ObjectHost& s);
  ~Impl();

  void step(float dt);
  void dispatch();
  // The object and its shown descendants join (or are refreshed); detach drops the subtree.
  void attach_tree(GameObject& obj);
  void detach_tree(GameObject& obj);
  // Drops one object's Bullet objects and touching pairs, silently.
  void remove(uint64_t serial);
  // Rebuilds the object's Bullet objects if its components' values call for it.
  void refresh(uint64_t serial);
  void note_moved(GameObject& o);
  btRigidBody* body(uint64_t serial) const;
  Entry* find(uint64_t serial) const;  // the live entry of that object, if any
  size_t object_count() const;

  ObjectHost& scene;  // the scene the world belongs to
  PairFilter filter;
  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<TriggerDispatcher> dispatcher;
  std::unique_ptr<btDbvtBroadphase> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  std::unique_ptr<btDiscreteDynamicsWorld> world;

  std::vector<std::unique_ptr<Entry>> entries;  // sorted by serial: a fixed order every run
  // The entries `find` met last, by serial (emptied whenever entries are dropped).
  mutable std::array<Entry*, 64> found{};
  size_t dead_count = 0;
  std::vector<Entry*> dynamic;                  // the dynamic entries: looked at every step
  std::vector<Entry*> kinematic;                // the kinematic entries, for the reach test
  bool dynamic_dirty = false;                   // the two lists above need making again
  struct Moved {
    uint64_t serial;
    int slot;  // where it was when queued: found there unless it left meanwhile
    bool operator<(const Moved& o) const { return serial < o.serial; }
  };
  std::vector<Moved> moved;                     // other entries moved since the last step
  uint64_t step_no = 0;                         // steps taken
  uint64_t static_moved_step = 0;               // the last step in which a static entry moved
  size_t parked_objects = 0;                    // Bullet objects of parked entries
  // Who hears whom among the entries that are not dynamic, made again when an entry comes or
  // goes or a tag or component changes: their tags, and the tags one of them hears.
  uint64_t roster_version = 0;
  uint64_t hearing_roster = ~uint64_t(0), hearing_listeners = ~uint64_t(0);
  uint64_t hearing_version = 0;
  bool everyone_hears = false;  // an entry whose ears cannot be looked at
  std::vector<std::string> still_tags, heard_tags;
  float step_dt = 0;
  // The static entries' Bullet objects with their bounds, by the low x of the bounds, for the
  // overlap tests of parked entries.
  struct StaticBox {
    btVector3 lo, hi;
    btCollisionObject* co;
    int group;
  };
  std::vector<StaticBox> static_boxes;
  bool statics_dirty = true;
  uint64_t statics_version = 0;  // bumped when `static_boxes` is made again
  struct Span {
    float lo, hi;
    Entry* e;
  };
  std::vector<Span> spans;  // kept in order from step to step: the next sort has little to do
  uint64_t lists_version = 0;  // bumped when `dynamic`/`kinematic` are made again
  uint64_t spans_version = ~uint64_t(0);
  uint64_t quiet_version = 0;  // bumped when an entry turns quiet or wakes (spans leave quiet ones out)
  uint64_t spans_quiet = ~uint64_t(0);
  std::vector<Entry*> todo;                     // what the coming step looks at
  std::vector<Entry*> slots;
  std::vector<int> free_slots;
  std::vector<Touch> touching;  // sorted by (sa, sb, ca, cb)
  std::vector<Event> pending;
  std::vector<Touch> scratch;
  std::vector<Touch> trigger_touches;  // found by the overlap tests of the step under way
  // The overlap test of a pair with at least one trigger, at the poses of the step.
  void test_trigger_pair(const btCollisionObject& a, const btCollisionObject& b);

  struct JointRec {
    Joint* joint;
    std::unique_ptr<btPoint2PointConstraint> c;
    btRigidBody* ba = nullptr;
    btRigidBody* bb = nullptr;
  };
  std::vector<JointRec> joints;
  // Makes, remakes or drops each joint's constraint to match the bodies in the world.
  void sync_joints();
  // Drops the constraints that hold `body` (before Bullet deletes it).
  void drop_constraints_of(const btCollisionObject* body);
  std::vector<uint64_t> leaving;
  std::vector<ObjectRef> migrating;

 private:
  void attach_one(GameObject& o);
  std::vector<std::unique_ptr<Entry>>::iterator lower(uint64_t serial);
  bool build(Entry& e, GameObject& o);
  bool find_components(Entry& e, GameObject& o);
  std::vector<BuiltShape> make_shapes(Entry& e, GameObject& o);
  void make_main_shape(Entry& e, std::vector<BuiltShape>& solids);
  void make_body(Entry& e, GameObject& o, const btTransform& pose, bool solid);
  void make_static(Entry& e, const btTransform& pose);
  void make_triggers(Entry& e, const btTransform& pose);
  float reach_radius_of(const Entry& e) const;
  // Reach: which kinematic entries take part in the coming Bullet step, and which sleep.
  void settle_reach();
  bool in_reach(const Entry& e) const { return in_reach_at(e, e.pos); }
  bool in_reach_at(const Entry& e, const Vec3& pos) const;
  bool box_in_reach(const Entry& e, const Vec3& lo, const Vec3& hi) const;
  void look_at_hearing();
  bool deaf_to_the_still(Entry& e) { return e.deaf_version == hearing_version ? e.deaf : work_out_deafness(e); }
  bool work_out_deafness(Entry& e);
  const Vec3& quiet_position(Entry& e, const GameObject& o);
  // Back from quiet: pushed as the step's push would have, looked at again from now on.
  void wake(Entry& e);
  void end_quiet(Entry& e);
  void park(Entry& e);
  void unpark(Entry& e);
  void set_awake(Entry& e, bool awake);
  // Writes `pos`/`rot` into the Bullet objects of an entry whose writing was put off.
  void sync_pose(Entry& e);
  // Whether the entry's pairs are looked at again in this step (else they stay as they were).
  bool live(const Entry& e) const;
  // The overlap tests of parked entries, which Bullet does not see.
  void test_parked();
  void test_statics(Entry& p);
  // Whether a contact between the two entries' objects would reach any hook (see
  // Component::hears_contact_with); a pair no one hears is not tested.
  static bool heard(Entry& a, Entry& b);
  static void look_at_ears(Entry& e);
  static bool hears_tag(Entry& e, const std::string& tag);
  Entry* entry_of(const btCollisionObject& co) const;
  void make_static_boxes();
  template <class Fn>
  void each_object(Entry& e, Fn&& fn);
  void release(Entry& e);
  void rebuild(Entry& e, GameObject& o);
  bool params_changed(Entry& e, const GameObject& o) const;
  void place(Entry& e);
  void follow_body(Entry& e);
  void apply_settings(Entry& e, float dt);
  void push(Entry& e, float dt);
  void pull(Entry& e);
  void collect();
  void make_lists();
  int collider_at(const Entry& e, const btCollisionObject& co, int child) const;
  void warn(const GameObject& o, const char* what, const std::string& msg) const;
};

// Every Bullet object of the entry with its group: the main object (if Bullet is to see it),
// then the triggers.
template <class Fn>
void PhysicsWorld::Impl::each_object(Entry& e, Fn&& fn) {
  if (e.main && e.main_in_world) fn(*e.main, e.main_group);
  for (auto& t : e.triggers) fn(*t.co, t.group);
}

}  // namespace eng
