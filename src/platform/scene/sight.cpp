#include "platform/scene/sight.h"

#include <algorithm>
#include <cmath>

#include "platform/object/game_object.h"
#include "platform/scene/scene.h"

namespace eng {

namespace {

// How far segment_enters_model can be off, in world units, for a model whose object stands
// at P with its rotation q (of length 1 to within 1e-6), its scale s and mesh box `offset` ±
// `half`, and a segment from a to b. Its float work (a − P turned by q's conjugate, divided by
// s, less the offset; then the slab test, whose every rounding moves a face of the box by a
// few units in the last place of the numbers it was worked from, and whose parallel case
// lets the segment stray 1e-9 in the box's units) is off by a few 1e-7 of |a − P| + |b − P|
// + |s∘offset| + |s∘half|, plus 2e-6 |a − P| for the length of q and 1e-9 |s|. The margin
// taken: 1e-3 + 2e-4 (|s∘offset| + |s∘half| + |P|∞ + max(|a|∞, |b|∞)), more than ten times
// that for scales up to 1e5 (|a − P| ≤ √3 (|a|∞ + |P|∞)); the tests here round no worse. The
// model's share is taken into its box once; the segment's share, 2e-4 max(|a|∞, |b|∞), widens
// the box at each test. Poses outside those bounds get no box: their models are always tested.
constexpr float kMarginShare = 2e-4f;
constexpr float kMarginFloor = 1e-3f;

float max_abs(const Vec3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// The segment's share of the margin for ends within these coordinates; negative for ends
// that are not finite numbers (no box rules such a segment out).
float segment_share(const Vec3& a, const Vec3& b) {
  const float m = std::max(max_abs(a), max_abs(b));
  return m < 1e30f ? kMarginShare * m : -1;
}

bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A segment a→b as the slab tests below take it: its start, and the reciprocals of its run
// along each axis (an infinity along an axis it does not run along).
struct Slabs {
  float a[3], inv[3];
  Vec3 lo, hi;  // the box around the segment
  Slabs(const Vec3& from, const Vec3& to)
      : a{from.x, from.y, from.z},
        inv{1 / (to.x - from.x), 1 / (to.y - from.y), 1 / (to.z - from.z)},
        lo{std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z)},
        hi{std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z)} {}
};

// Whether the segment misses the box from lo to hi, slab by slab. A NaN met on the way (a
// segment lying in a face's plane) never counts as a miss.
inline bool misses(const Slabs& s, const Vec3& lo, const Vec3& hi) {
  if (s.hi.x < lo.x || s.lo.x > hi.x || s.hi.y < lo.y || s.lo.y > hi.y || s.hi.z < lo.z || s.lo.z > hi.z) return true;
  const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  float t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    float u = (l[i] - s.a[i]) * s.inv[i], v = (h[i] - s.a[i]) * s.inv[i];
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return true;
  }
  return false;
}

// Whether every segment from `a` to a point within `spread` of `b` (along each axis) misses
// the box from lo to hi: at t along a→b such a segment is off the line by at most t·spread, so
// each slab of the box, grown by t·spread, bounds t from one side or the other.
inline bool fan_misses(const Vec3& a, const Vec3& b, const Vec3& spread, const Vec3& lo, const Vec3& hi) {
  const float pa[3] = {a.x, a.y, a.z}, d[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
  const float sp[3] = {spread.x, spread.y, spread.z}, l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
  float t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    // a + t d ≥ lo − t s, i.e. t (d + s) ≥ lo − a; and a + t d ≤ hi + t s, i.e. t (d − s) ≤ hi − a.
    const float up = d[i] + sp[i], below = l[i] - pa[i];
    if (up > 0) t0 = std::max(t0, below / up);
    else if (up < 0) t1 = std::min(t1, below / up);
    else if (below > 0) return true;
    const float down = d[i] - sp[i], above = h[i] - pa[i];
    if (down > 0) t1 = std::min(t1, above / down);
    else if (down < 0) t0 = std::max(t0, above / down);
    else if (above < 0) return true;
    if (t0 > t1) return true;
  }
  return false;
}

}  // namespace

const MeshRenderer* first_model_between(const Scene& scene, const Vec3& a, const Vec3& b,
                                        const std::function<bool(const GameObject&)>& skip) {
  const MeshRenderer* best = nullptr;
  float best_t = 2;
  for (const MeshRenderer* mr : scene.models()) {
    const GameObject& o = mr->object();
    if (!o.active_in_hierarchy() || o.destroyed() || (skip && skip(o))) continue;
    float t = segment_enters_model(*mr, a, b);
    if (t >= 0 && t < best_t) {
      best_t = t;
      best = mr;
    }
  }
  return best;
}

SightModels::SightModels(const Scene& scene, const Vec3& centre, float radius,
                         const std::function<bool(const GameObject&)>& skip) {
  for (const MeshRenderer* mr : scene.models()) {
    const GameObject* o = &mr->object();
    if (!o->active_in_hierarchy() || o->destroyed() || (skip && skip(*o))) continue;
    // The ball around the mesh box: its centre and half its diagonal, scaled.
    const Vec3 c = o->transform_point(mr->offset);
    const Vec3 s = o->lossy_scale();
    if (!(distance(c, centre) - 0.5f * mul(mr->size, s).length() <= radius)) continue;

    Entry e{mr, {}, {}, false};
    const Quat q = o->rotation();
    const Vec3 p = o->position();
    const Vec3 half{std::fabs(mr->size.x) * 0.5f, std::fabs(mr->size.y) * 0.5f, std::fabs(mr->size.z) * 0.5f};
    const Vec3 as{std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
    const float q_len = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    const bool sane = finite(s) && std::min({as.x, as.y, as.z}) >= 1e-6f && max_abs(s) <= 1e5f &&
                      std::fabs(q_len - 1) <= 1e-6f && finite(p) && max_abs(p) <= 1e6f && finite(half) &&
                      max_abs(mul(as, half)) <= 1e6f && finite(mr->offset) && max_abs(mul(s, mr->offset)) <= 1e6f;
    if (sane) {
      // The world box around the turned mesh box: each of its axes' reach, summed.
      const Vec3 ex = q * Vec3{1, 0, 0}, ey = q * Vec3{0, 1, 0}, ez = q * Vec3{0, 0, 1};
      const float rx = as.x * half.x, ry = as.y * half.y, rz = as.z * half.z;
      const float margin = kMarginFloor + kMarginShare * (mul(s, mr->offset).length() + mul(as, half).length() + max_abs(p));
      const Vec3 reach{std::fabs(ex.x) * rx + std::fabs(ey.x) * ry + std::fabs(ez.x) * rz + margin,
                       std::fabs(ex.y) * rx + std::fabs(ey.y) * ry + std::fabs(ez.y) * rz + margin,
                       std::fabs(ex.z) * rx + std::fabs(ey.z) * ry + std::fabs(ez.z) * rz + margin};
      e.lo = c - reach;
      e.hi = c + reach;
      e.bounded = finite(e.lo) && finite(e.hi);
    }
    entries_.push_back(e);
  }
}

void SightModels::within(const Vec3& lo, const Vec3& hi, SightModels& out) const {
  out.entries_.clear();
  const float g = segment_share(lo, hi);
  for (const Entry& e : entries_) {
    if (e.bounded && g >= 0 &&
        (e.hi.x + g < lo.x || e.lo.x - g > hi.x || e.hi.y + g < lo.y || e.lo.y - g > hi.y || e.hi.z + g < lo.z ||
         e.lo.z - g > hi.z))
      continue;
    out.entries_.push_back(e);
  }
}

void SightModels::fan(const Vec3& a, const Vec3& b, const Vec3& spread, SightModels& out) const {
  out.entries_.clear();
  const float g = segment_share(a, b) + kMarginShare * max_abs(spread);
  const Vec3 s{std::fabs(spread.x), std::fabs(spread.y), std::fabs(spread.z)}, wide{g, g, g};
  // The fan's box first: from a to the box around b.
  const Vec3 lo{std::min(a.x, b.x - s.x), std::min(a.y, b.y - s.y), std::min(a.z, b.z - s.z)};
  const Vec3 hi{std::max(a.x, b.x + s.x), std::max(a.y, b.y + s.y), std::max(a.z, b.z + s.z)};
  for (const Entry& e : entries_) {
    if (e.bounded && g >= 0 &&
        (e.hi.x + g < lo.x || e.lo.x - g > hi.x || e.hi.y + g < lo.y || e.lo.y - g > hi.y || e.hi.z + g < lo.z ||
         e.lo.z - g > hi.z || fan_misses(a, b, s, e.lo - wide, e.hi + wide)))
      continue;
    out.entries_.push_back(e);
  }
}

const MeshRenderer* SightModels::first_between(const Vec3& a, const Vec3& b) const {
  const float g = segment_share(a, b);
  const Vec3 wide{g, g, g};
  const Slabs ab(a, b);
  const MeshRenderer* best = nullptr;
  float best_t = 2;
  for (const Entry& e : entries_) {
    if (e.bounded && g >= 0 && misses(ab, e.lo - wide, e.hi + wide)) continue;
    float t = segment_enters_model(*e.model, a, b);
    if (t >= 0 && t < best_t) {
      best_t = t;
      best = e.model;
    }
  }
  return best;
}

}  // namespace eng
