// The window's audio: SDL2_mixer playing clips synthesised at start from short recipes
// (assets/sounds/NAME.json). Implements the engine's AudioOutput.
#pragma once
#include <memory>
#include <string>

#include "platform/audio/audio.h"
#include "platform/log/log.h"

namespace backend {

// Opens the audio device and synthesises every recipe under `assets_dir`/sounds.
// Returns null (with a warning in the log) when no audio device can be opened: the game
// then runs silent.
std::unique_ptr<eng::AudioOutput> open_sdl_audio(const std::string& assets_dir);

// The synthesis alone (no SDL), so that it can run beside the window's start.
struct SynthesisedSounds;
std::shared_ptr<SynthesisedSounds> synthesise_sounds(const std::string& assets_dir);
// Opens the device with sounds synthesised before.
std::unique_ptr<eng::AudioOutput> open_sdl_audio(std::shared_ptr<SynthesisedSounds> sounds,
                                               eng::Log* log = nullptr);

}  // namespace backend
