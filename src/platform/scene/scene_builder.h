// Builds scenes and template copies from their JSON, checking everything before any hook runs.
//
// Scene file:  {"scene": "name", "include": ["template", ...], "objects": [OBJECT, ...]}
// OBJECT:      {"name", "id", "tag", "active", "keep", "position", "rotation" (Euler degrees),
//               "scale", "components": [{"type": "TypeName", FIELD: VALUE, ...}],
//               "children": [OBJECT, ...]}
//              or {"template": "name", ...overrides}: a copy of templates/name.json whose name,
//              id, tag, active flag and pose may be replaced, whose components' fields may be
//              set by entries of the same type, and which may get more components and children.
// References are texts naming an object by its "id" (its name when it has none), looked up
// from the innermost template copy outward; "copy/inner" reaches into a template copy.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/assets.h"

namespace eng {

class Engine;
class Scene;
class GameObject;

// A whole scene from its file, not yet live. Null with errors when anything is wrong.
std::unique_ptr<Scene> build_scene_file(Engine& engine, const std::string& file, int build_index,
                                        std::vector<LoadError>& errors);
// A copy of a template into a scene; when the scene is live its hooks run at once.
GameObject* build_template_instance(Scene& scene, const TemplateRef& tmpl, GameObject* parent,
                                    std::vector<LoadError>& errors);
// Builds template `name` on its own, as a copy with its parameters' defaults, in a scratch
// scene that never runs (`hoprush check` does so for every template, used by a scene or not).
// The errors, empty when it builds.
std::vector<LoadError> check_template_on_its_own(Engine& engine, const std::string& name);

}  // namespace eng
