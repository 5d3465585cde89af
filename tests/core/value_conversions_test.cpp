#include <gtest/gtest.h>

#include <cmath>

#include "core/base/guid.h"
#include "core/base/value_conversions.h"

namespace korvandi {
namespace {

TEST(ValueConversions, OnOff) {
    EXPECT_EQ(BoolToOnOff(true), "on");
    EXPECT_EQ(BoolToOnOff(false), "off");
    EXPECT_TRUE(OnOffToBool("on", false));
    EXPECT_FALSE(OnOffToBool("off", true));
    EXPECT_TRUE(OnOffToBool("ON", true)); // only through the default
    EXPECT_FALSE(OnOffToBool("ON", false));
}

TEST(ValueConversions, Integers) {
    const struct {
        const char* text;
        int32_t expected; // -7 stands for "the default"
    } cases[] = {
        {"42", 42},
        {" 42", 42},
        {"-17", -17},
        {"+5", 5},
        {"$1F", 31},
        {"0x1f", 31},
        {"$FFFFFFFF", -1},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", -7},
        {"$100000000", -7},
        {"", -7},
        {"12a", -7},
        {"42 ", -7},
        {"1.5", -7},
        {"-", -7},
        {"$", -7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToIntSafe(c.text, -7), c.expected) << c.text;
    EXPECT_EQ(StrToInt64Safe("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(StrToInt64Safe("9223372036854775808"), 0);
    EXPECT_EQ(StrToInt64Safe("x"), 0);
}

TEST(ValueConversions, FloatsTakeEitherSeparator) {
    const struct {
        const char* text;
        double expected; // NaN: not a number
    } cases[] = {
        {"1.5", 1.5},   {"1,5", 1.5},     {" -2.25 ", -2.25}, {"+3", 3},    {"1e3", 1000},
        {".5", 0.5},    {"", NAN},        {"abc", NAN},       {"inf", NAN}, {"nan", NAN},
        {"1.2.3", NAN}, {"1,234.5", NAN}, {"--1", NAN},       {"+-1", NAN},
    };
    for (const auto& c : cases) {
        if (std::isnan(c.expected)) {
            EXPECT_THROW(StrToFloatAnySeparator(c.text), EConvertError) << c.text;
            EXPECT_EQ(StrToFloatSafe(c.text, -1.0), -1.0) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(StrToFloatAnySeparator(c.text), c.expected) << c.text;
        }
    }
}

TEST(ValueConversions, ZeroPadKeepsTheSignFirst) {
    EXPECT_EQ(IntToStrZeroPad(4, 42), "0042");
    EXPECT_EQ(IntToStrZeroPad(4, -5), "-005");
    EXPECT_EQ(IntToStrZeroPad(2, 12345), "12345");
    EXPECT_EQ(IntToStrZeroPad(0, 0), "0");
}

TEST(ValueConversions, HexDumpAndPercentEncoding) {
    EXPECT_EQ(StrToHexDump("AB\n"), "41 42 0A");
    EXPECT_EQ(StrToHexDump(""), "");
    EXPECT_EQ(PercentEncode("a b&c"), "a%20b%26c");
    EXPECT_EQ(PercentEncode("#%*+/<>[]~!"), "%23%25%2A%2B%2F%3C%3E%5B%5D~!");
    EXPECT_EQ(PercentEncode("\x7F\x80"), "%7F%80");
    EXPECT_EQ(PercentEncode("\xC3\xA4"), "%C3%A4"); // "ä" as its UTF-8 bytes
}

TEST(ValueConversions, Base64Values) {
    EXPECT_EQ(EncodeBase64Value("secret"), "base64:c2VjcmV0");
    EXPECT_EQ(DecodeBase64Value("base64:c2VjcmV0"), "secret");
    const std::string longText(200, 'x');
    const std::string encoded = EncodeBase64Value(longText);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(DecodeBase64Value(encoded), longText);
    // Values stored with MIME line breaks still read.
    EXPECT_EQ(DecodeBase64Value("base64:c2Vj\r\ncmV0"), "secret");
    EXPECT_EQ(DecodeBase64Value("BASE64:c2VjcmV0"), "BASE64:c2VjcmV0");
    EXPECT_EQ(DecodeBase64Value("plain"), "plain");
    EXPECT_EQ(DecodeBase64Value("base64:"), "");
}

TEST(ValueConversions, Colours) {
    const TColor orange = StrToColorSafe("#FF8000", 0);
    EXPECT_EQ(orange, 0x0080FF);
    EXPECT_EQ(ColorToHTMLStr(orange), "#FF8000");
    EXPECT_EQ(StrToColorSafe("#ff8000trailing", 0), 0x0080FF);
    EXPECT_EQ(StrToColorSafe("255", 7), 255);
    EXPECT_EQ(StrToColorSafe("$0000FF", 7), 255);
    EXPECT_EQ(StrToColorSafe("red", 7), 7);
    EXPECT_EQ(StrToColorSafe("", 7), 7);
    EXPECT_THROW(StrToColorSafe("#FF80", 0), EConvertError);
    EXPECT_THROW(StrToColorSafe("#GG8000", 0), EConvertError);
    // Bits above the 24 of RGB are neither drawn nor written: a wider number
    // reads as the colour it shows, and writes and reads back as that colour.
    // Negative numbers stay system colours.
    for (const auto& [text, rgb] : {std::pair{"33554431", 0xFFFFFF}, {"16777216", 0}, {"$7F0080FF", 0x0080FF}}) {
        const TColor colour = StrToColorSafe(text, 7);
        EXPECT_EQ(colour, rgb) << text;
        EXPECT_EQ(StrToColorSafe(ColorToHTMLStr(colour), 7), colour) << text;
    }
    EXPECT_EQ(StrToColorSafe("-16777201", 7), clSystemColor | 15);
    EXPECT_EQ(ColorToRGB(0x7F0080FF), 0x0080FF);
    // System colours are resolved before writing.
    const TColor btnFace = clSystemColor | 15;
    SetSystemColorResolver([](int iIndex) -> TColor { return iIndex == 15 ? 0x123456 : 0; });
    EXPECT_EQ(ColorToHTMLStr(btnFace), "#563412");
    SetSystemColorResolver(nullptr);
    EXPECT_EQ(ColorToHTMLStr(btnFace), "#F0F0F0");
}

TEST(ValueConversions, ByteSets) {
    const auto set = [](std::initializer_list<int> iMembers) {
        TByteSet result;
        for (int m : iMembers)
            result.set(m);
        return result;
    };
    EXPECT_EQ(StrToByteSet("1, 3-5 ,7"), set({1, 3, 4, 5, 7}));
    EXPECT_EQ(StrToByteSet("1,"), set({1}));
    EXPECT_EQ(StrToByteSet(""), set({}));
    EXPECT_EQ(StrToByteSet("0-255").count(), 256u);
    for (const char* bad : {",1", "5-5", "6-5", "1,,2", "a", "1-", "-1", "3-256", "1-2-3"})
        EXPECT_THROW(StrToByteSet(bad), EConvertError) << bad;
    EXPECT_THROW(StrToByteSet("256"), ERangeError);
    EXPECT_THROW(StrToByteSet("99999999999999999999"), ERangeError);

    TByteSet partial;
    try {
        StrToByteSet("1,2,x,4", partial);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "Invalid ByteSet Format");
    }
    EXPECT_EQ(partial, set({1, 2}));

    EXPECT_EQ(ByteSetToStr(set({1, 3, 4, 5, 7})), "1, 3-5, 7");
    EXPECT_EQ(ByteSetToStr(set({0, 1})), "0-1");
    EXPECT_EQ(ByteSetToStr(set({254, 255})), "254-255");
    EXPECT_EQ(ByteSetToStr(set({255})), "255");
    EXPECT_EQ(ByteSetToStr(set({})), "");
}

TEST(ValueConversions, Decibels) {
    EXPECT_FLOAT_EQ(DBToLinear(0), 1.0f);
    EXPECT_NEAR(DBToLinear(-6), 0.501f, 0.001f);
    EXPECT_EQ(DBToLinear(-999), 0.0f);
    EXPECT_EQ(DBToLinear(-2000), 0.0f);
    EXPECT_EQ(LinearToDB(0), MIN_DB);
    EXPECT_NEAR(LinearToDB(0.5f), -6.0206f, 0.0001f);
}

TEST(ValueConversions, WeekHours) {
    TWeekHours hours{};
    hours[0][0] = hours[6][23] = true;
    const std::string text = WeekHoursToStr(hours);
    ASSERT_EQ(text.size(), 168u);
    EXPECT_EQ(text.front(), '1');
    EXPECT_EQ(text.back(), '1');
    EXPECT_EQ(StrToWeekHours(text, true), hours);

    // 24 characters set Monday only; the rest keep the default.
    const TWeekHours monday = StrToWeekHours(std::string(23, '0') + "1", true);
    EXPECT_FALSE(monday[0][0]);
    EXPECT_TRUE(monday[0][23]);
    EXPECT_TRUE(monday[1][0]);
    // Characters count, not bytes; any character but "1" clears.
    const TWeekHours umlaut = StrToWeekHours("\xC3\xA4"
                                             "1",
                                             false);
    EXPECT_FALSE(umlaut[0][0]);
    EXPECT_TRUE(umlaut[0][1]);
    EXPECT_FALSE(umlaut[0][2]);
    EXPECT_EQ(StrToWeekHours(std::string(500, '1'), false)[6][23], true);
}

TEST(ValueConversions, SmallFormats) {
    EXPECT_EQ(MD5OfString(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5OfString("abc"), "900150983cd24fb0d6963f7d28e17f72");

    EXPECT_EQ(GetURLKind("HTTP://x"), 1);
    EXPECT_EQ(GetURLKind("https://x"), 1);
    EXPECT_EQ(GetURLKind("Ftp:x"), 1);
    EXPECT_EQ(GetURLKind("dbserver:1"), 2);
    EXPECT_EQ(GetURLKind("/music/http:x"), 0);
    EXPECT_EQ(GetURLKind("http"), 0);

    const std::string a = CreateGUIDString(), b = CreateGUIDString();
    EXPECT_NE(a, b);
    const auto parsed = ParseGUID(a);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(GUIDToString(*parsed), a);
    EXPECT_TRUE(SameGUID(*parsed, *ParseGUID(a)));

    EXPECT_EQ(ObjectIDToStr(255), "00000000000000FF");
    EXPECT_EQ(ObjectIDToStr(-1), "FFFFFFFFFFFFFFFF");

    EXPECT_EQ(ExtractFileNameNoExt("/music/a.b/song.final.mp3"), "song.final");
    EXPECT_EQ(ExtractFileNameNoExt("song"), "song");
    EXPECT_EQ(ExtractFileNameNoExt("/a.b/song"), "song");

    EXPECT_EQ(FormatVersionString(4, 1, 2, 567, true, true), "4.1.2 Build 567");
    EXPECT_EQ(FormatVersionString(4, 1, 2, 567, false, true), "4.1.2");
    EXPECT_EQ(FormatVersionString(4, 1, 2, 567, true, false), "4.1");
}

TEST(ValueConversions, URLCredentialsAreLeftOutOfShownTexts) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:secret@radio.example:8000/live", "http://radio.example:8000/live"},
        {"https://user:p@ss@host?x=1", "https://host?x=1"},
        {"ftp://anonymous@host", "ftp://host"},
        // An "@" after the host belongs to the path or query.
        {"http://host/a?mail=me@example.org", "http://host/a?mail=me@example.org"},
        {"Lost http://u:p@a/x, retrying https://v:q@b/y", "Lost http://a/x, retrying https://b/y"},
        {"/music/me@home.mp3", "/music/me@home.mp3"},
        {"dbserver://admin:secret@h:1/main/42", "dbserver://h:1/main/42"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(HideURLCredentials(text), shown) << text;
}

TEST(ValueConversions, DataFolderPaths) {
    const std::string data = "/srv/Radio/";
    EXPECT_EQ(MakeDataFolderPath(data, "/srv/Radio/jingles/a.mp3"), "$DATAFOLDER/jingles/a.mp3");
    EXPECT_EQ(MakeDataFolderPath(data, "/srv/radio/jingles/a.mp3"), "/srv/radio/jingles/a.mp3");
    EXPECT_EQ(MakeDataFolderPath(data, "/other/a.mp3"), "/other/a.mp3");
    EXPECT_EQ(ExpandDataFolderPath(data, "$DATAFOLDER/jingles/a.mp3"), "/srv/Radio/jingles/a.mp3");
    EXPECT_EQ(ExpandDataFolderPath(data, "$DATAFOLDER\\a.mp3"), "/srv/Radio/a.mp3");
    // Written on a system with backslash separators: every one is a separator.
    EXPECT_EQ(ExpandDataFolderPath(data, "$DATAFOLDER\\jingles\\morning\\a.mp3"),
              "/srv/Radio/jingles/morning/a.mp3");
    // Written here: a backslash is part of a file's name.
    EXPECT_EQ(ExpandDataFolderPath(data, "$DATAFOLDER/jingles/a\\b.mp3"), "/srv/Radio/jingles/a\\b.mp3");
    EXPECT_EQ(ExpandDataFolderPath(data, "$datafolder/a.mp3"), "$datafolder/a.mp3");
    EXPECT_EQ(ExpandDataFolderPath(data, "/x/a.mp3"), "/x/a.mp3");
}

} // namespace
} // namespace korvandi
