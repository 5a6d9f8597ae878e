// What the renderer draws, as components: models (a built-in mesh with its material
// instances), the camera's view, the sun and the sky. Headless runs keep the data and draw
// nothing.
#pragma once
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object/component.h"
#include "platform/object/math.h"

namespace eng {

// The meshes built in code (backend/meshes.cpp builds them), by the names scene files give.
enum class MeshKind { Box, Sphere, Capsule, Cylinder, Plane, Cone, Torus };
// Every mesh name, in MeshKind order: "box", "sphere", "capsule", "cylinder", "plane", "cone",
// "torus".
const std::vector<std::string_view>& mesh_names();
// The kind a MeshRenderer names; nothing for an unknown name.
std::optional<MeshKind> mesh_kind(std::string_view name);

// What the game tells the window about drawing its scenes (Engine::render_view(); resolved on
// a scene by platform/scene/render_view.h), so that the window names nothing of the game.
struct RenderView {
  // Without a shown Camera, the view follows the first shown object with a component of this
  // type.
  std::string follow_camera;
  // The first shown object with this tag stays in sight: scenery between it and the eye fades
  // see-through, never the object's own children nor objects tagged `subject_parts_tag`.
  std::string subject_tag;
  std::string subject_parts_tag;
  // The point of the subject that must stay in sight, off its position.
  Vec3 subject_focus{0, 0, 0};
};

// One material instance of a model: its main colour (recoloured by the skin shop).
struct Material {
  Vec3 color{1, 1, 1};
  float gloss = 0.2f;  // 0 matte … 1 shiny
};

class MeshRenderer : public Component {
 public:
  // A mesh built in code: one of mesh_names().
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

class Registry;
void register_render_types(Registry& r);

// The fraction along a→b (0..1) at which the segment enters the model's mesh box, or a
// negative number when it misses the box.
float segment_enters_model(const MeshRenderer& model, const Vec3& a, const Vec3& b);

}  // namespace eng
