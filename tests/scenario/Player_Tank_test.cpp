// What a search below the current tank found may be used again only while nothing that could change
// its answer happened in the scene.

#include "scenario/Player_Tank.h"

#include "platform/render/Light.h"
#include "support/HeadlessFixture.h"

#include <functional>
#include <string>

using namespace platform;
using Morvane::Drokka::Kept_Search;

namespace {

class KeptSearch : public testing_support::HeadlessFixture {};

TEST_F(KeptSearch, IsFreshUntilTheSceneChangesInAnyWayASearchBelowCouldSee) {
    GameObject& tank = scene().createObject("Tank");
    GameObject& turret = scene().createObject("Turret", &tank);
    GameObject& gun = scene().createObject("Gun", &turret);
    GameObject& other = scene().createObject("Other");
    // The changes run in this order and lean on one another: the Light removed is the one added
    // just before, the gun goes back after moving out, and the hatch must exist before it is
    // removed.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a component added below", [&] { gun.addComponent<Light>(); }},
        {"a component removed", [&] { scene().removeImmediate(*gun.getComponent<Light>()); }},
        {"an object hidden", [&] { turret.setActive(false); }},
        {"an object shown", [&] { turret.setActive(true); }},
        {"an object moved out", [&] { gun.transform().setParent(&other.transform()); }},
        {"an object moved in", [&] { gun.transform().setParent(&turret.transform()); }},
        {"siblings reordered", [&] { scene().createObject("Hatch", &tank).transform().setSiblingIndex(0); }},
        {"an object removed", [&] { scene().removeImmediate(*scene().find("Tank/Hatch")); }},
        {"an object made elsewhere", [&] { scene().createObject("Shell"); }},
    };
    Kept_Search search;
    EXPECT_FALSE(search.fresh(&tank)) << "the first search";
    EXPECT_TRUE(search.fresh(&tank));
    // The call to fresh both answers and takes note of the current state, so each change must give
    // exactly one false; the second call then finds nothing new and returns true.
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_FALSE(search.fresh(&tank)) << what;
        EXPECT_TRUE(search.fresh(&tank)) << "after " << what;
    }
    // Renaming and retagging do not change what a search below finds.
    turret.setName("Top");
    turret.setTag("Player");
    EXPECT_TRUE(search.fresh(&tank));
    // Only the last object asked about is remembered: asking for other replaces tank, and null
    // counts as a value like the rest, false at first and true when asked again.
    EXPECT_FALSE(search.fresh(&other)) << "another object";
    EXPECT_FALSE(search.fresh(nullptr)) << "no tank";
    EXPECT_TRUE(search.fresh(nullptr));
}

} // namespace
