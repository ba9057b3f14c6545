// The turret assembly: which layouts it stacks into a working hierarchy, when it announces the
// finished turret, what it reports, and how a child turret is mounted on its carrier.

#include "support/HeadlessFixture.h"

#include "gunnery/Turret_Finishing_CS.h"
#include "platform/core/Component.h"

#include <string>
#include <vector>

using namespace platform;
using namespace Morvane::Drokka;

namespace {

/// Counts the announcements that reach its object.
class Assembly_Probe : public Component {
public:
    // Counters rather than flags, so that an announcement delivered twice shows up as 2.
    int completed = 0;
    int childTurret = 0;
    // Messages find their handler by these strings, so they must match the names the assembly
    // sends.
    static void describe(TypeInfo<Assembly_Probe>& t) {
        t.handler("Complete_Turret", &Assembly_Probe::Complete_Turret);
        t.handler("Set_ChildTurret", &Assembly_Probe::Set_ChildTurret);
    }
    void Complete_Turret() { ++completed; }
    void Set_ChildTurret() { ++childTurret; }
};
// Registration lets scene text create the probe by its type name, which part() relies on.
TANKS_REGISTER_COMPONENT(Assembly_Probe)

const char* const kError = "'Turret_Finishing_CS(Script)' could not change the hierarchy of the Turret. Tank";
const char* const kWarning = "Make sure the names of 'Turret_Base', 'Cannon_Base' and 'Barrel_Base'.";

// A part has no position of its own, so the parts start as siblings at the origin of their
// assembly.
std::string part(const std::string& name) {
    return R"({"name": ")" + name + R"(", "components": [{"type": "Assembly_Probe"}]})";
}

// The parts become children in the order given, which lets a case shuffle them. `fields` is
// spliced in directly after the component type, so it must be empty or start with a comma.
std::string assembly(const std::string& name, const std::vector<std::string>& parts, const std::string& fields = "",
                     const char* position = "[0, 1, 0]") {
    std::string children;
    for (const auto& p : parts) children += (children.empty() ? "" : ",") + part(p);
    return R"({"name": ")" + name + R"(", "position": )" + position +
           R"(, "components": [{"type": "Turret_Finishing_CS")" + fields + R"(}], "children": [)" + children + "]}";
}

class TurretAssembly : public testing_support::HeadlessFixture {
protected:
    // Takes one assembly, or several joined by commas, and places them below the body.
    void tank(const std::string& assemblies) {
        ASSERT_TRUE(loadSceneText(R"({"objects": [{"name": "Tank", "children": [{"name": "MainBody", "children": [)" +
                                  assemblies + "]}]}]}"));
        // The assembly works during these frames, so the tests look at the hierarchy only
        // afterwards.
        frames(2);
    }
    // Gives null when no object stands at the path as well as when it has no probe, so a part that
    // was not moved to its expected place reads as null.
    Assembly_Probe* probe(const std::string& path) {
        GameObject* o = scene().find("Tank/MainBody/" + path);
        return o ? o->getComponent<Assembly_Probe>() : nullptr;
    }
};

// `reported` and `completed` are separate expectations: a numbered layout with a fault is reported
// and still announced, while a single layout with a missing part is reported and not announced.
struct LayoutCase {
    const char* name;
    std::vector<std::string> parts;
    std::vector<std::string> builtPaths; // below the assembly object, after assembly
    bool reported;
    bool completed;
};

class Layouts : public TurretAssembly, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, BuildHierarchyAnnounceAndReport) {
    const LayoutCase& c = GetParam();
    tank(assembly("Turret", c.parts));
    // Finding the probe at its full path is the check of the hierarchy itself; the count then
    // shows whether the announcement reached it exactly once or not at all.
    for (const auto& path : c.builtPaths) {
        Assembly_Probe* p = probe("Turret/" + path);
        ASSERT_NE(p, nullptr) << path;
        EXPECT_EQ(p->completed, c.completed ? 1 : 0) << path;
    }
    // The error and the warning come as a pair, once for each faulty assembly.
    EXPECT_EQ(logs.count(LogLevel::Error, kError), c.reported ? 1 : 0);
    EXPECT_EQ(logs.count(LogLevel::Warning, kWarning), c.reported ? 1 : 0);
    // Holds for the faulty layouts too.
    EXPECT_EQ(scene().find("Tank/MainBody/Turret")->getComponent<Turret_Finishing_CS>(), nullptr)
        << "the assembly leaves once it has done its work";
}

// Single layouts missing their turret or cannon keep their parts side by side. In numbered layouts
// each barrel goes below the cannon with its number: a cannon without a barrel is accepted
// silently, while a barrel without a cannon, here number 7, stays directly below the assembly and
// is reported. A turret base alone counts as complete.
INSTANTIATE_TEST_SUITE_P(Turrets, Layouts, ::testing::Values(
    LayoutCase{"SingleBarrel", {"Barrel_Base", "Cannon_Base", "Turret_Base"},
               {"Turret_Base", "Turret_Base/Cannon_Base", "Turret_Base/Cannon_Base/Barrel_Base"}, false, true},
    LayoutCase{"SingleWithoutCannon", {"Turret_Base", "Barrel_Base"}, {"Turret_Base", "Barrel_Base"}, true, false},
    LayoutCase{"SingleWithoutTurret", {"Cannon_Base", "Barrel_Base"}, {"Cannon_Base", "Barrel_Base"}, true, false},
    LayoutCase{"ThreeBarrels",
               {"Barrel_Base_3", "Cannon_Base_1", "Barrel_Base_1", "Turret_Base", "Cannon_Base_3", "Cannon_Base_2",
                "Barrel_Base_2"},
               {"Turret_Base/Cannon_Base_1/Barrel_Base_1", "Turret_Base/Cannon_Base_2/Barrel_Base_2",
                "Turret_Base/Cannon_Base_3/Barrel_Base_3"},
               false, true},
    LayoutCase{"FourBarrels",
               {"Turret_Base", "Cannon_Base_1", "Barrel_Base_1", "Cannon_Base_2", "Barrel_Base_2", "Cannon_Base_3",
                "Barrel_Base_3", "Cannon_Base_4", "Barrel_Base_4"},
               {"Turret_Base/Cannon_Base_1/Barrel_Base_1", "Turret_Base/Cannon_Base_4/Barrel_Base_4"}, false, true},
    LayoutCase{"TurretOnly", {"Turret_Base"}, {"Turret_Base"}, false, true},
    LayoutCase{"NumberedCannonWithoutBarrel",
               {"Turret_Base", "Cannon_Base_1", "Barrel_Base_1", "Cannon_Base_2", "Barrel_Base_2", "Cannon_Base_3"},
               {"Turret_Base/Cannon_Base_2/Barrel_Base_2", "Turret_Base/Cannon_Base_3"}, false, true},
    LayoutCase{"MultiWithoutTurret", {"Cannon_Base_1", "Barrel_Base_1", "Cannon_Base_2", "Barrel_Base_2"},
               {"Cannon_Base_1", "Barrel_Base_2"}, true, true},
    LayoutCase{"MultiWithStrayBarrel", {"Turret_Base", "Cannon_Base_1", "Barrel_Base_1", "Barrel_Base_7"},
               {"Turret_Base/Cannon_Base_1/Barrel_Base_1", "Barrel_Base_7"}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TurretAssembly, ChildTurretRidesOnItsCarrier) {
    // Both assemblies start as siblings below the body, and the child names the carrier's assembly
    // object, not its turret base.
    tank(assembly("Turret", {"Turret_Base", "Cannon_Base", "Barrel_Base"}) + "," +
         assembly("Top", {"Turret_Base", "Cannon_Base", "Barrel_Base"},
                  R"(, "Child_Flag": true, "Parent_Transform": "Tank/MainBody/Turret")", "[0.5, 2, -0.5]"));
    GameObject* top = scene().find("Tank/MainBody/Turret/Turret_Base/Top");
    ASSERT_NE(top, nullptr) << "the child assembly hangs below the carrier's turret base";
    EXPECT_EQ(top->getComponent<Turret_Finishing_CS>(), nullptr);
    // The tank stands at the origin, so the position given in the scene text is also the world
    // position. It must survive the change of parent.
    EXPECT_NEAR(glm::length(top->transform().position() - Vec3(0.5f, 2, -0.5f)), 0.0f, 1e-5f) << "world pose kept";
    // The child's parts now hang below the carrier, so a count of 1 also shows that the carrier's
    // own announcement did not reach them as a second one.
    EXPECT_EQ(probe("Turret/Turret_Base/Top/Turret_Base")->completed, 1);
    EXPECT_EQ(probe("Turret/Turret_Base/Top/Turret_Base/Cannon_Base")->childTurret, 1);
    EXPECT_EQ(probe("Turret/Turret_Base")->childTurret, 0) << "the carrier is no child turret";
    EXPECT_EQ(logs.count(LogLevel::Error), 0);

    // Turning the carrier carries the child turret round with it.
    scene().find("Tank/MainBody/Turret/Turret_Base")->transform().setLocalEulerAngles(Vec3(0, 90, 0));
    // The carrier turns about the vertical axis through the origin: a yaw of 90 degrees takes x =
    // 0.5, z = -0.5 to x = -0.5, z = -0.5 and leaves the height at 2.
    EXPECT_NEAR(glm::length(top->transform().position() - Vec3(-0.5f, 2, -0.5f)), 0.0f, 1e-4f);
}

TEST_F(TurretAssembly, ChildTurretWithoutCarrierStaysAndSaysSo) {
    // The child flag is set and no carrier is named.
    tank(assembly("Top", {"Turret_Base", "Cannon_Base", "Barrel_Base"}, R"(, "Child_Flag": true)"));
    GameObject* top = scene().find("Tank/MainBody/Top");
    ASSERT_NE(top, nullptr) << "it stays where it was placed";
    EXPECT_EQ(top->getComponent<Turret_Finishing_CS>(), nullptr);
    // The parts are still stacked and still told that they belong to a child turret; only the
    // mounting is left out.
    EXPECT_EQ(probe("Top/Turret_Base/Cannon_Base")->childTurret, 1);
    EXPECT_EQ(logs.count(LogLevel::Error, "'Parent_Transform' for the Child Turret is not assigned in Tank"), 1);
}

} // namespace
