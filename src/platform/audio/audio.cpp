/*
 * Turns calls on an audio source into a trace event and, when the engine has an output, a backend
 * call with the source's address as its key. The playing flag is kept either way, so game code
 * sees the same state in headless runs.
 */
#include "platform/audio/audio.h"

#include "platform/scene/engine.h"

namespace eng {

static void trace_sound(Component& c, const std::string& clip, const char* op) {
  Trace& t = c.engine().trace();
  if (t.on()) t.emit("sound", {{"source", c.object().name()}, {"clip", clip}, {"op", op}});
}

void AudioSource::Play() {
  playing_ = true;
  trace_sound(*this, clip, "play");
  if (auto* out = engine().audio()) out->play(this, clip, loop, volume);
}

void AudioSource::Pause() {
  playing_ = false;
  trace_sound(*this, clip, "pause");
  if (auto* out = engine().audio()) out->pause(this);
}

void AudioSource::PlayOneShot(const std::string& other) {
  trace_sound(*this, other, "one_shot");
  if (auto* out = engine().audio()) out->one_shot(other, volume);
}

void AudioSource::on_enabled() {
  if (playOnAwake && !clip.empty()) Play();
}

// A source the game has paused is no longer marked playing, so disabling it sends no stop.
void AudioSource::on_disabled() {
  if (playing_) {
    playing_ = false;
    if (auto* out = engine().audio()) out->stop(this);
  }
}

// Sent whatever the flag says, since a paused source may still be known to the backend by this
// address.
AudioSource::~AudioSource() {
  if (auto* out = engine().audio()) out->stop(this);
}

void register_audio_types(Registry& r) {
  r.add<AudioSource>("AudioSource")
      .field("clip", &AudioSource::clip)
      .field("loop", &AudioSource::loop)
      .field("playOnAwake", &AudioSource::playOnAwake)
      .field("volume", &AudioSource::volume)
      .op("Play", &AudioSource::Play)
      .op("Pause", &AudioSource::Pause)
      .op("PlayOneShot", &AudioSource::PlayOneShot);
}

}  // namespace eng
