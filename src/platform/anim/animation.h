// The animation player: clips by name on an object; play exclusively or on the clip's layer
// (a clip already playing goes on), per-clip speed, stop all. Poses are sampled every frame
// in game time onto the object's body parts, headless too.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/anim/clip.h"
#include "platform/object/component.h"

namespace eng {

class Animation : public Component {
 public:
  enum class Mode { Exclusive, Layer };

  std::vector<std::string> clips;  // the clips this object can play (scene data)
  std::string defaultClip;         // played when shown, if set

  // Starts `clip`; a clip already playing goes on (not restarted). Exclusive stops every
  // other clip, Layer the other clips of the same layer. False if the clip is unknown.
  bool play(const std::string& clip, Mode mode = Mode::Exclusive);
  bool is_playing(const std::string& clip) const;
  void set_speed(const std::string& clip, float speed);
  float speed(const std::string& clip) const;
  void stop_all();
  // Names of the clips playing now, in start order.
  std::vector<std::string> playing() const;

  void on_created() override;
  void on_enabled() override;
  void on_frame() override;

 private:
  struct State {
    ClipRef clip;
    float time = 0;
    float speed = 1;
    bool playing = false;
    bool holding = false;  // ended without looping: its last pose stays until another clip starts
    uint64_t started = 0;
    std::vector<GameObject*> targets;  // per track, resolved once
    // Per track: physics sees the part (a body or collider on it or below it), so it is
    // posed even when no one looks at the parts; with the cursors of its own sampling.
    std::vector<bool> physical;
    bool any_physical = false;
    std::vector<uint32_t> cursors;
    ClipPose* pose = nullptr;  // the pose of the clip, shared by every player of it
  };
  State* find(const std::string& name);
  const State* find(const std::string& name) const;
  void apply(State& s);
  void resolve(State& s);
  // Poses only the tracks that physics sees, sampled for this player alone.
  void apply_physical(State& s);
  // Ends `s` and puts the channels it drove back to their rest pose (as the scene placed
  // them): a clip that leaves a part alone finds it at rest, not where a cut-short clip left it.
  void stop(State& s);
  struct Rest {
    Quat rotation;
    Vec3 position;
  };
  std::unordered_map<const GameObject*, Rest> rest_;
  std::vector<State> states_;
  uint64_t starts_ = 0;
};

class Registry;
void register_anim_types(Registry& r);

}  // namespace eng
