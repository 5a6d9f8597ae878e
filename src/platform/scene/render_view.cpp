/*
 * Resolves the names and tags of the engine's render description to scene objects afresh at each
 * call, so a changed scene or setting counts from the next lookup; an empty name or tag turns its
 * lookup off.
 */
#include "platform/scene/render_view.h"

#include "platform/render/render.h"
#include "platform/scene/engine.h"
#include "platform/scene/scene.h"

namespace eng {

const GameObject* view_camera(const Scene& scene) {
  if (auto* c = scene.find_component<Camera>()) return &c->object();
  const std::string& follow = scene.engine().render_view().follow_camera;
  if (!follow.empty())
    if (auto* c = scene.find_component(follow)) return &c->object();
  return nullptr;
}

const GameObject* view_subject(const Scene& scene) {
  const std::string& tag = scene.engine().render_view().subject_tag;
  return tag.empty() ? nullptr : scene.find_with_tag(tag);
}

Vec3 view_focus(const Scene& scene, const GameObject& subject) {
  return subject.position() + scene.engine().render_view().subject_focus;
}

bool is_subject_part(const Scene& scene, const GameObject& obj) {
  // Without the empty test, an object whose tag is empty would count as a part.
  const std::string& tag = scene.engine().render_view().subject_parts_tag;
  return !tag.empty() && obj.tag() == tag;
}

}  // namespace eng
