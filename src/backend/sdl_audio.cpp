// SDL2_mixer output. Each audio source gets a channel of its own among the first few
// (reserved, so effects never take them); one-shot effects share the rest and overlap.
//
// Play after Pause resumes the paused clip where it stopped when the clip is the same (the
// music carries on after the sound switch goes back on); any other Play starts the clip
// from its beginning.
#include "backend/sdl_audio.h"

#include "platform/device/jobs.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <vector>

#include "platform/audio/synth.h"

namespace backend {

namespace synth = eng::synth;

struct SynthesisedSounds {
  synth::Library lib;
  std::map<std::string, std::vector<int16_t>> pcm;  // each sound in the device's format
  double ms = 0;
};

namespace {

constexpr int kSourceChannels = 8;
constexpr int kEffectChannels = 16;
constexpr int kEffectGroup = 1;

int mix_volume(float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f); }

class SdlAudio final : public eng::AudioOutput {
 public:
  explicit SdlAudio(eng::Log* log) : log_(log) {}
  ~SdlAudio() override {
    Mix_HaltChannel(-1);
    for (auto& [name, c] : chunks_) Mix_FreeChunk(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  // Turns the sounds' samples into mixer chunks; a sound the mixer refuses is left out,
  // logged. The device runs in the clips' own format (it was opened allowing no change), so
  // the chunks play the samples as they are, from buffers kept until the end.
  void load(SynthesisedSounds& sounds) {
    pcm_.reserve(sounds.pcm.size());
    for (auto& [name, samples] : sounds.pcm) {
      pcm_.push_back(std::move(samples));
      auto& kept = pcm_.back();
      Mix_Chunk* c = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(kept.data()), static_cast<Uint32>(kept.size() * 2));
      if (!c) {
        log_->warning(fmt::format("audio: sound \"{}\" could not be loaded into the mixer: {}", name, Mix_GetError()));
        continue;
      }
      chunks_[name] = c;
    }
  }

  size_t clip_count() const { return chunks_.size(); }

  void play(const void* source, const std::string& clip, bool loop, float volume) override {
    Mix_Chunk* c = chunk(clip);
    if (!c) return;
    int ch = claim_channel(source);
    Slot& s = slots_[static_cast<size_t>(ch)];
    Mix_Volume(ch, mix_volume(volume));
    if (Mix_Paused(ch) && s.clip == clip) {
      Mix_Resume(ch);
      return;
    }
    s.clip = clip;
    s.started = ++plays_;
    Mix_PlayChannel(ch, c, loop ? -1 : 0);
    if (held_) {  // under a shown ad it waits, paused, until the ad goes
      Mix_Pause(ch);
      held_channels_.insert(ch);
    }
  }

  void pause(const void* source) override {
    if (int ch = channel_of(source); ch >= 0) {
      Mix_Pause(ch);
      held_channels_.erase(ch);  // the game's own pause stays when the ad goes
    }
  }

  // An ad on screen holds every sound; those it held go on when it goes.
  void hold_all(bool hold) override {
    if (hold == held_) return;
    held_ = hold;
    if (log_) log_->info(hold ? "audio: every sound held while an ad is on screen" : "audio: the sounds go on after the ad");
    if (hold) {
      for (int ch = 0; ch < kSourceChannels + kEffectChannels; ++ch)
        if (Mix_Playing(ch) && !Mix_Paused(ch)) {
          Mix_Pause(ch);
          held_channels_.insert(ch);
        }
    } else {
      for (int ch : held_channels_) Mix_Resume(ch);
      held_channels_.clear();
    }
  }
  bool held() const override { return held_; }

  void stop(const void* source) override {
    int ch = channel_of(source);
    if (ch < 0) return;
    Mix_HaltChannel(ch);
    slots_[static_cast<size_t>(ch)] = Slot{};
  }

  void one_shot(const std::string& clip, float volume) override {
    Mix_Chunk* c = chunk(clip);
    if (!c || held_) return;
    int ch = Mix_GroupAvailable(kEffectGroup);
    if (ch < 0) {  // all busy: the oldest effect gives way to the new one
      ch = Mix_GroupOldest(kEffectGroup);
      Mix_HaltChannel(ch);
    }
    Mix_Volume(ch, mix_volume(volume));
    Mix_PlayChannel(ch, c, 0);
  }

  bool has_clip(const std::string& clip) const override { return chunks_.count(clip) != 0; }

 private:
  struct Slot {
    const void* source = nullptr;
    std::string clip;
    uint64_t started = 0;
  };

  Mix_Chunk* chunk(const std::string& clip) {
    auto it = chunks_.find(clip);
    if (it != chunks_.end()) return it->second;
    if (warned_.insert(clip).second)
      log_->warning(fmt::format("audio: no sound \"{}\" (no assets/sounds/{}.json)", clip, clip));
    return nullptr;
  }

  int channel_of(const void* source) const {
    if (!source) return -1;
    for (int i = 0; i < kSourceChannels; ++i)
      if (slots_[static_cast<size_t>(i)].source == source) return i;
    return -1;
  }

  // The source's channel, else a free one, else one whose sound has ended, else the one
  // started longest ago.
  int claim_channel(const void* source) {
    if (int ch = channel_of(source); ch >= 0) return ch;
    int pick = -1;
    for (int i = 0; i < kSourceChannels && pick < 0; ++i)
      if (!slots_[static_cast<size_t>(i)].source) pick = i;
    for (int i = 0; i < kSourceChannels && pick < 0; ++i)
      if (!Mix_Playing(i)) pick = i;
    if (pick < 0) {
      pick = 0;
      for (int i = 1; i < kSourceChannels; ++i)
        if (slots_[static_cast<size_t>(i)].started < slots_[static_cast<size_t>(pick)].started) pick = i;
      log_->warning(fmt::format("audio: more than {} sources sound at once; the oldest is cut", kSourceChannels));
      Mix_HaltChannel(pick);
    }
    slots_[static_cast<size_t>(pick)] = Slot{source, {}, 0};
    return pick;
  }

  std::vector<std::vector<int16_t>> pcm_;  // samples of the chunks loaded as they are
  std::map<std::string, Mix_Chunk*> chunks_;
  std::array<Slot, kSourceChannels> slots_{};
  std::set<std::string> warned_;
  uint64_t plays_ = 0;
  bool held_ = false;
  std::set<int> held_channels_;
  eng::Log* log_;
};

}  // namespace

std::shared_ptr<SynthesisedSounds> synthesise_sounds(const std::string& assets_dir) {
  auto t0 = std::chrono::steady_clock::now();
  auto s = std::make_shared<SynthesisedSounds>();
  s->lib = synth::load_library(std::filesystem::path(assets_dir) / "sounds");
  // Converted here, off the main thread, so that the audio's start costs the frame little.
  std::vector<std::pair<std::string, std::future<std::vector<int16_t>>>> converted;
  for (const auto& entry : s->lib.sounds) {
    const synth::Sound& sound = entry.second;
    converted.emplace_back(entry.first, eng::start_job([&sound] { return synth::to_pcm16(sound); }));
  }
  for (auto& [name, f] : converted) s->pcm[name] = f.get();
  s->ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return s;
}

std::unique_ptr<eng::AudioOutput> open_sdl_audio(const std::string& assets_dir) {
  return open_sdl_audio(synthesise_sounds(assets_dir));
}

std::unique_ptr<eng::AudioOutput> open_sdl_audio(std::shared_ptr<SynthesisedSounds> sounds, eng::Log* log) {
  static eng::Log no_engine_log;  // stateless: lines reach only the log file and stderr
  if (!log) log = &no_engine_log;
  auto t0 = std::chrono::steady_clock::now();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log->warning(fmt::format("audio: no audio ({}); the game runs silent", SDL_GetError()));
    return nullptr;
  }
  // No format changes allowed: SDL converts for the device, the clips stay 44.1 kHz stereo.
  if (Mix_OpenAudioDevice(synth::kSampleRate, AUDIO_S16SYS, 2, 1024, nullptr, 0) != 0) {
    log->warning(fmt::format("audio: cannot open the audio device ({}); the game runs silent", Mix_GetError()));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  auto out = std::make_unique<SdlAudio>(log);
  Mix_AllocateChannels(kSourceChannels + kEffectChannels);
  Mix_ReserveChannels(kSourceChannels);
  Mix_GroupChannels(kSourceChannels, kSourceChannels + kEffectChannels - 1, kEffectGroup);

  auto t1 = std::chrono::steady_clock::now();
  for (const std::string& e : sounds->lib.errors) log->error("audio: " + e);
  out->load(*sounds);
  using ms = std::chrono::duration<double, std::milli>;
  log->info(fmt::format("audio: device open in {:.0f} ms, {} sounds synthesised in {:.0f} ms, loaded in {:.0f} ms",
                        ms(t1 - t0).count(), out->clip_count(), sounds->ms,
                        ms(std::chrono::steady_clock::now() - t1).count()));
  return out;
}

}  // namespace backend
