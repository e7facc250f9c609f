#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/Audio.hpp"
#include "platform/core/ComponentTypes.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Files hold these values by name, through the choice table in RegisterMarker, so the underlying
// numbers can change without touching a file.
enum class MarkerKind { Start, Checkpoint, Finish };

// A game-side type, as a mission or race point would be.
struct Marker : Component {
    // Between them the registered fields cover text, a bounded integer, a choice, references to a
    // component and to an object, lists, and an asset.
    std::string label;
    int laps = 1;
    MarkerKind kind = MarkerKind::Start;
    // In a file this is the path of the object that carries the Light. Parsing reports an error if
    // that object has none.
    Ref<Light> lamp;
    Ref<GameObject> target;
    std::vector<Vector3> points;
    std::vector<std::string> notes;
    std::shared_ptr<Mesh> shape;
    // Left out of RegisterMarker, so it is not part of the file format and serves only as a probe
    // for the test.
    bool lampAtAwake = false;
    // Records whether lamp was already bound when Awake ran. Binding it later would leave the flag
    // false even though lamp ends up valid, so checking lamp alone could not show the order.
    void Awake() override { lampAtAwake = static_cast<bool>(lamp); }
};

// Stands for a component type the registry does not know. Capture has to report it, and the
// registry case offers it under a name that is already taken.
struct Unregistered : Component {
    bool flag = false;
};

// Runs before every case and once more inside the registry case, so repeating it must be harmless.
// The fields are declared in the order in which kDepot lists them; keep the two in step, because
// captured output is compared with kDepot byte for byte. The bounds on laps are inclusive, as the
// message "from 1 to 99" shows.
void RegisterMarker() {
    ComponentTypes::Register<Marker>("Marker")
        .field("label", &Marker::label)
        .field("laps", &Marker::laps, {1, 99})
        .choice("kind", &Marker::kind,
                {{"Start", MarkerKind::Start},
                 {"Checkpoint", MarkerKind::Checkpoint},
                 {"Finish", MarkerKind::Finish}})
        .field("lamp", &Marker::lamp)
        .field("target", &Marker::target)
        .field("points", &Marker::points)
        .field("notes", &Marker::notes)
        .field("shape", &Marker::shape);
}

// As Write() lays it out, with no field at its default: what Capture writes back as well.
const char* kDepot = R"({
  "version": 1,
  "objects": [
    {
      "name": "Depot",
      "tag": "Respawn",
      "layer": 3,
      "transform": {
        "position": [10, 0, -2.5],
        "rotation": [0, 90, 0],
        "scale": [2, 2, 2]
      },
      "components": [
        {
          "type": "BoxCollider",
          "fields": {
            "isTrigger": true,
            "size": [4, 2, 6.25]
          }
        },
        {
          "type": "Marker",
          "fields": {
            "label": "ورودی انبار",
            "laps": 3,
            "kind": "Finish",
            "lamp": "Depot/Lamp",
            "target": "Depot/Gate",
            "points": [[0, 0, 0], [1.5, 0, 2]],
            "notes": ["first", "second"],
            "shape": "SceneFileTest/Box"
          }
        }
      ],
      "children": [
        {
          "name": "Lamp",
          "transform": {
            "position": [0, 4, 0]
          },
          "components": [
            {
              "type": "Light",
              "fields": {
                "type": "Spot",
                "color": "FFCC00FF",
                "intensity": 1.1,
                "range": 20
              }
            }
          ]
        },
        {
          "name": "Gate",
          "active": false,
          "components": [
            {
              "type": "AudioSource",
              "enabled": false,
              "fields": {
                "loop": true,
                "volume": 0.5
              }
            },
            {
              "type": "MeshRenderer",
              "fields": {
                "sharedMaterials": ["SceneFileTest/Paint"],
                "mesh": "SceneFileTest/Box"
              }
            }
          ]
        }
      ]
    },
    {
      "name": "Sun",
      "transform": {
        "rotation": [50, 330, 0]
      },
      "components": [
        {
          "type": "Light",
          "fields": {
            "type": "Directional"
          }
        }
      ]
    }
  ]
}
)";

// Gives each case an engine and the names its files may use. GoogleTest creates a new fixture
// object per case and constructs its members before calling SetUp, so the engine exists by the
// time the types and resources are registered.
class SceneFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterMarker();
        // Resources must be registered before parsing, because Parse itself looks asset names up
        // and reports unknown ones as errors.
        Resources::Register("SceneFileTest/Box", Mesh::Box({1, 2, 3}));
        Resources::Register("SceneFileTest/Paint", std::make_shared<Material>("Standard", "Paint"));
        // Used as a resource of the wrong kind: naming it where a mesh is expected must give an
        // error of its own, different from the one for an unknown name.
        Resources::Register("SceneFileTest/Clip", std::make_shared<AudioClip>());
    }
    // Takes a file all the way into a running scene: registers its builder under the name, loads
    // that scene and steps once before returning the active scene. A file with errors can be
    // passed as well; the scene then loads but stays empty.
    Scene& load(const std::string& name, const SceneFile& file) {
        SceneManager::Register(name, file.Builder());
        SceneManager::LoadScene(name);
        engine->Step();
        return *SceneManager::GetActiveScene();
    }
    test::TestEngine engine;
};

TEST_F(SceneFileTest, LoadsObjectsComponentsAndReferences) {
    SceneFile file = SceneFile::Parse(kDepot, "depot.json");
    // Fatal, because a file with errors builds nothing and the lookups below would then
    // dereference null pointers. The message prints the collected errors.
    ASSERT_TRUE(file.ok()) << ::testing::PrintToString(file.errors());
    Scene& s = load("Depot", file);

    // Lamp and Gate are children of Depot, so only Depot and Sun count as roots.
    ASSERT_EQ(s.roots().size(), 2u);
    GameObject* depot = s.find("Depot");
    ASSERT_NE(depot, nullptr);
    EXPECT_EQ(depot->tag(), "Respawn");
    EXPECT_EQ(depot->layer, 3);
    EXPECT_EQ(depot->transform().localPosition(), (Vector3{10, 0, -2.5f}));
    EXPECT_NEAR(depot->transform().localEulerAngles().y, 90, 1e-3);
    EXPECT_EQ(depot->transform().localScale(), (Vector3{2, 2, 2}));

    auto* box = depot->get<BoxCollider>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isTrigger);
    EXPECT_EQ(box->size, (Vector3{4, 2, 6.25f}));
    EXPECT_FLOAT_EQ(box->friction, 0.6f);  // left out: the type's own default

    auto* marker = depot->get<Marker>();
    ASSERT_NE(marker, nullptr);
    // The label is not ASCII, so this also shows that such text comes through parsing unchanged.
    EXPECT_EQ(marker->label, "ورودی انبار");
    EXPECT_EQ(marker->laps, 3);
    EXPECT_EQ(marker->kind, MarkerKind::Finish);
    // Both references are written as object paths. For lamp the path must resolve to the Light on
    // that object, for target to the object itself.
    EXPECT_EQ(marker->lamp.get(), s.find("Depot/Lamp")->get<Light>());
    EXPECT_EQ(marker->target.get(), s.find("Depot/Gate"));
    EXPECT_TRUE(marker->lampAtAwake);  // references are bound before anything wakes
    EXPECT_EQ(marker->points, (std::vector<Vector3>{{0, 0, 0}, {1.5f, 0, 2}}));
    EXPECT_EQ(marker->notes, (std::vector<std::string>{"first", "second"}));
    // Compares pointers: the marker must share the registered mesh, not hold a copy of it.
    EXPECT_EQ(marker->shape, Resources::Load<Mesh>("SceneFileTest/Box"));

    auto* lamp = s.find("Depot/Lamp")->get<Light>();
    EXPECT_EQ(lamp->type, Light::Type::Spot);
    // The text FFCC00FF is read in pairs as red, green, blue and alpha: FF is 255, CC is 204, 00
    // is 0 and the last FF is 255.
    EXPECT_EQ(Color32::From(lamp->color), (Color32{255, 204, 0, 255}));
    EXPECT_FLOAT_EQ(lamp->intensity, 1.1f);
    EXPECT_FLOAT_EQ(lamp->range, 20);

    // Gate is inactive in the file, yet it must be found by path and have all its components
    // built.
    GameObject* gate = s.find("Depot/Gate");
    EXPECT_FALSE(gate->activeSelf());
    auto* source = gate->get<AudioSource>();
    // A component's own enabled flag sits beside its fields in the file and is separate from the
    // object's active flag, so both are checked.
    EXPECT_FALSE(source->enabled());
    EXPECT_TRUE(source->loop);
    EXPECT_FLOAT_EQ(source->volume(), 0.5f);
    auto* renderer = gate->get<MeshRenderer>();
    ASSERT_EQ(renderer->sharedMaterials.size(), 1u);
    EXPECT_EQ(renderer->sharedMaterials[0], Resources::Load<Material>("SceneFileTest/Paint"));
    EXPECT_EQ(s.find("Sun")->get<Light>()->type, Light::Type::Directional);
}

TEST_F(SceneFileTest, WritesBackWhatItReadByteForByte) {
    SceneFile file = SceneFile::Parse(kDepot, "depot.json");
    ASSERT_TRUE(file.ok()) << ::testing::PrintToString(file.errors());
    // Compares the whole text, so indentation, key order, number format and the omission of
    // default values are all fixed by this one line.
    EXPECT_EQ(file.Write(), kDepot);

    // Any spelling of the same values comes out in the one layout, and stays there.
    SceneFile compact = SceneFile::Parse(file.document().dump(), "compact.json");
    EXPECT_EQ(compact.Write(), kDepot);
    // The long number is the float nearest to 1.1 written out in full, so it must shorten to 1.1.
    // The lower-case colour digits must come out in upper case, and 20.0 must become 20.
    std::string loose = R"({"version":1,"objects":[{"name":"L","components":[{"type":"Light",
        "fields":{"color":"ffcc00ff","intensity":1.10000002384185791,"range":20.0}}]}]})";
    std::string once = SceneFile::Parse(loose, "loose.json").Write();
    EXPECT_NE(once.find(R"("color": "FFCC00FF")"), std::string::npos) << once;
    // The comma belongs to the pattern: without it, a longer number such as 1.10000002 would match
    // too.
    EXPECT_NE(once.find(R"("intensity": 1.1,)"), std::string::npos) << once;
    EXPECT_NE(once.find(R"("range": 20)"), std::string::npos) << once;
    EXPECT_EQ(SceneFile::Parse(once, "again.json").Write(), once);

    // The built scene, captured, is the same file again.
    Scene& s = load("DepotCapture", file);
    // Capture has only the live objects to work from. To match, it must leave defaults out, turn
    // references back into paths and assets back into resource names, and give Sun's rotation as
    // 330 rather than -30.
    SceneFile captured = SceneFile::Capture(s);
    ASSERT_TRUE(captured.ok()) << ::testing::PrintToString(captured.errors());
    EXPECT_EQ(captured.Write(), kDepot);

    // And to disk and back.
    std::string path = engine.dir() + "/maps/depot.json";
    ASSERT_TRUE(file.WriteFile(path));
    // Read must give the same result as Parse on the same text, so the non-ASCII label has to
    // survive the trip through the disk as well.
    EXPECT_EQ(SceneFile::Read(path).Write(), kDepot);
}

// One faulty input: what labels the case in failure output, text is the complete file and error is
// the one full message expected for it.
struct BadCase {
    const char* what;
    std::string text;
    std::string error;
};

// Wraps object text in an otherwise valid version 1 file, so that a fault can only come from the
// objects. The argument is pasted in as it is: it may hold several objects separated by commas, or
// something that is not an object, such as 7.
std::string Doc(const std::string& objects) {
    return R"({"version": 1, "objects": [)" + objects + "]}";
}

TEST_F(SceneFileTest, EachMalformedEntryHasItsOwnError) {
    // Every text holds exactly one fault. An object without a usable name is shown by its
    // zero-based position, so 'A/#1' is the second child of A. A component is shown by its index
    // until its type is known, and by its type name from then on.
    const std::vector<BadCase> cases = {
        {"top level", "[]", "bad.json: must hold a JSON object at the top"},
        {"version", R"({"version": 2, "objects": []})", "bad.json: field 'version' must be 1"},
        {"no version", R"({"objects": []})", "bad.json: field 'version' is missing"},
        {"no objects", R"({"version": 1})", "bad.json: field 'objects' is missing"},
        {"objects", R"({"version": 1, "objects": {}})",
         "bad.json: field 'objects' must be a list of objects"},
        {"top key", R"({"version": 1, "objects": [], "scene": "x"})",
         "bad.json: field 'scene' is not a field of a scene file"},
        {"object", Doc("7"), "bad.json: object '#0': must be a JSON object"},
        {"no name", Doc(R"({"tag": "Player"})"), "bad.json: object '#0': field 'name' is missing"},
        {"name", Doc(R"({"name": "a/b"})"),
         "bad.json: object '#0': field 'name' must be a non-empty text without '/'"},
        {"child name", Doc(R"({"name": "A", "children": [{"name": "B"}, {"name": ""}]})"),
         "bad.json: object 'A/#1': field 'name' must be a non-empty text without '/'"},
        {"object key", Doc(R"({"name": "A", "nmae": "B"})"),
         "bad.json: object 'A': field 'nmae' is not a field of a scene object"},
        {"tag", Doc(R"({"name": "A", "tag": ""})"),
         "bad.json: object 'A': field 'tag' must be a non-empty text"},
        {"layer", Doc(R"({"name": "A", "layer": 32})"),
         "bad.json: object 'A': field 'layer' must be a whole number from 0 to 31"},
        {"active", Doc(R"({"name": "A", "active": "yes"})"),
         "bad.json: object 'A': field 'active' must be true or false"},
        {"transform", Doc(R"({"name": "A", "transform": [0, 0, 0]})"),
         "bad.json: object 'A': field 'transform' must be an object of position, rotation and scale"},
        {"position", Doc(R"({"name": "A", "transform": {"position": [0, 0]}})"),
         "bad.json: object 'A': field 'transform.position' must be a list of 3 numbers"},
        {"transform key", Doc(R"({"name": "A", "transform": {"skew": [0, 0, 0]}})"),
         "bad.json: object 'A': field 'transform.skew' is not a field of a transform"},
        {"children", Doc(R"({"name": "A", "children": {}})"),
         "bad.json: object 'A': field 'children' must be a list of objects"},
        {"components", Doc(R"({"name": "A", "components": {}})"),
         "bad.json: object 'A': field 'components' must be a list"},
        {"component", Doc(R"({"name": "A", "components": ["Light"]})"),
         "bad.json: object 'A': component 0: must be a JSON object"},
        {"no type", Doc(R"({"name": "A", "components": [{"fields": {}}]})"),
         "bad.json: object 'A': component 0: field 'type' is missing"},
        {"type", Doc(R"({"name": "A", "components": [{"type": "Lamp"}]})"),
         "bad.json: object 'A': component 0: field 'type' names no registered component type: 'Lamp'"},
        {"entry key", Doc(R"({"name": "A", "components": [{"type": "Light", "feilds": {}}]})"),
         "bad.json: object 'A': component 'Light': field 'feilds' is not a field of a component entry"},
        {"enabled", Doc(R"({"name": "A", "components": [{"type": "Light", "enabled": 1}]})"),
         "bad.json: object 'A': component 'Light': field 'enabled' must be true or false"},
        {"fields", Doc(R"({"name": "A", "components": [{"type": "Light", "fields": []}]})"),
         "bad.json: object 'A': component 'Light': field 'fields' must be an object of field values"},
        {"unknown field",
         Doc(R"({"name": "A", "components": [{"type": "Light", "fields": {"colour": "FFFFFFFF"}}]})"),
         "bad.json: object 'A': component 'Light': field 'colour' is not a field of Light"},
        {"integer", Doc(R"({"name": "A", "components": [{"type": "Marker", "fields": {"laps": 2.5}}]})"),
         "bad.json: object 'A': component 'Marker': field 'laps' must be a whole number from 1 to 99"},
        {"number", Doc(R"({"name": "A", "components": [{"type": "Light", "fields": {"range": -1}}]})"),
         "bad.json: object 'A': component 'Light': field 'range' must be a number of at least 0"},
        {"huge number",
         Doc(R"({"name": "A", "components": [{"type": "Rigidbody", "fields": {"drag": 1e300}}]})"),
         "bad.json: object 'A': component 'Rigidbody': field 'drag' is a number too large to hold"},
        {"bool", Doc(R"({"name": "A", "components": [{"type": "BoxCollider", "fields": {"isTrigger": 1}}]})"),
         "bad.json: object 'A': component 'BoxCollider': field 'isTrigger' must be true or false"},
        {"text", Doc(R"({"name": "A", "components": [{"type": "Marker", "fields": {"label": 5}}]})"),
         "bad.json: object 'A': component 'Marker': field 'label' must be a text"},
        {"texts", Doc(R"({"name": "A", "components": [{"type": "Marker", "fields": {"notes": ["a", 1]}}]})"),
         "bad.json: object 'A': component 'Marker': field 'notes' must be a list of texts"},
        {"vector",
         Doc(R"({"name": "A", "components": [{"type": "BoxCollider", "fields": {"size": [1, "2", 3]}}]})"),
         "bad.json: object 'A': component 'BoxCollider': field 'size' must be a list of 3 numbers"},
        {"points",
         Doc(R"({"name": "A", "components": [{"type": "Marker", "fields": {"points": [[0, 0]]}}]})"),
         "bad.json: object 'A': component 'Marker': field 'points' must be a list of points, each a list of "
         "3 "
         "numbers"},
        {"colour", Doc(R"({"name": "A", "components": [{"type": "Light", "fields": {"color": "#FFFFFF"}}]})"),
         "bad.json: object 'A': component 'Light': field 'color' must be a colour written as 8 hexadecimal "
         "digits "
         "RRGGBBAA"},
        {"choice", Doc(R"({"name": "A", "components": [{"type": "Light", "fields": {"type": "Area"}}]})"),
         "bad.json: object 'A': component 'Light': field 'type' must be one of \"Directional\", \"Point\", "
         "\"Spot\""},
        {"no such object",
         Doc(R"({"name": "A", "components": [{"type": "Marker", "fields": {"target": "A/B"}}]})"),
         "bad.json: object 'A': component 'Marker': field 'target' names no object in this file: 'A/B'"},
        {"two such objects",
         Doc(R"({"name": "A"}, {"name": "A"}, {"name": "B", "components": [{"type": "Marker", "fields": {"target": "A"}}]})"),
         "bad.json: object 'B': component 'Marker': field 'target' names more than one object: 'A'"},
        {"no such component",
         Doc(R"({"name": "A", "components": [{"type": "Marker", "fields": {"lamp": "A"}}]})"),
         "bad.json: object 'A': component 'Marker': field 'lamp' needs an object with a Light: 'A' has none"},
        {"path", Doc(R"({"name": "A", "components": [{"type": "Marker", "fields": {"target": "/A"}}]})"),
         "bad.json: object 'A': component 'Marker': field 'target' must be the path of an object in this "
         "file"},
        {"asset",
         Doc(R"({"name": "A", "components": [{"type": "MeshRenderer", "fields": {"mesh": "Nowhere/Box"}}]})"),
         "bad.json: object 'A': component 'MeshRenderer': field 'mesh' names no resource: 'Nowhere/Box'"},
        {"asset kind",
         Doc(R"({"name": "A", "components": [{"type": "MeshRenderer", "fields": {"mesh": "SceneFileTest/Clip"}}]})"),
         "bad.json: object 'A': component 'MeshRenderer': field 'mesh' names a resource of another kind: "
         "'SceneFileTest/Clip'"},
        {"asset list",
         Doc(R"({"name": "A", "components": [{"type": "MeshRenderer", "fields": {"sharedMaterials": ["SceneFileTest/Box"]}}]})"),
         "bad.json: object 'A': component 'MeshRenderer': field 'sharedMaterials' names a resource of "
         "another kind: "
         "'SceneFileTest/Box'"},
        {"twice", Doc(R"({"name": "A", "layer": 1, "layer": 2})"),
         "bad.json: key 'layer' appears twice in one object"},
    };
    for (const BadCase& c : cases) {
        SceneFile file = SceneFile::Parse(c.text, "bad.json");
        EXPECT_FALSE(file.ok()) << c.what;
        // Comparing the whole list also catches a second message caused by the same fault, which
        // looking for the expected text alone would miss.
        EXPECT_EQ(file.errors(), std::vector<std::string>{c.error}) << c.what;
        // A file with errors must write as empty text, so that a damaged document is not passed on
        // as a complete one.
        EXPECT_EQ(file.Write(), "") << c.what;
    }

    // A tree 65 levels deep: the 64th level may not have children.
    std::string deep = R"({"name": "L"})";
    // Each round puts one more parent around the tree: one level to start with plus 64 rounds
    // makes 65, one more than the limit.
    for (int i = 0; i < 64; ++i) deep = R"({"name": "L", "children": [)" + deep + "]}";
    SceneFile tooDeep = SceneFile::Parse(Doc(deep), "bad.json");
    // The count must be checked with a fatal assertion, since the next line reads the first
    // element.
    ASSERT_EQ(tooDeep.errors().size(), 1u);
    EXPECT_NE(tooDeep.errors()[0].find("field 'children' nests objects deeper than 64 levels"),
              std::string::npos)
        << tooDeep.errors()[0];

    SceneFile broken = SceneFile::Parse(R"({"version": 1, "objects": [)", "bad.json");
    ASSERT_EQ(broken.errors().size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix. What follows the prefix is left open, because it describes the syntax error in
    // detail.
    EXPECT_EQ(broken.errors()[0].rfind("bad.json: is not valid JSON: ", 0), 0u) << broken.errors()[0];
    // A file that cannot be read must be reported through the same error list as a malformed one,
    // with the path in front.
    SceneFile missing = SceneFile::Read(engine.dir() + "/none.json");
    EXPECT_EQ(missing.errors(), std::vector<std::string>{engine.dir() + "/none.json: cannot be read"});
}

TEST_F(SceneFileTest, AFileWithFaultsBuildsNothingAndNamesEveryFault) {
    // The first object has no fault. It is there to show that faults elsewhere in the file keep it
    // from being built too.
    std::string text = Doc(R"({"name": "Good", "components": [{"type": "Light"}]},
        {"name": "Bad", "layer": -1, "components": [{"type": "Light", "fields": {"range": "far"}}],
         "children": [{"name": "Worse", "active": 0}]})");
    SceneFile file = SceneFile::Parse(text, "bad.json");
    // Parsing must go on after a fault. The errors follow the document: first Bad's own field,
    // then its component, then its child, which is named by its full path.
    EXPECT_EQ(file.errors(),
              (std::vector<std::string>{
                  "bad.json: object 'Bad': field 'layer' must be a whole number from 0 to 31",
                  "bad.json: object 'Bad': component 'Light': field 'range' must be a number of at "
                  "least 0",
                  "bad.json: object 'Bad/Worse': field 'active' must be true or false",
              }));
    // Must be in place before load, because the builder reports the errors to the log when the
    // scene is built.
    test::LogCapture log(LogType::Error);
    Scene& s = load("Broken", file);
    // The scene itself still loads under its name; it only stays without objects.
    EXPECT_EQ(s.name(), "Broken");
    EXPECT_TRUE(s.roots().empty());
    EXPECT_TRUE(log.has("bad.json: object 'Bad/Worse': field 'active' must be true or false"));
    EXPECT_TRUE(log.has("Scene file bad.json was not built"));
}

TEST_F(SceneFileTest, AnAssetGoneBeforeTheBuildStopsTheWholeBuild) {
    // The mesh has to exist while the file is parsed, so that Parse finds no fault and the problem
    // first appears at build time.
    Resources::Register("SceneFileTest/Temporary", Mesh::Box());
    SceneFile file = SceneFile::Parse(
        Doc(R"({"name": "Kept"}, {"name": "Shape", "components": [{"type": "MeshRenderer", "fields": {"mesh": "SceneFileTest/Temporary"}}]})"),
        "late.json");
    ASSERT_TRUE(file.ok()) << ::testing::PrintToString(file.errors());
    // Registering null under the name takes the resource away, so the build must look asset names
    // up again instead of relying on the check made by Parse.
    Resources::Register("SceneFileTest/Temporary", nullptr);
    test::LogCapture log(LogType::Error);
    Scene& s = load("Late", file);
    // Kept comes first in the file and uses no asset, so an empty scene shows that a failed build
    // leaves nothing behind, not even the objects ahead of the fault.
    EXPECT_TRUE(s.roots().empty());
    EXPECT_TRUE(
        log.has("late.json: object 'Shape': component 'MeshRenderer': field 'mesh' names no resource: "
                "'SceneFileTest/Temporary'"));
}

TEST_F(SceneFileTest, CaptureNamesWhatAFileCannotHold) {
    Scene& s = load("Mixed", SceneFile::Parse(Doc(R"({"name": "Room"})"), "mixed.json"));
    GameObject& room = *s.find("Room");
    // The first of three things a file cannot express. The other two are set on the marker below:
    // a target in another scene and a mesh without a resource name.
    room.add<Unregistered>();
    auto& marker = room.add("Post").add<Marker>();
    // The persistent scene is separate from the one being captured, so no path inside the captured
    // objects can lead to this object.
    GameObject& elsewhere = SceneManager::PersistentScene().add("Elsewhere");
    marker.target = elsewhere;
    marker.shape = Mesh::Box();  // made in code, not a resource

    SceneFile captured = SceneFile::Capture(s);
    // There is no source file here, so the messages start with the scene's name instead. Capture
    // must go on after each problem, so all three are listed, the parent's before the child's.
    EXPECT_EQ(captured.errors(), (std::vector<std::string>{
                                     "scene 'Mixed': object 'Room': component of type 'Unregistered' is not "
                                     "registered, so it cannot be "
                                     "written",
                                     "scene 'Mixed': object 'Room/Post': component 'Marker': field 'target' "
                                     "refers to an object outside "
                                     "the captured objects",
                                     "scene 'Mixed': object 'Room/Post': component 'Marker': field 'shape' "
                                     "holds an asset that is not a "
                                     "registered resource",
                                 }));
    // The rest of the scene could be written, but the outcome is all or nothing, as it is for a
    // file that fails to parse.
    EXPECT_EQ(captured.Write(), "");
}

TEST_F(SceneFileTest, RegistryTakesGameTypesAndRefusesClashes) {
    test::LogCapture log(LogType::Error);
    // The pointer is kept so that the lookup after the refused registration can be compared with
    // it: the same address shows that the entry was not replaced.
    const ComponentInfo* light = ComponentTypes::Find("Light");
    ASSERT_NE(light, nullptr);
    // The platform's own types are there before any game type.
    for (const char* name :
         {"MeshRenderer", "Camera", "Light", "BoxCollider", "Rigidbody", "WheelCollider", "AudioSource"})
        EXPECT_NE(ComponentTypes::Find(name), nullptr) << name;

    // The refused call must still return something that field() can be chained on, and the field
    // declared there must not end up on the real Light entry.
    ComponentTypes::Register<Unregistered>("Light").field("flag", &Unregistered::flag);
    EXPECT_EQ(ComponentTypes::Find("Light"), light);
    EXPECT_EQ(ComponentTypes::Find("Light")->field("flag"), nullptr);
    EXPECT_TRUE(log.has("Component type 'Light' was not registered: the name is taken by another type"));

    // SetUp has already registered this type as 'Marker', and a type may have only one name. With
    // two, Capture could not tell which one to write.
    ComponentTypes::Register<Marker>("Beacon");
    EXPECT_EQ(ComponentTypes::Find("Beacon"), nullptr);
    EXPECT_TRUE(
        log.has("Component type 'Beacon' was not registered: the type is registered already as 'Marker'"));

    // Registering the same type again under its name declares its fields afresh.
    size_t fields = ComponentTypes::Find("Marker")->fields.size();
    RegisterMarker();
    // If the second call appended fields instead of replacing them, the count would grow by the
    // eight that RegisterMarker declares.
    EXPECT_EQ(ComponentTypes::Find("Marker")->fields.size(), fields);
}

}  // namespace
