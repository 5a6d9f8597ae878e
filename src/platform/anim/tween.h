// Value tweens: drive one coordinate of an object's world position, one of its world Euler
// angles, or its local scale (one axis or all) to a goal over a duration after a delay,
// eased, optionally looping ping-pong. One `Tweens` per scene, stepped by the engine with the
// scaled frame time right after the frame hooks, so a pause (time scale 0) freezes them.
//
// Decisions a tween library has to make, and ours:
//  - The start value is read when the delay is over, not when the tween is made: a tween
//    scheduled for later starts from wherever the object is by then.
//  - The delay comes once, before the first pass; the passes of a ping-pong loop follow one
//    another with no pause between them.
//  - A tween that begins on a channel (object, position/angle/scale, axis) another running
//    tween drives takes the channel over: the older one stops where it stands. Scale of all
//    axes overlaps every scale axis. Tweens on different channels run side by side. A tween
//    still in its delay holds nothing, so it takes over only when it begins.
//  - Angle tweens take the short way round: the goal is meant modulo 360, reached from the
//    start by at most 180 degrees (a swing from -50 to 50 passes 0, whatever the start reads).
//    The other two angles are kept as the tween found them, continuously (no jumps between
//    equivalent Euler triples).
//  - A duration of 0 or less sets the goal when the delay is over and ends, looping or not.
//  - Tweens run on hidden objects too; a destroyed object's tweens end silently.
//  - Stopping leaves the object where the tween put it; the completion callback is not run.
//  - An angle tween, alone on an object that nothing can see or reach (GameObject::
//    turn_unwatched), keeps its turn until someone looks: only its clock runs meanwhile, and
//    the turn written then is the one the last step would have written. So does a position
//    tween where the object's world pose is its local one (no parent places it).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/object/game_object.h"

namespace eng {

enum class Ease { Linear, InOutSine };
// The eased progress of p in [0, 1]: InOutSine is (1 - cos(pi p)) / 2.
float ease_value(Ease e, float p);

// "x", "y" or "z" (either case); nothing for any other text.
std::optional<Axis> axis_named(std::string_view name);

struct TweenOptions {
  double delay = 0;  // seconds of game time before the tween begins
  Ease ease = Ease::InOutSine;
  bool pingPong = false;  // to the goal, back to the start, and again
  int passes = -1;        // with pingPong: passes before it ends (2 = there and back); -1 without end
  std::function<void()> onComplete;  // runs after the step in which the tween ends by itself
};

using TweenId = uint64_t;

class Tweens final : public TurnWriter {
 public:
  Tweens() = default;
  Tweens(const Tweens&) = delete;
  Tweens& operator=(const Tweens&) = delete;

  // Moves one coordinate of the world position to `goal`.
  TweenId move(GameObject& obj, Axis axis, float goal, double duration, TweenOptions opt = {});
  // Turns one world Euler angle to `goal_degrees` (the short way).
  TweenId rotate(GameObject& obj, Axis axis, float goal_degrees, double duration, TweenOptions opt = {});
  // Scales one axis of the local scale to `goal`.
  TweenId scale(GameObject& obj, Axis axis, float goal, double duration, TweenOptions opt = {});
  // Scales every axis of the local scale to `goal`.
  TweenId scale(GameObject& obj, const Vec3& goal, double duration, TweenOptions opt = {});

  // Stops one tween; false if it had already ended.
  bool stop(TweenId id);
  // Stops every tween of the object; returns how many there were.
  int stop_all(const GameObject& obj);
  // Drops every tween (the scene's end).
  void clear();

  bool running(TweenId id) const;
  size_t count(const GameObject& obj) const;
  size_t size() const;

  // Advances every tween by `dt` seconds of game time, in the order they were made.
  void step(double dt);

  // The turn of the object's angle tween that waited.
  void write_turn(GameObject& obj) override;


 private:
  enum class Channel { Position, Euler, Scale };
  struct Tween {
    TweenId id = 0;
    ObjectRef obj;
    Channel channel = Channel::Position;
    std::optional<Axis> axis;  // none: every axis (scale only)
    Vec3 goal;
    double duration = 0;
    TweenOptions opt;
    double elapsed = 0;
    bool begun = false;
    bool dead = false;
    Vec3 from, to;
    Vec3 euler;  // the Euler triple last written (angle tweens)
    Quat euler_q;  // its rotation, as written: the next step compares with it, no trig needed
    bool euler_q_valid = false;
    bool alone = false;       // the only tween of its object (as of `alone_version_`)
    bool turn_waits = false;  // its last step's turn is not written yet
  };
  // The eased progress at the tween's clock, and whether it has ended there.
  static float progress(const Tween& t, bool& finished);
  static bool ends(const Tween& t);
  void find_lone_tweens();
  TweenId add(GameObject& obj, Channel ch, std::optional<Axis> axis, const Vec3& goal, double duration, TweenOptions opt);
  void begin(Tween& t, GameObject& obj);
  void apply(Tween& t, GameObject& obj, float u);

  std::vector<Tween> tweens_;
  TweenId next_id_ = 1;
  uint64_t version_ = 0;        // bumped when tweens come or go
  uint64_t alone_version_ = ~uint64_t(0);
};

// The Euler triple of `q` (degrees) nearest `hint`, component by component: the triple
// itself when `q` is the rotation the hint describes, else the nearer of the two equivalent
// triples, each angle shifted by whole turns toward the hint. Keeps stepped angles continuous.
Vec3 euler_near(const Quat& q, const Vec3& hint);
// The same rotation up to float noise (q and -q are the same turn). euler_near(q, hint) is
// `hint` itself exactly when same_rotation(q, Quat::euler(hint)): a caller that kept the
// rotation it wrote for `hint` can ask this instead and skip the conversion.
bool same_rotation(const Quat& a, const Quat& b);

}  // namespace eng
