// What the renderer draws, as components: models (a built-in mesh with its material
// instances), the camera's view, the sun and the sky. Headless runs keep the data and draw
// nothing.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/object/component.h"
#include "platform/object/math.h"

namespace eng {

// One material instance of a model: its main colour (recoloured by the skin shop).
struct Material {
  Vec3 color{1, 1, 1};
  float gloss = 0.2f;  // 0 matte … 1 shiny
};

class MeshRenderer : public Component {
 public:
  // A mesh built in code: "box", "sphere", "capsule", "cylinder", "plane", "cone", "torus".
  std::string mesh = "box";
  Vec3 size{1, 1, 1};   // mesh extents before the object's scale
  Vec3 offset{};        // mesh centre in the object's local space
  Vec3 color{1, 1, 1};  // the main colour of material 0
  bool stripes = false; // warning stripes along the mesh's local x (hurdles)
  Vec3 stripeColor{0.1f, 0.1f, 0.1f};
  bool castShadows = true;
  float gloss = 0.2f;

  // The model's material instances (at least one); changing one recolours only this model.
  std::vector<Material>& materials();
  void set_color(const Vec3& c);

  void on_created() override;

 private:
  std::vector<Material> materials_;
};

class Camera : public Component {
 public:
  float fieldOfView = 60;  // vertical, degrees
  float nearClip = 0.1f;
  float farClip = 400;
  Vec3 skyTop{0.33f, 0.62f, 0.95f};
  Vec3 skyHorizon{0.80f, 0.90f, 1.0f};
  Vec3 fogColor{0.80f, 0.90f, 1.0f};
  float fogStart = 40;
  float fogEnd = 160;
  // Where the eye is drawn from, off the camera's own place this frame (a shake on a hit):
  // seen only, never part of the object's pose.
  Vec3 shake{0, 0, 0};
};

// The sun: shines along the object's forward axis.
class DirectionalLight : public Component {
 public:
  Vec3 color{1, 0.97f, 0.9f};
  float intensity = 1.0f;
  Vec3 ambient{0.42f, 0.45f, 0.52f};
  float shadowDistance = 40;  // half size of the shadow map's area around the camera's focus
};

class Scene;
class Registry;
void register_render_types(Registry& r);

// The first shown model whose mesh box the segment from `a` to `b` passes through (nearest to
// `a`), leaving out the models for which `skip` says so; nullptr when the way is clear. The
// mesh box is the model's `size` around its `offset`, in its object's pose and scale: round
// meshes count as the box around them.
const MeshRenderer* first_model_between(const Scene& scene, const Vec3& a, const Vec3& b,
                                        const std::function<bool(const GameObject&)>& skip = {});
// The same among `models` alone (a set gathered once for many sight lines).
const MeshRenderer* first_model_between(const std::vector<const MeshRenderer*>& models, const Vec3& a, const Vec3& b);
// The shown models (less those `skip` names) whose mesh boxes reach within `radius` of
// `centre`: the only ones a sight line that stays inside that ball can meet.
std::vector<const MeshRenderer*> models_near(const Scene& scene, const Vec3& centre, float radius,
                                             const std::function<bool(const GameObject&)>& skip = {});
// The fraction along a→b (0..1) at which the segment enters the model's mesh box, or a
// negative number when it misses the box.
float segment_enters_model(const MeshRenderer& model, const Vec3& a, const Vec3& b);

}  // namespace eng
