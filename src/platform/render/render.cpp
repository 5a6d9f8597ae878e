/*
 * Looks up built-in meshes by name, keeps a model's material list, tests a segment against a
 * model's box and registers the render components with their scene fields. One name table serves
 * both the lookup and the registration check, so the two agree on what is known. A model's first
 * material is made from its colour and gloss fields, either at creation or at the first call that
 * needs the list.
 */
#include "platform/render/render.h"

#include <algorithm>
#include <cmath>

#include "platform/object/game_object.h"
#include "platform/object/reflection.h"

namespace eng {

const std::vector<std::string_view>& mesh_names() {
  static const std::vector<std::string_view> names = {"box", "sphere", "capsule", "cylinder", "plane", "cone", "torus"};
  return names;
}

// The index in the table becomes the enum value, so "cone" at index 5 gives MeshKind::Cone. The
// match is exact, including case.
std::optional<MeshKind> mesh_kind(std::string_view name) {
  const auto& names = mesh_names();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<MeshKind>(i);
  return std::nullopt;
}

// The fields are copied once, when the list is empty. Later writes to `color` or `gloss` do not
// reach the material; set_color() updates both.
std::vector<Material>& MeshRenderer::materials() {
  if (materials_.empty()) materials_.push_back({color, gloss});
  return materials_;
}

void MeshRenderer::set_color(const Vec3& c) {
  color = c;
  materials().front().color = c;
}

void MeshRenderer::on_created() {
  if (materials_.empty()) materials_.push_back({color, gloss});
}

// Clips the segment against the box one axis at a time, keeping the range t0..t1 that is inside so
// far. For a unit box at the origin and a segment from x = -2 to x = 2, u is 1.5 / 4 = 0.375 and v
// is 2.5 / 4 = 0.625, so 0.375 is returned. A segment starting inside gives 0.
float segment_enters_model(const MeshRenderer& model, const Vec3& a, const Vec3& b) {
  const GameObject& obj = model.object();
  // In the object's own space the segment stays a segment and the mesh box is axis-aligned.
  Vec3 p = obj.inverse_transform_point(a) - model.offset;
  Vec3 q = obj.inverse_transform_point(b) - model.offset;
  Vec3 d = q - p;
  float t0 = 0, t1 = 1;
  const float pa[3] = {p.x, p.y, p.z}, da[3] = {d.x, d.y, d.z};
  const float half[3] = {std::fabs(model.size.x) * 0.5f, std::fabs(model.size.y) * 0.5f, std::fabs(model.size.z) * 0.5f};
  for (int i = 0; i < 3; ++i) {
    // Nearly parallel to this pair of faces: dividing would blow up, so the start point alone
    // decides, and a point between them sets no limit.
    if (std::fabs(da[i]) < 1e-9f) {
      if (pa[i] < -half[i] || pa[i] > half[i]) return -1;
      continue;
    }
    float u = (-half[i] - pa[i]) / da[i], v = (half[i] - pa[i]) / da[i];
    // A segment running towards the negative side meets the far face first.
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return -1;
  }
  return t0;
}

void register_render_types(Registry& r) {
  r.add<MeshRenderer>("MeshRenderer")
      .field("mesh", &MeshRenderer::mesh)
      .field("size", &MeshRenderer::size)
      .field("offset", &MeshRenderer::offset)
      .field("color", &MeshRenderer::color)
      .field("stripes", &MeshRenderer::stripes)
      .field("stripeColor", &MeshRenderer::stripeColor)
      .field("castShadows", &MeshRenderer::castShadows)
      .field("gloss", &MeshRenderer::gloss)
      .check([](MeshRenderer& m, const TypeInfo::Report& report) {
        if (mesh_kind(m.mesh)) return;
        std::string known;
        for (std::string_view n : mesh_names()) known += (known.empty() ? "" : ", ") + std::string(n);
        report("mesh", "unknown mesh \"" + m.mesh + "\" (" + known + ")");
      });
  r.add<Camera>("Camera")
      .field("fieldOfView", &Camera::fieldOfView)
      .field("nearClip", &Camera::nearClip)
      .field("farClip", &Camera::farClip)
      .field("skyTop", &Camera::skyTop)
      .field("skyHorizon", &Camera::skyHorizon)
      .field("fogColor", &Camera::fogColor)
      .field("fogStart", &Camera::fogStart)
      .field("fogEnd", &Camera::fogEnd);
  r.add<DirectionalLight>("DirectionalLight")
      .field("color", &DirectionalLight::color)
      .field("intensity", &DirectionalLight::intensity)
      .field("ambient", &DirectionalLight::ambient)
      .field("shadowDistance", &DirectionalLight::shadowDistance);
}

}  // namespace eng
