// A new player's way from launch to a bought and chosen car, through the automation console
// in this process, then a restart.
#include <gtest/gtest.h>

#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Scene.hpp"
#include "tests/garage/GarageFlow.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Plays scripted console commands one after another and compares each answer, going on after a
// mismatch so that one run shows every wrong step. The test runs the first visit, restarts the
// engine and runs the return visit against what was saved.
void PlayFlow(Engine& engine, const std::vector<test::FlowStep>& steps) {
    Automation console(engine);
    for (const auto& step : steps) EXPECT_EQ(console.Execute(step.command), step.answer) << step.command;
}

TEST(GarageFlow, NewPlayerBuysAndChoosesACarAndFindsItAfterARestart) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    test::FlowCars cars = test::PickFlowCars(cat);
    // PickFlowCars gives -1 when nothing fits, and FirstVisit would use that as an index, so both
    // positions are checked first.
    ASSERT_GE(cars.affordable, 1) << "the catalogue needs a car the starting coins buy";
    ASSERT_GE(cars.tooExpensive, 1) << "the catalogue needs a car dearer than the starting coins";

    Config::Set("network", "off");
    test::TestEngine engine;
    RegisterGameContent();
    SceneManager::LoadScene("GPGScene");
    engine->Step();
    {
        SCOPED_TRACE("first visit");
        PlayFlow(*engine, test::FirstVisit(cat));
    }

    // The purchase and the chosen car must survive this, because ReturnVisit reads them back.
    engine.restart();
    SceneManager::LoadScene("GPGScene");
    engine->Step();
    {
        SCOPED_TRACE("after a restart");
        PlayFlow(*engine, test::ReturnVisit(cat));
    }
    Config::Unset("network");
}

}  // namespace
