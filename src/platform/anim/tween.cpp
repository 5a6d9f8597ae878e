// The scene's value tweens: begin (start values read, channels taken over), sampling of the
// eased, possibly ping-pong progress, and writing the driven value back to the object.
#include "platform/anim/tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace eng {

namespace {

// a - b folded into (-180, 180].
float wrap180(float d) {
  // fmod keeps the sign and leaves less than a full turn, so one correction is enough: 350 becomes
  // -10, and -540 becomes -180 and then 180.
  d = std::fmod(d, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d <= -180.0f) d += 360.0f;
  return d;
}

// Shifts each angle by whole turns until it lies within half a turn of the hint: 10 near a hint of
// 350 becomes 370.
Vec3 nearest_turns(Vec3 e, const Vec3& hint) {
  for (Axis a : {Axis::X, Axis::Y, Axis::Z}) component(e, a) = component(hint, a) + wrap180(component(e, a) - component(hint, a));
  return e;
}

float cost(const Vec3& a, const Vec3& b) {
  return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z);
}

}  // namespace

// Same rotation up to float noise (q and -q are the same turn).
bool same_rotation(const Quat& a, const Quat& b) {
  constexpr float kTol = 2e-5f;
  float s = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0 ? -1.0f : 1.0f;
  return std::fabs(a.x - s * b.x) < kTol && std::fabs(a.y - s * b.y) < kTol && std::fabs(a.z - s * b.z) < kTol &&
         std::fabs(a.w - s * b.w) < kTol;
}

float ease_value(Ease e, float p) {
  // Clamping keeps the result within 0 to 1. The sine ease is slow at both ends: 0.25 gives about
  // 0.146, 0.5 gives 0.5.
  p = std::clamp(p, 0.0f, 1.0f);
  switch (e) {
    case Ease::Linear: return p;
    case Ease::InOutSine: return (1.0f - trig::cos(kPi * p)) * 0.5f;
  }
  return p;
}

std::optional<Axis> axis_named(std::string_view name) {
  if (name == "x" || name == "X") return Axis::X;
  if (name == "y" || name == "Y") return Axis::Y;
  if (name == "z" || name == "Z") return Axis::Z;
  return std::nullopt;
}

Vec3 euler_near(const Quat& q, const Vec3& hint) {
  // Returning the hint itself keeps conversion noise from creeping into the angles frame after
  // frame.
  if (same_rotation(q, Quat::euler(hint))) return hint;
  // Applied z, x, y: (x, y, z) and (180 - x, y + 180, z + 180) are the same rotation.
  Vec3 e = q.to_euler();
  Vec3 a = nearest_turns(e, hint);
  Vec3 b = nearest_turns({180.0f - e.x, e.y + 180.0f, e.z + 180.0f}, hint);
  // With hint (100, 0, 0) and e = (79, 180, 180), the first form is 381 degrees away in total,
  // while its twin (101, 0, 0) is 1 away and is chosen.
  return cost(b, hint) < cost(a, hint) ? b : a;
}

TweenId Tweens::add(GameObject& obj, Channel ch, std::optional<Axis> axis, const Vec3& goal, double duration, TweenOptions opt) {
  Tween t;
  t.id = next_id_++;
  t.obj = obj.ref();
  t.channel = ch;
  t.axis = axis;
  t.goal = goal;
  t.duration = std::isfinite(duration) ? duration : 0.0;
  if (!(opt.delay > 0)) opt.delay = 0;  // a negative or NaN delay means none
  t.opt = std::move(opt);
  tweens_.push_back(std::move(t));
  ++version_;
  return tweens_.back().id;
}

TweenId Tweens::move(GameObject& obj, Axis axis, float goal, double duration, TweenOptions opt) {
  // begin() reads a single-axis goal from x, whichever axis is driven.
  return add(obj, Channel::Position, axis, {goal, goal, goal}, duration, std::move(opt));
}

TweenId Tweens::rotate(GameObject& obj, Axis axis, float goal_degrees, double duration, TweenOptions opt) {
  return add(obj, Channel::Euler, axis, {goal_degrees, goal_degrees, goal_degrees}, duration,
             std::move(opt));
}

TweenId Tweens::scale(GameObject& obj, Axis axis, float goal, double duration, TweenOptions opt) {
  return add(obj, Channel::Scale, axis, {goal, goal, goal}, duration, std::move(opt));
}

TweenId Tweens::scale(GameObject& obj, const Vec3& goal, double duration, TweenOptions opt) {
  return add(obj, Channel::Scale, std::nullopt, goal, duration, std::move(opt));
}

bool Tweens::stop(TweenId id) {
  for (auto& t : tweens_)
    if (t.id == id && !t.dead) {
      // Stopped where its last step put it.
      if (t.turn_waits)
        if (GameObject* o = t.obj.get()) o->write_waiting_turns();
      t.dead = true;
      ++version_;
      return true;
    }
  return false;
}

int Tweens::stop_all(const GameObject& obj) {
  obj.write_waiting_turns();
  int n = 0;
  for (auto& t : tweens_)
    if (!t.dead && t.obj.get() == &obj) {
      t.dead = true;
      ++n;
    }
  if (n > 0) ++version_;
  return n;
}

// The scene's end: nothing reads a pose any more, and a turn still waiting finds no tween.
void Tweens::clear() {
  tweens_.clear();
  ++version_;
}

void Tweens::find_lone_tweens() {
  for (auto& t : tweens_) t.alone = !t.dead && t.obj;
  for (size_t i = 0; i < tweens_.size(); ++i)
    for (size_t j = i + 1; j < tweens_.size(); ++j)
      if (tweens_[i].alone || tweens_[j].alone)
        if (tweens_[i].obj.get() == tweens_[j].obj.get() && !tweens_[j].dead && !tweens_[i].dead) {
          tweens_[i].alone = false;
          tweens_[j].alone = false;
        }
  alone_version_ = version_;
}

bool Tweens::ends(const Tween& t) {
  const double local = t.elapsed - t.opt.delay;
  if (!(t.duration > 0)) return true;
  if (!t.opt.pingPong) return local >= t.duration;
  return t.opt.passes >= 0 && local / t.duration >= t.opt.passes;
}

float Tweens::progress(const Tween& t, bool& finished) {
  const double local = t.elapsed - t.opt.delay;
  double p = 1;
  finished = ends(t);
  if (!(t.duration > 0)) {
  } else if (!t.opt.pingPong) {
    p = std::min(local / t.duration, 1.0);
  } else {
    const double passes = local / t.duration;
    if (finished) {
      p = t.opt.passes % 2 == 1 ? 1.0 : 0.0;  // an even count ends back at the start
    } else {
      const double leg = std::floor(passes);
      const double frac = passes - leg;
      p = static_cast<int64_t>(leg) % 2 == 0 ? frac : 1.0 - frac;
    }
  }
  return ease_value(t.opt.ease, static_cast<float>(p));
}

void Tweens::write_turn(GameObject& obj) {
  for (auto& t : tweens_) {
    if (!t.turn_waits || t.obj.get() != &obj) continue;
    t.turn_waits = false;
    if (t.dead) continue;
    bool finished = false;
    apply(t, obj, progress(t, finished));
  }
}

bool Tweens::running(TweenId id) const {
  // A tween still waiting out its delay counts as running.
  for (auto& t : tweens_)
    if (t.id == id) return !t.dead && t.obj;
  return false;
}

size_t Tweens::count(const GameObject& obj) const {
  return static_cast<size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [&](const Tween& t) { return !t.dead && t.obj.get() == &obj; }));
}

size_t Tweens::size() const {
  return static_cast<size_t>(
      std::count_if(tweens_.begin(), tweens_.end(), [](const Tween& t) { return !t.dead && t.obj; }));
}

void Tweens::begin(Tween& t, GameObject& obj) {
  t.begun = true;
  for (auto& o : tweens_) {
    if (&o == &t || o.dead || !o.begun || o.channel != t.channel || o.obj.get() != &obj) continue;
    if (o.axis == t.axis || !o.axis || !t.axis) {  // taken over
      o.dead = true;
      ++version_;
    }
  }
  switch (t.channel) {
    case Channel::Position:
      t.from = obj.position();
      t.to = t.from;
      component(t.to, *t.axis) = t.goal.x;
      break;
    case Channel::Euler: {
      t.euler = obj.euler();
      t.from = t.euler;
      t.to = t.from;
      float start = component(t.from, *t.axis);
      component(t.to, *t.axis) = start + wrap180(t.goal.x - start);
      break;
    }
    case Channel::Scale:
      t.from = obj.local_scale();
      t.to = t.axis ? t.from : t.goal;
      if (t.axis) component(t.to, *t.axis) = t.goal.x;
      break;
  }
}

void Tweens::apply(Tween& t, GameObject& obj, float u) {
  Vec3 v = t.from + (t.to - t.from) * u;
  switch (t.channel) {
    case Channel::Position: {
      Vec3 p = obj.position();
      component(p, *t.axis) = component(v, *t.axis);
      obj.set_position(p);
      break;
    }
    case Channel::Euler: {
      // Whatever else turned the object since the last write is kept. Left alone, it still
      // has the rotation of the triple last written (euler_near's first answer).
      const Quat now = obj.rotation();
      Vec3 e = t.euler_q_valid && same_rotation(now, t.euler_q) ? t.euler : euler_near(now, t.euler);
      component(e, *t.axis) = component(v, *t.axis);
      t.euler_q = Quat::euler(e);
      t.euler_q_valid = true;
      obj.set_rotation(t.euler_q);
      t.euler = e;
      break;
    }
    case Channel::Scale: {
      Vec3 s = obj.local_scale();
      if (!t.axis) s = v;
      else component(s, *t.axis) = component(v, *t.axis);
      obj.set_local_scale(s);
      break;
    }
  }
}

void Tweens::step(double dt) {
  if (!(dt > 0)) return;
  if (alone_version_ != version_) find_lone_tweens();
  std::vector<std::function<void()>> done;
  // Tweens made by callbacks of this step wait for the next one.
  const size_t n = tweens_.size();
  for (size_t i = 0; i < n; ++i) {
    Tween& t = tweens_[i];
    if (t.dead) continue;
    GameObject* obj = t.obj.get();
    if (!obj || obj->destroyed()) {
      t.dead = true;
      continue;
    }
    t.elapsed += dt;
    if (t.elapsed < t.opt.delay) continue;
    if (!t.begun) begin(t, *obj);
    bool finished = false;
    // Nothing sees or reaches the object: the turn waits for whoever looks next. A turn that
    // ends the tween is written now, for its callback.
    if (t.alone && obj->turn_unwatched() && !ends(t)) {
      // Still waiting: nothing read or changed the object's pose since (that writes the wait).
      if (t.turn_waits) continue;
      if (t.channel == Channel::Euler) {
        t.turn_waits = true;
        obj->defer_turn(*this);
        continue;
      }
      if (t.channel == Channel::Position && obj->world_is_local()) {
        // Anywhere between its two ends, the rest where it stands (a little more: the eased
        // sum may round past an end).
        Vec3 lo = obj->local_position(), hi = lo;
        const float a = component(t.from, *t.axis), b = component(t.to, *t.axis);
        const float pad = 1e-3f * (1.0f + std::max(std::fabs(a), std::fabs(b)));
        component(lo, *t.axis) = std::min(a, b) - pad;
        component(hi, *t.axis) = std::max(a, b) + pad;
        obj->defer_move(*this, lo, hi);
        t.turn_waits = true;
        continue;
      }
    }
    const float u = progress(t, finished);
    if (t.turn_waits) obj->write_waiting_turns();  // the turn of the step before, first
    apply(t, *obj, u);
    if (finished) {
      t.dead = true;
      ++version_;
      if (t.opt.onComplete) done.push_back(std::move(t.opt.onComplete));
    }
  }
  const size_t before = tweens_.size();
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const Tween& t) { return t.dead || !t.obj; }),
                tweens_.end());
  if (tweens_.size() != before) ++version_;
  for (auto& f : done) f();
}

}  // namespace eng
