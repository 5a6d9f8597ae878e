// Template parameters: course pieces are templates whose copies set a few values ("length",
// "color"...) that the template's body uses in several places, directly or worked out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/physics/physics.h"
#include "platform/render/render.h"
#include "platform/scene/engine.h"
#include "platform/scene/template_params.h"
#include "support/test_game.h"

namespace {

// These tests take template parameters in three steps: the expression evaluator alone, then small
// templates copied into a scene, then the real course templates. A value travels from a copy's
// "params", or else from the template's defaults, into each "$name" in the template's body, and
// from there into component fields, child positions and the params of nested copies. The tests
// read the finished objects to see that one value reached all its places. Faults must come back as
// errors that name the file and path where they arose.
struct ExprCase {
  const char* text;
  double value;       // when `problem` is empty
  const char* problem;
};

TEST(TemplateParams, ExpressionsWorkOutOrNameTheirFault) {
  // One whole number and one fraction type, so both kinds of JSON number are read, and a list and
  // a string to stand for values that cannot be calculated with.
  const eng::json values = {{"length", 16}, {"width", 3.0}, {"color", {1, 0, 0}}, {"label", "x"}};
  // The figures are chosen so that a wrong order gives a wrong answer. With length 16 and width 3,
  // "$length - 2 * $width" is 16 - 6 = 10, while working from the left would give the 42 of the
  // row with parentheses. "$length / 4 / 2" is 2, and grouping from the right would give 8.
  const ExprCase cases[] = {
      {"$length", 16, ""},
      {"$length * 0.275", 4.4, ""},
      {"$width * -0.5 - 0.06", -1.56, ""},
      {"$length - 2 * $width", 10, ""},          // * before -
      {"($length - 2) * $width", 42, ""},        // parentheses first
      {"$length / 4 / 2", 2, ""},                // left to right
      {"-(-$width)", 3, ""},
      {"$length +", 0, "ends too soon"},
      {"$lenght * 2", 0, "no parameter named \"lenght\""},
      {"$color * 2", 0, "not a number"},
      {"$label", 0, "not a number"},
      {"$length / ($width - 3)", 0, "division by zero"},
      {"($length * 2", 0, "not closed"},
      {"$length 2", 0, "unexpected"},
      {"$ * 2", 0, "without a parameter name"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a result or message left by the one before cannot make this one
    // pass.
    double v = 0;
    std::string err;
    bool ok = eng::eval_param_expression(c.text, values, v, err);
    if (std::string(c.problem).empty()) {
      EXPECT_TRUE(ok) << c.text << ": " << err;
      // A tolerance, because numbers such as 0.275 have no exact binary form and 16 * 0.275 need
      // not equal 4.4 to the last bit.
      EXPECT_NEAR(v, c.value, 1e-9) << c.text;
    } else {
      EXPECT_FALSE(ok) << c.text << " gave " << v;
      EXPECT_NE(err.find(c.problem), std::string::npos) << c.text << ": " << err;
    }
  }
}

// A piece whose length sets its collider, its picture and where its children stand, and
// which passes a parameter on to a template it copies itself.
void write_piece_templates(test::FixtureAssets& a) {
  // "$color" stands alone and hands over the whole list, while "$length * 0.5" has to work out to
  // a number. The nested knob gets its height from the plank's length: the default 4 makes it 5,
  // in place of the knob's own default of 1.
  a.write("templates/plank.json", R"({
    "params": {"length": 4, "color": [0.5, 0.5, 0.5]},
    "name": "Plank", "tag": "Floor",
    "components": [
      {"type": "BoxCollider", "size": ["$length", 1, 3]},
      {"type": "MeshRenderer", "mesh": "box", "size": ["$length", 1, 3], "color": "$color"}],
    "children": [
      {"name": "End", "position": ["$length * 0.5", 0, 0]},
      {"template": "knob", "name": "Knob", "params": {"height": "$length + 1"}}]})");
  // The default height of 1 would show through as y = 1 if the plank failed to pass its value on.
  a.write("templates/knob.json", R"({
    "params": {"height": 1},
    "name": "Knob", "position": [0, "$height", 0]})");
}

TEST(TemplateParams, CopiesTakeTheirOwnValuesOrTheDefaults) {
  test::FixtureAssets a;
  write_piece_templates(a);
  // "Short" uses only defaults and "Long" sets both parameters. "Set" leaves the color parameter
  // alone and sets the renderer's color field instead, which must win over the value the template
  // put there, while the size from its length stays.
  a.write("scenes/01-x.json", R"({"objects":[
    {"template":"plank","name":"Short"},
    {"template":"plank","name":"Long","params":{"length":10,"color":[1,0,0]}},
    {"template":"plank","name":"Set","params":{"length":6},"components":[{"type":"MeshRenderer","color":[0,0,1]}]}]})");
  test::TestGame g(a.root());
  g.load(1);
  struct Want {
    const char* name;
    float length;
    eng::Vec3 color;
  };
  // Red and blue alone tell the three colors apart, which is why green is not compared below.
  const Want wants[] = {{"Short", 4, {0.5f, 0.5f, 0.5f}}, {"Long", 10, {1, 0, 0}}, {"Set", 6, {0, 0, 1}}};
  for (const auto& w : wants) {
    eng::GameObject* o = g.find(w.name);
    ASSERT_TRUE(o) << w.name;
    EXPECT_EQ(o->tag(), "Floor");
    EXPECT_FLOAT_EQ(o->get_component<eng::BoxCollider>()->size.x, w.length) << w.name;
    auto* mr = o->get_component<eng::MeshRenderer>();
    EXPECT_FLOAT_EQ(mr->size.x, w.length) << w.name;
    EXPECT_FLOAT_EQ(mr->color.x, w.color.x) << w.name;
    EXPECT_FLOAT_EQ(mr->color.z, w.color.z) << w.name;
    // For "Long" the end stands at 10 / 2 = 5 and the knob at 10 + 1 = 11, so both a child's
    // position and a nested copy's parameter follow the copy's length.
    EXPECT_FLOAT_EQ(o->find_child("End")->local_position().x, w.length / 2) << w.name;
    EXPECT_FLOAT_EQ(o->find_child("Knob")->local_position().y, w.length + 1) << w.name << ": nested copy";
  }
}

// A scene's theme: the values every copy of a template takes in place of its defaults, under
// a copy's own; copies inside other copies take it too.
TEST(TemplateParams, ASceneThemeStandsInForTheDefaultsUnderACopysOwnValues) {
  test::FixtureAssets a;
  write_piece_templates(a);
  a.write("templates/pair.json", R"({"name":"Pair","children":[{"template":"plank","name":"Inner"}]})");
  a.write("scenes/01-x.json", R"({"theme":{"plank":{"color":[0,1,0]},"knob":{"height":7}},"objects":[
    {"template":"plank","name":"Themed"},
    {"template":"plank","name":"Own","params":{"color":[1,0,0]}},
    {"template":"pair","name":"Pair"}]})");
  test::TestGame g(a.root());
  g.load(1);
  auto color = [&](const char* name) { return g.find(name)->get_component<eng::MeshRenderer>()->color; };
  EXPECT_FLOAT_EQ(color("Themed").y, 1);
  EXPECT_FLOAT_EQ(color("Themed").x, 0);
  EXPECT_FLOAT_EQ(color("Own").x, 1) << "a copy's own value wins over the theme";
  EXPECT_FLOAT_EQ(color("Own").y, 0);
  EXPECT_FLOAT_EQ(color("Pair/Inner").y, 1) << "a copy inside a copy";
  // The plank passes "height" to its knob itself: the plank's value, not the theme's.
  EXPECT_FLOAT_EQ(g.find("Themed")->find_child("Knob")->local_position().y, 5);
}

// A copy is built from the template's own data, with each copy's values looked up where the
// body holds a parameter: every kind of place takes the copy's own value, and two copies with
// different values share none of them.
TEST(TemplateParams, EveryPlaceOfTheBodyTakesEachCopysOwnValue) {
  test::FixtureAssets a;
  write_piece_templates(a);
  a.write("templates/tall.json", R"({"params": {"height": 1}, "name": "Tall", "position": [0, "$height * 2", 0]})");
  a.write("templates/any.json", R"({
    "params": {"label": "A", "kind": "knob", "tagged": "T", "on": true, "x": 1, "child": {"name": "Given"}, "lift": 2},
    "frame": {"template": "$kind", "offset": [0, "$lift", 0], "group": "Frames"},
    "name": "$label", "id": "$label", "tag": "$tagged", "active": "$on", "position": ["$x", 0, 0],
    "components": ["$$unused", {"type": "BoxCollider", "size": ["$x * 2", 1, 1], "isTrigger": "$on"}],
    "children": ["$child", {"template": "$kind", "name": "$$literal", "params": {"height": "$x + 1"}}]})");
  // "$$unused" is the text "$unused": not a component, so the copy is refused with its path.
  a.write("scenes/01-x.json", R"({"objects":[{"name":"Course","children":[
    {"template":"any"},
    {"template":"any","params":{"label":"B","kind":"tall","tagged":"U","on":false,"x":3,"child":{"name":"Other"},"lift":5}}]}]})");
  {
    test::TestGame g(a.root());
    auto errors = g.engine().load_scene(1);
    ASSERT_EQ(errors.size(), 2u) << (errors.empty() ? "" : errors[0].text());
    for (auto& e : errors)
      EXPECT_NE(e.text().find("any.json: /components/0: expected a component object"), std::string::npos) << e.text();
  }
  a.write("templates/any.json", R"({
    "params": {"label": "A", "kind": "knob", "tagged": "T", "on": true, "x": 1, "child": {"name": "Given"}, "lift": 2},
    "frame": {"template": "$kind", "offset": [0, "$lift", 0], "group": "Frames"},
    "name": "$label", "id": "$label", "tag": "$tagged", "active": "$on", "position": ["$x", 0, 0],
    "components": [{"type": "BoxCollider", "size": ["$x * 2", 1, 1], "isTrigger": "$on"}],
    "children": ["$child", {"template": "$kind", "name": "$$literal", "params": {"height": "$x + 1"}}]})");
  test::TestGame g(a.root());
  g.load(1);
  struct Want {
    const char* path;
    const char* tag;
    bool active;
    float x;
    const char* child;
    float nested_y;
  };
  const Want wants[] = {{"Course/A", "T", true, 1, "Given", 2}, {"Course/B", "U", false, 3, "Other", 8}};
  for (const auto& w : wants) {
    eng::GameObject* o = g.find(w.path);
    ASSERT_TRUE(o) << w.path;
    EXPECT_EQ(o->tag(), w.tag) << w.path;
    EXPECT_EQ(o->active_self(), w.active) << w.path;
    EXPECT_FLOAT_EQ(o->local_position().x, w.x) << w.path;
    auto* box = o->get_component<eng::BoxCollider>();
    ASSERT_TRUE(box) << w.path;
    EXPECT_FLOAT_EQ(box->size.x, 2 * w.x) << w.path;
    EXPECT_EQ(box->isTrigger, w.active) << w.path;
    EXPECT_TRUE(o->find_child(w.child)) << w.path << ": a child given whole";
    eng::GameObject* nested = o->find_child("$literal");
    ASSERT_TRUE(nested) << w.path << ": \"$$\" stands for \"$\"";
    EXPECT_FLOAT_EQ(nested->local_position().y, w.nested_y) << w.path << ": the template named by a parameter";
  }
  // The frames: the template each copy named, at its body's position plus its own offset.
  eng::GameObject* frames = g.find("Frames");
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->children().size(), 2u);
  EXPECT_EQ(frames->children()[0]->name(), "Knob");
  EXPECT_EQ(frames->children()[1]->name(), "Tall");
  EXPECT_FLOAT_EQ(frames->children()[0]->local_position().x, 1);
  EXPECT_FLOAT_EQ(frames->children()[0]->local_position().y, 2);
  EXPECT_FLOAT_EQ(frames->children()[1]->local_position().x, 3);
  EXPECT_FLOAT_EQ(frames->children()[1]->local_position().y, 5);
}

// Templates are read once per run and their parameter places found once: a later scene's
// copy with a broken value is still refused, naming its own file, and a good scene after it
// still builds.
TEST(TemplateParams, ALaterSceneWithABrokenValueIsRefusedAfterTheTemplateWasUsed) {
  test::FixtureAssets a;
  write_piece_templates(a);
  a.write("scenes/01-x.json", R"({"objects":[{"template":"plank","name":"Good","params":{"length":6}}]})");
  a.write("scenes/02-y.json", R"({"objects":[{"template":"plank","name":"Bad","params":{"length":[1,2]}}]})");
  test::TestGame g(a.root());
  g.load(1);
  ASSERT_TRUE(g.find("Good"));
  auto errors = g.engine().load_scene(2);
  ASSERT_FALSE(errors.empty());
  std::string all;
  for (auto& e : errors) all += e.text() + "\n";
  EXPECT_NE(all.find("plank.json: /children/0/position/0"), std::string::npos) << all;
  EXPECT_NE(all.find("not a number"), std::string::npos) << all;
  EXPECT_TRUE(g.engine().load_scene(1).empty());
  g.run_until(0.1);
  ASSERT_TRUE(g.find("Good"));
  EXPECT_FLOAT_EQ(g.find("Good")->find_child("End")->local_position().x, 3);
}

// A template's "frame": each copy brings a still object at its position plus the offset, not
// turned with it, in a group made beside the copies' parent right after it, in the copies' order.
TEST(TemplateParams, ACopyBringsItsFrameIntoAGroupBesideItsParent) {
  test::FixtureAssets a;
  write_piece_templates(a);
  a.write("templates/swinger.json", R"({"frame":{"template":"knob","offset":[0,-4.3,0],"group":"Frames"},
    "name":"Swinger","rotation":[-50,0,0]})");
  a.write("scenes/01-x.json", R"({"objects":[{"name":"Course","children":[
    {"name":"Hurdles","children":[
      {"template":"swinger","name":"A","position":[38.5,4.3,0]},
      {"template":"plank","name":"Still"},
      {"template":"swinger","name":"B","position":[42.5,4.3,1]}]},
    {"name":"After"}]}]})");
  test::TestGame g(a.root());
  g.load(1);
  eng::GameObject* course = g.find("Course");
  ASSERT_TRUE(course);
  ASSERT_EQ(course->children().size(), 3u);
  EXPECT_EQ(course->children()[1]->name(), "Frames") << "right after the copies' parent";
  EXPECT_EQ(course->children()[2]->name(), "After");
  const auto& frames = course->children()[1]->children();
  ASSERT_EQ(frames.size(), 2u);
  const eng::Vec3 want[] = {{38.5f, 0, 0}, {42.5f, 0, 1}};
  for (size_t i = 0; i < 2; ++i) {
    // Where the swinger stands, offset, worked out from the numbers as written: 4.3 - 4.3 is
    // 0 exactly, as the frame placed by hand was.
    const eng::Vec3 p = frames[i]->local_position();
    EXPECT_EQ(p.x, want[i].x);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, want[i].z);
    EXPECT_FLOAT_EQ(frames[i]->local_euler().x, 0) << "not turned with the copy";
  }
  // A copy made in the game under an object of the scene brings its frame too.
  eng::LoadError err;
  eng::TemplateRef t = g.engine().assets().find_template("swinger", err);
  ASSERT_TRUE(t) << err.text();
  ASSERT_TRUE(g.engine().scene()->instantiate(t, g.find("Course/Hurdles")));
  ASSERT_EQ(course->children().size(), 4u);
  EXPECT_EQ(course->children()[3]->name(), "Frames");
  ASSERT_EQ(course->children()[3]->children().size(), 1u);
  EXPECT_EQ(course->children()[3]->children()[0]->name(), "Knob");
}

// One scene with faulty params and what the error must say. The name becomes part of the test's
// name, so it must be unique and hold only letters, digits and underscores.
struct BadParams {
  const char* name;
  const char* scene;
  const char* where;    // the file and JSON path the message names
  const char* problem;
};

class BrokenParams : public ::testing::TestWithParam<BadParams> {};

TEST_P(BrokenParams, AreRefusedNamingFileAndPath) {
  const BadParams& c = GetParam();
  test::FixtureAssets a;
  write_piece_templates(a);
  a.write("templates/framed.json", R"({"frame":{"template":"knob"},"name":"Framed"})");
  a.write("templates/broken.json", R"({"params":{"length":4},"name":"B","position":["$length * $depth",0,0]})");
  a.write("scenes/01-x.json", c.scene);
  test::TestGame g(a.root());
  auto errors = g.engine().load_scene(1);
  ASSERT_FALSE(errors.empty());
  std::string all;
  for (auto& e : errors) all += e.text() + "\n";
  EXPECT_NE(all.find(c.where), std::string::npos) << all;
  EXPECT_NE(all.find(c.problem), std::string::npos) << all;
}

// A copy's parameter that makes the template's fields out of range: one message, in the level's
// file at the parameter, naming the object, the template and the parameter (not a line for
// each field of the template it reaches).
TEST(TemplateParams, AnOutOfRangeParameterIsBlamedOnceOnTheCopy) {
  test::FixtureAssets a;
  write_piece_templates(a);
  a.write("scenes/01-x.json", R"({"objects":[{"template":"plank","name":"Short"},
    {"template":"plank","name":"WayPoint1","params":{"length":1e9}}]})");
  test::TestGame g(a.root());
  auto errors = g.engine().load_scene(1);
  ASSERT_EQ(errors.size(), 1u) << (errors.empty() ? "" : errors[0].text());
  const std::string text = errors[0].text();
  for (const char* want : {"01-x.json: /objects/1/params/length: ", "\"length\": 1000000000.0", "WayPoint1",
                           "template \"plank\"", "plank.json", "out of range"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenParams,
    ::testing::Values(
        BadParams{"misspelt_parameter", R"({"objects":[{"template":"plank","params":{"lenght":3}}]})",
                  "01-x.json: /objects/0/params/lenght", "unknown parameter \"lenght\" (expected one of"},
        BadParams{"not_an_object", R"({"objects":[{"template":"plank","params":[3]}]})", "01-x.json: /objects/0/params",
                  "expected an object"},
        BadParams{"params_without_template", R"({"objects":[{"name":"A","params":{"length":3}}]})",
                  "01-x.json: /objects/0/params", "template copy only"},
        BadParams{"unknown_parameter_of_another_template", R"({"objects":[{"template":"knob","params":{"colour":1}}]})",
                  "/objects/0/params/colour", "unknown parameter"},
        BadParams{"list_where_a_number_is_worked_out",
                  R"({"objects":[{"template":"plank","params":{"length":[1,2]}}]})", "plank.json: /children/0/position/0",
                  "not a number"},
        BadParams{"undeclared_name_in_template", R"({"objects":[{"template":"broken"}]})",
                  "broken.json: /position/0", "no parameter named \"depth\""},
        BadParams{"theme_of_no_template", R"({"theme":{"plonk":{"color":[1,0,0]}},"objects":[]})",
                  "01-x.json: /theme/plonk", "no template named \"plonk\""},
        BadParams{"theme_with_a_misspelt_parameter", R"({"theme":{"plank":{"colour":[1,0,0]}},"objects":[]})",
                  "01-x.json: /theme/plank/colour", "unknown parameter \"colour\" of \"plank\" (expected one of"},
        BadParams{"doc_that_is_no_text", R"({"objects":[{"name":"A","doc":{"what":"a note"}}]})",
                  "01-x.json: /objects/0/doc", "expected a text or a list of texts"},
        BadParams{"frame_outside_a_template", R"({"objects":[{"name":"A","frame":{"template":"knob","group":"F"}}]})",
                  "01-x.json: /objects/0/frame", "a frame is declared by a template"},
        BadParams{"frame_without_its_group", R"({"objects":[{"name":"P","children":[{"template":"framed"}]}]})",
                  "framed.json: /frame/group", "missing: the name of the group"},
        BadParams{"theme_not_an_object", R"({"theme":{"plank":[1,0,0]},"objects":[]})", "01-x.json: /theme/plank",
                  "expected an object"}),
    [](const ::testing::TestParamInfo<BadParams>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Every course piece builds on its own with its defaults, and a runway of another length keeps
// its floor volume on top of its length: the pieces the levels are made of.
TEST(CoursePieces, EachBuildsWithItsDefaultsAndSizesWithItsParameters) {
  test::FixtureAssets a;
  // The real templates, clips and sounds are copied in, but not the real scenes, so index 1 can
  // only be the scene written below.
  for (const char* dir : {"templates", "clips", "sounds"})
    for (auto& e : std::filesystem::directory_iterator(test::real_assets() + "/" + dir))
      a.copy_real(std::string(dir) + "/" + e.path().filename().string());
  // Copying a template file does not test it: a new course piece is covered once it is listed
  // here. The runner is put under an object with a PlayerMover instead of standing alone.
  a.write("scenes/01-pieces.json", R"({"include":["hub"],"objects":[
    {"template":"waypoint"},{"template":"runway","name":"Long","params":{"length":30,"width":4}},
    {"template":"target_marker"},{"template":"landing_zone"},{"template":"destination"},
    {"template":"zombie_group"},{"template":"game_controller"},{"template":"island"},{"template":"cloud"},
    {"template":"hurdle_block","params":{"height":0.35}},{"template":"hurdle_paddle"},{"template":"paddle_frame"},
    {"name":"PlayerRoot","components":[{"type":"PlayerMover"}],"children":[{"template":"runner"}]}]})");
  test::TestGame g(a.root());
  g.load(1);
  eng::GameObject* run = g.find("Long");
  ASSERT_TRUE(run);
  const auto& cs = run->components();
  std::vector<eng::BoxCollider*> boxes;
  // Collects every box collider in component order, since the runway has two. The checks below
  // rely on that order: the solid floor first, then the trigger volume.
  for (auto& c : cs)
    if (auto* b = dynamic_cast<eng::BoxCollider*>(c.get())) boxes.push_back(b);
  ASSERT_EQ(boxes.size(), 2u) << "the runway's floor and its \"Floor\" volume";
  EXPECT_FLOAT_EQ(boxes[0]->size.x, 30);
  EXPECT_FLOAT_EQ(boxes[1]->size.x, 30);
  EXPECT_FLOAT_EQ(boxes[1]->size.z, 4);
  EXPECT_TRUE(boxes[1]->isTrigger);
  EXPECT_EQ(run->tag(), "Floor");
  // Its edges stand at its sides, its pillars under its quarter points.
  EXPECT_FLOAT_EQ(run->children()[0]->local_position().z, -2.06f);
  // Children are taken by index, so reordering them in the runway template breaks these two
  // checks. With width 4 the first child stands at -(4 / 2) - 0.06 = -2.06, and with length 30 the
  // fourth stands at 30 * 0.275 = 8.25.
  EXPECT_FLOAT_EQ(run->children()[3]->local_position().x, 30 * 0.275f);
  eng::GameObject* block = g.find("Block");
  ASSERT_TRUE(block);
  EXPECT_FLOAT_EQ(block->get_component<eng::BoxCollider>()->size.y, 0.35f);
  // The center is at half the height, 0.35 / 2, so the box stands on the object's origin whatever
  // height is given.
  EXPECT_FLOAT_EQ(block->get_component<eng::BoxCollider>()->center.y, 0.175f);
  // Taken by value, so it keeps the angles from before the run.
  const eng::Vec3 before = g.find("Paddle")->euler();
  g.run_until(1.0);  // and they run: the game controller's count-down, the paddle's spin
  const eng::Vec3 after = g.find("Paddle")->euler();
  // The changes about x and z are added up, so the check holds whichever of the two the paddle
  // turns about.
  EXPECT_GT(std::abs(after.z - before.z) + std::abs(after.x - before.x), 10.0f) << "the paddle turns";
}

}  // namespace
