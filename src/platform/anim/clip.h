// Keyframe clips: per body part (a child path), keys of local rotation (Euler degrees) and
// local position over time. Stored as assets/clips/NAME.json:
//   {"length": 1.0, "loop": true, "layer": 0,
//    "tracks": [{"path": "Body/ArmL", "rotation": [[t, x, y, z], ...], "position": [[t, x, y, z], ...]}]}
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/object/math.h"
#include "platform/assets/assets.h"

namespace eng {

struct Clip {
  struct Key {
    float t;
    Vec3 v;
  };
  struct Track {
    std::string path;  // "" = the animated object itself
    std::vector<Key> rotation;
    std::vector<Key> position;
  };
  std::string name;
  float length = 1.0f;
  bool loop = true;
  int layer = 0;
  std::vector<Track> tracks;
};
using ClipRef = std::shared_ptr<const Clip>;

// A clip's pose at one time: every track's local rotation and position. Objects that play
// the same clip at the same time (a group of zombies shown together) share one sampling.
struct ClipPose {
  float time = 0;
  bool valid = false;
  std::vector<Quat> rotation;
  std::vector<Vec3> position;
  std::vector<uint32_t> cursors;  // per track: rotation and position key cursors
};

// The clips of one assets folder, each read once per engine, with the pose each was last
// sampled at. Owned by the engine: two engines never share a clip or a pose.
class ClipLibrary {
 public:
  ClipRef find(const std::string& file) const;
  void add(const std::string& file, ClipRef clip);
  // The sampling of `clip` (a clip of this library), sized to its tracks.
  ClipPose& pose_of(const Clip& clip);

 private:
  std::map<std::string, ClipRef> clips_;
  std::unordered_map<const Clip*, ClipPose> poses_;
};

// Loads clip NAME from assets/clips (once per library); null with `err` set when missing or bad.
ClipRef load_clip(Assets& assets, ClipLibrary& clips, const std::string& name, LoadError& err);

// Reads and checks one clip file (errors with the file and JSON pointer), without the cache.
ClipRef read_clip_file(Assets& assets, const std::string& file, LoadError& err);

// The value of a key track at time t (linear between keys, clamped at the ends). The search
// starts at `cursor` (where the last sample of this track ended; 1 to start afresh) and moves
// it on: a clip sampled frame after frame finds its keys without a scan.
Vec3 sample(const std::vector<Clip::Key>& keys, float t, uint32_t& cursor);

}  // namespace eng
