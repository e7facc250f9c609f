// The house ads: creatives made and removed by the operators' command, served for the
// placements of the settings in turn, and everything outside those rules refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/AdService.hpp"

namespace kavrel::test {
namespace {

std::string Add(const std::string& id, const std::string& image, const std::string& more = "") {
    return "add " + id + " --image " + image + " --headline " + ShellQuote("جشنواره") + " --action " +
           ShellQuote("بیشتر") + " --click https://example.com/" + id + " " + more;
}

TEST(HouseAds, CreativesAreServedInTurnForTheirPlacementsWithTheirPictures) {
    AdService ads(3, "coin=rewarded, native=native, diamond=rewarded");
    std::string pic = ads.Picture("a.png", 40, 20);
    ASSERT_EQ(ads.Command(Add("spring", pic)), 0);
    ASSERT_EQ(ads.Command(Add("summer", pic)), 0);
    ASSERT_EQ(ads.Command(Add("onlycoin", pic, "--placements coin")), 0);
    auto client = ads.server.NewClient();

    std::map<std::string, int> seen;
    for (int i = 0; i < 6; ++i) {
        Reply r = client->Get("/ads/placement/coin");
        ASSERT_EQ(r.status, 200) << r.body;
        auto j = nlohmann::json::parse(r.body);
        EXPECT_EQ(j["kind"], "rewarded");
        EXPECT_EQ(j["seconds"], 3);
        EXPECT_EQ(j["headline"], "جشنواره");
        EXPECT_EQ(j["callToAction"], "بیشتر");
        std::string id = j["id"];
        EXPECT_EQ(j["click"], "https://example.com/" + id);
        EXPECT_EQ(j["image"], "/ads/image/" + id);
        ++seen[id];
    }
    EXPECT_EQ(seen, (std::map<std::string, int>{{"onlycoin", 2}, {"spring", 2}, {"summer", 2}}));
    // A creative meant for one placement is never served for another.
    for (int i = 0; i < 4; ++i) {
        auto j = nlohmann::json::parse(client->Get("/ads/placement/native").body);
        EXPECT_EQ(j["kind"], "native");
        EXPECT_NE(j["id"], "onlycoin");
    }
    Reply image = client->Get("/ads/image/spring");
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.body, ReadText(pic));

    // Removed, it is gone from both routes; with none left a placement has no fill.
    ASSERT_EQ(ads.Command("remove onlycoin"), 0);
    EXPECT_EQ(client->Get("/ads/image/onlycoin").status, 404);
    EXPECT_EQ(ads.Command("remove onlycoin"), 1);
    ASSERT_EQ(ads.Command("remove spring"), 0);
    ASSERT_EQ(ads.Command("remove summer"), 0);
    Reply empty = client->Get("/ads/placement/coin");
    EXPECT_EQ(empty.status, 404);
    EXPECT_EQ(empty.body, "no fill\n");
}

TEST(HouseAds, TheCommandAndTheRoutesRefuseWhatIsNotAllowed) {
    AdService ads(5, "coin=rewarded");
    std::string pic = ads.Picture("ok.png");
    std::string wide = ads.Picture("wide.png", 2049, 2);
    std::string text = (ads.dir.path() / "not.png").string();
    WriteText(text, "GIF89a not a picture");
    struct Refused {
        std::string args;
    };
    for (const Refused& c :
         {Refused{Add("wide", wide)}, Refused{Add("text", text)}, Refused{Add("../up", pic)},
          Refused{Add("a.b", pic)},
          Refused{"add plain --image " + pic + " --headline h --action a --click http://example.com"},
          Refused{"add nolink --image " + pic + " --headline h --action a"},
          Refused{"add js --image " + pic + " --headline h --action a --click javascript:alert(1)"},
          Refused{Add("badplace", pic, "--placements coin,../x")}, Refused{Add("extra", pic, "--color red")},
          Refused{"list extra"}, Refused{"remove ../x"}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(ads.Command(c.args), 2);
    }
    ASSERT_EQ(ads.Command(Add("fine", pic)), 0);
    auto client = ads.server.NewClient();
    for (const char* path : {"/ads/placement/native", "/ads/placement/..%2Fcoin", "/ads/placement/",
                             "/ads/image/..%2Ffine", "/ads/image/fine.json", "/ads/other"})
        EXPECT_EQ(client->Get(path).status, 404) << path;
    EXPECT_EQ(client->Get("/ads/placement/coin").status, 200);
    EXPECT_EQ(client->PostRaw("/ads/placement/coin", "", "text/plain").status, 405);
}

}  // namespace
}  // namespace kavrel::test
