#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files/Image.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// A pattern in which neighbouring pixels differ in every channel, alpha included, so swapped rows,
// columns or channels would show. Values past 255 wrap in the cast, which does no harm because
// only equality matters.
ImageRGBA Gradient(int w, int h) {
    ImageRGBA img;
    img.Resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            p[0] = static_cast<uint8_t>(x * 7);
            p[1] = static_cast<uint8_t>(y * 13);
            p[2] = static_cast<uint8_t>(x + y);
            p[3] = static_cast<uint8_t>(255 - x);
        }
    return img;
}

class PngTest : public ::testing::Test {
  protected:
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir = test::MakeTempDir("image");
};

TEST_F(PngTest, PngKeepsEveryPixelAndItsAlpha) {
    ImageRGBA img = Gradient(37, 11);  // odd sizes: no row padding assumed
    std::string path = dir + "/g.png", why;
    ASSERT_TRUE(WritePng(path, img, &why)) << why;
    // No temporary file may stay beside the finished picture.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    ImageRGBA back;
    ASSERT_TRUE(ReadPng(path, back, &why)) << why;
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 11);
    EXPECT_EQ(back.pixels, img.pixels);
    EXPECT_EQ(CompareImages(img, back, 0).differing, 0);
}

TEST_F(PngTest, GreyPicturesKeepEveryByteAndColourFilesReadAsTheirLuminance) {
    ImageGrey grey{13, 5, {}};
    // The bytes run 0, 4, 8 and so on; the last, 64 * 4 = 256, wraps to 0.
    for (int i = 0; i < 13 * 5; ++i) grey.pixels.push_back(static_cast<uint8_t>(i * 4));
    std::string path = dir + "/grey.png", why;
    ASSERT_TRUE(WritePng(path, grey, &why)) << why;
    ImageGrey back;
    ASSERT_TRUE(ReadPng(path, back, &why)) << why;
    EXPECT_EQ(back.width, 13);
    EXPECT_EQ(back.height, 5);
    EXPECT_EQ(back.pixels, grey.pixels);
    // The same file read in colour is grey and opaque.
    ImageRGBA rgba;
    ASSERT_TRUE(ReadPng(path, rgba, &why)) << why;
    // Pixel (3, 2) is byte 2 * 13 + 3 = 29, so its grey is 116.
    const uint8_t* p = rgba.at(3, 2);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}),
              (std::vector<int>{grey.at(3, 2), grey.at(3, 2), grey.at(3, 2), 255}));

    struct Case {
        uint8_t r, g, b;
        int luminance;
    };
    // The expected values are the Rec. 709 weights times 255: red 0.2126 gives 54, green 0.7152
    // gives 182 and blue 0.0722 gives 18. The check allows 1 for rounding.
    for (Case c : {Case{255, 255, 255, 255}, Case{0, 0, 0, 0}, Case{255, 0, 0, 54}, Case{0, 255, 0, 182},
                   Case{0, 0, 255, 18}}) {
        ImageRGBA one;
        one.Resize(1, 1);
        uint8_t* q = one.at(0, 0);
        q[0] = c.r, q[1] = c.g, q[2] = c.b, q[3] = 255;
        ASSERT_TRUE(WritePng(dir + "/one.png", one, &why)) << why;
        ASSERT_TRUE(ReadPng(dir + "/one.png", back, &why)) << why;
        EXPECT_NEAR(back.at(0, 0), c.luminance, 1) << int(c.r) << " " << int(c.g) << " " << int(c.b);
    }
    // A 4 by 4 grey picture needs 16 bytes and has 3, so it must be refused before any file
    // appears.
    EXPECT_FALSE(WritePng(dir + "/bad.png", ImageGrey{4, 4, {1, 2, 3}}, &why));
    EXPECT_FALSE(std::filesystem::exists(dir + "/bad.png"));
}

TEST_F(PngTest, BadFilesAndPathsGetAReasonAndChangeNothing) {
    std::string why;
    // out starts as a copy of keep, so any byte a failed read writes into it would be noticed.
    ImageRGBA keep = Gradient(4, 4), out = keep;
    {
        std::ofstream(dir + "/text.png") << "not a picture";
        // The enclosing block closes this stream, which puts the half file on disk before the loop
        // reads it.
        std::ofstream f(dir + "/cut.png", std::ios::binary);
        // A real PNG's start without the rest.
        std::string whole;
        ASSERT_TRUE(WritePng(dir + "/whole.png", Gradient(64, 64), &why));
        std::ifstream in(dir + "/whole.png", std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
        f << whole.substr(0, whole.size() / 2);
    }
    for (const char* name : {"/text.png", "/cut.png", "/missing.png"}) {
        SCOPED_TRACE(name);
        // Cleared each time, so a reason left by the previous file can't pass for this one's.
        why.clear();
        EXPECT_FALSE(ReadPng(dir + name, out, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(out.pixels, keep.pixels);  // a failed read leaves the caller's picture alone
    }
    EXPECT_FALSE(WritePng(dir + "/no/such/folder/x.png", keep, &why));
    EXPECT_NE(why.find("cannot write"), std::string::npos) << why;
    // A picture without pixels is refused too, and leaves no file.
    EXPECT_FALSE(WritePng(dir + "/empty.png", ImageRGBA{}, &why));
    EXPECT_FALSE(std::filesystem::exists(dir + "/empty.png"));
}

TEST_F(PngTest, ComparisonCountsPixelsBeyondTheToleranceAndSaysWhere) {
    ImageRGBA a = Gradient(20, 10), b = a;
    b.at(3, 2)[0] = static_cast<uint8_t>(b.at(3, 2)[0] + 5);  // within a tolerance of 8
    // Flipping a single bit changes the byte by exactly 128, or 64 in the next line, whatever it
    // held before.
    b.at(15, 7)[1] = static_cast<uint8_t>(b.at(15, 7)[1] ^ 0x80);
    b.at(5, 8)[2] = static_cast<uint8_t>(b.at(5, 8)[2] ^ 0x40);
    ImageDifference d = CompareImages(a, b, 8);
    EXPECT_EQ(d.differing, 2);
    EXPECT_EQ(d.maxChannelDelta, 128);
    // The box encloses only the counted pixels, (15, 7) and (5, 8), with both ends included. Had
    // the small change at (3, 2) counted, it would start at 3.
    EXPECT_EQ(d.boxX0, 5);
    EXPECT_EQ(d.boxX1, 15);
    EXPECT_EQ(d.boxY0, 7);
    EXPECT_EQ(d.boxY1, 8);
    EXPECT_NE(d.Describe().find("x 5..15"), std::string::npos) << d.Describe();
    EXPECT_EQ(CompareImages(a, b, 200).differing, 0);
    // No byte can differ by more than 255, so only the unequal heights can make this a total
    // mismatch.
    EXPECT_EQ(CompareImages(a, Gradient(20, 11), 255).share(), 1.0);
}

}  // namespace
