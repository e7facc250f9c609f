// The snapshot's JSON form: what the cloud copy holds, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "playerdata/SaveSnapshot.hpp"

using namespace kavrel;

namespace {

// The exact JSON of a new CarData. Its numbers and flags sit at their defaults and are left out,
// while its nine strings are written even when empty.
constexpr const char* kDefaultCarJson =
    R"({"IranianPelak":"","BodyColor":"","GlassColor":"","InteriorColor":"","FrontLightColor":"",)"
    R"("FlusherLightColor":"","Stickers":"0,0,0,0,0,0,0,0,0,0","Emojies":"0,0,0,0,0,0","CustomData":"0:0:0:0:0"})";

// One snapshot that holds the less usual forms: NaN, negative numbers, an empty string inside a
// list, null records and an empty array. Three tests share it, and the literal in
// WritesMembersInOrderLeavingDefaultsOut spells out its JSON, so a value changed here must be
// changed there too.
MyGameData SmallSnapshot() {
    MyGameData d;
    d.Coins = 1200;
    d.GiftsUsed = std::vector<std::string>{"NOWRUZ", ""};
    d.GiftUsedNumber = 2;
    d.InstagramGift = true;
    d.GameTraffic = 1;
    d.LastCarSelected = -1;
    d.SaveTime = "12/17/2026 23:54:07";
    d.VersionSave = 3;

    CarData c;
    c.Bought = 1;
    c.IranianPelak = "۱۲ب۳۴۵";
    // JSON has no number for NaN, so this is written as the string "NaN". It also makes the car
    // unequal to itself, which ReadsBackWhatItWrote has to work around.
    c.HaveFuel = std::numeric_limits<float>::quiet_NaN();
    c.PenumaticCharge = 1000;
    c.FrontHeight = -0.35f;
    c.UseNitro = true;
    c.UpgradeRpm = -1;
    c.BodyColor = "FF0000FF";
    c.GlassColor = "0000003D";
    // The empty second slot is written as null rather than dropped, because a car's id is its
    // position in the array.
    d.CarsData = std::vector<std::optional<CarData>>{c, std::nullopt};

    RimData r;
    r.RimBought = std::vector<bool>{true, false};
    r.RimColor = std::vector<std::string>{"FFFFFFFF", ""};
    d.RimsData = std::vector<std::optional<RimData>>{r, std::nullopt};
    d.SpoilersData = std::vector<std::optional<SpoilerData>>{SpoilerData{}};
    // Set but empty, which is written as []. An array that is not set is left out of the document
    // altogether.
    d.DecalsData = std::vector<std::optional<DecalData>>{};
    return d;
}

}  // namespace

TEST(SnapshotDocument, WritesMembersInOrderLeavingDefaultsOut) {
    // The whole text is compared, so member order counts. Diamonds, GameMode and GameTime stay 0
    // in SmallSnapshot and therefore must not appear.
    EXPECT_EQ(SnapshotToJson(SmallSnapshot()),
              R"({"Coins":1200,"GiftsUsed":["NOWRUZ",""],"GiftUsedNumber":2,"InstagramGift":true,)"
              R"("GameTraffic":1,"LastCarSelected":-1,"SaveTime":"12/17/2026 23:54:07","VersionSave":3,)"
              R"("CarsData":[{"Bought":1,"IranianPelak":"۱۲ب۳۴۵","HaveFuel":"NaN","PenumaticCharge":1000.0,)"
              R"("FrontHeight":-0.35,"UseNitro":true,"UpgradeRpm":-1,"BodyColor":"FF0000FF",)"
              R"("GlassColor":"0000003D","InteriorColor":"","FrontLightColor":"","FlusherLightColor":"",)"
              R"("Stickers":"0,0,0,0,0,0,0,0,0,0","Emojies":"0,0,0,0,0,0","CustomData":"0:0:0:0:0"},null],)"
              R"("RimsData":[{"RimBought":[true,false],"RimColor":["FFFFFFFF",""]},null],)"
              R"("SpoilersData":[{}],"DecalsData":[]})");
}

TEST(SnapshotDocument, NewRecordsWriteOnlyTheirStrings) {
    EXPECT_EQ(SnapshotToJson(MyGameData{}), R"({"SaveTime":""})");
    MyGameData d;
    d.CarsData = std::vector<std::optional<CarData>>{CarData{}};
    EXPECT_EQ(SnapshotToJson(d), std::string(R"({"SaveTime":"","CarsData":[)") + kDefaultCarJson + "]}");
}

TEST(SnapshotDocument, FloatsAreWrittenAsTheirShortestText) {
    struct Case {
        float value;
        // The text as it stands in the document, so the infinities carry their JSON quotes.
        const char* text;
    };
    for (Case c : {Case{40.0f, "40.0"}, Case{0.24f, "0.24"}, Case{-0.35f, "-0.35"}, Case{1000.0f, "1000.0"},
                   Case{12.345f, "12.345"}, Case{std::numeric_limits<float>::infinity(), R"("Infinity")"},
                   Case{-std::numeric_limits<float>::infinity(), R"("-Infinity")"}}) {
        MyGameData d;
        CarData car;
        car.RearCamber = c.value;
        d.CarsData = std::vector<std::optional<CarData>>{car};
        std::string doc = SnapshotToJson(d);
        // The comma ends the match: without it "40.0" would also be found at the start of a longer
        // number such as 40.000001. One always follows, since the car's strings come after
        // RearCamber.
        EXPECT_NE(doc.find(std::string("\"RearCamber\":") + c.text + ","), std::string::npos) << doc;
        // Compared exactly, not within a tolerance: the shortest text must still lead back to the
        // same float.
        EXPECT_EQ(SnapshotFromJson(doc).CarsData->at(0)->RearCamber, c.value) << c.text;
    }
    // Minus zero is a default too.
    MyGameData d;
    CarData car;
    // -0.0f == 0 holds although the sign bit differs, so the member counts as a default and its
    // sign is not kept.
    car.FrontHeight = -0.0f;
    d.CarsData = std::vector<std::optional<CarData>>{car};
    EXPECT_EQ(SnapshotToJson(d).find("FrontHeight"), std::string::npos);
}

TEST(SnapshotDocument, ReadsBackWhatItWrote) {
    MyGameData d = SmallSnapshot();
    MyGameData back = SnapshotFromJson(SnapshotToJson(d));
    ASSERT_TRUE(back.CarsData && back.CarsData->at(0));
    EXPECT_TRUE(std::isnan(back.CarsData->at(0)->HaveFuel));
    // NaN never compares equal; everything else must.
    d.CarsData->at(0)->HaveFuel = 0;
    back.CarsData->at(0)->HaveFuel = 0;
    EXPECT_EQ(back, d);
}

TEST(SnapshotDocument, MissingMembersKeepNewRecordValues) {
    // The new record's own values fill the gaps. A car read from {} therefore gets the zero lists
    // for Stickers, Emojies and CustomData, not empty strings.
    MyGameData d = SnapshotFromJson(R"({"CarsData":[{},{"Bought":1}],"RimsData":[{}]})");
    ASSERT_EQ(d.CarsData->size(), 2u);
    EXPECT_EQ(*d.CarsData->at(0), CarData{});
    EXPECT_EQ(d.CarsData->at(0)->Stickers, "0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(d.CarsData->at(0)->Emojies, "0,0,0,0,0,0");
    EXPECT_EQ(d.CarsData->at(0)->CustomData, "0:0:0:0:0");
    EXPECT_EQ(d.CarsData->at(1)->Bought, 1);
    // A missing list stays unset, which is different from a list that is present and empty.
    EXPECT_FALSE(d.RimsData->at(0)->RimBought.has_value());
    EXPECT_FALSE(d.GiftsUsed.has_value());
    EXPECT_FALSE(d.SpoilersData.has_value());
    EXPECT_EQ(d.LastCarSelected, 0);  // left out when 0, so it reads back as 0
}

TEST(SnapshotDocument, NamesAreCaseSensitiveAndUnknownOnesIgnored) {
    // If names were matched without regard to case, "COINS" would put a string into a number and
    // the parse would throw.
    MyGameData d = SnapshotFromJson(R"({"coins":7,"Coins":9,"COINS":"x","Extra":{"a":[1,2]}})");
    EXPECT_EQ(d.Coins, 9);
}

TEST(SnapshotDocument, NullStringsAndRecordsReadAsEmpty) {
    MyGameData d = SnapshotFromJson(R"({"SaveTime":null,"CarsData":[null,{"Stickers":null}],)"
                                    R"("RimsData":[{"RimColor":[null,"FF0000FF"]}]})");
    EXPECT_EQ(d.SaveTime, "");
    EXPECT_FALSE(d.CarsData->at(0).has_value());
    // Null and missing differ here: null gives an empty string, while a missing Stickers keeps the
    // default list.
    EXPECT_EQ(d.CarsData->at(1)->Stickers, "");
    EXPECT_EQ(*d.RimsData->at(0)->RimColor, (std::vector<std::string>{"", "FF0000FF"}));
}

TEST(SnapshotDocument, RefusesTextThatIsNotASnapshot) {
    std::string whole = SnapshotToJson(SmallSnapshot());
    // Covers cut-off text, a top level that is not an object, and members of the wrong kind.
    // 4294967296 is 2^32, one past the largest unsigned 32-bit value. "plenty" fails where "NaN"
    // is accepted, and null fails in a list of flags though it passes in a list of strings.
    for (std::string doc : {
             std::string(""),
             std::string("{"),
             whole.substr(0, whole.size() / 2),
             whole.substr(0, whole.size() - 1),
             std::string("[]"),
             std::string("\"snapshot\""),
             std::string(R"({"Coins":"many"})"),
             std::string(R"({"Coins":1.5})"),
             std::string(R"({"Coins":4294967296})"),
             std::string(R"({"InstagramGift":1})"),
             std::string(R"({"CarsData":{}})"),
             std::string(R"({"CarsData":[{"HaveFuel":"plenty"}]})"),
             std::string(R"({"CarsData":[7]})"),
             std::string(R"({"RimsData":[{"RimBought":[true,null]}]})"),
             std::string(R"({"GiftsUsed":[3]})"),
         }) {
        // Both entry points must agree: one throws, the other returns nothing and fills in the
        // error text.
        EXPECT_THROW(SnapshotFromJson(doc), SnapshotParseError) << doc;
        std::string error;
        EXPECT_FALSE(TryParseSnapshot(doc, &error).has_value()) << doc;
        EXPECT_FALSE(error.empty()) << doc;
    }
}

TEST(SnapshotDocument, ParseErrorsNameTheMember) {
    std::string error;
    TryParseSnapshot(R"({"CarsData":[{},{"HaveFuel":"plenty"}]})", &error);
    // The path gives the array index and then the member. The bad value is in the second car,
    // hence [1].
    EXPECT_NE(error.find("CarsData[1].HaveFuel"), std::string::npos) << error;
}

TEST(SnapshotDocument, BrokenTextInThePlateIsReplacedNotThrown) {
    MyGameData d;
    CarData c;
    // The bytes FF and FE never occur in valid UTF-8, so the plate cannot go into JSON as it is.
    c.IranianPelak = "12\xff\xfe";
    d.CarsData = std::vector<std::optional<CarData>>{c};
    std::string doc;
    ASSERT_NO_THROW(doc = SnapshotToJson(d));
    EXPECT_TRUE(TryParseSnapshot(doc).has_value()) << doc;
}
