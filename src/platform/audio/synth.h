// Sound synthesis from short JSON recipes (assets/sounds/NAME.json): oscillator voices with
// pitch sweeps, envelopes and filters, and a step sequencer for music that loops without a
// seam. No SDL here, so recipes render and test headless.
//
// A recipe holds either "voices" (an effect) or "music" (a sequence), and may say "about".
//
// Voice keys (every one optional):
//   wave      sine | square | triangle | saw | noise                         (sine)
//   freq      Hz, a note name ("C5", "F#3", "Bb2") or a MIDI number in a string,
//             or {"start": F, "end": F, "time": S}: an exponential sweep over S seconds
//             (0 or absent: over the whole note). For noise, how often a new random
//             value is drawn: lower is darker.                            (440; noise 44100)
//   duty      square wave's high fraction, 0.05..0.95                        (0.5)
//   envelope  {"attack", "decay", "sustain", "release"}: seconds, level 0..1, seconds
//                                                                (0.005, 0, 1, 0.05)
//   length    seconds the note is held before its release     (attack + decay)
//   volume    peak amplitude, 0..1                                           (0.5)
//   lowpass, highpass   cutoff in Hz (12 dB per octave)                      (off)
//   start     seconds after the clip's start                                 (0)
//   pan       -1 (left) .. 1 (right)                                         (0)
//   vibrato   {"rate": Hz, "depth": semitones}; tremolo {"rate": Hz, "depth": 0..1}
//   seed      noise seed, so a recipe always renders the same
//
// Music keys: "tempo" (beats a minute, required), "steps_per_beat" (4), "length" (steps;
// the longest pattern's when absent; every pattern must divide it), "loop" (true: tails of
// the last notes wrap round onto the start), "tracks" (required). A track is a voice (no
// "start") plus "name", "gate" (fraction of its steps a note is held, 0.9) and "steps": a
// string of tokens, or an array of such strings and MIDI numbers. Tokens: a note name or
// MIDI number plays that pitch (the voice's sweep moved to start there), "-" holds the
// previous note a step longer, "." rests, "X" plays the voice's own freq, "x" plays it at
// half volume. A pattern shorter than the loop repeats.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng::synth {

inline constexpr int kSampleRate = 44100;

enum class Wave { Sine, Square, Triangle, Saw, Noise };

struct Envelope {
  double attack = 0.005, decay = 0.0, sustain = 1.0, release = 0.05;
};

struct Sweep {
  double start = 440, end = 440;
  double time = 0;  // 0: the sweep spans the whole note
};

struct Lfo {
  double rate = 0, depth = 0;
};

struct Voice {
  Wave wave = Wave::Sine;
  Sweep freq;
  double duty = 0.5;
  Envelope env;
  double length = -1;  // < 0: attack + decay
  double volume = 0.5;
  double lowpass = 0, highpass = 0;
  double start = 0;
  double pan = 0;
  Lfo vibrato, tremolo;
  uint32_t seed = 1;

  double held() const { return length >= 0 ? length : env.attack + env.decay; }
};

// One note of a track: `steps` long from `step`; `freq` 0 plays the voice's own sweep.
struct Event {
  int step = 0;
  int steps = 1;
  double freq = 0;
  double level = 1;
};

struct Track {
  std::string name;
  Voice voice;
  double gate = 0.9;
  bool fixed_length = false;  // the voice set "length": it wins over the gate
  std::vector<Event> events;  // spread over the whole loop
};

struct Music {
  double tempo = 120;
  int steps_per_beat = 4;
  int length = 0;  // steps
  bool loop = true;
  std::vector<Track> tracks;

  double step_seconds() const { return 60.0 / tempo / steps_per_beat; }
};

struct Recipe {
  std::vector<Voice> voices;
  std::optional<Music> music;
};

// Rendered sound: interleaved left/right floats at kSampleRate, full scale 1.0.
struct Sound {
  std::vector<float> samples;
  bool loops = false;

  size_t frames() const { return samples.size() / 2; }
  double seconds() const { return static_cast<double>(frames()) / kSampleRate; }
  float peak() const;
};

// A recipe, or what is wrong with it: "FILE: JSON.PATH: problem".
struct Parsed {
  std::optional<Recipe> recipe;
  std::string error;
};

// Reads a recipe from JSON text; `file` names it in errors.
Parsed parse_recipe(std::string_view text, const std::string& file);

// Reads the recipe file at `path`.
Parsed load_recipe(const std::filesystem::path& path);

// Renders a (valid) recipe.
Sound render(const Recipe& recipe);

// 16-bit interleaved stereo, clamped to full scale.
std::vector<int16_t> to_pcm16(const Sound& sound);

// "C4" -> 60, "A#3" -> 58, "Bb2" -> 46, "69" -> 69; nullopt when not a note.
std::optional<int> parse_note(std::string_view name);

// Hz of a MIDI note (A4 = 69 = 440 Hz).
double midi_hz(double note);

// Every recipe of a directory rendered (in parallel), by file stem, and one error per
// recipe that could not be read.
struct Library {
  std::map<std::string, Sound> sounds;
  std::vector<std::string> errors;
};
Library load_library(const std::filesystem::path& sounds_dir);

}  // namespace eng::synth
