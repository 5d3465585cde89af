#include <gtest/gtest.h>

#include "core/base/interfaced_object.h"
#include "core/base/variant.h"

using namespace korvandi;

namespace {
class TCounted : public TInterfacedObject {};
} // namespace

TEST(Variant, HoldsEveryKindAndConvertsOnlyAmongNumbers) {
    EXPECT_EQ(sizeof(TVariant), 16u);
    EXPECT_TRUE(TVariant().IsEmpty());
    EXPECT_TRUE(TVariant::Null().IsNull());
    EXPECT_EQ(TVariant(int64_t(1) << 40).AsInteger(), int64_t(1) << 40);
    EXPECT_EQ(TVariant(uint32_t(0xFFFFFFFF)).AsInteger(), 0xFFFFFFFFll);
    EXPECT_EQ(TVariant(2.5).AsInteger(), 2); // halves to even
    EXPECT_EQ(TVariant(3).AsDouble(), 3.0);
    EXPECT_TRUE(TVariant(1).AsBoolean());
    EXPECT_EQ(TVariant::DateTime(46000.5).AsDouble(), 46000.5);
    EXPECT_EQ(TVariant("text").AsString(), "text");
    EXPECT_THROW(TVariant("1").AsInteger(), EVariantError);
    EXPECT_THROW(TVariant(1).AsString(), EVariantError);
    EXPECT_THROW(TVariant().AsArray(), EVariantError);
    EXPECT_EQ(TVariant(int16_t(5)), TVariant(int64_t(5)));
    EXPECT_NE(TVariant(5), TVariant(5.0));
    EXPECT_NE(TVariant(), TVariant::Null());
}

TEST(Variant, CopiesShareTextsArraysAndHoldInterfaces) {
    auto object = MakeRef<TCounted>();
    {
        TVariant a = TVariant::Array({"x", 1, TVariant(object)});
        EXPECT_EQ(object->RefCount(), 2);
        TVariant b = a;
        EXPECT_EQ(object->RefCount(), 2); // the array is shared, not copied
        TVariant c = std::move(b);
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(c, a);
        EXPECT_EQ(c.AsArray()[2].AsInterface().Get(), static_cast<IInterface*>(object.Get()));
        a = TVariant("other");
        c = c; // self-assignment keeps the value
        EXPECT_EQ(c.AsArray().size(), 3u);
    }
    EXPECT_EQ(object->RefCount(), 1);
    EXPECT_EQ(TVariant().AsInterface(), nullptr);
}
