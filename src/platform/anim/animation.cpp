/*
 * Turns the clip names of an object into playable states and writes their sampled keys onto its
 * parts. on_created has to fill the states before play, set_speed or the queries can find a clip.
 * play poses the first moment at once, and on_frame then advances each playing state; both end in
 * apply, which finds the parts of the tracks on first use. When poses are shown it copies the pose
 * that players of the clip share, otherwise it samples just the parts physics sees with the
 * state's own cursors. Rest poses are kept per part across clips, and stop writes them back.
 */
#include "platform/anim/animation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/log/log.h"
#include "platform/log/trace.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"
#include "platform/time/time.h"
#include "platform/physics/physics.h"

namespace eng {

namespace {

// The clip's pose at `t`, sampled again only when `t` differs from the last time asked.
// Whether physics sees `g` or a part below it: its pose moves a body or a collider.
bool seen_by_physics(const GameObject& g) {
  // One hit is enough, on the object itself or at any depth below it, because posing a parent
  // carries its children along.
  for (auto& c : g.components())
    if (dynamic_cast<const RigidBody*>(c.get()) || dynamic_cast<const Collider*>(c.get())) return true;
  for (const GameObject* child : g.children())
    if (seen_by_physics(*child)) return true;
  return false;
}

const ClipPose& sample_at(const Clip& c, ClipPose& p, float t) {
  // The bits are compared, so the pose is reused for exactly the same time. 0.0 and -0.0 count as
  // different, which costs one more sampling and changes nothing else.
  if (p.valid && std::memcmp(&p.time, &t, sizeof t) == 0) return p;
  for (size_t i = 0; i < c.tracks.size(); ++i) {
    const auto& tr = c.tracks[i];
    // Track i owns two cursors, 2 * i for rotation and 2 * i + 1 for position, so track 3 uses 6
    // and 7. A channel without keys keeps its default value here, and apply does not write it.
    if (!tr.rotation.empty()) p.rotation[i] = Quat::euler(sample(tr.rotation, t, p.cursors[2 * i]));
    if (!tr.position.empty()) p.position[i] = sample(tr.position, t, p.cursors[2 * i + 1]);
  }
  p.time = t;
  p.valid = true;
  return p;
}

}  // namespace

// The pointer leads into states_, so it must not be kept across on_created, which rebuilds that
// list.
Animation::State* Animation::find(const std::string& name) {
  for (auto& s : states_)
    if (s.clip->name == name) return &s;
  return nullptr;
}

const Animation::State* Animation::find(const std::string& name) const {
  for (auto& s : states_)
    if (s.clip->name == name) return &s;
  return nullptr;
}

void Animation::on_created() {
  states_.clear();
  for (auto& name : clips) {
    // A clip that fails to load is logged and left out, so states_ can be shorter than clips, and
    // play returns false for that name.
    LoadError err;
    if (ClipRef c = load_clip(services().assets, services().clips, name, err)) states_.push_back({c});
    else services().log.error(err.text());
  }
}

void Animation::on_enabled() {
  if (!defaultClip.empty()) play(defaultClip, Mode::Exclusive);
}

bool Animation::play(const std::string& clip, Mode mode) {
  State* s = find(clip);
  if (!s) {
    services().log.warning("animation \"" + clip + "\" is not a clip of " + object().name());
    return false;
  }
  // The others stop before this clip is posed: stop writes rest poses, which would otherwise
  // overwrite the new pose on shared parts. Held clips count too. With Mode::Layer, starting a
  // clip of layer 1 leaves those of layer 0 running.
  for (auto& o : states_)
    if (&o != s && (o.playing || o.holding) && (mode == Mode::Exclusive || o.clip->layer == s->clip->layer)) stop(o);
  if (s->playing) return true;
  s->holding = false;
  s->playing = true;
  s->time = 0;
  // A growing number rather than a time, so that playing() can order clips started in the same
  // frame.
  s->started = ++starts_;
  Trace& t = services().trace;
  if (t.on())
    t.emit("anim", {{"object", object().name()},
                    {"clip", clip},
                    {"mode", mode == Mode::Exclusive ? "exclusive" : "layer"}});
  apply(*s);
  return true;
}

bool Animation::is_playing(const std::string& clip) const {
  const State* s = find(clip);
  return s && s->playing;
}

void Animation::set_speed(const std::string& clip, float speed) {
  if (State* s = find(clip)) s->speed = speed;
}

float Animation::speed(const std::string& clip) const {
  const State* s = find(clip);
  return s ? s->speed : 1.0f;
}

void Animation::stop_all() {
  for (auto& s : states_)
    if (s.playing || s.holding) stop(s);
}

void Animation::stop(State& s) {
  s.playing = false;
  s.holding = false;
  // Targets are filled by the first apply, so a size that differs from the track count means the
  // state has not been resolved.
  if (s.targets.size() != s.clip->tracks.size()) return;  // never posed anything
  for (size_t i = 0; i < s.clip->tracks.size(); ++i) {
    GameObject* g = s.targets[i];
    if (!g) continue;
    auto it = rest_.find(g);
    if (it == rest_.end()) continue;
    const auto& tr = s.clip->tracks[i];
    // Just the channels with keys go back: a clip that only rotates an arm leaves its position as
    // it is.
    if (!tr.rotation.empty()) g->set_local_rotation_unit(it->second.rotation);
    if (!tr.position.empty()) g->set_local_position(it->second.position);
  }
}

// Runs once per state, from the first apply. Targets and physical flags stay index for index with
// the tracks, so a part that is not found is kept as null and skipped later.
void Animation::resolve(State& s) {
  s.targets.clear();
  s.physical.clear();
  s.any_physical = false;
  s.cursors.assign(2 * s.clip->tracks.size(), 1);
  for (auto& tr : s.clip->tracks) {
    GameObject* g = tr.path.empty() ? &object() : object().find_path(tr.path);
    s.targets.push_back(g);
    s.physical.push_back(g && seen_by_physics(*g));
    s.any_physical = s.any_physical || s.physical.back();
    // The first clip to reach a part finds it as the scene placed it: that is its rest pose.
    if (g && !rest_.count(g)) rest_[g] = {g->local_rotation(), g->local_position()};
  }
}

std::vector<std::string> Animation::playing() const {
  std::vector<const State*> on;
  for (auto& s : states_)
    if (s.playing) on.push_back(&s);
  // states_ follows the order of the clip list, so the start numbers have to be sorted.
  std::sort(on.begin(), on.end(), [](const State* a, const State* b) { return a->started < b->started; });
  std::vector<std::string> out;
  for (auto* s : on) out.push_back(s->clip->name);
  return out;
}

void Animation::on_frame() {
  float dt = static_cast<float>(services().time.delta_time());
  for (auto& s : states_) {
    if (!s.playing) continue;
    s.time += dt * s.speed;
    if (s.time >= s.clip->length) {
      // The overshoot is carried into the next round: with length 1.0, a time of 1.03 becomes
      // 0.03, so the loop does not drift.
      if (s.clip->loop) s.time = std::fmod(s.time, s.clip->length);
      else {
        // Clamped before the apply below, so the final pose is that of the clip's exact end
        // however long the frame was. Later frames skip the state.
        s.time = s.clip->length;
        s.playing = false;  // a clip that does not loop holds its last pose
        s.holding = true;
      }
    }
    apply(s);
  }
}

void Animation::apply(State& s) {
  const Clip& c = *s.clip;
  if (s.targets.size() != c.tracks.size()) resolve(s);
  if (!services().poses_shown) {
    // Nothing draws or writes out the parts: the clip keeps its time, and only what physics
    // sees is posed (the parts are posed again from the clip's time once they are looked at).
    if (s.any_physical) apply_physical(s);
    return;
  }
  // An unordered_map keeps its elements in place when it grows, so the pointer stays good while
  // the library adds poses for other clips.
  if (!s.pose) s.pose = &services().clips.pose_of(c);
  const ClipPose& p = sample_at(c, *s.pose, s.time);
  for (size_t i = 0; i < c.tracks.size(); ++i) {
    GameObject* g = s.targets[i];
    if (!g) continue;
    const auto& tr = c.tracks[i];
    if (!tr.rotation.empty()) g->set_local_rotation_unit(p.rotation[i]);
    if (!tr.position.empty()) g->set_local_position(p.position[i]);
  }
}

void Animation::apply_physical(State& s) {
  const Clip& c = *s.clip;
  for (size_t i = 0; i < c.tracks.size(); ++i) {
    GameObject* g = s.targets[i];
    if (!g || !s.physical[i]) continue;
    const auto& tr = c.tracks[i];
    // Uses the state's own cursors and leaves the shared pose alone, so its cached time and values
    // still match each other.
    if (!tr.rotation.empty()) g->set_local_rotation_unit(Quat::euler(sample(tr.rotation, s.time, s.cursors[2 * i])));
    if (!tr.position.empty()) g->set_local_position(sample(tr.position, s.time, s.cursors[2 * i + 1]));
  }
}

void register_anim_types(Registry& r) {
  r.add<Animation>("Animation")
      .field("clips", &Animation::clips)
      .field("defaultClip", &Animation::defaultClip)
      .check([](Animation& a, const TypeInfo::Report& report) {
        // Each entry is really loaded, so a bad file is reported under its index, such as clips/2.
        // A good one stays in the library, where on_created finds it without reading the file
        // again.
        for (size_t i = 0; i < a.clips.size(); ++i) {
          LoadError err;
          if (!load_clip(a.services().assets, a.services().clips, a.clips[i], err))
            report("clips/" + std::to_string(i), err.file.empty() ? err.message : err.text());
        }
        if (!a.defaultClip.empty() && std::find(a.clips.begin(), a.clips.end(), a.defaultClip) == a.clips.end())
          report("defaultClip", "\"" + a.defaultClip + "\" is not in clips");
      });
}

}  // namespace eng
