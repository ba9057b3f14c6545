// Scene and template files: what is refused and why, references, templates and the state dump.

#include "support/HeadlessFixture.h"

#include "platform/core/BasicComponents.h"
#include "platform/core/Component.h"
#include "platform/core/ObjectCopy.h"
#include "platform/replay/StateHash.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace platform;

namespace {

// Feeds scene and template JSON to the content library and checks what comes out: a filled-in
// error with no result when the input is refused, or live objects in the fixture's scene when it
// is accepted. Holder is the component that the JSON fills, with fields of many kinds, so that one
// type exercises number, text, vector, colour, reference and list reading. Text goes through the
// parser alone or through the fixture's scene loader. The template tests write real files to a
// temporary folder named after the process id, and delete it at their end.
class Holder : public Component {
public:
    // The state dump test leaves Count out of its file and expects 3 back, so this default and
    // that check must change together.
    int Count = 3;
    float Rate = 1.5f;
    bool Flag = false;
    std::string Label = "x";
    PooledString Sound = "sounds/none.wav";
    Vec3 Offset{0, 0, 0};
    Color Tint;
    Quat Turn{1, 0, 0, 0};
    Ref<GameObject> Target;
    // In a file this is written as the path of an object, and the loader then takes the Spinner on
    // that object. A path to an object without one is refused.
    Ref<Spinner> Spin;
    std::vector<float> Steps;
    std::vector<Ref<GameObject>> Points;

    // The names given here are the keys that the JSON uses and that the state dump writes. A key
    // not listed is an error, as the misspelt Cuont case shows, so renaming one means changing the
    // JSON in these tests too.
    static void describe(TypeInfo<Holder>& t) {
        t.field("Count", &Holder::Count);
        t.field("Rate", &Holder::Rate);
        t.field("Flag", &Holder::Flag);
        t.field("Label", &Holder::Label);
        t.field("Sound", &Holder::Sound);
        t.field("Offset", &Holder::Offset);
        t.field("Tint", &Holder::Tint);
        t.field("Turn", &Holder::Turn);
        t.field("Target", &Holder::Target);
        t.field("Spin", &Holder::Spin);
        t.field("Steps", &Holder::Steps);
        t.field("Points", &Holder::Points);
    }
};
TANKS_REGISTER_COMPONENT(Holder)

struct BadCase {
    const char* name;
    const char* text;
    // This and the reason are searched for as parts of the error's texts, so the wording around
    // them may change. The field is compared whole.
    const char* where;  // expected in the position
    const char* field;  // expected field
    const char* reason; // expected in the reason
};

class ContentFiles : public testing_support::HeadlessFixture {};

TEST_F(ContentFiles, BadFilesAreRefusedWithPositionFieldAndReason) {
    const BadCase cases[] = {
        {"syntax", "{\n  \"objects\": [\n    {\"name\": \"A\",}\n  ]\n}", "line 3", "", "syntax error"},
        {"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
         "/objects/0/components/0/type", "type", "unknown component type 'Nope'"},
        {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "Cuont": 1}]}]})",
         "/objects/0/components/0/Cuont", "Cuont", "has no field 'Cuont'"},
        {"wrong type", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "Count": "three"}]}]})",
         "/objects/0/components/0/Count", "Count", "expected an integer"},
        {"number for a pooled text", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "Sound": 3}]}]})",
         "/objects/0/components/0/Sound", "Sound", "expected a text"},
        {"fraction for int", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "Count": 1.5}]}]})",
         "/objects/0/components/0/Count", "Count", "expected an integer"},
        {"short vector", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "Offset": [1, 2]}]}]})",
         "/objects/0/components/0/Offset", "Offset", "3 numbers"},
        {"broken reference", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "Target": "A/Nowhere"}]}]})",
         "/objects/0/components/0/Target", "Target", "names no object"},
        {"reference without the component",
         R"({"objects": [{"name": "A", "components": [{"type": "Holder", "Spin": "A"}]}]})",
         "/objects/0/components/0/Spin", "Spin", "has no component 'Spinner'"},
        {"bad list element", R"({"objects": [{"name": "A", "components": [{"type": "Holder", "Steps": [1, true]}]}]})",
         "/objects/0/components/0/Steps/1", "Steps", "expected a number"},
        {"unknown object field", R"({"objects": [{"name": "A", "colour": 1}]})", "/objects/0/colour", "colour",
         "unknown object field"},
        {"layer out of range", R"({"objects": [{"name": "A", "layer": 32}]})", "/objects/0/layer", "layer", "0 to 31"},
        {"nameless object", R"({"objects": [{"layer": 1}]})", "/objects/0", "name", "needs a name"},
        {"not an object", R"([1, 2])", "", "", "one JSON object"},
    };
    for (const BadCase& c : cases) {
        // A new error for each case, so that nothing left from the case before can satisfy the
        // checks.
        ContentError e;
        EXPECT_EQ(ContentLibrary::parseText(c.text, "bad.json", false, e), nullptr) << c.name;
        EXPECT_EQ(e.file, "bad.json") << c.name;
        EXPECT_NE(e.where.find(c.where), std::string::npos) << c.name << ": " << e.message();
        EXPECT_EQ(e.field, c.field) << c.name << ": " << e.message();
        EXPECT_NE(e.reason.find(c.reason), std::string::npos) << c.name << ": " << e.message();
    }
}

TEST_F(ContentFiles, FieldsOfEveryKindAndReferencesByPath) {
    // References are written in several ways here: "../Wheel" climbs from Gun to its parent and
    // down again, "Root/Wheel" and "/Root" start at the top of the scene, and "." is the object
    // that holds the component. Infinities are written as texts because JSON has no number for
    // them.
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Root", "position": [1, 2, 3], "rotation": [0, 90, 0], "children": [
            {"name": "Wheel", "components": [{"type": "Spinner", "Speed": 10}]},
            {"name": "Gun", "components": [{"type": "Holder", "Count": 7, "Rate": "inf", "Flag": true,
                "Label": "hello", "Offset": [1, 2, 3], "Tint": "#ff000080", "Turn": [0, 45, 0],
                "Target": "../Wheel", "Spin": "Root/Wheel", "Steps": [0.5, "-inf"],
                "Points": ["/Root", ".", null]}]}]}]})"));
    auto* h = scene().find("Root/Gun")->getComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Count, 7);
    EXPECT_EQ(h->Rate, kInfinity);
    EXPECT_TRUE(h->Flag);
    EXPECT_EQ(h->Label, "hello");
    EXPECT_EQ(h->Offset, Vec3(1, 2, 3));
    // The last two hex digits are the alpha: 80 is 128 of 255, about 0.502.
    EXPECT_NEAR(h->Tint.a, 128.0f / 255.0f, 1e-6);
    // Three numbers for a rotation are read as Euler angles in degrees. The trip through a
    // quaternion rounds, hence the tolerance.
    EXPECT_NEAR(toEuler(h->Turn).y, 45.0f, 1e-3);
    EXPECT_EQ(h->Target.get(), scene().find("Root/Wheel"));
    EXPECT_EQ(h->Spin.get(), scene().find("Root/Wheel")->getComponent<Spinner>());
    EXPECT_EQ(h->Steps, (std::vector<float>{0.5f, -kInfinity}));
    ASSERT_EQ(h->Points.size(), 3u);
    EXPECT_EQ(h->Points[0].get(), scene().find("Root"));
    EXPECT_EQ(h->Points[1].get(), &h->gameObject());
    // A null in a list keeps its place as an absent reference, so the list still has three
    // entries.
    EXPECT_FALSE(h->Points[2]);
    // Fields left out keep the defaults of a new component.
    EXPECT_EQ(scene().find("Root/Wheel")->getComponent<Spinner>()->Axis, Vec3(0, 1, 0));
}

// A text kept in pooled storage is a text like any other to the loader, a copy of its object, the
// state dump and the state hash; one longer than a string holds in place shows it is not cut.
TEST_F(ContentFiles, PooledTextsLoadCopyDumpAndHashLikeTexts) {
    const std::string sound = "sounds/a/path/longer/than/any/short/text.wav";
    ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Gun", "components": [{"type": "Holder", "Sound": ")" + sound +
                              R"("}]}]})"));
    GameObject& gun = *scene().find("Gun");
    auto* h = gun.getComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string_view(h->Sound), sound);

    GameObject& copy = copyObject(gun, nullptr);
    EXPECT_EQ(std::string_view(copy.getComponent<Holder>()->Sound), sound);

    const auto dump = nlohmann::json::parse(ContentLibrary::dumpState(scene()));
    EXPECT_EQ(dump["objects"][0]["components"][0]["fields"]["Sound"], sound);

    const uint64_t before = hashState(scene()).total;
    // Only the last character changes, so a hash that covered just the start of the text would
    // miss it. Putting the text back must restore the old hash, which shows that it depends on the
    // content and not on where the text is stored.
    h->Sound.back() = 'x';
    EXPECT_NE(hashState(scene()).total, before);
    h->Sound = sound;
    EXPECT_EQ(hashState(scene()).total, before);
}

TEST_F(ContentFiles, TemplatesInstantiateAtAPoseAndStayInsideTheContentFolder) {
    const auto dir = std::filesystem::temp_directory_path() / ("tanks-content-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "templates");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the library reads it. The position 9, 9, 9 differs from both poses used below, so it
    // would show if it won.
    std::ofstream(dir / "templates" / "box.json")
        << R"({"template": {"name": "Box", "position": [9, 9, 9], "children": [
              {"name": "Lid", "position": [0, 1, 0], "components": [{"type": "Holder", "Target": "Box"}]}]}})";
    // A valid template that really exists, so refusing it can only be about where it lies.
    std::ofstream(dir / "outside.json") << R"({"template": {"name": "Out"}})";
    ContentLibrary lib(dir / "templates");

    GameObject* a = lib.instantiate(scene(), "box", {5, 0, 0}, fromEuler(0, 90, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->transform().position(), Vec3(5, 0, 0)) << "the pose given wins over the template's own";
    GameObject* lid = scene().find("Box/Lid");
    ASSERT_NE(lid, nullptr);
    // Lid sits 1 above Box, and a turn about the vertical axis leaves that height unchanged.
    EXPECT_NEAR(lid->transform().position().y, 1.0f, 1e-5);
    EXPECT_EQ(lid->getComponent<Holder>()->Target.get(), a) << "references point into the new instance";
    // The second Box hangs below the first and has the same name. Its Lid must still point to its
    // own Box, which a search by name from the top of the scene would not give.
    GameObject* b = lib.instantiate(scene(), "box.json", {0, 0, 0}, identityQuat(), a);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->parent(), a);
    EXPECT_EQ(b->transform().find("Lid")->gameObject().getComponent<Holder>()->Target.get(), b);

    std::string why;
    for (const char* path : {"../outside", "/etc/passwd", "missing", ""}) {
        EXPECT_FALSE(lib.resolve(path, &why)) << path;
        EXPECT_FALSE(why.empty()) << path;
    }
    // A link inside the folder that leads out of it is refused too.
    std::filesystem::create_symlink(dir / "outside.json", dir / "templates" / "link.json");
    EXPECT_FALSE(lib.resolve("link", &why));
    EXPECT_NE(why.find("leads out"), std::string::npos) << why;
    EXPECT_EQ(lib.instantiate(scene(), "../outside", {}, identityQuat()), nullptr);
    EXPECT_TRUE(logs.contains(LogLevel::Error, "leaves the content folder"));
    std::filesystem::remove_all(dir);
}

TEST_F(ContentFiles, SceneFilesHoldTemplateInstancesWithOverrides) {
    const auto dir = std::filesystem::temp_directory_path() / ("tanks-nested-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "templates");
    // Target starts with the template's own root name, Tank. The instances below are called Tank_1
    // to Tank_3, so the path must be resolved within the template and not by the names in the
    // scene.
    std::ofstream(dir / "templates" / "tank.json")
        << R"({"template": {"name": "Tank", "children": [
              {"name": "Body", "components": [{"type": "Holder", "Target": "Tank/Body", "Count": 1}]}]}})";
    // The root of this template is an instance of the same file, which would never end if it were
    // followed.
    std::ofstream(dir / "templates" / "loop.json") << R"({"template": {"name": "Loop", "template": "templates/loop"}})";
    ContentLibrary lib(dir);
    ContentError e;
    // The library is passed along so that parsing can read the templates. Overrides are keyed by
    // object path below the instance's root, then component type, then field.
    auto parsed = ContentLibrary::parseText(R"({"objects": [
        {"name": "Tank_1", "template": "templates/tank", "position": [5, 0, 0]},
        {"name": "Tank_2", "template": "templates/tank", "tag": "Player",
         "overrides": {"Body": {"Holder": {"Count": 9}}},
         "children": [{"name": "Extra"}]},
        {"name": "Tank_3", "template": "templates/tank", "overrides": {"Body": {"Holder": {"Target": "Tank_1/Body"}}}}]})",
        "scene.json", false, e, &lib);
    ASSERT_NE(parsed, nullptr) << e.message();
    engine.newEmptyScene();
    lib.buildScene(scene(), *parsed);
    GameObject* body1 = scene().find("Tank_1/Body");
    GameObject* body2 = scene().find("Tank_2/Body");
    ASSERT_TRUE(body1 && body2);
    EXPECT_EQ(scene().find("Tank_1")->transform().position(), Vec3(5, 0, 0));
    EXPECT_EQ(body1->getComponent<Holder>()->Target.get(), body1) << "template paths stay inside the instance";
    EXPECT_EQ(body2->getComponent<Holder>()->Target.get(), body2);
    // Tank_2 overrides Count with 9. The 1 here shows that an override touches its own instance
    // and not the template that they share.
    EXPECT_EQ(body1->getComponent<Holder>()->Count, 1);
    EXPECT_EQ(body2->getComponent<Holder>()->Count, 9);
    EXPECT_EQ(scene().find("Tank_2")->tag(), "Player");
    EXPECT_NE(scene().find("Tank_2/Extra"), nullptr);
    EXPECT_EQ(scene().find("Tank_3/Body")->getComponent<Holder>()->Target.get(), body1)
        << "a path in an override is one of the file that holds the instance";

    // Each of these fails while parsing, before anything is built. The error must come from
    // following the template, since the scene text alone is well formed.
    struct { const char* text; const char* reason; } bad[] = {
        {R"({"objects": [{"name": "A", "template": "templates/loop"}]})", "holds itself"},
        {R"({"objects": [{"name": "A", "template": "templates/missing"}]})", "names no file"},
        {R"({"objects": [{"name": "A", "template": "templates/tank", "overrides": {"Hull": {"Holder": {}}}}]})",
         "has no object 'Hull'"},
        {R"({"objects": [{"name": "A", "template": "templates/tank", "overrides": {"Body": {"Holder": {"Cnt": 1}}}}]})",
         "has no field 'Cnt'"},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(ContentLibrary::parseText(b.text, "scene.json", false, e, &lib), nullptr) << b.text;
        EXPECT_NE(e.message().find(b.reason), std::string::npos) << e.message();
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ContentFiles, StateDumpShowsObjectsComponentsAndFields) {
    ASSERT_TRUE(loadSceneText(R"({"objects": [
        {"name": "Root", "tag": "Player", "layer": 11, "position": [1, 2, 3], "rotation": [0, -90, 0],
         "children": [{"name": "Gun", "components": [{"type": "Holder", "enabled": false, "Target": "Root"}]}]}]})"));
    const auto dump = nlohmann::json::parse(ContentLibrary::dumpState(scene()));
    // The dump is a flat list with the parent before its child. The tree shows only in the paths.
    ASSERT_EQ(dump["objects"].size(), 2u);
    const auto& root = dump["objects"][0];
    EXPECT_EQ(root["path"], "Root");
    EXPECT_EQ(root["tag"], "Player");
    EXPECT_EQ(root["layer"], 11);
    EXPECT_EQ(root["active"], true);
    // The file says -90, which reads back as 360 - 90 = 270.
    EXPECT_NEAR(root["euler"][1].get<float>(), 270.0f, 1e-3) << "read-back angles lie in [0, 360)";
    const auto& gun = dump["objects"][1];
    EXPECT_EQ(gun["path"], "Root/Gun");
    // Gun has no position in the file, so it sits at its parent's place. The 1 is Root's x, which
    // shows that the dump gives world positions.
    EXPECT_NEAR(gun["position"][0].get<float>(), 1.0f, 1e-5);
    const auto& holder = gun["components"][0];
    EXPECT_EQ(holder["type"], "Holder");
    EXPECT_EQ(holder["enabled"], false);
    EXPECT_EQ(holder["fields"]["Count"], 3);
    // A reference is written as a path from the top with a leading slash, even though the file
    // said "Root". One that is not set becomes null.
    EXPECT_EQ(holder["fields"]["Target"], "/Root");
    EXPECT_TRUE(holder["fields"]["Spin"].is_null());
}

} // namespace
