#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kits/Analytics.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Json.hpp"
#include "platform/files/Device.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class AnalyticsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::MakeTempDir("analytics");
        Device::SetDataPath(dir);
        Config::Reset();
        Analytics::Clear();
    }
    void TearDown() override {
        Analytics::Clear();
        Config::Reset();
        Device::SetDataPath("");
        std::filesystem::remove_all(dir);
    }
    std::vector<Json> fileLines() const {
        std::vector<Json> out;
        std::ifstream in(dir + "/analytics.log");
        for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
        return out;
    }
    std::string dir;
};

TEST_F(AnalyticsTest, EventsAreKeptAndAppendedAsJsonLines) {
    Analytics::ProgressionEvent(ProgressionStatus::Start, "CarShopLevel");
    Analytics::ProgressionEvent(ProgressionStatus::Fail, "BarLevel");
    Analytics::ProgressionEvent(ProgressionStatus::Complete, "ParkingLevel");
    Analytics::ErrorEvent(ErrorSeverity::Warning, "Save snapshot: RimsData 3");
    Analytics::DesignEvent("GiftCode");
    Analytics::DesignEvent("Coins", 250);

    auto rec = Analytics::Recorded();
    ASSERT_EQ(rec.size(), 6u);
    EXPECT_EQ(rec[0].kind, "progression");
    EXPECT_EQ(rec[0].detail, "Start");
    EXPECT_EQ(rec[1].detail, "Fail");
    EXPECT_EQ(rec[2].name, "ParkingLevel");
    EXPECT_EQ(rec[3].kind, "error");
    EXPECT_EQ(rec[3].detail, "Warning");
    EXPECT_EQ(rec[3].name, "Save snapshot: RimsData 3");
    EXPECT_FALSE(rec[4].hasValue);
    EXPECT_TRUE(rec[5].hasValue);
    EXPECT_DOUBLE_EQ(rec[5].value, 250);

    auto lines = fileLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]["kind"], "progression");
    EXPECT_EQ(lines[0]["status"], "Start");
    EXPECT_EQ(lines[0]["name"], "CarShopLevel");
    EXPECT_EQ(lines[3]["severity"], "Warning");
    EXPECT_EQ(lines[5]["value"], 250);
    EXPECT_GT(lines[5]["time"].get<double>(), 1.6e9);

    Analytics::Clear();
    EXPECT_TRUE(Analytics::Recorded().empty());
    Analytics::DesignEvent("After");
    EXPECT_EQ(fileLines().size(), 7u);  // the file keeps everything
}

TEST_F(AnalyticsTest, MalformedTextStillMakesALine) {
    Analytics::ErrorEvent(ErrorSeverity::Error, std::string("bad \xff byte \"quoted\"\nnext"));
    auto lines = fileLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0]["name"].get<std::string>().find("quoted"), std::string::npos);
}

TEST_F(AnalyticsTest, FileCanBeTurnedOff) {
    Config::Set("analytics_log", "off");
    Analytics::DesignEvent("Quiet");
    EXPECT_EQ(Analytics::Recorded().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/analytics.log"));
}

}  // namespace
