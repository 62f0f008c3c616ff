// Scene files: every field kind, round trips through the writer, errors with
// their exact text, templates (copies, remapping, cycles) and state dumps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene_loader.h"
#include "engine/scene_writer.h"
#include "engine/sinks.h"
#include "engine/state_dump.h"
#include "engine/template_store.h"
#include "engine/type_registry.h"
#include "engine/world.h"

namespace scene_test {
enum class Mood { Calm, Busy, Angry };
}
// The names follow the order of the enumerators, so "Busy" reads as Mood::Busy. The same list is
// spelled out in the expected error for a bad value.
SY_ENUM_NAMES(scene_test::Mood, "Calm", "Busy", "Angry");

namespace sy {
namespace {

using scene_test::Mood;

const std::string kData = STACKYARD_SOURCE_DIR "/tests/data";
// Expected error texts are built from this string, so they match because the loader is given the
// same spelling of the path.
const std::string kTemplates = kData + "/templates";

// Its single field keeps the "(fields: id)" list in the expected errors short; adding another
// field changes those texts.
class SceneTestTarget : public Component {
 public:
  int id = 0;
  static void Describe(TypeBuilder<SceneTestTarget>& t) { t.Field("id", &SceneTestTarget::id); }
};
SY_COMPONENT(SceneTestTarget);

// One field of every kind the loader reads.
class SceneTestKinds : public Component {
 public:
  bool flag = false;
  // This default and the one of label are checked on the object whose scene entry leaves both out,
  // so changing them breaks that test.
  int count = 3;
  float speed = 1.5f;
  std::string label = "none";
  Mood mood = Mood::Calm;
  Vec2 uv{0, 0};
  Vec3 offset{0, 0, 0};
  Color tint;
  Ref<Node> anchor;
  Ref<SceneTestTarget> target;
  // Holds the template by name; the loader still reports a name that has no template file.
  TemplateRef spawn;
  std::vector<int> counts;
  std::vector<Ref<Node>> waypoints;
  std::vector<Ref<SceneTestTarget>> targets;
  std::vector<std::string> names;
  // The strings are the keys used in scene files and dumps, and the source of suggestions such as
  // "speed" for "sped". A field left out here would be reported as unknown.
  static void Describe(TypeBuilder<SceneTestKinds>& t) {
    t.Field("flag", &SceneTestKinds::flag)
        .Field("count", &SceneTestKinds::count)
        .Field("speed", &SceneTestKinds::speed)
        .Field("label", &SceneTestKinds::label)
        .Field("mood", &SceneTestKinds::mood)
        .Field("uv", &SceneTestKinds::uv)
        .Field("offset", &SceneTestKinds::offset)
        .Field("tint", &SceneTestKinds::tint)
        .Field("anchor", &SceneTestKinds::anchor)
        .Field("target", &SceneTestKinds::target)
        .Field("spawn", &SceneTestKinds::spawn)
        .Field("counts", &SceneTestKinds::counts)
        .Field("waypoints", &SceneTestKinds::waypoints)
        .Field("targets", &SceneTestKinds::targets)
        .Field("names", &SceneTestKinds::names);
  }
};
SY_COMPONENT(SceneTestKinds);

class SceneTestRigged : public Component {
 public:
  static void Describe(TypeBuilder<SceneTestRigged>& t) {
    // The check returns an empty string when the layout is right, otherwise the reason, which the
    // loader puts after the quoted rule: a first child "Body" without the component gives 'child 0
    // "Body" has none'.
    t.Requires("child 0 has a SceneTestTarget", [](const Node& n) -> std::string {
      // Comes first because the next test reaches through child 0, which a childless object does
      // not have.
      if (n.childCount() == 0) return "it has no children";
      if (!n.GetChild(0)->GetComponent<SceneTestTarget>())
        return "child 0 \"" + n.GetChild(0)->name() + "\" has none";
      return "";
    });
  }
};
SY_COMPONENT(SceneTestRigged);

// Records, at Awake, its object and what its reference points to.
std::vector<std::string>* g_awakes = nullptr;
class SceneTestAwake : public Component {
 public:
  Ref<Node> other;
  void Awake() override {
    // Writes "A->C" for an object A whose reference points to C, so one line shows both that Awake
    // ran and whether the reference was already set. Nothing is recorded while g_awakes is null,
    // which is its state outside the tests that watch it.
    if (g_awakes) g_awakes->push_back(node().name() + "->" + (other ? other->name() : "none"));
  }
  static void Describe(TypeBuilder<SceneTestAwake>& t) { t.Field("other", &SceneTestAwake::other); }
};
SY_COMPONENT(SceneTestAwake);

// Order(-10) makes this type's Awake run before that of its base type, and Inherit brings in the
// base's "other" field, without which scene files could not set it here.
class EarlySceneTestAwake : public SceneTestAwake {
 public:
  static void Describe(TypeBuilder<EarlySceneTestAwake>& t) {
    t.Inherit<SceneTestAwake>().Order(-10);
  }
};
SY_COMPONENT(EarlySceneTestAwake);

// Scenes given as a string carry just a label for messages, not a real location, so the template
// directory is set outright.
LoadOptions WithTemplates() {
  LoadOptions o;
  o.templateDir = kTemplates;
  return o;
}

// Keeps the order in which the loader reported the errors. Tests compare the whole list, so an
// extra, missing or moved error fails them.
std::vector<std::string> ErrorLines(const LoadResult& r) {
  std::vector<std::string> lines;
  for (const LoadError& e : r.errors) lines.push_back(e.ToString());
  return lines;
}

TEST(SceneLoader, ReadsEveryFieldKind) {
  World world;
  const LoadResult r = LoadScene(world, kData + "/scenes/every_kind.json");
  ASSERT_TRUE(r.ok()) << r.Message();
  ASSERT_EQ(r.roots.size(), 2u);

  Node* site = world.Find("Site");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->tag(), "Respawn");
  Node* seats = site->Find("Seats");
  Node* desk = site->Find("Desk");
  // Both pointers are used right below, so a missing object has to end the test here.
  ASSERT_TRUE(seats && desk);
  // Desk at local (0,0,1) under a parent at (1,2,3), turned 90 degrees, scaled 2.
  EXPECT_NEAR(desk->position().x, 3, 1e-4);
  // Scaling makes the offset (0,0,2), the turn about y makes it (2,0,0), and adding the parent's
  // (1,2,3) gives x = 3 and z = 3.
  EXPECT_NEAR(desk->position().z, 3, 1e-4);
  // Children are counted whether active or not, so the inactive seat keeps index 2 and can still
  // be a reference target below.
  EXPECT_FALSE(seats->GetChild(2)->activeSelf());

  const auto* k = desk->GetComponent<SceneTestKinds>();
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->flag);
  EXPECT_EQ(k->count, -7);
  EXPECT_FLOAT_EQ(k->speed, 2.25f);
  EXPECT_EQ(k->label, "desk \"one\"");
  EXPECT_EQ(k->mood, Mood::Busy);
  EXPECT_EQ(k->uv, Vec2(0.5f, 0.25f));
  EXPECT_EQ(k->offset, Vec3(1, -2, 3.5f));
  // Two hex digits per channel are divided by 255, so 80 in hex is 128 and reads as about 0.502.
  EXPECT_FLOAT_EQ(k->tint.g, 128 / 255.f);
  EXPECT_FLOAT_EQ(k->tint.a, 128 / 255.f);
  // A number picks a child by index where no child has that name.
  EXPECT_EQ(k->anchor.get(), seats->GetChild(1));
  EXPECT_EQ(k->target.get(), seats->GetChild(2)->GetComponent<SceneTestTarget>());
  EXPECT_EQ(k->spawn.name, "ProbeCrate");
  EXPECT_EQ(k->counts, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(k->waypoints.size(), 4u);
  EXPECT_EQ(k->waypoints[0].get(), site);
  EXPECT_EQ(k->waypoints[1].get(), desk->Find("Drawer"));
  EXPECT_EQ(k->waypoints[2].get(), site);
  // An empty reference keeps its place in the list as null, so the entries around it do not shift.
  EXPECT_EQ(k->waypoints[3].get(), nullptr);
  ASSERT_EQ(k->targets.size(), 2u);
  EXPECT_EQ(k->targets[0]->id, 1);
  EXPECT_EQ(k->targets[1]->id, 1);
  EXPECT_EQ(k->names, (std::vector<std::string>{"a", "b"}));

  // Absent fields keep the class default; "enabled" applies.
  const auto* off = world.Find("Disabled")->GetComponent<SceneTestKinds>();
  EXPECT_EQ(off->count, 3);
  EXPECT_EQ(off->label, "none");
  EXPECT_FALSE(off->enabled());
  // The object itself is active; the component's own disabled state is enough to make this false.
  EXPECT_FALSE(off->isActiveAndEnabled());
  EXPECT_FLOAT_EQ(off->tint.a, 1);

  EXPECT_EQ(SceneSettings(world)["navigation"]["agentRadius"], 0.4);
}

TEST(SceneLoader, WriteThenLoadGivesTheSameDumpAndFile) {
  // Declared outside the block so they outlive the first world, which is gone before the second is
  // built. The reload therefore cannot lean on live objects of the first.
  Json dump, file;
  {
    World world;
    const LoadResult r = LoadScene(world, kData + "/scenes/every_kind.json");
    ASSERT_TRUE(r.ok()) << r.Message();
    dump = DumpObjects(world);
    file = SceneToJson(world);
  }
  // Same-named siblings are told apart in references, in both forms.
  const Json& desk = dump["Site/Desk"]["components"][0];
  EXPECT_EQ(desk["anchor"], "Site/Seats/Seat[1]");
  EXPECT_EQ(desk["target"], "Site/Seats/Seat[2]");
  EXPECT_EQ(dump.count("Site/Seats/Seat[2]"), 0u);  // inactive objects are not dumped
  // The scene file uses the plain child index, a form the loader resolves, where the dump above
  // writes the shared name with the index in brackets.
  EXPECT_EQ(file["objects"][0]["children"][1]["components"][0]["anchor"], "Site/Seats/1");

  World again;
  // The written scene still names the ProbeCrate template in its spawn field, so loading it needs
  // the template directory.
  const LoadResult r = LoadSceneFromString(again, file.dump(), "written.json", WithTemplates());
  ASSERT_TRUE(r.ok()) << r.Message();
  EXPECT_EQ(DumpObjects(again), dump);
  // The dump leaves out inactive objects, so comparing the files as well catches a loss among
  // those.
  EXPECT_EQ(SceneToJson(again), file);
}

struct BadCase {
  const char* name;
  std::string scene;
  // The complete list expected, in report order; a case with several errors has to name all of
  // them.
  std::vector<std::string> errors;
};

// Puts one component on one object, so an error in it is always located under
// objects[0].components[0].
std::string OneObject(const std::string& component) {
  return R"({"format": 1, "objects": [{"name": "A", "components": [)" + component + "]}]}";
}

TEST(SceneLoader, ReportsEachErrorPrecisely) {
  // Left open on purpose: each case adds its fields and the closing brace.
  const std::string k = R"({"type": "SceneTestKinds", )";
  const std::string at = "bad.json: objects[0].components[0].";
  // Gives references something to hit or miss: A with a child B, and C whose component holds the
  // reference. Errors are therefore located at objects[1].components[0], and each case closes the
  // text with "}]}]}".
  const std::string refScene =
      R"({"format": 1, "objects": [{"name": "A", "children": [{"name": "B"}]},
          {"name": "C", "components": [{"type": "SceneTestKinds", )";
  const std::vector<BadCase> cases = {
      {"unknown type",
       OneObject(R"({"type": "SceneTestKind"})"),
       {at + "type: unknown component type \"SceneTestKind\" (did you mean \"SceneTestKinds\"?)"}},
      {"unknown field",
       OneObject(k + R"("sped": 2})"),
       {at + "sped: unknown field \"sped\" on SceneTestKinds (did you mean \"speed\"?)"}},
      {"unknown field, no near match",
       OneObject(R"({"type": "SceneTestTarget", "colour": 2})"),
       {at + "colour: unknown field \"colour\" on SceneTestTarget (fields: id)"}},
      {"wrong type",
       OneObject(k + R"("speed": "fast"})"),
       {at + "speed: expected a float, found a string"}},
      {"float beyond float range",
       OneObject(k + R"("speed": 1e39})"),
       {at + "speed: float out of range: 1e+39"}},
      {"vector element beyond float range",
       OneObject(k + R"("offset": [1, -5e40, 0]})"),
       {at + "offset: a vec3, element 1 out of float range: -5e+40"}},
      {"uniform scale beyond float range",
       R"({"format": 1, "objects": [{"name": "A", "scale": 1e300}]})",
       {"bad.json: objects[0].scale: float out of range: 1e+300"}},
      {"colour without its '#'",
       OneObject(k + R"("tint": "FF0000"})"),
       {at + "tint: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"FF0000\""}},
      {"colour with a bad digit",
       OneObject(k + R"("tint": "#FF00G0"})"),
       {at + "tint: expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"#FF00G0\""}},
      {"wrong list element",
       OneObject(k + R"("counts": [1, "x"]})"),
       {at + "counts[1]: expected an int, found a string"}},
      {"bad enum",
       OneObject(k + R"("mood": "Happy"})"),
       {at + "mood: unknown value \"Happy\", expected one of enum(Calm|Busy|Angry)"}},
      {"bad vector",
       OneObject(k + R"("offset": [1, 2]})"),
       {at + "offset: expected a vec3 (an array of 3 numbers), found an array of 2"}},
      {"dangling reference",
       refScene + R"("anchor": "A/X"}]}]})",
       {"bad.json: objects[1].components[0].anchor: no object at \"A/X\": \"A\" has no child "
        "\"X\""}},
      {"dangling first segment",
       refScene + R"("anchor": "Q/B"}]}]})",
       {"bad.json: objects[1].components[0].anchor: no object at \"Q/B\": the scene has no "
        "top-level object \"Q\""}},
      {"index out of range",
       refScene + R"("anchor": "A/4"}]}]})",
       {"bad.json: objects[1].components[0].anchor: no object at \"A/4\": \"A\" has no child "
        "\"4\" (it has 1 children)"}},
      {"relative path above the scene",
       refScene + R"("anchor": "../../A"}]}]})",
       {"bad.json: objects[1].components[0].anchor: no object at \"../../A\": it leaves the "
        "scene"}},
      {"reference of the wrong type",
       refScene + R"("target": "A/B"}]}]})",
       {"bad.json: objects[1].components[0].target: \"A/B\" has no SceneTestTarget"}},
      {"missing template",
       R"({"format": 1, "objects": [{"template": "Nope"}]})",
       {"bad.json: objects[0].template: unknown template \"Nope\": no file " + kTemplates +
        "/Nope.json"}},
      {"missing template by field",
       OneObject(k + R"("spawn": "Nope"})"),
       {at + "spawn: unknown template \"Nope\": no file " + kTemplates + "/Nope.json"}},
      {"template name with a directory",
       OneObject(k + R"("spawn": "../scenes/x"})"),
       {at + "spawn: invalid template name \"../scenes/x\": expected a plain file name (no "
             "directories, no leading dot)"}},
      {"template cycle",
       R"({"format": 1, "objects": [{"template": "CycleA"}]})",
       {kTemplates + "/CycleB.json: template.children[0].template: template cycle: CycleA -> "
                     "CycleB -> CycleA",
        kTemplates + "/CycleA.json: template.children[0].template: template \"CycleB\" has 1 error",
        "bad.json: objects[0].template: template \"CycleA\" has 1 error"}},
      {"error inside a template",
       R"({"format": 1, "objects": [{"template": "BrokenCrate"}]})",
       {kTemplates + "/BrokenCrate.json: template.components[0].speed: expected a float, found a "
                     "bool",
        "bad.json: objects[0].template: template \"BrokenCrate\" has 1 error"}},
      {"invalid JSON",
       "{\n  \"format\": 1,\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}",
       {"bad.json:4:18: invalid JSON: syntax error while parsing object key - unexpected '}'; "
        "expected string literal"}},
      {"truncated JSON",
       "{\n  \"format\": 1,\n",
       {"bad.json:3:1: invalid JSON: syntax error while parsing object key - unexpected end of "
        "input; expected string literal"}},
      {"layout violation",
       R"({"format": 1, "objects": [{"name": "Rig", "components": [{"type": "SceneTestRigged"}],
           "children": [{"name": "Body"}]}]})",
       {"bad.json: Rig: SceneTestRigged requires \"child 0 has a SceneTestTarget\": child 0 "
        "\"Body\" has none"}},
      {"unknown object key",
       R"({"format": 1, "objects": [{"name": "A", "postion": [1, 2, 3]}]})",
       {"bad.json: objects[0].postion: unknown key \"postion\" (did you mean \"position\"?)"}},
      {"missing name",
       R"({"format": 1, "objects": [{"tag": "X"}]})",
       {"bad.json: objects[0]: missing \"name\""}},
      {"missing format",
       R"({"objects": []})",
       {"bad.json: format: missing \"format\" (expected 1)"}},
      // Hostile data: absurd nesting anywhere, huge keys and values (cut in messages).
      {"format nested 100 000 deep",
       R"({"format": )" + std::string(100000, '[') + std::string(100000, ']') + "}",
       {"bad.json:1:1011: invalid JSON: nested deeper than 1000 levels"}},
      {"settings nested deep",
       "{\"format\": 1,\n \"settings\": {\"a\": " + std::string(5000, '[') + "}}",
       {"bad.json:2:1018: invalid JSON: nested deeper than 1000 levels"}},
      {"a huge unknown key",
       R"({"format": 1, "objects": [{"name": "A", ")" + std::string(1000000, 'q') + R"(": 1}]})",
       {"bad.json: objects[0]." + std::string(80, 'q') + "\u2026 (1000000 bytes): unknown key \"" +
        std::string(80, 'q') + "\u2026\" (1000000 bytes)"}},
      {"a huge unknown field",
       OneObject(R"({"type": "SceneTestTarget", ")" + std::string(100000, 'f') + R"(": 1})"),
       {at + std::string(80, 'f') + "\u2026 (100000 bytes): unknown field \"" +
        std::string(80, 'f') + "\u2026\" (100000 bytes) on SceneTestTarget (fields: id)"}},
      {"a huge format string",
       R"({"format": ")" + std::string(100000, '9') + R"(", "objects": []})",
       {"bad.json: format: unsupported format \"" + std::string(80, '9') +
        "\u2026\" (100000 bytes) (this build reads format 1)"}},
      {"every error of a file",
       R"({"format": 2, "objects": [{"name": "A", "components": [{"type": "Camera", "fieldOfView": "wide"}]},
           {"name": "B", "children": [{"name": 7}]}]})",
       {"bad.json: format: unsupported format 2 (this build reads format 1)",
        "bad.json: objects[0].components[0].fieldOfView: expected a float, found a string",
        "bad.json: objects[1].children[0].name: expected a string, found an int"}},
  };
  // A fault inside a template is reported innermost first, then once in each file that uses it:
  // the cycle gives a line for CycleB, one for CycleA and one for the scene. Reading goes on after
  // an error, so the last case lists three unrelated ones, even though its format number is
  // already refused.
  for (const BadCase& c : cases) {
    // A fresh world for each case, so the check for leftover objects concerns this scene alone.
    World world;
    std::vector<std::string> awakes;
    const LoadResult r = LoadSceneFromString(world, c.scene, "bad.json", WithTemplates());
    EXPECT_EQ(ErrorLines(r), c.errors) << c.name;
    EXPECT_TRUE(world.roots().empty()) << c.name << ": a scene with errors leaves nothing";
  }
}

// Object A is valid by itself and B alone has a dangling reference. A's Awake must still not run,
// so the loader has to settle every reference before it starts any component.
TEST(SceneLoader, ABrokenSceneRunsNoGameCode) {
  World world;
  std::vector<std::string> awakes;
  g_awakes = &awakes;
  const LoadResult r = LoadSceneFromString(world, R"({"format": 1, "objects": [
      {"name": "A", "components": [{"type": "SceneTestAwake"}]},
      {"name": "B", "components": [{"type": "SceneTestAwake", "other": "Nowhere"}]}]})");
  // Cleared before the checks, so the global does not keep pointing at the local vector once the
  // test returns.
  g_awakes = nullptr;
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(awakes.empty());
  EXPECT_TRUE(world.roots().empty());
}

// Objects A and C refer to each other, so whichever wakes first needs the other to exist already.
TEST(SceneLoader, LifecycleStartsOnceTheWholeSceneExists) {
  World world;
  std::vector<std::string> awakes;
  g_awakes = &awakes;
  // A refers forward to C; C's type runs earlier by execution order.
  const LoadResult r = LoadSceneFromString(world, R"({"format": 1, "objects": [
      {"name": "A", "components": [{"type": "SceneTestAwake", "other": "C"}]},
      {"name": "B", "active": false, "components": [{"type": "SceneTestAwake"}]},
      {"name": "C", "components": [{"type": "EarlySceneTestAwake", "other": "./../A"}]},
      {"name": "D", "components": [{"type": "SceneTestAwake", "other": "."}]}]})");
  g_awakes = nullptr;
  ASSERT_TRUE(r.ok()) << r.Message();
  // C comes first through its order of -10. Its path "./../A" starts at C, steps up to the top
  // level and then down to A. A already sees C although C stands later in the file, the inactive B
  // does not wake, and D's "." is D itself.
  EXPECT_EQ(awakes, (std::vector<std::string>{"C->A", "A->C", "D->D"}));
}

TEST(SceneLoader, TemplateCopiesRemapTheirInnerReferences) {
  World world;
  // The first copy is renamed to One, while the second gives no name and takes the template's.
  // Each adds something the loader must apply to the copy alone.
  const LoadResult r = LoadSceneFromString(world, R"({"format": 1, "objects": [
      {"name": "One", "template": "ProbeCrate"},
      {"template": "ProbeCrate", "position": [4, 0, 0], "active": false,
       "components": [{"type": "SceneTestKinds", "speed": 9}]},
      {"name": "Watcher", "components": [{"type": "SceneTestKinds", "anchor": "ProbeCrate/Lid"}]}]})",
                                           "t.json", WithTemplates());
  ASSERT_TRUE(r.ok()) << r.Message();
  Node* one = world.Find("One");
  Node* two = world.Find("ProbeCrate");
  ASSERT_TRUE(one && two);
  for (Node* copy : {one, two}) {
    const auto* k = copy->GetComponent<SceneTestKinds>();
    Node* lid = copy->Find("Lid");
    EXPECT_EQ(k->anchor.get(), lid) << copy->name();
    EXPECT_EQ(k->target.get(), lid->GetComponent<SceneTestTarget>());
    ASSERT_EQ(k->waypoints.size(), 3u);
    // All three waypoints lie inside the template, so each must point into this copy and not into
    // the other copy or the template. A reference left unmapped would show up here for at least
    // one of the two.
    EXPECT_EQ(k->waypoints[0].get(), copy);
    EXPECT_EQ(k->waypoints[1].get(), lid);
    EXPECT_EQ(k->waypoints[2].get(), lid);
  }
  // An entry of a type the copy already has overrides it; the rest stays.
  EXPECT_EQ(two->componentCount(), 1);
  EXPECT_FLOAT_EQ(two->GetComponent<SceneTestKinds>()->speed, 9);
  // The scene entry gave just a speed, so the spawn name still present here comes from the
  // template: the entry is merged field by field and does not replace the component.
  EXPECT_EQ(two->GetComponent<SceneTestKinds>()->spawn.name, "ProbeCrate");
  EXPECT_FALSE(two->activeSelf());
  EXPECT_EQ(two->localPosition(), Vec3(4, 0, 0));
  // Scene paths can reach inside a template copy. The path matches the second copy because the
  // first is now called One.
  EXPECT_EQ(world.Find("Watcher")->GetComponent<SceneTestKinds>()->anchor.get(), two->Find("Lid"));

  // The cached template copies the same way at run time.
  Node* three = world.templates().Instantiate("ProbeCrate");
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->GetComponent<SceneTestKinds>()->anchor.get(), three->Find("Lid"));
  // This is the object that copies are made from. It is kept inactive so it takes no part in the
  // scene, and its references must still point at its own children after the copying above.
  Node* original = world.templates().Get("ProbeCrate");
  EXPECT_FALSE(original->activeInHierarchy());
  EXPECT_EQ(original->GetComponent<SceneTestKinds>()->anchor.get(), original->Find("Lid"));
}

// The scene is valid, so the empty world comes from checkOnly and not from the clean-up after an
// error. Awake must not run either, since a check should have no effects of game code.
TEST(SceneLoader, CheckOnlyKeepsNothing) {
  World world;
  LoadOptions o = WithTemplates();
  o.checkOnly = true;
  std::vector<std::string> awakes;
  g_awakes = &awakes;
  const LoadResult r = LoadSceneFromString(
      world,
      R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "SceneTestAwake"}]}]})",
      "c.json", o);
  g_awakes = nullptr;
  EXPECT_TRUE(r.ok()) << r.Message();
  EXPECT_TRUE(world.roots().empty());
  EXPECT_TRUE(awakes.empty());
}

TEST(SceneLoader, ChecksTemplateFilesByThemselves) {
  EXPECT_TRUE(CheckSceneFile(kTemplates + "/ProbeCrate.json").ok());
  // A template file has a single root, so its locations start with "template." where those of a
  // scene start with "objects[0].". The file is checked directly here, so no second line from a
  // scene using it follows.
  EXPECT_EQ(ErrorLines(CheckSceneFile(kTemplates + "/BrokenCrate.json")),
            (std::vector<std::string>{kTemplates +
                                      "/BrokenCrate.json: template.components[0].speed: expected "
                                      "a float, found a bool"}));
  EXPECT_EQ(ErrorLines(CheckSceneFile(kData + "/scenes/missing.json")),
            (std::vector<std::string>{kData + "/scenes/missing.json: no such file"}));
}

// Only regular files are read: a directory or a FIFO is an error at once (a FIFO would block).
TEST(SceneLoader, OnlyRegularFilesAreRead) {
  // The process number keeps two test runs at the same time out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("sy_scene_kinds_" + std::to_string(::getpid()));
  // Creates the outer directory and, inside it, a directory that bears a scene file's name.
  std::filesystem::create_directories(dir / "scene.json");
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0644), 0);
  World world;
  EXPECT_EQ(
      ErrorLines(LoadScene(world, dir / "scene.json")),
      (std::vector<std::string>{(dir / "scene.json").string() + ": is a directory, not a file"}));
  // Covers the other entry point: the check without a world must refuse a FIFO before opening it,
  // or the test would hang waiting for a writer.
  EXPECT_EQ(
      ErrorLines(CheckSceneFile(dir / "fifo.json")),
      (std::vector<std::string>{(dir / "fifo.json").string() + ": is a FIFO, not a regular file"}));
  std::filesystem::remove_all(dir);
}

TEST(SceneLoader, DefaultTemplateDirSitsBesideTheScenes) {
  // The scene sits one level below scenes, yet the result is the templates directory next to
  // scenes, not one next to levels.
  EXPECT_EQ(DefaultTemplateDir("game/assets/scenes/levels/one.json"), "game/assets/templates");
  // With no assets directory in the path, the result is built from the file's own directory and
  // keeps its "..". The comparison is on the text, so a normalised path to the same place would
  // fail.
  EXPECT_EQ(DefaultTemplateDir("tests/data/scenes/x.json"), "tests/data/scenes/../templates");
}

TEST(StateDump, RecordsActiveObjectsByUniquePathWithRoundedFloats) {
  World world;
  Node* crates = world.CreateNode("Crates");
  Node* a = world.CreateNode("Crate", crates);
  Node* b = world.CreateNode("Crate", crates);
  world.CreateNode("Lid", b);
  // The third sibling of the same name is inactive, so it must be missing from the record while
  // the first two keep their indexes.
  world.CreateNode("Crate", crates)->SetActive(false);
  // Floats are rounded to five decimals: a third becomes 0.33333 and -0.000001 becomes 0, which
  // keeps tiny numeric noise out of comparisons.
  a->SetLocalPosition({1.0f / 3.0f, -0.000001f, 2});
  auto* k = world.CreateNode("Pointer")->AddComponent<SceneTestKinds>();
  k->anchor = b;
  // Logged before the recorder is created, and still expected in its first record.
  world.log().Log("first");

  StateRecorder recorder;
  // One tick brings the frame count to the 1 expected below.
  world.Tick(1.f / 60);
  const Json first = recorder.Record(world);
  EXPECT_EQ(first["frame"], 1);
  EXPECT_EQ(first["log"], Json::array({"first"}));
  const Json& objects = first["objects"];
  EXPECT_EQ(objects["Crates/Crate[0]"]["position"], Json::array({0.33333, 0, 2}));
  // An index is added just where siblings share a name, so Crate gets one in the middle of the
  // path and Lid gets none.
  EXPECT_TRUE(objects.contains("Crates/Crate[1]/Lid"));
  EXPECT_FALSE(objects.contains("Crates/Crate[2]"));
  EXPECT_EQ(objects["Pointer"]["components"][0]["anchor"], "Crates/Crate[1]");
  EXPECT_EQ(objects["Pointer"]["components"][0]["type"], "SceneTestKinds");

  world.log().Log("second");
  const Json next = recorder.Record(world);
  // The recorder remembers how far it has read the log: "first" was handed out with the previous
  // record and must not be repeated.
  EXPECT_EQ(next["log"], Json::array({"second"}));
}

}  // namespace
}  // namespace sy
