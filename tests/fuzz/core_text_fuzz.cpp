// Feeds arbitrary text to the core's small readers of configured and sent
// texts: GUIDs, dates and times (ISO and the locale's conventions), date and
// time patterns (clock formats) and placeholder templates. The first byte
// chooses the date conventions and the instant the templates are expanded
// for. Checks: a GUID that was read writes back as its text and reads back
// the same; a date that was read writes an ISO text that reads back to it;
// the entries of a comma text write a comma text that reads back to them.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/date_time_format.h"
#include "core/base/guid.h"
#include "core/base/string_list.h"
#include "core/base/text.h"
#include "core/base/value_conversions.h"
#include "core/instance/placeholders.h"
#include "fuzz_support.h"

using namespace korvandi;
using korvandi::test::Fail;

namespace {

TFormatSettings Settings(uint8_t iMode) {
    TFormatSettings settings = (iMode & 1) ? InvariantFormatSettings() : LocaleFormatSettings();
    if (iMode & 2) {
        settings.ShortDateFormat = "dd.mm.yyyy";
        settings.DateSeparator = ".";
    }
    if (iMode & 4) settings.ShortDateFormat = "yyyy-mm-dd";
    return settings;
}

void CheckGUID(std::string_view iText) {
    const std::optional<TGUID> guid = ParseGUID(iText);
    if (!guid) return;
    const std::string written = GUIDToString(*guid);
    if (LowerCase(written) != LowerCase(iText)) Fail("a GUID writes another text", iText);
    const std::optional<TGUID> back = ParseGUID(written);
    if (!back || !(*back == *guid)) Fail("a written GUID reads back differently", written);
}

void CheckDate(std::string_view iText, const TFormatSettings& iSettings) {
    TDateTime value = 0;
    try {
        value = ISOStrToDateTime(iText, iSettings);
    } catch (const EConvertError&) {
        return;
    }
    if (!std::isfinite(value)) Fail("a date reads as no number", iText);
    const std::string iso = DateTimeToISOStr(value);
    const TDateTime back = ISOStrToDateTime(iso, iSettings);
    if (DateTimeToISOStr(back) != iso) Fail("an ISO date reads back differently", iso);
}

void CheckCommaText(std::string_view iText) {
    TStringList list;
    list.SetCommaText(iText);
    TStringList back;
    back.SetCommaText(list.CommaText());
    if (back.Count() != list.Count()) Fail("a comma text reads back with another count", iText);
    for (int i = 0; i < list.Count(); ++i)
        if (back.Item(i) != list.Item(i)) Fail("a comma text reads back differently", iText);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize < 1) return 0;
    const uint8_t mode = iData[0];
    const std::string_view text(reinterpret_cast<const char*>(iData) + 1, iSize - 1);
    const TFormatSettings settings = Settings(mode);
    CheckGUID(text);
    CheckDate(text, settings);
    CheckCommaText(text);
    // An instant of any day of 2026, or the first day the calendar holds.
    const TDateTime instant = (mode & 8) ? -693593.0 + (mode >> 4) / 16.0 : 46023.0 + mode * 1.37;
    FormatDateTimeEx(text, instant, settings);
    test::TFakeInstance& instance = test::OneInstance([](test::TFakeInstance&) {});
    ExpandVariables(text, instance, nullptr, instant, mode * 0.5, "extra", settings);
    return 0;
}
