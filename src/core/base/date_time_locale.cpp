// The user's date and time conventions, read from the POSIX locale named by
// LC_ALL, LC_TIME or LANG without touching the process's global locale.

#include "core/base/date_time_locale.h"

#include <cctype>
#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <span>

namespace korvandi {

namespace {

struct TConversion {
    char Letter;
    const char* Text;
};

// Composite conversions, spelt out so that the separators between their fields are seen.
constexpr TConversion kComposites[] = {
    {'T', "%H:%M:%S"}, {'R', "%H:%M"}, {'r', "%I:%M:%S %p"}, {'D', "%m/%d/%y"}, {'F', "%Y-%m-%d"},
};

// Conversions with a counterpart in the pattern language; the others are left out.
constexpr TConversion kFields[] = {
    {'d', "dd"},  {'e', "d"},    {'m', "mm"},  {'y', "yy"},   {'Y', "yyyy"}, {'b', "mmm"},
    {'h', "mmm"}, {'B', "mmmm"}, {'a', "ddd"}, {'A', "dddd"}, {'H', "hh"},   {'I', "hh"},
    {'k', "h"},   {'l', "h"},    {'M', "nn"},  {'S', "ss"},   {'p', "ampm"}, {'P', "ampm"},
};

const char* Lookup(std::span<const TConversion> iTable, char iLetter) {
    for (const TConversion& conversion : iTable)
        if (conversion.Letter == iLetter) return conversion.Text;
    return nullptr;
}

std::string ExpandComposites(std::string_view iFormat) {
    std::string result;
    for (size_t i = 0; i < iFormat.size(); ++i) {
        if (iFormat[i] != '%' || i + 1 == iFormat.size()) {
            result += iFormat[i];
            continue;
        }
        const char* composite = Lookup(kComposites, iFormat[++i]);
        result += composite ? std::string_view(composite) : iFormat.substr(i - 1, 2);
    }
    return result;
}

// The first literal character that is no letter, digit or blank: the separator.
std::string FindSeparator(std::string_view iFormat, std::string_view iFallback) {
    for (size_t i = 0; i < iFormat.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(iFormat[i]);
        if (c == '%') {
            ++i;
            if (i < iFormat.size() && (iFormat[i] == 'E' || iFormat[i] == 'O')) ++i;
            continue;
        }
        if (std::isalnum(c) || c == ' ') continue;
        size_t length = 1; // a whole UTF-8 sequence
        while (i + length < iFormat.size() &&
               (static_cast<unsigned char>(iFormat[i + length]) & 0xC0) == 0x80)
            ++length;
        return std::string(iFormat.substr(i, length));
    }
    return std::string(iFallback);
}

// Translates a strftime format into the pattern language. The separator
// becomes iSeparatorLetter ("/" or ":"), other literal text is quoted.
std::string ToPattern(std::string_view iFormat, const std::string& iSeparator, char iSeparatorLetter) {
    std::string pattern;
    std::string literal;
    auto flushLiteral = [&] {
        if (literal.empty()) return;
        const char quote = literal.find('"') == std::string::npos ? '"' : '\'';
        pattern += quote;
        pattern += literal;
        pattern += quote;
        literal.clear();
    };
    for (size_t i = 0; i < iFormat.size(); ++i) {
        if (iFormat.compare(i, iSeparator.size(), iSeparator) == 0) {
            flushLiteral();
            pattern += iSeparatorLetter;
            i += iSeparator.size() - 1;
            continue;
        }
        if (iFormat[i] != '%' || i + 1 == iFormat.size()) {
            literal += iFormat[i];
            continue;
        }
        char conversion = iFormat[++i];
        if ((conversion == 'E' || conversion == 'O') && i + 1 < iFormat.size()) conversion = iFormat[++i];
        if (conversion == 'n' || conversion == 't') literal += ' ';
        if (conversion == '%') literal += '%';
        const char* field = Lookup(kFields, conversion);
        if (field) {
            flushLiteral();
            pattern += field;
        }
    }
    flushLiteral();
    return pattern;
}

// The long date in the order of the short one; POSIX locales name no long date.
std::string LongDateFor(std::string_view iShortDate) {
    for (char c : iShortDate) {
        if (c == 'd') return "dddd, d mmmm yyyy";
        if (c == 'm') return "dddd, mmmm d, yyyy";
        if (c == 'y') return "yyyy mmmm d, dddd";
    }
    return TFormatSettings{}.LongDateFormat;
}

TFormatSettings ReadLocaleFormatSettings() {
    TFormatSettings settings;
    if (locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
        // A separator of more than one byte is not kept: "." stays.
        if (radix && radix[0] && !radix[1]) settings.DecimalSeparator = radix[0];
        freelocale(numeric);
    }
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) return settings; // an unknown or missing locale: English
    auto text = [&](nl_item iItem) { return std::string(nl_langinfo_l(iItem, locale)); };
    for (int i = 0; i < 7; ++i) {
        settings.ShortDayNames[i] = text(ABDAY_1 + i);
        settings.LongDayNames[i] = text(DAY_1 + i);
    }
    for (int i = 0; i < 12; ++i) {
        settings.ShortMonthNames[i] = text(ABMON_1 + i);
        settings.LongMonthNames[i] = text(MON_1 + i);
    }
    settings.TimeAMString = text(AM_STR);
    settings.TimePMString = text(PM_STR);

    const std::string dateFormat = ExpandComposites(text(D_FMT));
    settings.DateSeparator = FindSeparator(dateFormat, "/");
    settings.ShortDateFormat = ToPattern(dateFormat, settings.DateSeparator, '/');
    settings.LongDateFormat = LongDateFor(settings.ShortDateFormat);

    const std::string timeFormat = ExpandComposites(text(T_FMT));
    settings.TimeSeparator = FindSeparator(timeFormat, ":");
    settings.LongTimeFormat = ToPattern(timeFormat, settings.TimeSeparator, ':');
    settings.ShortTimeFormat = settings.LongTimeFormat;
    const size_t seconds = settings.ShortTimeFormat.find(":ss");
    if (seconds != std::string::npos) settings.ShortTimeFormat.erase(seconds, 3);
    freelocale(locale);
    return settings;
}

} // namespace

namespace {

// The set handed over last; none: the POSIX locale's.
std::atomic<const TFormatSettings*> gHandedOver{nullptr};

} // namespace

const TFormatSettings& LocaleFormatSettings() {
    if (const TFormatSettings* settings = gHandedOver.load(std::memory_order_acquire)) return *settings;
    static const TFormatSettings settings = ReadLocaleFormatSettings();
    return settings;
}

void SetLocaleFormatSettings(const TFormatSettings& iSettings) {
    static std::mutex lock;
    static std::deque<TFormatSettings> kept;
    std::lock_guard guard(lock);
    kept.push_back(iSettings);
    gHandedOver.store(&kept.back(), std::memory_order_release);
}

} // namespace korvandi
