/*
 * Builds messages and renders them as one line of trace text. Both factories go through the
 * private constructor, which sets the const members once and stamps the creation time. GetInfo
 * joins type, sender and data values with spaces, leaving each value to ValueText, which picks a
 * text form by the variant's kind.
 */
#include "core/object/base_message.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/base/value_conversions.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

// iMinDigits only pads with zeros and never cuts: 10 with 2 digits gives "0A", 4096 gives "1000".
std::string Hex(uint64_t iValue, int iMinDigits) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*" PRIX64, iMinDigits, iValue);
    return buffer;
}

// Days since 1899-12-30 as "dd/mm/yyyy".
std::string DateText(TDateTime iValue) {
    // Days from 1970-01-01 to the civil date (H. Hinnant's algorithm).
    int64_t z = static_cast<int64_t>(std::floor(iValue)) - 25569 + 719468;
    // Integer division truncates toward zero, so a negative z is shifted first: z = -1 gives era
    // -1 and doe 146096, keeping doe in 0..146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so January and February (10 and 11) belong to the next civil
    // year. Day 25569 has era 4, yoe 369, doy 306 and mp 10, giving 01/01/1970.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", static_cast<int>(d), static_cast<int>(m),
                  static_cast<int>(y));
    return buffer;
}

std::string ValueText(const TVariant& iValue) {
    using K = TVariant::TKind;
    using W = TVariant::TIntWidth;
    switch (iValue.Kind()) {
    case K::vkInteger: {
        const int64_t v = iValue.AsInteger();
        switch (iValue.IntWidth()) {
        case W::iwInt16:
            return Hex(static_cast<uint32_t>(v), 2);
        // Narrowing to 32 bits before widening keeps a negative value at eight digits: -1 prints
        // as FFFFFFFF, not sixteen Fs.
        case W::iwInt32:
        case W::iwUInt32:
            return Hex(static_cast<uint32_t>(v), 4);
        case W::iwInt64:
            return Hex(static_cast<uint64_t>(v), 8);
        }
        return "?";
    }
    case K::vkDouble:
        return FloatToStr(iValue.AsDouble());
    case K::vkDateTime:
        return DateText(iValue.AsDouble());
    case K::vkBoolean:
        return iValue.AsBoolean() ? "T" : "F";
    case K::vkString: {
        std::string text = iValue.AsString();
        // Control characters such as line breaks would split the trace line. The unsigned cast
        // keeps bytes from 128 up from counting as negative and being replaced.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 32) c = '_';
        return text;
    }
    default:
        return "?";
    }
}

} // namespace

TBaseMessage::TBaseMessage(const std::string& iMessageType, TVariantArray iData, TObjectID iSender)
    : fSender(iSender), fMessageType(iMessageType), fData(std::move(iData)), fCreated(Now()) {}

TRef<IBaseMessage> TBaseMessage::Create(const std::string& iMessageType, TObjectID iSender) {
    return MakeRef<TBaseMessage>(iMessageType, TVariantArray(), iSender);
}

TRef<IBaseMessage> TBaseMessage::CreateWithData(const std::string& iMessageType, TVariantArray iData,
                                                TObjectID iSender) {
    return MakeRef<TBaseMessage>(iMessageType, std::move(iData), iSender);
}

TVariant TBaseMessage::GetData(int iIndex) {
    if (iIndex < 0 || iIndex >= GetDataCount()) throw ERangeError("Message data index out of bounds");
    return fData[iIndex];
}

std::string TBaseMessage::GetInfo() {
    std::string info = fMessageType;
    info += ' ';
    info += Hex(static_cast<uint64_t>(fSender), 16);
    for (const auto& value : fData) {
        info += ' ';
        info += ValueText(value);
    }
    return info;
}

} // namespace korvandi
