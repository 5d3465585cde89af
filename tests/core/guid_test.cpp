/*
 * Checks that the GUID literal, the formatter and the parser agree on one braced text form, and
 * that the parser gives an empty result for malformed text.
 */
#include <gtest/gtest.h>

#include "core/base/guid.h"

using namespace korvandi;

TEST(GUID, LiteralAndTextAgree) {
    constexpr TGUID g = GUID("{7E8D7CDD-8488-4B1F-834F-8A956E65CF16}");
    EXPECT_EQ(g.D1, 0x7E8D7CDDu);
    EXPECT_EQ(GUIDToString(g), "{7E8D7CDD-8488-4B1F-834F-8A956E65CF16}");
    // Hex digits in lower case parse to the same value as the upper-case literal.
    auto parsed = ParseGUID("{7e8d7cdd-8488-4b1f-834f-8a956e65cf16}");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, g);
}

TEST(GUID, MalformedTextIsRejected) {
    for (const char* text :
         {"", "{7E8D7CDD-8488-4B1F-834F-8A956E65CF1}", "7E8D7CDD-8488-4B1F-834F-8A956E65CF16",
          "{7E8D7CDD+8488-4B1F-834F-8A956E65CF16}", "{7E8D7CDG-8488-4B1F-834F-8A956E65CF16}"})
        EXPECT_FALSE(ParseGUID(text)) << text;
}
