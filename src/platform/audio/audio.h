// Audio sources: play and pause a source's clip, play a clip once over what plays.
// Headless runs record each call in the trace; the window plays them through AudioOutput.
#pragma once
#include <string>

#include "platform/object/component.h"

namespace eng {

// What the window's audio backend implements (absent in headless runs).
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void play(const void* source, const std::string& clip, bool loop, float volume) = 0;
  virtual void pause(const void* source) = 0;
  virtual void stop(const void* source) = 0;
  virtual void one_shot(const std::string& clip, float volume) = 0;
  virtual bool has_clip(const std::string& clip) const = 0;
  // Holds every sound while a full-screen ad is shown (true) and lets go of them after
  // (false); what plays meanwhile starts held, what was paused by the game stays paused.
  virtual void hold_all(bool) {}
  virtual bool held() const { return false; }
};

class AudioSource : public Component {
 public:
  std::string clip;
  bool loop = false;
  bool playOnAwake = false;
  float volume = 1.0f;

  void Play();                                 // plays (or resumes) `clip`
  void Pause();                                // pauses `clip`
  void PlayOneShot(const std::string& other);  // plays `other` once, over whatever plays
  bool is_playing() const { return playing_; }

  void on_enabled() override;
  void on_disabled() override;
  ~AudioSource() override;

 private:
  bool playing_ = false;
};

class Registry;
void register_audio_types(Registry& r);

}  // namespace eng
