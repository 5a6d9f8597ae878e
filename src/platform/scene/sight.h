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
// The shown models (less those `skip` names) whose mesh boxes reach within `radius` of
// `centre`: the only ones a sight line that stays inside that ball can meet.
std::vector<const MeshRenderer*> models_near(const Scene& scene, const Vec3& centre, float radius,
                                             const std::function<bool(const GameObject&)>& skip = {});

}  // namespace eng
