/*
 * Turns JSON recipes into stereo float samples, and those into 16-bit PCM. Parsing refuses unknown
 * keys and out-of-range values and fills plain structs; rendering then works from those structs
 * alone. An effect's voices and a music track's notes share one path: synthesize makes a mono note
 * with its gain applied, and mix pans it into the output at a given frame. Music notes may be
 * synthesised on several threads, but they are mixed in one fixed order. The library loader starts
 * one job for each file and collects sounds and errors in file name order.
 */
#include "platform/audio/synth.h"

#include "platform/assets/json_reader.h"

#include "platform/device/jobs.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <thread>
#include <tuple>

namespace eng::synth {

using nlohmann::json;

// ---------------------------------------------------------------------------------------
// Reading recipes. A problem throws RecipeError inside this file only; the API returns it.

namespace {

// An empty path stands for the whole document; parse_recipe prints it as "top level".
struct RecipeError {
  std::string path, what;
};

constexpr double kMaxClipSeconds = 30;
constexpr double kMaxLoopSeconds = 60;

// Being noreturn, it can end functions such as frequency() and wave() where no value is left to
// return.
[[noreturn]] void fail(const std::string& path, std::string what) {
  throw RecipeError{path, std::move(what)};
}

// JSON pointers, as in every other data file's errors.
std::string key_path(const std::string& path, std::string_view key) { return path + "/" + std::string(key); }

std::string index_path(const std::string& path, size_t i) { return path + "/" + std::to_string(i); }

std::string got(const json& j) { return std::string("got ") + j.type_name(); }

void expect_object(const json& j, const std::string& path) {
  if (!j.is_object()) fail(path, "expected an object, " + got(j));
}

// Without this a misspelt key would go unnoticed and its default would be used.
void check_keys(const json& obj, const std::string& path, std::initializer_list<std::string_view> allowed) {
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (std::find(allowed.begin(), allowed.end(), it.key()) != allowed.end()) continue;
    std::string list;
    for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
    fail(key_path(path, it.key()), "unknown key (expected one of: " + list + ")");
  }
}

// The fallback is not checked against the range. Callers use that to mark a key as not given:
// "length" falls back to -1 and "lowpass" to 0, both of which would be refused if written out.
double number(const json& obj, const std::string& path, const char* key, double fallback, double lo, double hi) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  std::string p = key_path(path, key);
  if (!it->is_number()) fail(p, "expected a number, " + got(*it));
  double v = it->get<double>();
  // Written as "not inside" rather than "outside", so that a NaN would fail as well.
  if (!(v >= lo && v <= hi)) fail(p, fmt::format("{:g} is out of range {:g}..{:g}", v, lo, hi));
  return v;
}

int integer(const json& obj, const std::string& path, const char* key, int fallback, int lo, int hi) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  std::string p = key_path(path, key);
  if (!it->is_number_integer()) fail(p, "expected a whole number, " + got(*it));
  // Compared as 64 bits before it is narrowed, so a number too large for an int is refused instead
  // of wrapped.
  auto v = it->get<int64_t>();
  if (v < lo || v > hi) fail(p, fmt::format("{} is out of range {}..{}", v, lo, hi));
  return static_cast<int>(v);
}

// The JSON type decides the meaning: the number 60 is 60 Hz, while the string "60" is MIDI note
// 60, about 261.6 Hz. Notes need no range test here, because parse_note stops at 127, about 12544
// Hz, and note 0 is about 8.2 Hz.
double frequency(const json& j, const std::string& path, double hi) {
  if (j.is_number()) {
    double f = j.get<double>();
    if (!(f >= 1 && f <= hi)) fail(path, fmt::format("{:g} Hz is out of range 1..{:g}", f, hi));
    return f;
  }
  if (j.is_string()) {
    auto n = parse_note(j.get<std::string>());
    if (!n) fail(path, "\"" + j.get<std::string>() + "\" is not a note (like \"C4\", \"F#3\", \"Bb2\" or \"60\")");
    return midi_hz(*n);
  }
  fail(path, "expected Hz or a note name, " + got(j));
}

// A missing key gives a default Lfo. An object with just a rate gets depth 0, which synthesis
// treats as switched off.
Lfo lfo(const json& obj, const std::string& path, const char* key, double max_rate, double max_depth) {
  Lfo l;
  auto it = obj.find(key);
  if (it == obj.end()) return l;
  std::string p = key_path(path, key);
  expect_object(*it, p);
  check_keys(*it, p, {"rate", "depth"});
  l.rate = number(*it, p, "rate", 5, 0, max_rate);
  l.depth = number(*it, p, "depth", 0, 0, max_depth);
  return l;
}

Wave wave(const json& obj, const std::string& path) {
  auto it = obj.find("wave");
  if (it == obj.end()) return Wave::Sine;
  std::string p = key_path(path, "wave");
  if (!it->is_string()) fail(p, "expected a wave name, " + got(*it));
  static const std::pair<const char*, Wave> names[] = {
      {"sine", Wave::Sine}, {"square", Wave::Square}, {"triangle", Wave::Triangle},
      {"saw", Wave::Saw}, {"noise", Wave::Noise}};
  for (auto& [n, w] : names)
    if (*it == n) return w;
  fail(p, "unknown wave \"" + it->get<std::string>() + "\" (expected sine, square, triangle, saw or noise)");
}

// Serves effect voices and music tracks alike. A track may not give "start", since its steps place
// the notes. `index` is the position in the list and supplies the default seed, so two noise
// voices in one recipe differ unless the recipe gives them the same seed.
Voice parse_voice(const json& j, const std::string& path, bool in_track, size_t index) {
  expect_object(j, path);
  if (in_track)
    check_keys(j, path, {"name", "steps", "gate", "wave", "freq", "duty", "envelope", "length", "volume",
                         "lowpass", "highpass", "pan", "vibrato", "tremolo", "seed"});
  else
    check_keys(j, path, {"wave", "freq", "duty", "envelope", "length", "volume", "lowpass", "highpass",
                         "start", "pan", "vibrato", "tremolo", "seed"});
  Voice v;
  v.wave = wave(j, path);
  // For noise the frequency is the rate at which new random values are drawn, so it may go up to
  // the sample rate, where each sample is a fresh value. That is also its default.
  const double max_hz = v.wave == Wave::Noise ? kSampleRate : 20000;
  const double default_hz = v.wave == Wave::Noise ? kSampleRate : 440;
  v.freq.start = v.freq.end = default_hz;
  if (auto it = j.find("freq"); it != j.end()) {
    std::string p = key_path(path, "freq");
    if (it->is_object()) {
      check_keys(*it, p, {"start", "end", "time"});
      if (!it->contains("start")) fail(key_path(p, "start"), "missing (the sweep's first frequency)");
      v.freq.start = frequency((*it)["start"], key_path(p, "start"), max_hz);
      // Without "end" the pitch stays level. A time of 0 is read by synthesis as a sweep over the
      // whole note, release included.
      v.freq.end = it->contains("end") ? frequency((*it)["end"], key_path(p, "end"), max_hz) : v.freq.start;
      v.freq.time = number(*it, p, "time", 0, 0, kMaxClipSeconds);
    } else {
      v.freq.start = v.freq.end = frequency(*it, p, max_hz);
    }
  }
  v.duty = number(j, path, "duty", 0.5, 0.05, 0.95);
  if (auto it = j.find("envelope"); it != j.end()) {
    std::string p = key_path(path, "envelope");
    expect_object(*it, p);
    check_keys(*it, p, {"attack", "decay", "sustain", "release"});
    v.env.attack = number(*it, p, "attack", v.env.attack, 0, 10);
    v.env.decay = number(*it, p, "decay", v.env.decay, 0, 10);
    v.env.sustain = number(*it, p, "sustain", v.env.sustain, 0, 1);
    v.env.release = number(*it, p, "release", v.env.release, 0, 10);
  }
  v.length = number(j, path, "length", -1, 0, kMaxClipSeconds);
  v.volume = number(j, path, "volume", 0.5, 0, 1);
  v.lowpass = number(j, path, "lowpass", 0, 20, 20000);
  v.highpass = number(j, path, "highpass", 0, 20, 20000);
  // 0 means that a filter is off, so the two are compared only when there is a lowpass; a highpass
  // at or above it would leave no band between them.
  if (v.lowpass > 0 && v.highpass >= v.lowpass)
    fail(key_path(path, "highpass"), fmt::format("{:g} Hz must be below the lowpass's {:g} Hz", v.highpass, v.lowpass));
  v.start = number(j, path, "start", 0, 0, kMaxClipSeconds);
  v.pan = number(j, path, "pan", 0, -1, 1);
  v.vibrato = lfo(j, path, "vibrato", 50, 12);
  v.tremolo = lfo(j, path, "tremolo", 200, 1);
  v.seed = static_cast<uint32_t>(integer(j, path, "seed", static_cast<int>(index) + 1, 0, 1 << 30));
  double lasts = v.start + v.held() + v.env.release;
  if (lasts > kMaxClipSeconds)
    fail(path, fmt::format("lasts {:g} s, longer than the {:g} s a clip may", lasts, kMaxClipSeconds));
  return v;
}

// One step of a pattern, and where it was written (for errors).
struct Token {
  enum Kind { Rest, Hold, Pitch, Hit } kind = Rest;
  // Stays 0 for a hit, which render_music plays at the voice's own frequency.
  double freq = 0;
  double level = 1;
  std::string where;
};

Token parse_token(std::string_view text, const std::string& where) {
  Token t;
  t.where = where;
  if (text == ".") t.kind = Token::Rest;
  else if (text == "-") t.kind = Token::Hold;
  else if (text == "X") t.kind = Token::Hit;
  else if (text == "x") t.kind = Token::Hit, t.level = 0.5;
  else if (auto n = parse_note(text)) t.kind = Token::Pitch, t.freq = midi_hz(*n);
  else fail(where, "\"" + std::string(text) + "\" is not a note, \"-\", \".\", \"x\" or \"X\"");
  return t;
}

void split_tokens(const std::string& text, const std::string& path, std::vector<Token>& out) {
  std::istringstream in(text);
  std::string word;
  std::vector<std::string> words;
  while (in >> word) words.push_back(word);
  for (size_t i = 0; i < words.size(); ++i) {
    // The token number is added only where the text has several, as in "/music/tracks/0/steps
    // (token 3)".
    std::string where = words.size() > 1 ? fmt::format("{} (token {})", path, i + 1) : path;
    out.push_back(parse_token(words[i], where));
  }
}

// Strings inside an array are split too, so ["C4 -", 60] is three steps: a note, its hold and MIDI
// note 60.
std::vector<Token> parse_steps(const json& j, const std::string& path) {
  std::vector<Token> tokens;
  if (j.is_string()) {
    split_tokens(j.get<std::string>(), path, tokens);
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) {
      const json& e = j[i];
      std::string p = index_path(path, i);
      if (e.is_string()) split_tokens(e.get<std::string>(), p, tokens);
      else if (e.is_number_integer() && e.get<int64_t>() >= 0 && e.get<int64_t>() <= 127)
        tokens.push_back({Token::Pitch, midi_hz(e.get<double>()), 1, p});
      else fail(p, "expected tokens in a string or a MIDI number 0..127, " + got(e));
    }
  } else {
    fail(path, "expected a string of steps or an array, " + got(j));
  }
  if (tokens.empty()) fail(path, "has no steps");
  return tokens;
}

// Gives the notes of one pass through the pattern to the caller, because the music's length is not
// known until every track is read. "C4 - . x" makes two events over 4 steps: one at step 0 lasting
// 2 steps, and one at step 3 lasting 1 step at level 0.5.
Track parse_track(const json& j, const std::string& path, size_t index, std::vector<Event>& pattern, int& pattern_steps) {
  Track t;
  t.voice = parse_voice(j, path, true, index);
  t.fixed_length = j.contains("length");
  if (auto it = j.find("name"); it != j.end()) {
    if (!it->is_string()) fail(key_path(path, "name"), "expected a string, " + got(*it));
    t.name = it->get<std::string>();
  }
  t.gate = number(j, path, "gate", 0.9, 0.05, 1);
  if (!j.contains("steps")) fail(key_path(path, "steps"), "missing (the track's notes)");
  std::vector<Token> tokens = parse_steps(j["steps"], key_path(path, "steps"));
  bool sounding = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& k = tokens[i];
    switch (k.kind) {
      case Token::Rest: sounding = false; break;
      case Token::Hold:
        // `sounding` is set just after an event is added, so past this test pattern.back() exists.
        // A hold after a rest is refused, as the note has already ended.
        if (!sounding) fail(k.where, "\"-\" holds a note, but no note comes before it");
        ++pattern.back().steps;
        break;
      case Token::Pitch:
      case Token::Hit:
        pattern.push_back({static_cast<int>(i), 1, k.freq, k.level});
        sounding = true;
        break;
    }
  }
  pattern_steps = static_cast<int>(tokens.size());
  return t;
}

Music parse_music(const json& j, const std::string& path) {
  expect_object(j, path);
  check_keys(j, path, {"tempo", "steps_per_beat", "length", "loop", "tracks"});
  Music m;
  if (!j.contains("tempo")) fail(key_path(path, "tempo"), "missing (beats a minute)");
  m.tempo = number(j, path, "tempo", 120, 30, 300);
  m.steps_per_beat = integer(j, path, "steps_per_beat", 4, 1, 16);
  if (auto it = j.find("loop"); it != j.end()) {
    if (!it->is_boolean()) fail(key_path(path, "loop"), "expected true or false, " + got(*it));
    m.loop = it->get<bool>();
  }
  std::string tp = key_path(path, "tracks");
  auto tracks = j.find("tracks");
  if (tracks == j.end()) fail(tp, "missing (the music's tracks)");
  if (!tracks->is_array() || tracks->empty()) fail(tp, "expected a non-empty array, " + got(*tracks));

  std::vector<std::vector<Event>> patterns(tracks->size());
  std::vector<int> lengths(tracks->size());
  int longest = 0;
  for (size_t i = 0; i < tracks->size(); ++i) {
    m.tracks.push_back(parse_track((*tracks)[i], index_path(tp, i), i, patterns[i], lengths[i]));
    longest = std::max(longest, lengths[i]);
  }
  m.length = integer(j, path, "length", longest, 1, 1 << 16);
  for (size_t i = 0; i < m.tracks.size(); ++i) {
    // Each pattern has to fit a whole number of times. With a length of 16, a pattern of 8 is laid
    // down twice, the second copy 8 steps later; one of 6 is refused. parse_steps refuses an empty
    // pattern, so the divisor is at least 1.
    if (m.length % lengths[i] != 0)
      fail(key_path(index_path(tp, i), "steps"),
           fmt::format("a pattern of {} steps does not divide the loop's {} steps", lengths[i], m.length));
    for (int rep = 0; rep < m.length / lengths[i]; ++rep)
      for (Event e : patterns[i]) {
        e.step += rep * lengths[i];
        m.tracks[i].events.push_back(e);
      }
  }
  double seconds = m.length * m.step_seconds();
  if (seconds > kMaxLoopSeconds)
    fail(path, fmt::format("lasts {:g} s, longer than the {:g} s music may", seconds, kMaxLoopSeconds));
  return m;
}

Recipe parse_root(const json& j) {
  expect_object(j, "");
  check_keys(j, "", {"about", "voices", "music"});
  bool has_voices = j.contains("voices"), has_music = j.contains("music");
  // Equal flags mean both keys or neither, and each case has its own message.
  if (has_voices == has_music)
    fail("", has_voices ? "has both \"voices\" and \"music\"; a recipe is one or the other"
                        : "needs \"voices\" (an effect) or \"music\" (a loop)");
  Recipe r;
  if (has_music) {
    r.music = parse_music(j["music"], "/music");
    return r;
  }
  const json& vs = j["voices"];
  if (!vs.is_array() || vs.empty()) fail("/voices", "expected a non-empty array, " + got(vs));
  for (size_t i = 0; i < vs.size(); ++i) r.voices.push_back(parse_voice(vs[i], index_path("/voices", i), false, i));
  return r;
}

}  // namespace

// Reads a MIDI number or a letter, an optional sharp or flat and a one-digit octave that may be
// negative. "F#3" is 5 + 1 semitones above C in octave 3: (3 + 1) * 12 + 6 = 54. "C-1" is 0 and
// "G9" is 127, the two ends of the range.
std::optional<int> parse_note(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // Checked before stoi, which would throw on a number too long for an int.
    if (s.size() > 3) return std::nullopt;
    int n = std::stoi(std::string(s));
    return n <= 127 ? std::optional<int>(n) : std::nullopt;
  }
  static constexpr int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  char letter = s[0];
  if (letter >= 'a' && letter <= 'g') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'G') return std::nullopt;
  int semi = kSemis[letter - 'A'];
  size_t i = 1;
  // A "b" counts as a flat only after the letter, so "b2" is the note B and "bb2" is B flat.
  if (i < s.size() && (s[i] == '#' || s[i] == 'b')) semi += s[i++] == '#' ? 1 : -1;
  std::string_view oct = s.substr(i);
  bool neg = !oct.empty() && oct[0] == '-';
  if (neg) oct.remove_prefix(1);
  if (oct.size() != 1 || oct[0] < '0' || oct[0] > '9') return std::nullopt;
  int octave = (oct[0] - '0') * (neg ? -1 : 1);
  int n = (octave + 1) * 12 + semi;
  if (n < 0 || n > 127) return std::nullopt;
  return n;
}

// Note 69 is 440 Hz and 12 notes double the frequency, so 81 is 880 Hz.
double midi_hz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }

Parsed parse_recipe(std::string_view text, const std::string& file) {
  json j;
  LoadError err;
  if (!parse_json_text(file, std::string(text), j, err)) return {std::nullopt, err.text()};
  // parse_root reports problems by throwing; here they become the error text of the result, with
  // the file name in front.
  try {
    return {parse_root(j), {}};
  } catch (const RecipeError& e) {
    return {std::nullopt, file + ": " + (e.path.empty() ? "top level" : e.path) + ": " + e.what};
  }
}

Parsed load_recipe(const std::filesystem::path& path) {
  std::string text;
  LoadError err;
  if (!read_text_file(path.string(), kMaxDataFileBytes, text, err)) return {std::nullopt, err.text()};
  return parse_recipe(text, path.string());
}

// ---------------------------------------------------------------------------------------
// Rendering.

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kFilterTail = 0.01;  // seconds a filter may ring after the envelope ends

// sin(2π x) for x in [0, 1), from a table: std::sin per sample is most of the cost.
class SineTable {
 public:
  SineTable() {
    for (int i = 0; i <= kSize; ++i) t_[i] = static_cast<float>(std::sin(kTwoPi * i / kSize));
  }
  // `phase` must be below 1. The last index is then 4095, and the table's extra entry gives it a
  // right-hand neighbour to interpolate with.
  float operator()(double phase) const {
    double x = phase * kSize;
    int i = static_cast<int>(x);
    float f = static_cast<float>(x - i);
    return t_[i] + (t_[i + 1] - t_[i]) * f;
  }

 private:
  static constexpr int kSize = 4096;
  std::array<float, kSize + 1> t_;
};

// Built on first use. Initialisation of a local static is thread-safe, which matters because
// several workers may arrive here at once.
const SineTable& sine() {
  static const SineTable t;
  return t;
}

// Two-pole (12 dB/octave) filter, Butterworth Q.
struct Biquad {
  // These defaults pass the input through unchanged.
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float z1 = 0, z2 = 0;

  static Biquad make(double cutoff, bool high) {
    double w = kTwoPi * cutoff / kSampleRate;
    double c = std::cos(w), alpha = std::sin(w) / std::numbers::sqrt2;  // Q = 1/sqrt(2)
    // The other coefficients are divided by a0, so run() needs no division.
    double a0 = 1 + alpha;
    Biquad q;
    double b = high ? (1 + c) / 2 : (1 - c) / 2;
    q.b0 = static_cast<float>(b / a0);
    q.b1 = static_cast<float>((high ? -2 * b : 2 * b) / a0);
    q.b2 = q.b0;
    q.a1 = static_cast<float>(-2 * c / a0);
    q.a2 = static_cast<float>((1 - alpha) / a0);
    return q;
  }
  // The state carries from sample to sample, so each note needs its own filter, fed in order. z1
  // must be updated before z2, because it uses the old z2.
  float run(float x) {
    float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

// Smooths the jump of a saw or square edge (PolyBLEP), so high notes do not alias harshly.
double blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

// An xorshift generator: a state of 0 would stay 0 for good, so the seed must not be 0. The result
// lies between -1 and 1.
struct Rng {
  uint32_t s;
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
  }
};

// Shortest attack and release: a sharper edge clicks.
constexpr double kMinAttack = 0.001, kMinRelease = 0.002;

// Seconds a note held for `gate` makes sound: a percussive envelope (no sustain) is silent
// once it has decayed, however long the gate.
double sounding_seconds(const Voice& v, double gate) {
  double a = std::max(v.env.attack, kMinAttack), d = v.env.decay;
  // With attack 0.01, decay 0.2 and no sustain, a gate of 1 s sounds for 0.21 s. A gate shorter
  // than attack plus decay cuts the decay off, so it still needs the release.
  if (v.env.sustain == 0 && gate >= a + d) return a + d;
  return gate + std::max(v.env.release, kMinRelease);
}

// Sets the length of a synthesised note and is also used to size the output, so the two agree and
// the end of a note is not cut off.
int64_t voice_frames(const Voice& v, double gate) {
  double tail = (v.lowpass > 0 || v.highpass > 0) ? kFilterTail : 0;
  return static_cast<int64_t>(std::ceil((sounding_seconds(v, gate) + tail) * kSampleRate));
}

struct Noise {
  Rng rng;
  float a, b;
  // The members are initialised in the order they are declared, so `rng` is seeded before `a` and
  // `b` draw from it. The max keeps the state from being 0.
  explicit Noise(uint32_t seed) : rng{std::max(1u, seed * 2654435761u + 12345u)}, a(rng.next()), b(rng.next()) {}
};

// One sample of wave W at `phase` (0..1, advancing by dt a sample); advances the phase.
template <Wave W>
inline double oscillate(double& phase, double dt, double duty, Noise& nz, const SineTable& sin_t) {
  double osc = 0;
  if constexpr (W == Wave::Sine) osc = sin_t(phase);
  else if constexpr (W == Wave::Triangle) osc = 4 * std::abs(phase - 0.5) - 1;
  else if constexpr (W == Wave::Saw) osc = 2 * phase - 1 - blep(phase, dt);
  else if constexpr (W == Wave::Square) {
    // A narrow pulse is lopsided: without its mean taken out, the envelope would thump.
    double p2 = phase + 1 - duty;
    // p2 is the phase measured from the falling edge, so that blep can smooth that edge too: with
    // duty 0.25, phase 0.25 gives p2 = 1, wrapped to 0.
    if (p2 >= 1) p2 -= 1;
    double raw = (phase < duty ? 1 : -1) + blep(phase, dt) - blep(p2, dt);
    // Takes out the mean, 2 * duty - 1, and scales the peak back to 1. With duty 0.25 the mean is
    // -0.5, so the levels 1 and -1 become 1.5 and -0.5, then 1 and -1/3, which average to 0 over a
    // cycle.
    osc = (raw - (2 * duty - 1)) / (2 * std::max(duty, 1 - duty));
  } else {
    // Noise: a new random value every 1/f s, joined by straight lines (darker when slower).
    if (dt >= 1) {
      nz.b = nz.rng.next();
      return nz.b;
    }
    osc = nz.a + (nz.b - nz.a) * phase;
  }
  phase += dt;
  if (phase >= 1) {
    phase -= 1;
    // The end of one line becomes the start of the next, so the noise has no jumps.
    if constexpr (W == Wave::Noise) nz.a = nz.b, nz.b = nz.rng.next();
  }
  return osc;
}

// One note of `v` held for `gate` seconds and pitched by `ratio`: mono, gain applied.
template <Wave W>
std::vector<float> synthesize_wave(const Voice& v, double gate, double ratio, double level) {
  const double fs = kSampleRate, inv_fs = 1.0 / fs;
  const double a = std::max(v.env.attack, kMinAttack), d = v.env.decay, s = v.env.sustain;
  const double r = std::max(v.env.release, kMinRelease);
  // With no decay inv_d is never used, as `t < d` is then false.
  const double inv_a = 1 / a, inv_d = d > 0 ? 1 / d : 0, inv_r = 1 / r;
  // The envelope while the note is held: a straight attack, then a squared fall to the sustain
  // level. With sustain 0.5, halfway through the decay gives 0.5 + 0.5 * 0.25 = 0.625.
  auto gated = [&](double t) {
    if (t < a) return t * inv_a;
    t -= a;
    if (t < d) {
      double x = 1 - t * inv_d;
      return s + (1 - s) * x * x;
    }
    return s;
  };
  // The release starts from the level reached when the gate ends, which may be partway up the
  // attack: a gate of 0.05 s with an attack of 0.1 s releases from 0.5. Starting from the sustain
  // level would click.
  const double at_release = gated(gate);
  const int64_t n = voice_frames(v, gate);
  // Leaves out the filter tail. Frames from here to `n` feed silence to the filters so that they
  // can ring out.
  const int64_t sounding = static_cast<int64_t>(std::ceil(sounding_seconds(v, gate) * fs));

  const double f0 = v.freq.start * ratio, f1 = v.freq.end * ratio;
  const double sweep_s = v.freq.time > 0 ? v.freq.time : gate + r;
  const int64_t sweep_n = std::max<int64_t>(1, static_cast<int64_t>(sweep_s * fs));
  // A constant factor per sample makes the sweep even in pitch rather than in Hz: from 880 to 220
  // Hz it passes 440 halfway. Parsing keeps the start at 1 Hz or more, so the division is defined.
  const double step = std::pow(f1 / f0, 1.0 / static_cast<double>(sweep_n));
  const bool lowpass = v.lowpass > 0, highpass = v.highpass > 0;
  Biquad lp = lowpass ? Biquad::make(v.lowpass, false) : Biquad{};
  Biquad hp = highpass ? Biquad::make(v.highpass, true) : Biquad{};
  // Seeded anew for each note, so the same voice, gate, ratio and level give the same samples.
  // render_music relies on that when it reuses a note.
  Noise nz(v.seed);
  const float gain = static_cast<float>(v.volume * level);
  const SineTable& sin_t = sine();
  const bool vibrato = v.vibrato.depth > 0, tremolo = v.tremolo.depth > 0;
  const double vib_dt = v.vibrato.rate * inv_fs, trem_dt = v.tremolo.rate * inv_fs;
  constexpr int kVibratoEvery = 8;  // samples; the pitch wobble is slow, exp2 is not cheap

  std::vector<float> out(static_cast<size_t>(n));
  double f = f0, phase = 0, vib_phase = 0, trem_phase = 0, vib = 1;
  for (int64_t i = 0; i < n; ++i) {
    float x = 0;
    if (i < sounding) {
      double t = static_cast<double>(i) * inv_fs;
      double env;
      if (t < gate) env = gated(t);
      else {
        // The frame count is rounded up, so the last frame can fall just past the release; without
        // the max, squaring a negative value would make the level rise again.
        double rest = std::max(0.0, 1 - (t - gate) * inv_r);
        env = at_release * rest * rest;
      }
      if (vibrato) {
        // Depth is in semitones: at 12 the peak is exp2(1), twice the frequency. The factor is
        // kept for the samples in between, while the phase below advances on each one.
        if (i % kVibratoEvery == 0) vib = std::exp2(v.vibrato.depth / 12 * sin_t(vib_phase));
        vib_phase += vib_dt;
        if (vib_phase >= 1) vib_phase -= 1;
      }
      double osc = oscillate<W>(phase, f * vib * inv_fs, v.duty, nz, sin_t);
      if (tremolo) {
        // Only lowers the level: with depth 0.5 the factor moves between 1 and 0.5.
        env *= 1 - v.tremolo.depth * (0.5 + 0.5 * sin_t(trem_phase));
        trem_phase += trem_dt;
        if (trem_phase >= 1) trem_phase -= 1;
      }
      x = static_cast<float>(osc * env);
      // Once the sweep is over, f is set to the exact end frequency, so rounding from the repeated
      // multiplication does not remain.
      f = i < sweep_n ? f * step : f1;
    }
    if (highpass) x = hp.run(x);
    if (lowpass) x = lp.run(x);
    out[static_cast<size_t>(i)] = x * gain;
  }
  return out;
}

std::vector<float> synthesize(const Voice& v, double gate, double ratio, double level) {
  // Choosing the wave here, once a note, keeps the choice out of the sample loop.
  switch (v.wave) {
    case Wave::Sine: return synthesize_wave<Wave::Sine>(v, gate, ratio, level);
    case Wave::Square: return synthesize_wave<Wave::Square>(v, gate, ratio, level);
    case Wave::Triangle: return synthesize_wave<Wave::Triangle>(v, gate, ratio, level);
    case Wave::Saw: return synthesize_wave<Wave::Saw>(v, gate, ratio, level);
    case Wave::Noise: return synthesize_wave<Wave::Noise>(v, gate, ratio, level);
  }
  return {};
}

// Adds a note panned from frame `at` of the stereo `out`: wrapping round the end when `wrap`,
// else cut there.
void mix(const std::vector<float>& note, double pan, int64_t at, std::vector<float>& out, bool wrap) {
  const int64_t len = static_cast<int64_t>(out.size() / 2);
  if (len == 0) return;
  // Panning lowers the far side and never raises the near one: 0 gives both sides full gain, 0.5
  // gives left 0.5 and right 1.
  const float gl = static_cast<float>(std::min(1.0, 1 - pan)), gr = static_cast<float>(std::min(1.0, 1 + pan));
  float* o = out.data();
  // In a loop of 100 frames, a 10-frame note at 95 fills 95 to 99 and then 0 to 4, so the last
  // notes ring on under the loop's start. The empty output was turned away above, as the modulo
  // needs a length.
  int64_t k = wrap ? at % len : at;
  for (float x : note) {
    if (k >= len) {
      if (!wrap) break;
      k = 0;
    }
    o[2 * k] += x * gl;
    o[2 * k + 1] += x * gr;
    ++k;
  }
}

int64_t seconds_frames(double s) { return std::llround(s * kSampleRate); }

// One note of a sequence: what is synthesised (the same for every note alike), and where.
struct Note {
  const Voice* voice;
  double gate, ratio, level;
  using Key = std::tuple<const Voice*, double, double, double>;
  // The voice is compared by address, so notes of different tracks are not shared even when their
  // settings match, and the tracks must stay in place while rendering.
  Key key() const { return {voice, gate, ratio, level}; }
};
struct Placed {
  size_t note;  // into the distinct notes
  int64_t at;
};

Sound render_music(const Music& m) {
  const double step_s = m.step_seconds();
  // A note that comes again (a repeated pattern, a held bass) is synthesised once.
  std::vector<Note> notes;
  std::vector<Placed> placed;
  std::map<Note::Key, size_t> index;
  for (const Track& t : m.tracks)
    for (const Event& e : t.events) {
      // A track with its own length ignores how many steps a note is held. Otherwise a note of 2
      // steps of 0.125 s with gate 0.9 is held for 0.225 s.
      double gate = t.fixed_length ? t.voice.held() : e.steps * step_s * t.gate;
      // The ratio scales both ends of a sweep, so its shape is kept at each pitch: a voice written
      // at 440 Hz plays 880 with ratio 2.
      double ratio = e.freq > 0 ? e.freq / t.voice.freq.start : 1;
      Note n{&t.voice, gate, ratio, e.level};
      auto [it, fresh] = index.emplace(n.key(), notes.size());
      if (fresh) notes.push_back(n);
      // Computed from the step number rather than by adding up rounded steps, so rounding does not
      // build up over the loop.
      placed.push_back({it->second, seconds_frames(e.step * step_s)});
    }
  int64_t frames = seconds_frames(m.length * step_s);
  // Music that does not loop is lengthened until its last note has rung out. A loop keeps its
  // exact length, and mix wraps what runs over.
  if (!m.loop)
    for (const Placed& p : placed)
      frames = std::max(frames, p.at + voice_frames(*notes[p.note].voice, notes[p.note].gate));

  // A long loop is most of the start-up time: its notes are synthesised on a few threads,
  // then mixed in order so the result is the same every time.
  std::vector<std::vector<float>> rendered(notes.size());
  // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
  const size_t workers = eng::kHasThreads ? std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8) : 1;
  std::atomic<size_t> next{0};
  // The atomic counter gives each index to one worker, and each result goes to its own element, so
  // no lock is needed.
  auto work = [&] {
    for (size_t i; (i = next++) < notes.size();)
      rendered[i] = synthesize(*notes[i].voice, notes[i].gate, notes[i].ratio, notes[i].level);
  };
  std::vector<std::future<void>> jobs;
  // Counts from 1 because the calling thread works too: 3 notes and 8 workers start 2 jobs.
  for (size_t w = 1; w < std::min(workers, notes.size()); ++w) jobs.push_back(eng::start_job(work));
  work();
  // Waits until each job is done, as mixing needs the finished notes, and passes on an exception
  // thrown in one.
  for (auto& j : jobs) j.get();

  Sound out{std::vector<float>(static_cast<size_t>(2 * frames), 0.0f), m.loop};
  for (const Placed& p : placed) mix(rendered[p.note], notes[p.note].voice->pan, p.at, out.samples, m.loop);
  return out;
}

}  // namespace

// Can be above 1, since mix adds notes without limiting them; to_pcm16 clips what goes over.
float Sound::peak() const {
  float p = 0;
  for (float x : samples) p = std::max(p, std::abs(x));
  return p;
}

Sound render(const Recipe& recipe) {
  if (recipe.music) return render_music(*recipe.music);
  int64_t frames = 0;
  // Long enough for the voice that ends last, so mixing without wrap cuts nothing off.
  for (const Voice& v : recipe.voices) frames = std::max(frames, seconds_frames(v.start) + voice_frames(v, v.held()));
  Sound out{std::vector<float>(static_cast<size_t>(2 * frames), 0.0f), false};
  for (const Voice& v : recipe.voices) mix(synthesize(v, v.held(), 1, 1), v.pan, seconds_frames(v.start), out.samples, false);
  return out;
}

std::vector<int16_t> to_pcm16(const Sound& sound) {
  std::vector<int16_t> pcm(sound.samples.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    // Rounded by truncating a value made positive: branch-free, so the loop vectorises.
    float x = std::clamp(sound.samples[i], -1.0f, 1.0f) * 32767.0f;
    // The added 0.5 rounds and the 32768 keeps the value positive: 0.6 becomes 32769.1, cut to
    // 32769, which gives 1. The results run from -32767 to 32767.
    pcm[i] = static_cast<int16_t>(static_cast<int>(x + 32768.5f) - 32768);
  }
  return pcm;
}

Library load_library(const std::filesystem::path& sounds_dir) {
  Library lib;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (auto it = std::filesystem::directory_iterator(sounds_dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".json") files.push_back(it->path());
  // A folder that fails partway through the listing gives one error and no sounds, even if some
  // files were found.
  if (ec) {
    lib.errors.push_back(sounds_dir.string() + ": " + ec.message());
    return lib;
  }
  // Directory order is unspecified; sorting gives the errors the same order on each run.
  std::sort(files.begin(), files.end());
  std::vector<std::future<std::pair<Parsed, Sound>>> jobs;
  for (const auto& f : files)
    jobs.push_back(eng::start_job([f] {
      Parsed p = load_recipe(f);
      Sound s = p.recipe ? render(*p.recipe) : Sound{};
      return std::pair{std::move(p), std::move(s)};
    }));
  for (size_t i = 0; i < files.size(); ++i) {
    // Taken in file order, whichever job ends first. A bad recipe adds its error and the rest
    // still load; a good one is stored under its file name without the extension, so "jump.json"
    // becomes "jump".
    auto [parsed, sound] = jobs[i].get();
    if (parsed.recipe) lib.sounds[files[i].stem().string()] = std::move(sound);
    else lib.errors.push_back(parsed.error);
  }
  return lib;
}

}  // namespace eng::synth
