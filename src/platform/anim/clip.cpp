/*
 * Reads clip files into shared, read-only clips and samples their key tracks. load_clip asks the
 * library first and goes to the disk only on a miss, through read_clip_file, which checks the JSON
 * as it builds the clip. The library also holds one pose buffer per clip, whose cursors sample
 * moves on from call to call. The search in sample relies on the key order that read_keys
 * enforces.
 */
#include "platform/anim/clip.h"

#include <filesystem>
#include <map>

#include "platform/assets/json_reader.h"

namespace eng {

// Stops at the first bad key and names it in `err` by its index. Keys read before it stay in
// `out`, so the caller has to drop the clip on false.
static bool read_keys(const json& j, std::vector<Clip::Key>& out, const std::string& path, LoadError& err,
                      const std::string& file) {
  if (!j.is_array()) {
    err = {file, path, "expected a list of keys [t, x, y, z]"};
    return false;
  }
  float last = -1;
  for (size_t i = 0; i < j.size(); ++i) {
    const json& k = j[i];
    if (!k.is_array() || k.size() != 4 || !k[0].is_number() || !k[1].is_number() || !k[2].is_number() ||
        !k[3].is_number()) {
      err = {file, path + "/" + std::to_string(i), "expected a key [t, x, y, z] of numbers"};
      return false;
    }
    float t = k[0].get<float>();
    // Equal times pass and make a jump: with keys A and B both at 0.5, sampling at 0.5 gives A and
    // anything just after starts from B.
    if (t < last) {
      err = {file, path + "/" + std::to_string(i), "key times must not go back"};
      return false;
    }
    last = t;
    out.push_back({t, {k[1].get<float>(), k[2].get<float>(), k[3].get<float>()}});
  }
  return true;
}

ClipRef ClipLibrary::find(const std::string& file) const {
  auto it = clips_.find(file);
  return it != clips_.end() ? it->second : nullptr;
}

void ClipLibrary::add(const std::string& file, ClipRef clip) { clips_[file] = std::move(clip); }

// Creates the entry on first use. A clip with 3 tracks gets 3 rotations, 3 positions and 6
// cursors, and valid is cleared so that the default values are never taken for a sampled pose.
ClipPose& ClipLibrary::pose_of(const Clip& c) {
  ClipPose& p = poses_[&c];
  if (p.rotation.size() != c.tracks.size()) {
    p.rotation.assign(c.tracks.size(), Quat{});
    p.position.assign(c.tracks.size(), Vec3{});
    p.cursors.assign(2 * c.tracks.size(), 1);
    p.valid = false;
  }
  return p;
}

ClipRef load_clip(Assets& assets, ClipLibrary& clips, const std::string& name, LoadError& err) {
  // Clips are shared by every scene of the engine's run.
  std::string file = (std::filesystem::path(assets.root()) / "clips" / (name + ".json")).string();
  // A known clip returns before the name check and the disk lookup, so playing it on many objects
  // costs one map search each.
  if (ClipRef known = clips.find(file)) return known;
  // The name must be a bare file stem: "walk" goes on to the disk, while "a/b" or a name with ".."
  // is refused first.
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
      !std::filesystem::exists(file)) {
    err = {"", "", "no clip named \"" + name + "\" (" + file + " does not exist)"};
    return nullptr;
  }
  ClipRef c = read_clip_file(assets, file, err);
  // Failures are not remembered, so the next request for the same name tries the file again.
  if (c) clips.add(file, c);
  return c;
}

// A field that is absent keeps the default of Clip, while one of the wrong type fails the whole
// file. The clip is returned only after the last check, so nobody gets a half-read one.
ClipRef read_clip_file(Assets&, const std::string& file, LoadError& err) {
  // Read once into the clip: the text's JSON is not kept (each clip file is read once per engine).
  auto parsed = std::make_unique<json>();
  if (!read_json_file(file, *parsed, err)) return nullptr;
  const json* j = parsed.get();
  auto c = std::make_shared<Clip>();
  // The stem is the name Animation compares with: clips/walk.json becomes "walk".
  c->name = std::filesystem::path(file).stem().string();
  if (!j->is_object()) {
    err = {file, "", "a clip file holds one JSON object"};
    return nullptr;
  }
  if (j->contains("length")) {
    // Zero must be refused because looping playback takes the time modulo the length.
    if (!(*j)["length"].is_number() || (*j)["length"].get<float>() <= 0) {
      err = {file, "/length", "expected a positive number"};
      return nullptr;
    }
    c->length = (*j)["length"].get<float>();
  }
  if (j->contains("loop")) {
    if (!(*j)["loop"].is_boolean()) {
      err = {file, "/loop", "expected true or false"};
      return nullptr;
    }
    c->loop = (*j)["loop"].get<bool>();
  }
  if (j->contains("layer")) {
    if (!(*j)["layer"].is_number_integer()) {
      err = {file, "/layer", "expected an integer"};
      return nullptr;
    }
    c->layer = (*j)["layer"].get<int>();
  }
  if (j->contains("tracks")) {
    const json& tr = (*j)["tracks"];
    if (!tr.is_array()) {
      err = {file, "/tracks", "expected a list of tracks"};
      return nullptr;
    }
    for (size_t i = 0; i < tr.size(); ++i) {
      std::string p = "/tracks/" + std::to_string(i);
      Clip::Track t;
      if (!tr[i].is_object()) {
        err = {file, p, "expected a track object"};
        return nullptr;
      }
      if (tr[i].contains("path")) {
        if (!tr[i]["path"].is_string()) {
          err = {file, p + "/path", "expected a text"};
          return nullptr;
        }
        t.path = tr[i]["path"].get<std::string>();
      }
      // A channel that is absent stays an empty list, which tells the player to leave that channel
      // of the part alone.
      if (tr[i].contains("rotation") && !read_keys(tr[i]["rotation"], t.rotation, p + "/rotation", err, file))
        return nullptr;
      if (tr[i].contains("position") && !read_keys(tr[i]["position"], t.position, p + "/position", err, file))
        return nullptr;
      c->tracks.push_back(std::move(t));
    }
  }
  return c;
}

Vec3 sample(const std::vector<Clip::Key>& keys, float t, uint32_t& cursor) {
  if (keys.empty()) return {};
  // The two end checks also settle tracks with a single key, so the search below has at least two
  // keys and a time strictly inside them.
  if (t <= keys.front().t) return keys.front().v;
  if (t >= keys.back().t) return keys.back().v;
  // keys[i - 1].t < t <= keys[i].t; start at the cursor unless time went back past it.
  size_t i = cursor >= 1 && cursor < keys.size() && keys[cursor - 1].t < t ? cursor : 1;
  while (i + 1 < keys.size() && keys[i].t < t) ++i;
  cursor = static_cast<uint32_t>(i);
  const auto& a = keys[i - 1];
  const auto& b = keys[i];
  float span = b.t - a.t;
  // The share of the way from a to b: keys at 0.5 and 0.9 sampled at 0.6 give 0.25. The test keeps
  // a zero span from dividing.
  float u = span > 0 ? (t - a.t) / span : 1.0f;
  return lerp(a.v, b.v, u);
}

}  // namespace eng
