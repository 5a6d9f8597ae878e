#include "platform/render/render.h"

#include "platform/object/reflection.h"

namespace eng {

const std::vector<std::string_view>& mesh_names() {
  static const std::vector<std::string_view> names = {"box", "sphere", "capsule", "cylinder", "plane", "cone", "torus"};
  return names;
}

std::optional<MeshKind> mesh_kind(std::string_view name) {
  const auto& names = mesh_names();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<MeshKind>(i);
  return std::nullopt;
}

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
