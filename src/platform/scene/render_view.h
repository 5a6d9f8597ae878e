// The game's render description (Engine::render_view()) resolved on a scene, for the window:
// the renderer follows the objects these return and names nothing of the game.
#pragma once
#include "platform/object/math.h"

namespace eng {

class GameObject;
class Scene;

// What the eye sees from: the first shown object with a Camera, else the first shown object
// with the game's follow camera component; null when the scene has neither.
const GameObject* view_camera(const Scene& scene);

// The object the scenery must not hide (the game's runner); null when there is none.
const GameObject* view_subject(const Scene& scene);

// The point of the subject that must stay in sight.
Vec3 view_focus(const Scene& scene, const GameObject& subject);

// Does `obj` count as a part of the subject (never faded), besides the subject's own children?
bool is_subject_part(const Scene& scene, const GameObject& obj);

}  // namespace eng
