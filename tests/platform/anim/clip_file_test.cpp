// Clip files: the game's own are read straight into the clip, and must come out as the JSON
// reader and the checks have them, bit for bit; anything else goes through those checks,
// which name the file, the JSON path and the fault.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/anim/clip.h"
#include "platform/assets/json_reader.h"
#include "support/test_game.h"

namespace {

bool same_keys(const std::vector<eng::Clip::Key>& a, const std::vector<eng::Clip::Key>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i].t, &b[i].t, sizeof(float)) != 0 || std::memcmp(&a[i].v, &b[i].v, sizeof(eng::Vec3)) != 0)
      return false;
  return true;
}

void expect_same(const eng::Clip& a, const eng::Clip& b, const std::string& what) {
  EXPECT_EQ(a.name, b.name) << what;
  EXPECT_EQ(std::memcmp(&a.length, &b.length, sizeof(float)), 0) << what;
  EXPECT_EQ(a.loop, b.loop) << what;
  EXPECT_EQ(a.layer, b.layer) << what;
  ASSERT_EQ(a.tracks.size(), b.tracks.size()) << what;
  for (size_t i = 0; i < a.tracks.size(); ++i) {
    EXPECT_EQ(a.tracks[i].path, b.tracks[i].path) << what << " track " << i;
    EXPECT_TRUE(same_keys(a.tracks[i].rotation, b.tracks[i].rotation)) << what << " track " << i;
    EXPECT_TRUE(same_keys(a.tracks[i].position, b.tracks[i].position)) << what << " track " << i;
  }
}

// Reads `text` as clip file NAME.json both ways; the two must agree, errors included.
void expect_both_ways(test::FixtureAssets& a, const std::string& name, const std::string& text) {
  a.write("clips/" + name + ".json", text);
  const std::string file = a.root() + "/clips/" + name + ".json";
  eng::Assets assets(a.root());
  eng::LoadError straight_err, json_err;
  eng::ClipRef straight = eng::read_clip_file(assets, file, straight_err);
  eng::ClipRef checked = eng::read_clip_json(file, text, json_err);
  ASSERT_EQ(!straight, !checked) << name << ": " << straight_err.text() << " / " << json_err.text();
  if (checked) expect_same(*straight, *checked, name);
  else EXPECT_EQ(straight_err.text(), json_err.text()) << name;
}

TEST(ClipFile, EveryClipOfTheGameReadsAsTheJsonReaderHasIt) {
  test::FixtureAssets a;
  int clips = 0;
  for (const auto& f : std::filesystem::directory_iterator(test::real_assets() + "/clips")) {
    std::string text;
    eng::LoadError err;
    ASSERT_TRUE(eng::read_text_file(f.path().string(), eng::kMaxDataFileBytes, text, err)) << err.text();
    expect_both_ways(a, f.path().stem().string(), text);
    ++clips;
  }
  EXPECT_GT(clips, 0);
}

struct ClipCase {
  const char* name;
  const char* text;
  const char* where;    // the JSON path named, "" when the clip is good
  const char* problem;
};

TEST(ClipFile, OddAndBrokenClipsAreReadOrRefusedAsTheChecksSay) {
  const ClipCase cases[] = {
      {"plain", R"({"length": 2, "loop": false, "layer": 1, "tracks": [{"path": "A/B", "rotation": [[0, 1, 2, 3], [2, -1e-3, 2.5E2, 0.1]]}]})", "", ""},
      {"empty", "{}", "", ""},
      {"repeated_key", R"({"length": 2, "length": 3})", "", ""},
      {"unknown_keys", R"({"doc": "x", "tracks": [{"path": "", "weight": 1, "position": []}]})", "", ""},
      {"escaped_path", R"({"tracks": [{"path": "A\/B", "position": [[0, 0, 0, 0]]}]})", "", ""},
      {"integer_times", R"({"length": 1, "tracks": [{"position": [[0, 1, 2, 3], [1, 4, 5, 18446744073709551615]]}]})", "", ""},
      {"huge_layer", R"({"layer": 5000000000})", "", ""},
      {"negative_length", R"({"length": -1})", "/length", "expected a positive number"},
      {"zero_length", R"({"length": 0})", "/length", "expected a positive number"},
      {"loop_text", R"({"loop": "yes"})", "/loop", "expected true or false"},
      {"layer_float", R"({"layer": 1.5})", "/layer", "expected an integer"},
      {"tracks_object", R"({"tracks": {}})", "/tracks", "expected a list of tracks"},
      {"track_list", R"({"tracks": [[]]})", "/tracks/0", "expected a track object"},
      {"path_number", R"({"tracks": [{"path": 3}]})", "/tracks/0/path", "expected a text"},
      {"keys_object", R"({"tracks": [{"rotation": {}}]})", "/tracks/0/rotation", "expected a list of keys"},
      {"short_key", R"({"tracks": [{"position": [[0, 1, 2]]}]})", "/tracks/0/position/0", "expected a key [t, x, y, z] of numbers"},
      {"text_in_key", R"({"tracks": [{"position": [[0, 1, 2, "3"]]}]})", "/tracks/0/position/0", "of numbers"},
      {"time_back", R"({"tracks": [{"path": "", "position": [[0.5, 0, 0, 0], [0.25, 0, 0, 0]]}]})", "/tracks/0/position/1", "must not go back"},
      {"time_before_start", R"({"tracks": [{"rotation": [[-2, 0, 0, 0]]}]})", "/tracks/0/rotation/0", "must not go back"},
      {"not_an_object", "[1, 2]", "", "holds one JSON object"},
      {"not_json", R"({"length": 1,})", "line 1", "not valid JSON"},
      {"trailing", R"({"length": 1} x)", "line 1", "not valid JSON"},
      {"beyond_double", R"({"length": 1e400})", "/length", "number overflow"},
  };
  test::FixtureAssets a;
  for (const auto& c : cases) {
    expect_both_ways(a, c.name, c.text);
    eng::Assets assets(a.root());
    eng::LoadError err;
    eng::ClipRef clip = eng::read_clip_file(assets, a.root() + "/clips/" + c.name + ".json", err);
    if (std::string(c.problem).empty()) {
      EXPECT_TRUE(clip) << c.name << ": " << err.text();
    } else {
      EXPECT_FALSE(clip) << c.name;
      EXPECT_NE(err.text().find(std::string(c.name) + ".json: " + c.where), std::string::npos) << c.name << ": " << err.text();
      EXPECT_NE(err.text().find(c.problem), std::string::npos) << c.name << ": " << err.text();
    }
  }
}

}  // namespace
