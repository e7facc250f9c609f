// The update check's endpoint answers what the service's settings offer.
#include <gtest/gtest.h>

#include "tests/server/ServerHarness.hpp"

namespace kavrel::test {
namespace {

TEST(UpdateEndpoint, AnswersTheConfiguredVersionOrNothing) {
    ServerProcess offering({{"KAVREL_SERVER_UPDATE_VERSION", "2.4"},
                            {"KAVREL_SERVER_UPDATE_FORCE", "true"},
                            {"KAVREL_SERVER_UPDATE_NOTES", "ماشین‌های تازه"}});
    Reply r =
        offering.NewClient()->PostRaw("/kavrel/gameupdate.php", "", "application/x-www-form-urlencoded");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"gameVersion":"2.4","forceUpdate":1,"changeLogs":"ماشین‌های تازه"})");
    EXPECT_EQ(offering.NewClient()->Get("/kavrel/gameupdate.php").status, 405);

    ServerProcess quiet;
    r = quiet.NewClient()->PostRaw("/kavrel/gameupdate.php", "", "application/x-www-form-urlencoded");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
}

}  // namespace
}  // namespace kavrel::test
