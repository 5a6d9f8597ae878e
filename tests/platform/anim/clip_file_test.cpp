// Clip files: odd but good ones are read, broken ones refused by the checks, which name the
// file, the JSON path and the fault.
#include <gtest/gtest.h>

#include "platform/anim/clip.h"
#include "support/test_game.h"

namespace {

// One row of the table: the clip file's name without its extension, the JSON written to it, and
// what the read must say about it.
struct ClipCase {
  const char* name;
  const char* text;
  const char* where;    // the JSON path named, "" when the clip is good
  // A part of the error text is enough here. An empty problem is what marks a clip as good; an
  // empty where does not, since the file holding a list is refused with no path to name.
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
  // One folder serves every row. Each row writes a file under its own name, so the file name in an
  // error also tells which row it came from.
  test::FixtureAssets a;
  for (const auto& c : cases) {
    a.write(std::string("clips/") + c.name + ".json", c.text);
    eng::Assets assets(a.root());
    eng::LoadError err;
    eng::ClipRef clip = eng::read_clip_file(assets, a.root() + "/clips/" + c.name + ".json", err);
    // A good row asks for a clip and nothing more: the values read from it are not compared, so
    // this shows that a layer of 5000000000 is accepted, not what it becomes.
    if (std::string(c.problem).empty()) {
      EXPECT_TRUE(clip) << c.name << ": " << err.text();
    } else {
      EXPECT_FALSE(clip) << c.name;
      // Name, colon and path are searched as one string, so the path has to come right after the
      // file name, as in "short_key.json: /tracks/0/position/0". With an empty where this checks
      // the file name alone.
      EXPECT_NE(err.text().find(std::string(c.name) + ".json: " + c.where), std::string::npos) << c.name << ": " << err.text();
      EXPECT_NE(err.text().find(c.problem), std::string::npos) << c.name << ": " << err.text();
    }
  }
}

}  // namespace
