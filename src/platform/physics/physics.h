// Rigid bodies, colliders and contact reports, with Bullet behind them. Game code sees only
// these components; the world is built fresh with every scene.
#pragma once
#include <memory>
#include <vector>

#include "platform/object/component.h"
#include "platform/object/math.h"

namespace eng {

class ObjectHost;
class Collider;
class RigidBody;
class Joint;

// One discrete dynamics world per scene: gravity 9.81 down, one Bullet step per game step.
// Bullet's side is made when the first body joins or the first step comes, so a scene built
// only to check a template (which never runs) costs no Bullet world.
class PhysicsWorld {
 public:
  explicit PhysicsWorld(ObjectHost& scene);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Pushes moved transforms and pending moves into Bullet, steps once by `dt`, pulls the
  // dynamic bodies back into their transforms and collects the contact changes. Kinematic
  // bodies out of every dynamic body's reach stay out of Bullet's step (the world tests their
  // trigger pairs itself) and still ones sleep in it: the contacts are the same either way.
  // A parked body that nothing but a dynamic body can hear is quiet: its moves are not read
  // until it may come into reach (its fields then too), and while nothing draws the poses its
  // object is told that nothing watches it (GameObject::turn_unwatched), so that its tweens
  // and spins may keep their writes until someone looks.
  void step(float dt);
  // Delivers the contacts collected by the last step to the components of both objects
  // (trigger enter/exit and collision enter), in a fixed order.
  void dispatch_contacts();

  // Bodies and colliders report here when they are shown, hidden or changed.
  void attach(GameObject& obj);
  void detach(GameObject& obj);
  // An object in the world (or a parent of it) moved, or a kinematic body asked to move: it is
  // looked at in the next step. Only dynamic bodies and these are looked at in a step.
  void note_moved(GameObject& obj);
  Vec3 gravity() const { return {0, -9.81f, 0}; }
  // Bullet objects of the world, those of parked bodies (out of every dynamic body's reach,
  // tested by the world itself) included (for benchmarks and tests).
  size_t body_count() const;
  // Joints join the world while shown; their constraints follow their two bodies.
  void add_joint(Joint& j);
  void remove_joint(Joint& j);
  size_t joint_count() const;

  struct Impl;

 private:
  Impl& impl();  // made on first use
  ObjectHost& scene_;
  std::unique_ptr<Impl> impl_;
};

// A body moved by physics (dynamic) or by game code (kinematic). Colliders on the same
// object give it its shape; an object with colliders and no body is static.
class RigidBody : public Component {
 public:
  float mass = 1.0f;
  bool isKinematic = false;
  bool useGravity = true;
  bool freezeRotation = false;  // no turning by contacts (the runner never tilts)
  float drag = 0.0f;
  float angularDrag = 0.05f;

  void add_impulse(const Vec3& impulse);  // world axes: velocity += impulse / mass
  void set_velocity(const Vec3& v);
  Vec3 velocity() const;
  void set_angular_velocity(const Vec3& v);
  // Puts the body at `pos` during the coming physics step; its velocity is kept.
  void move_position(const Vec3& pos);
  void move_rotation(const Quat& rot);
  void set_kinematic(bool k);

  RigidBody();
  void on_enabled() override;
  void on_disabled() override;
  ~RigidBody() override;

  // Engine side.
  struct State;
  State* state() const { return state_.get(); }

 private:
  std::unique_ptr<State> state_;
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center{};
  // A collider's fields are read when it is shown, moved or scaled, or now; one on a dynamic
  // body also at every step (a kinematic body is looked at when it moves or asks to).
  void changed();
  Collider();
  void on_enabled() override;
  void on_disabled() override;
  ~Collider() override;
  struct State;
  State* state() const { return state_.get(); }
  std::unique_ptr<State> state_;
};

class BoxCollider : public Collider {
 public:
  Vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2.0f;  // end to end, along `direction`
  Axis direction = Axis::Y;  // scene files: "x", "y", "z" or 0, 1, 2
};

// A ball joint: holds a point of this object's body (`anchor`, in its local space) to the same
// point of the connected object's body, which turn freely about it (rag-doll limbs).
class Joint : public Component {
 public:
  ObjectRef connectedBody;
  Vec3 anchor{};
  void on_enabled() override;
  void on_disabled() override;
  ~Joint() override;

 private:
  PhysicsWorld* world_ = nullptr;
};

class Registry;
// Registers the physics components with their scene names and fields.
void register_physics_types(Registry& r);

}  // namespace eng
