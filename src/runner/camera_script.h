// The follow camera: trails the runner at fixed offsets and height during the run, then
// glides to the level's finish view. Also `rotate`, which spins decorative objects.
#pragma once
#include "core/game_context.h"
#include "platform/object/reflection.h"

class CameraScript : public eng::Component, public FollowCamera {
 public:
  static inline eng::Ref<FollowCamera>& instance = game_context().camera;
  static CameraScript* Instance() { return static_cast<CameraScript*>(instance.get()); }

  eng::ObjectRef target;   // the finish view
  eng::ObjectRef target1;  // the rotation during the run
  bool completed = false;
  float xDiffrence = 0;
  float yDiffrence = 0;
  float zDiffrence = 0;
  eng::ObjectRef player;

  void on_created() override { instance = self_ref(this); }
  void on_first_frame() override;
  void on_after_frame() override;
  void Completed_Level() override { completed = true; }

 private:
  float playerFollowLerpSpeed = 3;
  float completedLerpSpeed = 0.5f;
};

class rotate : public eng::Component {
 public:
  float x = 0, y = 0, z = 0;
  float speed = 1;
  void on_frame() override;
};

// Blends clamped to [0, 1]: positions linearly, rotations by normalised linear blend.
eng::Vec3 blend(const eng::Vec3& a, const eng::Vec3& b, float t);
eng::Quat blend(const eng::Quat& a, const eng::Quat& b, float t);

void register_camera_script(eng::Registry& r);
