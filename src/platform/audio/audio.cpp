/*
 * Passes a source's play, pause and one-shot calls to the trace and, where the services have an
 * audio output, to that output, which knows the source by its address. The playing flag changes
 * with or without an output. Enabling a source may start its clip, and disabling it stops a
 * playing one.
 */
#include "platform/audio/audio.h"

#include "platform/log/trace.h"
#include "platform/object/object_host.h"
#include "platform/object/reflection.h"

namespace eng {

static void trace_sound(Component& c, const std::string& clip, const char* op) {
  Trace& t = c.services().trace;
  if (t.on()) t.emit("sound", {{"source", c.object().name()}, {"clip", clip}, {"op", op}});
}

void AudioSource::Play() {
  playing_ = true;
  trace_sound(*this, clip, "play");
  if (auto* out = services().audio) out->play(this, clip, loop, volume);
}

void AudioSource::Pause() {
  playing_ = false;
  trace_sound(*this, clip, "pause");
  if (auto* out = services().audio) out->pause(this);
}

void AudioSource::PlayOneShot(const std::string& other) {
  trace_sound(*this, other, "one_shot");
  if (auto* out = services().audio) out->one_shot(other, volume);
}

void AudioSource::on_enabled() {
  if (playOnAwake && !clip.empty()) Play();
}

void AudioSource::on_disabled() {
  // Pause clears the flag, so a paused source sends no stop here.
  if (playing_) {
    playing_ = false;
    if (auto* out = services().audio) out->stop(this);
  }
}

AudioSource::~AudioSource() {
  // Sent whatever the flag says, because the address is about to become invalid.
  if (auto* out = services().audio) out->stop(this);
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
