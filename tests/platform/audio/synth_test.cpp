// The sound synthesiser, headless: pitches, sweeps, envelopes, filters and the sequencer's
// seamless loop; the game's own recipes (one for every clip the hub plays, each audible and
// unclipped); and the errors of broken recipes, each naming the file and the JSON path.
#ifdef HOPRUSH_HAS_WINDOW
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/audio/synth.h"
#include "support/test_game.h"

namespace {

namespace synth = eng::synth;
namespace fs = std::filesystem;

// The recipes of the source tree, not copies or fixtures, so the GameSounds tests below judge the
// very files the game has.
const fs::path kSounds = fs::path(HOPRUSH_SOURCE_ASSETS) / "sounds";

// EXPECT is used because gtest's ASSERT macros need a function that returns void. A recipe that
// fails to parse is reported here and gives an empty Sound, so the caller runs on.
synth::Sound render_text(const std::string& text) {
  synth::Parsed p = synth::parse_recipe(text, "test.json");
  EXPECT_TRUE(p.recipe) << p.error;
  return p.recipe ? synth::render(*p.recipe) : synth::Sound{};
}

// Samples are interleaved, left then right, so frame 3 has its left value at index 6 and its right
// one at index 7.
float left(const synth::Sound& s, size_t frame) { return s.samples[2 * frame]; }

// Upward zero crossings of the left channel in [from, to) seconds, as Hz.
double pitch(const synth::Sound& s, double from, double to) {
  size_t a = static_cast<size_t>(from * synth::kSampleRate), b = static_cast<size_t>(to * synth::kSampleRate);
  int crossings = 0;
  // Starts one frame into the window because each test looks back at the frame before.
  for (size_t i = a + 1; i < b && i < s.frames(); ++i)
    if (left(s, i - 1) < 0 && left(s, i) >= 0) ++crossings;
  // The count is divided by the window asked for, so the window must lie within the sound. One
  // crossing more or less shifts the result by 1 / (to - from): 2.5 Hz over 0.4 s but 10 Hz over
  // 0.1 s, which is why short windows below get wider tolerances.
  return crossings / (to - from);
}

// Largest |sample| of a channel (0 left, 1 right) in [from, to) seconds.
float level(const synth::Sound& s, double from, double to, size_t channel = 0) {
  // Frames past the end are not read, so a window that lies wholly beyond the sound gives 0.
  float p = 0;
  for (size_t i = static_cast<size_t>(from * synth::kSampleRate);
       i < static_cast<size_t>(to * synth::kSampleRate) && i < s.frames(); ++i)
    p = std::max(p, std::abs(s.samples[2 * i + channel]));
  return p;
}

// The jump where the loop's end joins its start, and the 99th percentile of the ordinary
// sample-to-sample steps, over both channels.
std::pair<float, float> seam_and_typical_step(const synth::Sound& s) {
  // Needs a sound of at least two frames, as there is no step to rank otherwise.
  std::vector<float> steps;
  float seam = 0;
  const size_t n = s.frames();
  for (size_t c = 0; c < 2; ++c) {
    for (size_t i = 1; i < n; ++i) steps.push_back(std::abs(s.samples[2 * i + c] - s.samples[2 * (i - 1) + c]));
    // First frame against last frame of the same channel, which is the step a listener hears when
    // the loop starts over. The worse of the two channels counts.
    seam = std::max(seam, std::abs(s.samples[c] - s.samples[2 * (n - 1) + c]));
  }
  // The 99th percentile instead of the maximum keeps a few sharp steps within the sound from
  // raising the limit the seam is held to. nth_element puts just this one value in its sorted
  // place, which is cheaper than a full sort.
  auto p99 = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() * 99 / 100);
  std::nth_element(steps.begin(), p99, steps.end());
  return {seam, *p99};
}

// --- the synthesiser -------------------------------------------------------------------

TEST(Synth, NotesNamesAndNumbers) {
  struct Case {
    const char* text;
    std::optional<int> note;
  };
  // C4 is 60 and each octave is 12, so A#3 is 48 + 10 = 58 and Bb2 is 36 + 10 = 46. Numbers are
  // taken as they are within 0..127: G9 is the last note, while G#9 and "128" both fall just
  // outside. A letter without an octave is no note.
  const Case cases[] = {{"C4", 60}, {"A4", 69}, {"A#3", 58}, {"Bb2", 46}, {"c5", 72}, {"C-1", 0},
                        {"G9", 127}, {"69", 69}, {"0", 0}, {"H4", std::nullopt}, {"C", std::nullopt},
                        {"C#", std::nullopt}, {"G#9", std::nullopt}, {"128", std::nullopt},
                        {"", std::nullopt}, {"C44", std::nullopt}, {"x", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(synth::parse_note(c.text), c.note) << c.text;
  EXPECT_DOUBLE_EQ(synth::midi_hz(69), 440);
  // C4 lies nine semitones under A4: 440 * 2^(-9/12) = 261.626.
  EXPECT_NEAR(synth::midi_hz(60), 261.626, 1e-3);
}

TEST(Synth, EveryWavePlaysItsPitchAndLastsItsEnvelope) {
  for (const char* wave : {"sine", "square", "triangle", "saw"}) {
    SCOPED_TRACE(wave);
    synth::Sound s = render_text(std::string(R"({"voices":[{"wave":")") + wave +
                                 R"(","freq":"A4","length":0.5,"volume":0.5,
        "envelope":{"attack":0.01,"decay":0.1,"sustain":0.5,"release":0.2}}]})");
    // The release comes after the length: 0.5 + 0.2 = 0.7 s.
    EXPECT_NEAR(s.seconds(), 0.7, 0.01);
    // The window keeps clear of the attack and the release. It should hold 0.4 * 440 = 176
    // crossings, so a tolerance of 6 Hz leaves room for two miscounted ones.
    EXPECT_NEAR(pitch(s, 0.05, 0.45), 440, 6);
    EXPECT_NEAR(level(s, 0, 0.1), 0.5, 0.06);     // attack peak: the volume
    // Attack and decay are over after 0.11 s, so from 0.2 s the level is volume times sustain, 0.5
    // * 0.5.
    EXPECT_NEAR(level(s, 0.2, 0.45), 0.25, 0.04);  // sustain: half of it
    EXPECT_LT(level(s, 0.69, 0.7), 0.01);          // released to silence, no click at the end
    EXPECT_FALSE(s.loops);
  }
}

TEST(Synth, SweepsAreExponentialAndStartOffsetsDelay) {
  synth::Sound s = render_text(R"({"voices":[
      {"freq":{"start":220,"end":880,"time":1},"length":1.5,"volume":0.5},
      {"freq":"A5","start":2,"length":0.5,"volume":0.5}]})");
  // The middle of the window is 0.05 s, where a sweep of two octaves a second has reached 220 *
  // 2^0.1 = 235.8 Hz.
  EXPECT_NEAR(pitch(s, 0.0, 0.1), 235, 12);
  // A linear sweep would be at 550 Hz here, far outside the tolerance.
  EXPECT_NEAR(pitch(s, 0.45, 0.55), 440, 15);  // halfway in time is halfway in octaves
  EXPECT_NEAR(pitch(s, 1.1, 1.4), 880, 10);     // then it holds its end
  EXPECT_LT(level(s, 1.6, 1.99), 1e-4);         // silence until the second voice starts
  EXPECT_NEAR(pitch(s, 2.05, 2.45), 880, 10);
}

TEST(Synth, FiltersPanAndNoiseRate) {
  struct Case {
    const char* voice;
    float min, max;  // level once settled, for volume 0.5
  };
  // 8000 / 500 is 16, four octaves. A loss of 48 dB divides the level by about 250, which turns
  // 0.5 into 0.002 and stays below the limit of 0.005.
  const Case cases[] = {
      {R"("freq":200,"lowpass":4000)", 0.45f, 0.55f},   // passes what is well below the cutoff
      {R"("freq":8000,"lowpass":500)", 0.0f, 0.005f},   // 4 octaves above: -48 dB
      {R"("freq":200,"highpass":4000)", 0.0f, 0.005f},  // 4 octaves below
      {R"("freq":8000,"highpass":500)", 0.45f, 0.55f},
  };
  for (const Case& c : cases) {
    synth::Sound s = render_text(std::string(R"({"voices":[{"length":0.5,"volume":0.5,)") + c.voice + "}]}");
    // Measured from 0.1 s, once the filter has settled, to 0.4 s, before the voice's length of 0.5
    // s is over.
    EXPECT_GE(level(s, 0.1, 0.4), c.min) << c.voice;
    EXPECT_LE(level(s, 0.1, 0.4), c.max) << c.voice;
  }

  // The average change from one frame to the next stands for brightness: the more high frequencies
  // a noise has, the more its neighbouring samples differ.
  auto mean_step = [](const synth::Sound& s) {
    double sum = 0;
    for (size_t i = 1; i < s.frames(); ++i) sum += std::abs(left(s, i) - left(s, i - 1));
    return sum / static_cast<double>(s.frames());
  };
  synth::Sound white = render_text(R"({"voices":[{"wave":"noise","length":0.5}]})");
  // For a noise voice, freq sets how fast the noise changes, not a pitch.
  synth::Sound slow = render_text(R"({"voices":[{"wave":"noise","length":0.5,"freq":1000}]})");
  EXPECT_GT(white.peak(), 0.3);
  EXPECT_LT(mean_step(slow), 0.2 * mean_step(white));  // a slower noise rate is darker

  synth::Sound panned = render_text(R"({"voices":[{"length":0.2,"pan":-1}]})");
  float right = 0;
  for (size_t i = 0; i < panned.frames(); ++i) right = std::max(right, std::abs(panned.samples[2 * i + 1]));
  EXPECT_GT(panned.peak(), 0.4);
  // Compared with exactly 0: a voice panned fully left may leave no remainder on the right. As
  // peak is above 0.4, the sound must then be on the left.
  EXPECT_EQ(right, 0);
}

TEST(Synth, SequencerPlacesNotesOnStepsAndRepeatsShortPatterns) {
  // 120 beats a minute, 2 steps a beat: a step is 0.25 s; 8 steps loop in 2 s.
  // The tone plays on the left only, the drum on the right only.
  synth::Sound s = render_text(R"({"music":{"tempo":120,"steps_per_beat":2,"tracks":[
      {"steps":["A4 - . .", ". . A5 ."],"gate":1,"envelope":{"release":0.01},"pan":-1},
      {"wave":"noise","steps":". x","length":0.05,"envelope":{"release":0.01},"volume":0.2,"pan":1}]}})");
  EXPECT_TRUE(s.loops);
  // The two strings of the first track join into one row of 8 steps. The length must be that of
  // the steps alone, with no release added, or the loop would drift off the beat.
  EXPECT_NEAR(s.seconds(), 2.0, 1e-6);
  // The windows stay 0.02 s or so inside the step edges, so that a neighbouring note cannot add
  // crossings.
  EXPECT_NEAR(pitch(s, 0.02, 0.24), 440, 15);  // the note held two steps...
  EXPECT_NEAR(pitch(s, 0.26, 0.48), 440, 15);
  // Step 6, counted from 0, starts at 6 * 0.25 = 1.5 s.
  EXPECT_NEAR(pitch(s, 1.52, 1.72), 880, 15);  // ...and A5 on step 6
  // The two-step drum pattern repeats: a soft hit (half of 0.2) at every odd step.
  for (double t : {0.25, 0.75, 1.25, 1.75}) {
    EXPECT_NEAR(level(s, t, t + 0.06, 1), 0.1, 0.02) << t;
    // A hit lasts 0.05 s plus 0.01 s of release, so it is over by t + 0.07; t + 0.24 is just short
    // of the next step.
    EXPECT_LT(level(s, t + 0.07, t + 0.24, 1), 1e-4) << t;
  }
  // Step 0 of the drum's pattern is a rest.
  EXPECT_LT(level(s, 0.0, 0.24, 1), 1e-4);
  EXPECT_LT(level(s, 1.02, 1.24, 0), 1e-4);  // step 4 rests
}

TEST(Synth, LoopTailsWrapOntoTheStartWithoutAClick) {
  // The last note's release runs past the loop's end: it must carry on at the start.
  synth::Sound s = render_text(R"({"music":{"tempo":120,"tracks":[
      {"freq":"A3","steps":". . . A3","gate":1,"volume":0.6,"envelope":{"release":0.3}}]}})");
  ASSERT_TRUE(s.loops);
  // The note fills the last step up to the loop's end, so the release falls wholly at the start,
  // where the pattern itself has three rests. Whatever sounds there can only be the tail.
  EXPECT_GT(level(s, 0, 0.02), 0.3);  // the tail, heard at the start
  auto [seam, typical] = seam_and_typical_step(s);
  // The limit is taken from the sound itself, because the step that counts as a click depends on
  // how steep the wave is anyway.
  EXPECT_LE(seam, 2 * typical);

  // Not looped, the tail lengthens the sound instead.
  synth::Sound once = render_text(R"({"music":{"tempo":120,"loop":false,"tracks":[
      {"freq":"A3","steps":". . . A3","gate":1,"volume":0.6,"envelope":{"release":0.3}}]}})");
  EXPECT_FALSE(once.loops);
  // The four steps take 0.5 s in all, 0.125 s each, and the release of 0.3 s follows.
  EXPECT_NEAR(once.seconds(), 0.5 + 0.3, 0.01);
  // The first note starts at 0.375 s, so without wrapping this stretch is silent.
  EXPECT_LT(level(once, 0, 0.3), 1e-6);
}

TEST(Synth, RendersTheSameEveryTime) {
  synth::Parsed p = synth::load_recipe(kSounds / "music.json");
  ASSERT_TRUE(p.recipe) << p.error;
  // The vectors are compared float by float. Rendering may therefore depend on the recipe alone,
  // and any noise in it has to start from the same state each time.
  EXPECT_EQ(synth::render(*p.recipe).samples, synth::render(*p.recipe).samples);
}

TEST(Synth, Pcm16ClampsToFullScale) {
  synth::Sound s{{0.0f, 0.5f, -1.0f, 1.5f, -2.0f, 1.0f}, false};
  // Full scale is 32767 on both sides, so -1 gives -32767 and not -32768. 0.5 * 32767 = 16383.5 is
  // rounded up to 16384. Values beyond 1 have to be clamped before the conversion, since a float
  // that does not fit an int16_t has no defined result.
  EXPECT_EQ(synth::to_pcm16(s), (std::vector<int16_t>{0, 16384, -32767, 32767, -32767, 32767}));
}

// --- the game's recipes ----------------------------------------------------------------

std::vector<fs::path> recipe_files() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(kSounds))
    if (e.path().extension() == ".json") out.push_back(e.path());
  // The directory is listed in no specified order; sorting makes the tests report the files in the
  // same order on each run.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(GameSounds, EveryRecipeIsAudibleUnclippedAndOfASensibleLength) {
  auto files = recipe_files();
  // Without this an empty folder would pass, as the loop would have nothing to check.
  ASSERT_FALSE(files.empty());
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    synth::Parsed p = synth::load_recipe(f);
    // ASSERT, because the next line dereferences the recipe. The first file that fails to parse
    // therefore ends the whole test.
    ASSERT_TRUE(p.recipe) << p.error;
    synth::Sound s = synth::render(*p.recipe);
    EXPECT_GE(s.peak(), 0.1f);
    EXPECT_LE(s.peak(), 1.0f);
    // Looping is what tells music from effects here, so a recipe that loops is held to 8 to 16 s
    // and any other to 3 s at most.
    if (s.loops) {  // background music
      EXPECT_GE(s.seconds(), 8);
      EXPECT_LE(s.seconds(), 16);
    } else {
      EXPECT_FALSE(s.loops);
      EXPECT_GE(s.seconds(), 0.05);
      EXPECT_LE(s.seconds(), 3);
      // back() is the last frame's right sample.
      EXPECT_LT(std::abs(s.samples.back()), 1e-3f);  // ends in silence, not a click
    }
  }
}

TEST(GameSounds, EveryClipTheHubPlaysHasARecipe) {
  std::ifstream in(fs::path(HOPRUSH_SOURCE_ASSETS) / "templates" / "hub.json");
  ASSERT_TRUE(in);
  nlohmann::json hub = nlohmann::json::parse(in);
  std::set<std::string> clips;
  // Clip names sit in AudioSource "clip"s and in the UIManager's sound lists.
  const std::set<std::string> sound_keys = {"playerJump", "hurdleCollision", "zombieAttcked", "comeDown", "completed"};
  // A std::function, because the lambda has to call itself by name. It captures itself and clips
  // by reference, so both must outlive the walk.
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& j) {
    if (j.is_array())
      for (const auto& e : j) walk(e);
    // Arrays have been walked by now and leave here along with plain values; the code below sees
    // objects alone.
    if (!j.is_object()) return;
    if (j.value("type", "") == "AudioSource" && j.contains("clip")) clips.insert(j["clip"].get<std::string>());
    if (j.value("type", "") == "UIManager")
      for (const auto& k : sound_keys) {
        // A UIManager without one of the lists is accepted.
        if (!j.contains(k)) continue;
        // A sound entry may be a single name or a list of names.
        if (j[k].is_string()) clips.insert(j[k].get<std::string>());
        else
          for (const auto& name : j[k]) clips.insert(name.get<std::string>());
      }
    // Goes into every value, since components may be nested at any depth. The names already
    // collected are met again as plain strings and end at the check above.
    for (const auto& [key, value] : j.items()) walk(value);
  };
  walk(hub);
  // Three clips known to be in the hub show that the walk still finds names. If it found none, the
  // loop below would pass without checking anything.
  ASSERT_TRUE(clips.count("music") && clips.count("jump1") && clips.count("countdown3")) << "hub.json changed shape";
  // The clip's name is the file's name without its extension: "jump1" needs sounds/jump1.json.
  for (const std::string& c : clips) EXPECT_TRUE(fs::exists(kSounds / (c + ".json"))) << "no recipe for clip " << c;
}

TEST(GameSounds, MusicLoopJoinsWithoutAClick) {
  synth::Parsed p = synth::load_recipe(kSounds / "music.json");
  ASSERT_TRUE(p.recipe) << p.error;
  synth::Sound s = synth::render(*p.recipe);
  ASSERT_TRUE(s.loops);
  auto [seam, typical] = seam_and_typical_step(s);
  EXPECT_LE(seam, 2 * typical);
}

TEST(GameSounds, LibraryRendersGoodRecipesAndNamesBadOnes) {
  test::FixtureAssets a;
  a.write("sounds/beep.json", R"({"voices":[{"freq":"A4","length":0.1}]})");
  // write returns the file's path, which the expected error has to begin with.
  std::string bad = a.write("sounds/broken.json", R"({"voices":[{"wave":"sinus"}]})");
  a.write("sounds/notes.txt", "not a recipe");
  synth::Library lib = synth::load_library(fs::path(a.root()) / "sounds");
  // One bad file must not cost the others: beep is rendered under its bare file name, broken.json
  // ends up in errors, and the text file appears in neither.
  ASSERT_EQ(lib.sounds.size(), 1u);
  EXPECT_GT(lib.sounds.at("beep").peak(), 0.4);
  ASSERT_EQ(lib.errors.size(), 1u);
  // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
  // "begins with".
  EXPECT_EQ(lib.errors[0].rfind(bad + ": /voices/0/wave: ", 0), 0u) << lib.errors[0];

  // A missing folder is reported as an error in the result, not thrown.
  synth::Library none = synth::load_library(fs::path(a.root()) / "nowhere");
  EXPECT_TRUE(none.sounds.empty());
  ASSERT_EQ(none.errors.size(), 1u);
  EXPECT_NE(none.errors[0].find("nowhere"), std::string::npos);
}

// --- broken recipes --------------------------------------------------------------------

TEST(SynthErrors, NameTheFileTheJsonPathAndTheProblem) {
  struct Case {
    const char* text;
    const char* where;  // what follows "bad.json: "
    const char* what;
  };
  // Array indices in the paths count from 0 but tokens from 1: in "C4 - H4 ." the bad note is
  // token 3. Where no single key is to blame, the path stops at the enclosing object, as with a
  // start of 10 plus a length of 25. A "-" after a rest is refused because there is no note for it
  // to hold.
  const Case cases[] = {
      {"{\n  \"voices\": [\n    {\"wave\": \"sine\",}\n  ]\n}", "line 3", "syntax error"},
      {R"([1, 2])", "top level", "expected an object, got array"},
      {R"({})", "top level", "needs \"voices\""},
      {R"({"voices":[{}],"music":{}})", "top level", "both"},
      {R"({"voices":[{}],"colour":"red"})", "/colour", "unknown key"},
      {R"({"voices":[]})", "/voices", "non-empty array"},
      {R"({"voices":{"wave":"sine"}})", "/voices", "got object"},
      {R"({"voices":[{"wave":"sinus"}]})", "/voices/0/wave", "unknown wave \"sinus\""},
      {R"({"voices":[{},{"atack":0.1}]})", "/voices/1/atack", "unknown key"},
      {R"({"voices":[{"volume":"loud"}]})", "/voices/0/volume", "expected a number, got string"},
      {R"({"voices":[{"volume":1.5}]})", "/voices/0/volume", "out of range 0..1"},
      {R"({"voices":[{"freq":{"start":-5}}]})", "/voices/0/freq/start", "out of range"},
      {R"({"voices":[{"freq":{"end":300}}]})", "/voices/0/freq/start", "missing"},
      {R"({"voices":[{"freq":"H4"}]})", "/voices/0/freq", "\"H4\" is not a note"},
      {R"({"voices":[{"freq":[1,2]}]})", "/voices/0/freq", "got array"},
      {R"({"voices":[{"envelope":{"sustain":1.5}}]})", "/voices/0/envelope/sustain", "out of range"},
      {R"({"voices":[{"envelope":{"hold":1}}]})", "/voices/0/envelope/hold", "unknown key"},
      {R"({"voices":[{"lowpass":500,"highpass":800}]})", "/voices/0/highpass", "below the lowpass"},
      {R"({"voices":[{"vibrato":{"rate":5,"depth":20}}]})", "/voices/0/vibrato/depth", "out of range"},
      {R"({"voices":[{"seed":1.5}]})", "/voices/0/seed", "whole number"},
      {R"({"voices":[{"length":25,"start":10}]})", "/voices/0", "longer than"},
      {R"({"music":{"tracks":[{"steps":"C4"}]}})", "/music/tempo", "missing"},
      {R"({"music":{"tempo":120}})", "/music/tracks", "missing"},
      {R"({"music":{"tempo":120,"tracks":[{}]}})", "/music/tracks/0/steps", "missing"},
      {R"({"music":{"tempo":120,"tracks":[{"steps":"C4 - H4 ."}]}})", "/music/tracks/0/steps (token 3)",
       "\"H4\" is not a note"},
      {R"({"music":{"tempo":120,"tracks":[{"steps":["C4 - . .", ". - . ."]}]}})",
       "/music/tracks/0/steps/1 (token 2)", "holds a note"},
      {R"({"music":{"tempo":120,"tracks":[{"steps":[60, 200]}]}})", "/music/tracks/0/steps/1", "MIDI number"},
      {R"({"music":{"tempo":120,"tracks":[{"steps":""}]}})", "/music/tracks/0/steps", "no steps"},
      {R"({"music":{"tempo":120,"tracks":[{"steps":"C4 . . ."},{"steps":"x . ."}]}})", "/music/tracks/1/steps",
       "3 steps does not divide the loop's 4"},
      {R"({"music":{"tempo":120,"tracks":[{"start":0.5,"steps":"x"}]}})", "/music/tracks/0/start", "unknown key"},
      {R"({"music":{"tempo":120,"loop":"yes","tracks":[{"steps":"x"}]}})", "/music/loop", "true or false"},
      {R"({"music":{"tempo":30,"steps_per_beat":1,"length":100,"tracks":[{"steps":"x"}]}})", "/music",
       "longer than"},
  };
  for (const Case& c : cases) {
    synth::Parsed p = synth::parse_recipe(c.text, "bad.json");
    // An error must come with no recipe at all, not with a half-filled one.
    EXPECT_FALSE(p.recipe) << c.text;
    std::string prefix = std::string("bad.json: ") + c.where;
    // The place is checked as a prefix and the problem anywhere in the text, so the wording around
    // it may change without breaking the table.
    EXPECT_EQ(p.error.rfind(prefix, 0), 0u) << "got: " << p.error << "\nwanted it to start: " << prefix;
    EXPECT_NE(p.error.find(c.what), std::string::npos) << "got: " << p.error << "\nwanted: " << c.what;
  }
}

TEST(SynthErrors, UnreadableFileIsNamed) {
  // A file that cannot be opened takes the same way out as a broken one: no recipe, and an error
  // that starts with the path as it was given.
  synth::Parsed p = synth::load_recipe("/nonexistent/dir/jump9.json");
  EXPECT_FALSE(p.recipe);
  EXPECT_EQ(p.error.rfind("/nonexistent/dir/jump9.json: cannot be read", 0), 0u) << p.error;
}

}  // namespace
#endif  // HOPRUSH_HAS_WINDOW
