#include "platform/scene/sight.h"

#include <algorithm>
#include <cmath>

#include "platform/object/game_object.h"
#include "platform/scene/scene.h"

namespace eng {

const MeshRenderer* first_model_between(const Scene& scene, const Vec3& a, const Vec3& b,
                                        const std::function<bool(const GameObject&)>& skip) {
  const MeshRenderer* best = nullptr;
  float best_t = 2;
  for (const auto& o : scene.objects()) {
    if (!o->active_in_hierarchy() || o->destroyed()) continue;
    auto* mr = o->get_component<MeshRenderer>();
    if (!mr || (skip && skip(*o))) continue;
    float t = segment_enters_model(*mr, a, b);
    if (t >= 0 && t < best_t) {
      best_t = t;
      best = mr;
    }
  }
  return best;
}

std::vector<const MeshRenderer*> models_near(const Scene& scene, const Vec3& centre, float radius,
                                             const std::function<bool(const GameObject&)>& skip) {
  std::vector<const MeshRenderer*> out;
  for (const auto& o : scene.objects()) {
    if (!o->active_in_hierarchy() || o->destroyed()) continue;
    auto* mr = o->get_component<MeshRenderer>();
    if (!mr || (skip && skip(*o))) continue;
    // The ball around the mesh box: its centre and half its diagonal, scaled.
    const Vec3 c = o->transform_point(mr->offset);
    const float half = 0.5f * mul(mr->size, o->lossy_scale()).length();
    if (distance(c, centre) - half <= radius) out.push_back(mr);
  }
  return out;
}

}  // namespace eng
