#pragma once

// TVariant: the one variant value of the system, carried by messages, script
// values and configuration. Sixteen bytes; texts and arrays are immutable and
// shared, so a copy costs at most one atomic increment.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/interface.h"
#include "platform/exception.h"

namespace korvandi {

using TDateTime = double;

class TVariant;
using TVariantArray = std::vector<TVariant>;

// Asking a variant for a value of a kind it cannot give.
class EVariantError : public Exception {
public:
    using Exception::Exception;
};

class TVariant {
public:
    enum class TKind : uint8_t {
        vkEmpty,
        vkNull,
        vkBoolean,
        vkInteger,
        vkDouble,
        vkDateTime,
        vkString,
        vkInterface,
        vkArray
    };
    // The width an integer was given with. The value is always held as 64 bits;
    // the width only shapes its text in message descriptions.
    enum class TIntWidth : uint8_t { iwInt64, iwInt32, iwUInt32, iwInt16 };

    TVariant() { fValue.Integer = 0; }
    TVariant(bool iValue) : fKind(TKind::vkBoolean) { fValue.Boolean = iValue; }
    template <std::integral T>
    requires(!std::same_as<T, bool>) TVariant(T iValue) : fKind(TKind::vkInteger), fWidth(WidthOf<T>()) {
        fValue.Integer = static_cast<int64_t>(iValue);
    }
    TVariant(double iValue) : fKind(TKind::vkDouble) { fValue.Double = iValue; }
    TVariant(float iValue) : TVariant(static_cast<double>(iValue)) {}
    TVariant(std::string_view iValue);
    TVariant(const char* iValue) : TVariant(std::string_view(iValue)) {}
    TVariant(const std::string& iValue) : TVariant(std::string_view(iValue)) {}
    TVariant(IInterface* iValue);
    template <class T>
    requires std::is_convertible_v<T*, IInterface*> TVariant(const TRef<T>& iValue)
        : TVariant(static_cast<IInterface*>(iValue.Get())) {}

    static TVariant Null();
    static TVariant DateTime(TDateTime iValue);
    static TVariant Array(TVariantArray iItems);

    TVariant(const TVariant& iOther);
    TVariant(TVariant&& iOther) noexcept;
    TVariant& operator=(const TVariant& iOther);
    TVariant& operator=(TVariant&& iOther) noexcept;
    ~TVariant() { ReleasePayload(); }

    TKind Kind() const { return fKind; }
    TIntWidth IntWidth() const { return fWidth; }
    bool IsEmpty() const { return fKind == TKind::vkEmpty; }
    bool IsNull() const { return fKind == TKind::vkNull; }

    // Numbers convert among themselves (a double is rounded to the nearest
    // integer, halves to even); anything else raises EVariantError.
    bool AsBoolean() const;
    int64_t AsInteger() const;
    double AsDouble() const;
    const std::string& AsString() const;
    // Null for an empty or null variant.
    TRef<IInterface> AsInterface() const;
    const TVariantArray& AsArray() const;

    // Same kind and value; integers compare by value whatever their width.
    friend bool operator==(const TVariant& a, const TVariant& b);

private:
    template <class T> static constexpr TIntWidth WidthOf() {
        if constexpr (sizeof(T) <= 2 && std::is_signed_v<T>)
            return TIntWidth::iwInt16;
        else if constexpr (sizeof(T) <= 4 && std::is_signed_v<T>)
            return TIntWidth::iwInt32;
        else if constexpr (sizeof(T) <= 4)
            return TIntWidth::iwUInt32;
        else
            return TIntWidth::iwInt64;
    }
    struct TStringBlock;
    struct TArrayBlock;
    void AddRefPayload();
    void ReleasePayload();
    [[noreturn]] void CannotConvert(const char* iTo) const;

    union {
        bool Boolean;
        int64_t Integer;
        double Double;
        IInterface* Interface;
        TStringBlock* String;
        TArrayBlock* Array;
    } fValue;
    TKind fKind = TKind::vkEmpty;
    TIntWidth fWidth = TIntWidth::iwInt64;
};

} // namespace korvandi
