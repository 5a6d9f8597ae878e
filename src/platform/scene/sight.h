// Sight lines through the active scene's shown models: what stands between two points (the
// finish view keeps the dancing runner in sight with them). The mesh-box test itself is the
// render package's (segment_enters_model).
#pragma once
#include <functional>
#include <vector>

#include "platform/render/render.h"

namespace eng {

class GameObject;
class Scene;

// The first shown model whose mesh box the segment from `a` to `b` passes through (nearest to
// `a`), leaving out the models for which `skip` says so; nullptr when the way is clear. The
// mesh box is the model's `size` around its `offset`, in its object's pose and scale: round
// meshes count as the box around them.
const MeshRenderer* first_model_between(const Scene& scene, const Vec3& a, const Vec3& b,
                                        const std::function<bool(const GameObject&)>& skip = {});

// The models that can stand in the way of many sight lines around one place, gathered once
// with a box in world space around each model's mesh box. The box is wider than the mesh box
// by more than the rounding of segment_enters_model can ever reach, so a segment that misses
// it is one that segment_enters_model finds missing the model: first_between() needs the
// exact test only for the models a segment comes close to, and answers the same model as
// first_model_between() over the same models, for every segment. The poses are read when the
// models are gathered: gather again after anything moved.
class SightModels {
 public:
  SightModels() = default;
  // The shown models (less those `skip` names) whose mesh boxes reach within `radius` of
  // `centre`: the only ones a sight line that stays inside that ball can meet.
  SightModels(const Scene& scene, const Vec3& centre, float radius,
              const std::function<bool(const GameObject&)>& skip = {});

  // Into `out`: those of these models, in the same order, that a segment with both ends
  // inside the box from `lo` to `hi` can meet.
  void within(const Vec3& lo, const Vec3& hi, SightModels& out) const;
  // Into `out`: those of these models, in the same order, that a segment from `a` to a point
  // within `spread` of `b` (along each axis) can meet: every sight line from `a` to a body
  // around `b`.
  void fan(const Vec3& a, const Vec3& b, const Vec3& spread, SightModels& out) const;
  // The first of these models whose mesh box the segment from `a` to `b` passes through
  // (nearest to `a`, the earlier one of two as near); nullptr when the way is clear.
  const MeshRenderer* first_between(const Vec3& a, const Vec3& b) const;

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    const MeshRenderer* model;
    Vec3 lo, hi;   // the world box, wide by the model's own share of the margin
    bool bounded;  // false: a pose too odd for a box (a scale of 0, say): always tested
  };
  std::vector<Entry> entries_;
};

}  // namespace eng
