#include "platform/anim/clip.h"

#include <cstring>
#include <filesystem>
#include <map>

#include "platform/assets/json_reader.h"

namespace eng {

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
  if (ClipRef known = clips.find(file)) return known;
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos ||
      !std::filesystem::exists(file)) {
    err = {"", "", "no clip named \"" + name + "\" (" + file + " does not exist)"};
    return nullptr;
  }
  ClipRef c = read_clip_file(assets, file, err);
  if (c) clips.add(file, c);
  return c;
}

namespace {

// The game's own clip files read straight into the clip, without a JSON document of their
// thousands of numbers: an object of "length", "loop", "layer" and "tracks", each track an
// object of "path" and the "rotation" and "position" keys, every value as the checks below
// want it. Anything else (another or a repeated key, an escape in a text, a value the checks
// refuse) is left to the JSON reader and those checks, which read the file again and name
// what is wrong. Numbers are read as the JSON reader reads them and converted as there.
class ClipText {
 public:
  explicit ClipText(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool read(Clip& c) {
    bool length = false, loop = false, layer = false, tracks = false;
    const bool ok = members([&](const std::string& key) {
      json n;
      if (key == "length" && !length) {
        length = true;
        if (!number(n)) return false;
        if (n.get<float>() <= 0) return false;
        c.length = n.get<float>();
        return true;
      }
      if (key == "loop" && !loop) {
        loop = true;
        return boolean(c.loop);
      }
      if (key == "layer" && !layer) {
        layer = true;
        if (!number(n) || !n.is_number_integer()) return false;
        c.layer = n.get<int>();
        return true;
      }
      if (key == "tracks" && !tracks) {
        tracks = true;
        return list([&] {
          Clip::Track t;
          bool path = false, rotation = false, position = false;
          if (!members([&](const std::string& k) {
                bool* seen = k == "path" ? &path : k == "rotation" ? &rotation : k == "position" ? &position : nullptr;
                if (!seen || *seen) return false;
                *seen = true;
                return k == "path" ? text(t.path) : keys(k == "rotation" ? t.rotation : t.position);
              }))
            return false;
          c.tracks.push_back(std::move(t));
          return true;
        });
      }
      return false;
    });
    space();
    return ok && p_ == end_;
  }

 private:
  void space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool take(char c) {
    space();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool peek(char c) {
    space();
    return p_ < end_ && *p_ == c;
  }
  // Plain ASCII without escapes.
  bool text(std::string& out) {
    if (!take('"')) return false;
    const char* start = p_;
    while (p_ < end_ && *p_ != '"') {
      const unsigned char ch = static_cast<unsigned char>(*p_);
      if (ch < 0x20 || ch >= 0x80 || ch == '\\') return false;
      ++p_;
    }
    if (p_ == end_) return false;
    out.assign(start, p_);
    ++p_;
    return true;
  }
  bool number(json& out) {
    space();
    return scan_json_number(p_, end_, out);
  }
  bool boolean(bool& out) {
    space();
    for (const char* word : {"true", "false"}) {
      const size_t n = std::strlen(word);
      if (static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, word, n) == 0) {
        p_ += n;
        out = word[0] == 't';
        return true;
      }
    }
    return false;
  }
  // "[" item ("," item)* "]" or "[]".
  template <class Item>
  bool list(Item&& item) {
    if (!take('[')) return false;
    if (peek(']')) return take(']');
    do {
      if (!item()) return false;
    } while (take(','));
    return take(']');
  }
  template <class Member>
  bool members(Member&& member) {
    if (!take('{')) return false;
    if (peek('}')) return take('}');
    std::string key;
    do {
      if (!text(key) || !take(':') || !member(key)) return false;
    } while (take(','));
    return take('}');
  }
  // Keys [t, x, y, z] whose times do not go back.
  bool keys(std::vector<Clip::Key>& out) {
    float last = -1;
    return list([&] {
      json v[4];
      if (!take('[')) return false;
      for (int i = 0; i < 4; ++i)
        if ((i > 0 && !take(',')) || !number(v[i])) return false;
      if (!take(']')) return false;
      const float t = v[0].get<float>();
      if (t < last) return false;
      last = t;
      out.push_back({t, {v[1].get<float>(), v[2].get<float>(), v[3].get<float>()}});
      return true;
    });
  }

  const char* p_;
  const char* end_;
};

}  // namespace

ClipRef read_clip_file(Assets&, const std::string& file, LoadError& err) {
  // Read once into the clip (each clip file is read once per engine).
  std::string text;
  if (!read_text_file(file, kMaxDataFileBytes, text, err)) return nullptr;
  auto c = std::make_shared<Clip>();
  c->name = std::filesystem::path(file).stem().string();
  if (ClipText(text).read(*c)) return c;
  // Not plainly a good clip: read as JSON and checked, naming the first fault.
  return read_clip_json(file, text, err);
}

ClipRef read_clip_json(const std::string& file, const std::string& text, LoadError& err) {
  auto parsed = std::make_unique<json>();
  if (!parse_json_text(file, text, *parsed, err)) return nullptr;
  const json* j = parsed.get();
  auto c = std::make_shared<Clip>();
  c->name = std::filesystem::path(file).stem().string();
  if (!j->is_object()) {
    err = {file, "", "a clip file holds one JSON object"};
    return nullptr;
  }
  if (j->contains("length")) {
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
  if (t <= keys.front().t) return keys.front().v;
  if (t >= keys.back().t) return keys.back().v;
  // keys[i - 1].t < t <= keys[i].t; start at the cursor unless time went back past it.
  size_t i = cursor >= 1 && cursor < keys.size() && keys[cursor - 1].t < t ? cursor : 1;
  while (i + 1 < keys.size() && keys[i].t < t) ++i;
  cursor = static_cast<uint32_t>(i);
  const auto& a = keys[i - 1];
  const auto& b = keys[i];
  float span = b.t - a.t;
  float u = span > 0 ? (t - a.t) / span : 1.0f;
  return lerp(a.v, b.v, u);
}

}  // namespace eng
