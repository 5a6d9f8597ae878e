/*
 * Keeps a model's material list and tells the registry which fields scenes may set on models,
 * cameras and the sun. The color and gloss fields seed material 0 once, when the list is first
 * needed; after that field and material are separate values, and set_color is what writes both.
 */
#include "platform/render/render.h"

#include "platform/object/reflection.h"

namespace eng {

std::vector<Material>& MeshRenderer::materials() {
  if (materials_.empty()) materials_.push_back({color, gloss});
  return materials_;
}

// A direct write to color after the list exists leaves material 0 as it was. Other materials and
// the gloss are not touched here.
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
        // The match is exact, so "Box" is reported. The names are repeated in the message below; a
        // new mesh goes into both.
        static const char* known[] = {"box", "sphere", "capsule", "cylinder", "plane", "cone", "torus"};
        for (auto* k : known)
          if (m.mesh == k) return;
        report("mesh", "unknown mesh \"" + m.mesh + "\" (box, sphere, capsule, cylinder, plane, cone, torus)");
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
