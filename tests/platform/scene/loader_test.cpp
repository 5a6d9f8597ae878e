// Scene files: references, template copies with overrides, and the errors of broken files,
// each naming the file, the JSON path and the problem, with the running scene left alone.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/game_manager.h"
#include "platform/scene/engine.h"
#include "runner/player_mover.h"
#include "support/test_game.h"

namespace {

// Apart from the check of the built-in scenes, the tests here write small scene and template files
// into a FixtureAssets folder, start a TestGame on its root and then look at the objects, fields
// or errors that a load gives. The number that starts a scene's file name is the build index it is
// loaded by. A load through the engine hands back a list of errors, and an empty list means
// success. The broken files are rows of a table run through one parameterized test, which first
// gets a good scene running so that it can see whether a refused load disturbs it.
TEST(SceneLoader, ResolvesReferencesAcrossTemplateCopies) {
  test::FixtureAssets a;
  // The child is named "Flag" and has the id "flag", so these lists refer to it by id. Every copy
  // brings in the same id again, which is why an id must be looked up inside the copy first.
  a.write("templates/post.json", R"({"name":"Post","children":[
      {"name":"Flag","id":"flag","components":[{"type":"Target"}]}],
    "components":[{"type":"PlayerMover","targets":["flag"],"wayPoints":["flag"],"zomiesPoint":["flag"]}]})");
  // The first copy sets its own name and the second keeps "Post" from the template, so the two can
  // be told apart below. The second sets wayPoints only, so its targets still come from the
  // template. M reaches into both copies by path, once ending in the child's id ("p1/flag") and
  // once in its name ("p2/Flag").
  a.write("scenes/01-x.json", R"({"objects":[
    {"template":"post","id":"p1","name":"First","position":[1,0,0]},
    {"template":"post","id":"p2","position":[2,0,0],
     "components":[{"type":"PlayerMover","wayPoints":["p1/flag"]}]},
    {"name":"M","components":[{"type":"PlayerMover","targets":["p1/flag","p2/Flag"],"wayPoints":["p1","p2"],
     "zomiesPoint":["p1/flag","p2/Flag"]}]}
  ]})");
  test::TestGame g(a.root());
  g.load(1);
  eng::GameObject* first = g.find("First");
  eng::GameObject* second = g.find("Post");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->position().x, 1);
  // Inside each copy "flag" names that copy's own flag.
  auto* m1 = first->get_component<PlayerMover>();
  auto* m2 = second->get_component<PlayerMover>();
  ASSERT_EQ(m1->targets.size(), 1u);
  // The same template text gives a different object in each copy. Were "flag" resolved once for
  // the template, both movers would hold the same pointer.
  EXPECT_EQ(m1->targets[0].get(), first->find_child("Flag"));
  EXPECT_EQ(m2->targets[0].get(), second->find_child("Flag"));
  // An entry of a type the copy already has sets that component's fields.
  EXPECT_EQ(second->components().size(), 1u);
  // One entry, not two: the copy's list replaces the template's list and is not added to it. The
  // entry left is the other copy's flag, reached through "p1/flag".
  ASSERT_EQ(m2->wayPoints.size(), 1u);
  EXPECT_EQ(m2->wayPoints[0].get(), first->find_child("Flag"));
  auto* m3 = g.find("M")->get_component<PlayerMover>();
  // This entry was written as "p2/Flag", so it shows that the last step of a path may be a name as
  // well as an id.
  EXPECT_EQ(m3->targets[1].get(), second->find_child("Flag"));
}

TEST(SceneLoader, ACopyMaySetALongerListThanItsTemplate) {
  // The template's own list resolves after the copy replaced it: nothing may write into the
  // replaced entries' memory (the sanitizer build watches this).
  test::FixtureAssets a;
  // Each list starts with one entry, naming a child inside the copy, so the template has a
  // reference of its own still to resolve when the scene's entry replaces the list.
  a.write("templates/mover.json", R"({"name":"Mover","children":[{"name":"T","components":[{"type":"Target"}]}],
    "components":[{"type":"PlayerMover","targets":["T"],"wayPoints":["T"],"zomiesPoint":["T"]}]})");
  // Four entries take the place of one, so the list has to grow. A and B stand beside the copy in
  // the scene, not inside it, and the copy's entry must still find them.
  a.write("scenes/01-x.json", R"({"objects":[
    {"name":"A","components":[{"type":"Target"}]},{"name":"B","components":[{"type":"Target"}]},
    {"template":"mover","components":[{"type":"PlayerMover","targets":["A","B","A","B"],"wayPoints":["A","B","A","B"],
     "zomiesPoint":["A","B","A","B"]}]}
  ]})");
  test::TestGame g(a.root());
  g.load(1);
  auto* m = g.find("Mover")->get_component<PlayerMover>();
  // A and B are each named twice, and all four entries must stay, in the order written.
  ASSERT_EQ(m->targets.size(), 4u);
  EXPECT_EQ(m->targets[0].get(), g.find("A"));
  EXPECT_EQ(m->targets[3].get(), g.find("B"));
}

// One broken file and what its refusal must say. The struct only points at its text, so whatever
// the pointers refer to has to live until the tests have run; literals do, and the two builders
// below keep their strings in statics for this.
struct BadCase {
  // Also the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* file_text;
  // Matched as a plain piece of the message. The "syntax" row gives a line number here, as text
  // that does not parse has no JSON path, and "broken_template_field" gives the template's file
  // name.
  const char* path;     // expected JSON path in the message
  const char* problem;  // expected words of the message
};

class BrokenScene : public ::testing::TestWithParam<BadCase> {};

TEST_P(BrokenScene, IsRefusedWithFilePathAndProblemAndTheRunningSceneStays) {
  const BadCase& c = GetParam();
  test::FixtureAssets a;
  a.write("scenes/01-good.json", R"({"objects":[{"name":"Good"}]})");
  std::string file = a.write("scenes/02-bad.json", c.file_text);
  // This template is broken itself, but the good scene does not refer to it and must load with it
  // present. Only the row that sets PS to "t" brings it in.
  a.write("templates/t.json", R"({"name":"T","components":[{"type":"Nope"}]})");
  test::TestGame g(a.root());
  g.load(1);
  // The good scene runs a frame before the bad load, so the load is refused in the middle of play
  // and not at the start.
  g.frame();
  auto errors = g.engine().load_scene(2);
  ASSERT_FALSE(errors.empty());
  // The messages are joined because a file may give several errors. A row asks only that its words
  // appear somewhere in them, and the whole text is printed if they do not.
  std::string all;
  for (auto& e : errors) all += e.text() + "\n";
  EXPECT_NE(all.find(c.path), std::string::npos) << all;
  EXPECT_NE(all.find(c.problem), std::string::npos) << all;
  EXPECT_NE(all.find(".json"), std::string::npos) << all;
  // One more frame after the refusal: a scene left half replaced would show up here or in the two
  // checks that follow.
  g.frame();
  EXPECT_EQ(g.engine().active_build_index(), 1);
  EXPECT_TRUE(g.find("Good"));
}

// Objects nested `depth` deep, each the only child of the one above.
const std::string& nested_children(int depth) {
  // Kept for the whole run because the table holds c_str() pointers into these strings. A map fits
  // since adding another depth does not move the strings already in it.
  static std::map<int, std::string> made;
  std::string& s = made[depth];
  // An empty string means this depth has not been built yet; finished text is never empty.
  if (s.empty()) {
    std::string open, close;
    // Each round adds one object around the leaf. Depth 1 gives N holding Leaf, two levels of
    // objects, so the 40 used below gives 41 levels against a limit of 32.
    for (int i = 0; i < depth; ++i) {
      open += R"({"name":"N","children":[)";
      close += "]}";
    }
    s = R"({"objects":[)" + open + R"({"name":"Leaf"})" + close + "]}";
  }
  return s;
}

// Lists inside lists, `depth` deep, as a field's value.
const std::string& nested_lists(int depth) {
  // Static for the same reason as the map above: the table keeps a pointer into it. Opening and
  // closing brackets match in number, so the text is well-formed JSON and only its depth is at
  // fault.
  static std::string s;
  if (s.empty())
    s = R"({"objects":[{"name":"A","components":[{"type":"PlayerMover","speed":)" + std::string(depth, '[') +
        std::string(depth, ']') + "}]}]}";
  return s;
}

// Paths count from zero, so "/colors/1/1" is the second number of the second color, the 7 in
// [0,7,0]. The lives value 4294967299 is 2^32 + 3: cut down to 32 bits it would become a
// believable 3, so the range has to be checked before the value is narrowed. The limits quoted in
// the expected words are part of the test, and changing a field's range means changing its row.
// The function at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenScene,
    ::testing::Values(
        BadCase{"syntax", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", "line 2", "not valid JSON"},
        BadCase{"no_objects", R"({"scene":"x"})", "/objects", "missing"},
        BadCase{"unknown_key", R"({"objects":[{"name":"A","colour":1}]})", "/objects/0/colour", "unknown key"},
        BadCase{"unknown_type", R"({"objects":[{"name":"A","components":[{"type":"Warp"}]}]})",
                "/objects/0/components/0/type", "unknown component type \"Warp\""},
        BadCase{"unknown_field",
                R"({"objects":[{"name":"A","components":[{"type":"PlayerMover","sped":3}]}]})",
                "/objects/0/components/0/sped", "unknown field \"sped\" of PlayerMover"},
        BadCase{"wrong_type",
                R"({"objects":[{"name":"A","components":[{"type":"PlayerMover","movePlayer":"yes"}]}]})",
                "/objects/0/components/0/movePlayer", "expected true or false"},
        BadCase{"dangling_reference",
                R"({"objects":[{"name":"A","components":[{"type":"PlayerMover","targets":["nowhere"]}]}]})",
                "/objects/0/components/0/targets/0", "reference to nothing"},
        BadCase{"ambiguous_reference",
                R"({"objects":[{"name":"B"},{"name":"B"},{"name":"A","components":[{"type":"PlayerMover","hurdles":"B"}]}]})",
                "/objects/2/components/0/hurdles", "ambiguous"},
        BadCase{"missing_required_entries",
                R"({"objects":[{"name":"D","components":[{"type":"Image"}]},
                   {"name":"G","components":[{"type":"GameManager","comeDownObject":"D","comeDownImages":["a"]}]}]})",
                "/objects/1/components/0/comeDownImages", "at least 4"},
        BadCase{"missing_template", R"({"objects":[{"template":"absent"}]})", "/objects/0/template",
                "no template named \"absent\""},
        BadCase{"broken_template_field",
                R"({"objects":[{"name":"G","components":[{"type":"GameManager","PS":"t"}]}]})", "t.json",
                "unknown component type \"Nope\""},
        BadCase{"unknown_clip",
                R"({"objects":[{"name":"R","components":[{"type":"Animation","clips":["moonwalk"]}]}]})",
                "/objects/0/components/0/clips/0", "no clip named \"moonwalk\""},
        // Values the game could not run with.
        BadCase{"beyond_double",
                R"({"objects":[{"name":"A","components":[{"type":"PlayerMover","speed":1e400}]}]})",
                "/objects/0/components/0/speed", "number overflow"},
        BadCase{"huge_burst",
                R"({"objects":[{"name":"A","components":[{"type":"ParticleSystem","burst":2000000000}]}]})",
                "/objects/0/components/0/burst", "2000000000 is out of range (0 to 5000)"},
        BadCase{"huge_rate",
                R"({"objects":[{"name":"A","components":[{"type":"ParticleSystem","rate":1e30}]}]})",
                "/objects/0/components/0/rate", "out of range (0 to 1000)"},
        BadCase{"negative_lifetime",
                R"({"objects":[{"name":"A","components":[{"type":"ParticleSystem","lifetime":-1}]}]})",
                "/objects/0/components/0/lifetime", "out of range"},
        BadCase{"int_beyond_32_bits",
                R"({"objects":[{"name":"A","components":[{"type":"UIManager","lives":4294967299}]}]})",
                "/objects/0/components/0/lives", "out of range"},
        BadCase{"far_position", R"({"objects":[{"name":"A","position":[0,1e12,0]}]})", "/objects/0/position/1",
                "out of range"},
        BadCase{"list_entry_out_of_range",
                R"({"objects":[{"name":"A","components":[{"type":"ParticleSystem","colors":[[1,1,1],[0,7,0]]}]}]})",
                "/objects/0/components/0/colors/1/1", "out of range (0 to 1)"},
        BadCase{"unknown_sprite",
                R"({"objects":[{"name":"A","components":[{"type":"Image","sprite":"icon_hart"}]}]})",
                "/objects/0/components/0/sprite", "unknown sprite \"icon_hart\""},
        BadCase{"unknown_sprite_in_a_list",
                R"({"objects":[{"name":"D","components":[{"type":"Image"}]},
                   {"name":"G","components":[{"type":"GameManager","comeDownObject":"D",
                    "comeDownImages":["countdown_ready","countdown_3","countdown_two","countdown_1"]}]}]})",
                "/objects/1/components/0/comeDownImages/2", "unknown sprite \"countdown_two\""},
        BadCase{"children_too_deep", nested_children(40).c_str(), "/children", "nest more than 32 levels"},
        BadCase{"lists_too_deep", nested_lists(300).c_str(), "/objects/0/components/0/speed", "nests deeper than"}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(SceneLoader, EveryBuiltInSceneIsValid) {
  test::TestGame g;
  auto indices = g.engine().assets().scene_indices();
  // Without this an empty list of scenes would skip the loop and the test would pass having
  // checked nothing.
  ASSERT_FALSE(indices.empty());
  for (int i : indices) {
    // A new list for each scene, so one scene's errors are not reported again for the next.
    std::vector<eng::LoadError> errors;
    auto s = g.engine().build_scene(*g.engine().assets().scene_file(i), i, errors);
    // ADD_FAILURE does not stop the test, so a single run reports the errors of all the scenes.
    for (auto& e : errors) ADD_FAILURE() << e.text();
  }
}

TEST(SceneLoader, BackgroundLoadLetsTheCurrentSceneRunOneMoreFrame) {
  test::FixtureAssets a;
  a.write("scenes/01-a.json", R"({"objects":[{"name":"A"}]})");
  a.write("scenes/02-b.json", R"({"objects":[{"name":"B"}]})");
  test::TestGame g(a.root());
  g.load(1);
  g.frame();
  // The errors come back from the call itself, before any switch: an empty list means the scene
  // was accepted, while scene 1 stays active and its objects can still be found.
  ASSERT_TRUE(g.engine().load_scene_background(2).empty());
  EXPECT_EQ(g.engine().active_build_index(), 1);
  EXPECT_TRUE(g.find("A"));
  g.frame();  // scene 1 runs this whole frame; the switch ends it
  EXPECT_EQ(g.engine().active_build_index(), 2);
  auto scenes = g.events_of("scene");
  // One event for the first load and one for the switch; asking for the background load must not
  // add a third.
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]["index"], 2);
  EXPECT_EQ(scenes[1]["f"], 1);
  EXPECT_TRUE(g.find("B"));

  // Asked for during a frame, the switch waits for the end of the next one.
  bool asked = false;
  // Asks once: `asked` turns true when the load is accepted and later frames then skip the call. A
  // refused load would leave it false and be tried again on the next frame.
  g.engine().on_frame_start = [&] {
    if (!asked) asked = g.engine().load_scene_background(1).empty();
  };
  g.frame();
  // This was the frame in which the load was asked for, so scene 2 must outlast it.
  EXPECT_EQ(g.engine().active_build_index(), 2);
  g.frame();
  EXPECT_EQ(g.engine().active_build_index(), 1);
  // The callback refers to the local `asked`, which is destroyed before `g` because it was
  // declared later. Clearing it keeps the engine from holding a callback to a variable that is
  // gone.
  g.engine().on_frame_start = nullptr;
}

}  // namespace

// The menu under index 0 loads and runs although two other files clash, so the clash is an error
// only for the index they share. Loading index 1 must then be refused, not settled by picking one
// of the two.
TEST(SceneLoader, TwoFilesWithOneBuildIndexAreRefusedNamingBoth) {
  test::FixtureAssets a;
  a.write("scenes/00-menu.json", R"({"objects":[{"name":"Menu"}]})");
  std::string first = a.write("scenes/01-forest.json", R"({"objects":[{"name":"Forest"}]})");
  std::string second = a.write("scenes/01-desert.json", R"({"objects":[{"name":"Desert"}]})");
  test::TestGame g(a.root());
  g.load(0);
  g.frame();
  auto errors = g.engine().load_scene(1);
  // Exactly one error, so both file names have to stand in the same message.
  ASSERT_EQ(errors.size(), 1u);
  const std::string text = errors[0].text();
  EXPECT_NE(text.find("01-forest.json"), std::string::npos) << text;
  EXPECT_NE(text.find("01-desert.json"), std::string::npos) << text;
  EXPECT_NE(text.find("build index 01"), std::string::npos) << text;
  g.frame();
  EXPECT_EQ(g.engine().active_build_index(), 0);
  EXPECT_FALSE(g.find("Forest"));
  EXPECT_FALSE(g.find("Desert"));
}
