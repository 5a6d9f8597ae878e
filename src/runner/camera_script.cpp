#include "runner/camera_script.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "platform/object/trig.h"
#include "platform/scene/sight.h"
#include "platform/render/render.h"
#include "platform/scene/engine.h"

namespace {
// The finish view's ring around the dancing runner, in degrees from its facing (positive to
// its left), nearest the favourite three-quarter view first.
constexpr float kRingYaw[] = {35, -35, 15, -15, 55, -55, 0, 75, -75, 95, -95, 120, -120, 150, -150, 180};
constexpr float kRingDistance[] = {5.5f, 7.5f, 4.2f};
constexpr float kChest = 1.1f;        // above the runner's feet
constexpr float kHead = 1.8f;
// The view's height over the chest: level with the runner's head, or higher, looking down
// over what stands around it (a finish arch behind, a flag's posts beside).
constexpr float kAbove[] = {1.3f, 3.2f};
constexpr float kHalfWidth = 0.7f;    // half the runner's width as seen, with room to spare
constexpr float kZombieCone = 38.0f;  // degrees off the view's axis still on a phone's screen
constexpr float kZombieReach = 45.0f; // farther zombies are lost in the haze
constexpr float kReconsider = 0.25f;  // seconds of game time between two looks at the course
constexpr float kStillStep = 0.3f;    // metres a second below which the runner counts as still
constexpr float kStillFor = 0.3f;     // seconds still before the finish view is chosen
constexpr float kSettleMax = 2.0f;    // seconds after the finish when it is chosen anyway
constexpr float kBlocked = 1000, kZombieSeen = 300, kGlideBlocked = 40, kGlideHidden = 150;

// Whether objects are part of the runner or the camera (or are one of them), or of a zombie.
// The answers for the objects above are kept (a few hundred, by where the object lies in
// memory) for the next object asked about: a zombie's parts share their way up.
class RunnerCameraOrZombie {
 public:
  RunnerCameraOrZombie(const eng::GameObject* runner, const eng::GameObject* cam) : runner_(runner), cam_(cam) {}
  bool operator()(const eng::GameObject& o) { return own(o) || part(o.parent()); }

 private:
  bool own(const eng::GameObject& o) const { return &o == runner_ || &o == cam_ || o.compare_tag(zombie_); }
  bool part(const eng::GameObject* o) {
    if (!o) return false;
    Known& k = known_[(reinterpret_cast<std::uintptr_t>(o) >> 6) % std::size(known_)];
    if (k.object == o) return k.answer;
    const bool answer = own(*o) || part(o->parent());
    k = {o, answer};
    return answer;
  }
  struct Known {
    const eng::GameObject* object = nullptr;
    bool answer = false;
  };
  const eng::GameObject *runner_, *cam_;
  const std::string zombie_ = "Zombie";
  Known known_[256];
};
}  // namespace

eng::Vec3 blend(const eng::Vec3& a, const eng::Vec3& b, float t) { return eng::lerp(a, b, std::clamp(t, 0.0f, 1.0f)); }

eng::Quat blend(const eng::Quat& a, const eng::Quat& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Take the nearer of the two equal rotations b and −b, so the camera turns the short way.
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  float s = d < 0 ? -1.0f : 1.0f;
  eng::Quat q{a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
              a.w + (s * b.w - a.w) * t};
  // A linear blend shortens the quaternion: halfway between two perpendicular ones its length is
  // about 0.71, so it is scaled back to a unit rotation.
  return q.normalized();
}

void CameraScript::on_first_frame() {
  if (eng::GameObject* p = scene().find_with_tag("Player")) player = p->ref();
}

void CameraScript::on_after_frame() {
  float dt = static_cast<float>(engine().time().delta_time());
  eng::GameObject& cam = object();
  auto follow = [&] {
    // A hidden runner keeps its handle and its last position: the camera trails that.
    if (player) {
      eng::Vec3 r = player->position();
      eng::Vec3 goal{r.x + xDiffrence, yDiffrence, r.z - zDiffrence};
      cam.set_position(blend(cam.position(), goal, dt * playerFollowLerpSpeed));
    }
    if (target1) cam.set_rotation(blend(cam.rotation(), target1->rotation(), dt));
  };
  if (!completed) {
    follow();
    return;
  }
  if (!player) {
    // No runner to look at: the finish view placed in the level.
    if (!target) return;
    cam.set_position(blend(cam.position(), target->position(), dt * completedLerpSpeed));
    cam.set_rotation(blend(cam.rotation(), target->rotation(), dt * completedLerpSpeed));
    return;
  }
  // The runner runs on a little past the line: the camera trails it as in the run until it
  // has come to rest (or for kSettleMax at most), then picks its finish view where it stands.
  // Hurdles still move: the view is looked at again every quarter second, and kept while it
  // stays clear.
  if (finishView.choice < 0) {
    if (finishWait == 0) finishFacing = player->forward();  // as it crossed the line
    const eng::Vec3 at = player->position();
    finishStill = eng::distance(at, finishLast) < kStillStep * std::max(dt, 1e-4f) ? finishStill + dt : 0;
    finishLast = at;
    finishWait += dt;
    if (finishStill < kStillFor && finishWait < kSettleMax) {
      follow();
      return;
    }
  }
  finishLookTimer += dt;
  if (finishView.choice < 0 || finishLookTimer >= kReconsider) {
    // The ring is laid out around the way the runner faced as it crossed the finish: the
    // dance turns it about, the view does not turn with it.
    finishLookTimer = 0;
    finishView = choose_finish_view(player->position(), finishFacing, cam.position(), finishView.choice);
  }
  eng::Vec3 feet = player->position();
  eng::Vec3 chest = feet + eng::Vec3{0, kChest, 0};
  eng::Vec3 goal = finishView.position + (chest - finishView.look);
  // The glide closes the same share of the gap each frame as ever, but around the runner
  // (its bearing, distance and height eased apart), not straight through it: a straight line
  // from behind the runner to its front passed right by it, and through what stood beside.
  cam.set_position(orbit_blend(cam.position(), goal, chest, dt * completedLerpSpeed));
  // Aimed from wherever the glide has got to, so the runner stays in the shot all the way.
  eng::Quat aim = eng::Quat::look_rotation(chest - cam.position());
  cam.set_rotation(blend(cam.rotation(), aim, dt * completedAimSpeed));
}

eng::Vec3 orbit_blend(const eng::Vec3& a, const eng::Vec3& b, const eng::Vec3& centre, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const eng::Vec3 ra = a - centre, rb = b - centre;
  const float da = std::sqrt(ra.x * ra.x + ra.z * ra.z), db = std::sqrt(rb.x * rb.x + rb.z * rb.z);
  if (da < 1e-3f || db < 1e-3f) return blend(a, b, t);
  const float pa = eng::trig::atan2(ra.x, ra.z), pb = eng::trig::atan2(rb.x, rb.z);
  float turn = std::remainder(pb - pa, 2.0f * 3.14159265f);  // the short way round
  const float p = pa + turn * t, d = da + (db - da) * t, h = ra.y + (rb.y - ra.y) * t;
  return centre + eng::Vec3{eng::trig::sin(p) * d, h, eng::trig::cos(p) * d};
}

CameraScript::FinishView CameraScript::choose_finish_view(const eng::Vec3& feet, const eng::Vec3& facing,
                                                          const eng::Vec3& from, int keep) const {
  const eng::Scene& sc = scene();
  const eng::GameObject* runner = player ? player.get() : nullptr;
  const eng::GameObject* cam = &object();
  RunnerCameraOrZombie skip(runner, cam);
  const eng::Vec3 chest = feet + eng::Vec3{0, kChest, 0};
  const eng::Vec3 head = feet + eng::Vec3{0, kHead, 0};
  const eng::Vec3 shin = feet + eng::Vec3{0, 0.3f, 0};
  eng::Vec3 ahead{facing.x, 0, facing.z};
  if (ahead.length_sq() < 1e-6f) ahead = {1, 0, 0};
  ahead = ahead.normalized();
  const float base = eng::trig::atan2(ahead.x, ahead.z);
  std::vector<eng::GameObject*> zombies = sc.find_all_with_tag("Zombie");
  // Every sight line and glide below stays within the ring's reach of the runner, or of the
  // camera's way from where it is: only the models there can stand in the way.
  const float ring_reach = *std::max_element(std::begin(kRingDistance), std::end(kRingDistance)) +
                           *std::max_element(std::begin(kAbove), std::end(kAbove));
  const float reach = std::max(eng::distance(from, chest), ring_reach) + 1.0f;
  const eng::SightModels near(sc, chest, reach, std::ref(skip));
  // What a sight line to the runner reaches: its width either side of its chest, from its
  // shins up to above its head (the sight lines below to chest and head swing at most
  // kHalfWidth to the side; the look over the glide ends 0.8 above the head), with room to spare.
  const eng::Vec3 body_lo = shin - eng::Vec3{1, 0.1f, 1}, body_hi = head + eng::Vec3{1, 0.9f, 1};
  const eng::Vec3 body_mid = (body_lo + body_hi) * 0.5f, body_half = (body_hi - body_lo) * 0.5f;
  auto box_with = [](eng::Vec3& lo, eng::Vec3& hi, const eng::Vec3& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  };
  eng::SightModels sight_near, glide_near;  // of `near`, those a few sight lines can meet

  // The whole runner in sight from `at`: its chest, and its head and shins too when `whole`,
  // across its width either side (a post right beside the runner cuts into it as much as one
  // in front). Only the models of `among` that the lines from `at` to the runner can meet are
  // looked at.
  auto in_sight = [&](const eng::SightModels& among, const eng::Vec3& at, bool whole) {
    among.fan(at, body_mid, body_half, sight_near);
    if (sight_near.size() == 0) return true;
    eng::Vec3 side = eng::cross(eng::Vec3{0, 1, 0}, chest - at);
    side = side.length_sq() > 1e-6f ? side.normalized() * kHalfWidth : eng::Vec3{};
    if (whole && sight_near.first_between(at, shin)) return false;
    for (float k : {-1.0f, -0.66f, -0.33f, 0.0f, 0.33f, 0.66f, 1.0f}) {
      if (sight_near.first_between(at, chest + side * k)) return false;
      if (whole && sight_near.first_between(at, head + side * k)) return false;
    }
    return true;
  };
  // A place's cost: its bearing, distance and height, then only penalties on top. Once the sum
  // reaches `bound` (the best place so far) the place cannot win any more (a later place must be
  // strictly cheaper to be taken) and the rest of its sight lines are not drawn.
  constexpr float kNoBound = std::numeric_limits<float>::infinity();
  auto cost_of = [&](int i, float bound) {
    const int n_yaw = static_cast<int>(std::size(kRingYaw)), n_dist = static_cast<int>(std::size(kRingDistance));
    const int level = i / (n_yaw * n_dist), ring = (i / n_yaw) % n_dist;
    float yaw = kRingYaw[i % n_yaw], dist = kRingDistance[ring];
    float a = base + yaw * 3.14159265f / 180.0f;
    eng::Vec3 at = chest + eng::Vec3{eng::trig::sin(a) * dist, kAbove[level], eng::trig::cos(a) * dist};
    float cost = std::fabs(yaw) / 10.0f + static_cast<float>(ring) * 1.5f + static_cast<float>(level) * 4.0f;
    if (cost >= bound) return std::pair{FinishView{i, at, chest, cost}, cost};
    if (!in_sight(near, at, true)) cost += kBlocked;
    const eng::Vec3 axis = (chest - at).normalized();
    for (eng::GameObject* z : zombies) {
      eng::Vec3 d = z->position() + eng::Vec3{0, 0.9f, 0} - at;
      float len = d.length();
      if (len < 1e-3f || len > kZombieReach) continue;
      float off = eng::trig::acos(std::clamp(eng::dot(d * (1.0f / len), axis), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
      if (off < kZombieCone) cost += kZombieSeen;
    }
    // The glide there: through nothing, and the runner in sight along the way.
    const float settled = cost;  // what the view is worth once there
    if (cost >= bound) return std::pair{FinishView{i, at, chest, cost}, settled};
    // The glide's stops, and the models that any line drawn from them can meet.
    constexpr float kGlide[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.97f, 1.0f};
    eng::Vec3 stops[std::size(kGlide)];
    eng::Vec3 lo = body_lo, hi = body_hi;
    box_with(lo, hi, from);
    for (size_t n = 0; n < std::size(kGlide); ++n) box_with(lo, hi, stops[n] = orbit_blend(from, at, chest, kGlide[n]));
    near.within(lo, hi, glide_near);
    eng::Vec3 last = from;
    for (size_t n = 0; n < std::size(kGlide) && glide_near.size() > 0; ++n) {
      const float f = kGlide[n];
      const eng::Vec3& on = stops[n];
      if (glide_near.first_between(last, on)) cost += kGlideBlocked;
      if (f < 1 && !in_sight(glide_near, on, false)) cost += kGlideHidden;
      // ... and nothing looming over it on the way (an arch passed under fills the shot).
      else if (f < 1 && glide_near.first_between(on, head + eng::Vec3{0, 0.8f, 0})) cost += kGlideBlocked;
      if (cost >= bound) break;
      last = on;
    }
    return std::pair{FinishView{i, at, chest, cost}, settled};
  };

  const int count = static_cast<int>(std::size(kRingYaw) * std::size(kRingDistance) * std::size(kAbove));
  // A view once taken is kept while it stays clear and free of zombies, however its glide
  // looks from where the camera has got to: turning back and forth is worse than either.
  if (keep >= 0 && keep < count) {
    auto [kept, settled] = cost_of(keep, kNoBound);
    if (settled < kZombieSeen) return kept;
  }
  FinishView best;
  for (int i = 0; i < count; ++i) {
    FinishView v = cost_of(i, best.choice < 0 ? kNoBound : best.cost).first;
    if (best.choice < 0 || v.cost < best.cost) best = v;
  }
  return best;
}

void rotate::on_frame() { object().rotate_self({x * speed, y * speed, z * speed}); }

void register_camera_script(eng::Registry& r) {
  r.add<CameraScript>("CameraScript")
      .field("target", &CameraScript::target)
      .field("target1", &CameraScript::target1)
      .field("xDiffrence", &CameraScript::xDiffrence)
      .field("yDiffrence", &CameraScript::yDiffrence)
      .field("zDiffrence", &CameraScript::zDiffrence)
      .op("Completed_Level", &CameraScript::Completed_Level);
  r.add<rotate>("rotate")
      .field("x", &rotate::x)
      .field("y", &rotate::y)
      .field("z", &rotate::z)
      .field("speed", &rotate::speed);
}
