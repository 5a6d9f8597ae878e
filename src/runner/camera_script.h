// The follow camera: trails the runner at fixed offsets and height during the run, then
// glides to a finish view of the dancing runner that it works out from the course: a side
// with a clear line to the runner's chest and no zombie in the shot. Also `rotate`, which
// spins decorative objects.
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

  // Where the finish view stands for a runner standing at `feet`, and what it looks at: the
  // best of a ring of places around the runner (a clear line to its chest, head and feet, no
  // zombie in the shot, a short and clear glide from `from`), keeping `keep` (an index
  // into the ring, or −1) while it stays good. Tests read the choice through finish_choice().
  struct FinishView {
    int choice = -1;
    eng::Vec3 position;
    eng::Vec3 look;   // the runner's chest
    float cost = 0;   // 0 best; 1000 and more: nothing clear to be had
  };
  FinishView choose_finish_view(const eng::Vec3& feet, const eng::Vec3& facing, const eng::Vec3& from,
                                int keep) const;
  int finish_choice() const { return finishView.choice; }
  float finish_cost() const { return finishView.cost; }

 private:
  float playerFollowLerpSpeed = 3;
  float completedLerpSpeed = 0.5f;
  float completedAimSpeed = 4;   // the turn toward the runner after completion, per second
  FinishView finishView;
  float finishLookTimer = 0;     // game time since the finish view was last chosen
  eng::Vec3 finishFacing;        // the runner's facing as it crossed the finish
  eng::Vec3 finishLast;          // the runner's place in the last frame, until it comes to rest
  float finishStill = 0;         // seconds it has stood still
  float finishWait = 0;          // seconds since the finish, until the view is chosen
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
// Position a eased toward b by t (clamped to [0, 1]) around `centre`: its bearing (the short
// way round), horizontal distance and height each blended linearly.
eng::Vec3 orbit_blend(const eng::Vec3& a, const eng::Vec3& b, const eng::Vec3& centre, float t);

void register_camera_script(eng::Registry& r);
