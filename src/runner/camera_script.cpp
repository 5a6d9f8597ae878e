/*
 * Eases the camera toward a goal pose a little each frame instead of snapping to it. Until
 * Completed_Level sets the flag, the goal is the player's offset position and target1's rotation;
 * after that both come from target. The player is looked up once, on the first frame.
 */
#include "runner/camera_script.h"

#include <algorithm>

#include "platform/scene/engine.h"

eng::Vec3 blend(const eng::Vec3& a, const eng::Vec3& b, float t) { return eng::lerp(a, b, std::clamp(t, 0.0f, 1.0f)); }

eng::Quat blend(const eng::Quat& a, const eng::Quat& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Take the nearer of the two equal rotations b and −b, so the camera turns the short way.
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  float s = d < 0 ? -1.0f : 1.0f;
  eng::Quat q{a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
              a.w + (s * b.w - a.w) * t};
  // A linear blend shortens the quaternion: halfway between two perpendicular ones its length is
  // about 0.71, so it is scaled back to a unit rotation.
  return q.normalized();
}

void CameraScript::on_first_frame() {
  if (eng::GameObject* p = scene().find_with_tag("Player")) player = p->ref();
}

void CameraScript::on_after_frame() {
  float dt = static_cast<float>(engine().time().delta_time());
  eng::GameObject& cam = object();
  if (!completed) {
    // A hidden runner keeps its handle and its last position: the camera trails that.
    if (player) {
      eng::Vec3 r = player->position();
      // Height is yDiffrence alone, not added to the runner's, so jumps don't lift the camera.
      eng::Vec3 goal{r.x + xDiffrence, yDiffrence, r.z - zDiffrence};
      // At 0.02 s and speed 3 this closes 0.06 of the gap; the clamp keeps a long frame from
      // overshooting.
      cam.set_position(blend(cam.position(), goal, dt * playerFollowLerpSpeed));
    }
    if (target1) cam.set_rotation(blend(cam.rotation(), target1->rotation(), dt));
    return;
  }
  if (!target) return;
  cam.set_position(blend(cam.position(), target->position(), dt * completedLerpSpeed));
  cam.set_rotation(blend(cam.rotation(), target->rotation(), dt * completedLerpSpeed));
}

void rotate::on_frame() { object().rotate_self({x * speed, y * speed, z * speed}); }

void register_camera_script(eng::Registry& r) {
  r.add<CameraScript>("CameraScript")
      .field("target", &CameraScript::target)
      .field("target1", &CameraScript::target1)
      .field("xDiffrence", &CameraScript::xDiffrence)
      .field("yDiffrence", &CameraScript::yDiffrence)
      .field("zDiffrence", &CameraScript::zDiffrence)
      .op("Completed_Level", &CameraScript::Completed_Level);
  r.add<rotate>("rotate")
      .field("x", &rotate::x)
      .field("y", &rotate::y)
      .field("z", &rotate::z)
      .field("speed", &rotate::speed);
}
