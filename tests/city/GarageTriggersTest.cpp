// The covered garage of the city: its repair point mends the player's car, and under its roof
// the rain the player carries stops; nothing happens for a body that is not the player's.
#include <gtest/gtest.h>

#include "city/GarageTriggers.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "tests/city/CityFixture.hpp"

using namespace kavrel;

namespace {

using GarageTriggersTest = test::CityTest;

TEST_F(GarageTriggersTest, RepairAndShelterForThePlayerOnly) {
    OpenCity();
    CarController& car = *car_();
    Collider* body = car.object().getInChildren<Collider>(true);
    ASSERT_TRUE(body);
    auto& rain = car.object().add("RainFall").add<ParticleSystem>();
    rain.Play();
    Scene& s = *SceneManager::GetActiveScene();
    auto& stranger = s.add("Stranger").add<BoxCollider>();

    auto* repair = Obj("RepairPoint").get<GarageTrigger>();
    auto* roof = Obj("CoveredGarage").get<TriggerGarage>();
    ASSERT_TRUE(repair && roof);
    car.damage = 40;
    repair->OnTriggerEnter(stranger);
    EXPECT_FLOAT_EQ(car.damage, 40);
    repair->OnTriggerEnter(*body);
    EXPECT_FLOAT_EQ(car.damage, 0);

    roof->OnTriggerEnter(stranger);
    EXPECT_TRUE(rain.isEmitting());
    roof->OnTriggerEnter(*body);
    EXPECT_FALSE(rain.isEmitting());
    roof->OnTriggerExit(*body);
    EXPECT_TRUE(rain.isEmitting());
}

}  // namespace
