/*
 * Converts between Qt's date and time formats and the program's pattern language, in both
 * directions. FormatSettingsOf reads a locale's Qt formats into patterns and UseLocaleFormats
 * makes them the program's; QtDateTimeFormat turns a pattern back into a Qt format, which
 * UseProgramDateFormat puts on an edit. The letters clash: Qt's M is m in a pattern, and Qt's m is
 * n. An edit receives a finished format, so UseLocaleFormats has to run before
 * UseProgramDateFormat for its conventions to show there.
 */
#include "gui/date_edits.h"

#include <QDateTimeEdit>

#include <algorithm>
#include <cctype>

#include "core/base/date_time_locale.h"

namespace korvandi {

namespace {

// Writes the Qt format from left to right. Literal text collects in fLiteral and moves to fResult
// before the next field or in Result. Nested patterns share both and fAfterHour, so their output
// joins the text around them. The settings are held by reference and must outlive the writer.
class TQtFormatWriter {
public:
    explicit TQtFormatWriter(const TFormatSettings& iSettings) : fSettings(iSettings) {}

    // A run such as ddddd or tt names a pattern of the settings, which is expanded by calling
    // Append one level deeper. Levels 0 to 2 are written; without the limit a ShortDateFormat
    // containing ddddd would recurse without end.
    void Append(const std::string& iPattern, int iLevel = 0) {
        if (iLevel > 2) return; // a locale pattern that names itself
        // Found before the loop because the hour can precede the marker: h:nn ampm needs Qt's h,
        // h:nn alone needs H. Each nested pattern decides this for itself.
        const bool twelveHours = ContainsAmPm(iPattern);
        size_t i = 0;
        while (i < iPattern.size()) {
            const char c = iPattern[i];
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (c == '"' || c == '\'') {
                const size_t end = iPattern.find(c, i + 1);
                // Without a closing quote the rest of the pattern is literal.
                Literal(iPattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
                i = end == std::string::npos ? iPattern.size() : end + 1;
                continue;
            }
            // Has to come before the letters are read one by one, or the m would be taken for a
            // month or minute.
            if (StartsWith(iPattern, i, "am/pm") || StartsWith(iPattern, i, "ampm")) {
                Field("AP");
                i += StartsWith(iPattern, i, "ampm") ? 4 : 5;
                continue;
            }
            if (StartsWith(iPattern, i, "a/p")) {
                Field("AP");
                i += 3;
                continue;
            }
            size_t count = 1;
            while (i + count < iPattern.size() &&
                   std::tolower(static_cast<unsigned char>(iPattern[i + count])) == lower)
                ++count;
            switch (lower) {
            case 'd':
                if (count >= 6)
                    Append(fSettings.LongDateFormat, iLevel + 1);
                else if (count == 5)
                    Append(fSettings.ShortDateFormat, iLevel + 1);
                else
                    Field(QString(static_cast<int>(count), 'd'));
                fAfterHour = false;
                break;
            case 'm':
                // After an hour, m means minutes: hh:mm gives HH and mm, while mm/yyyy gives MM.
                // Separators and quoted text leave fAfterHour alone, so the colon in between does
                // not matter.
                if (fAfterHour)
                    Field(count >= 2 ? "mm" : "m");
                else
                    Field(QString(static_cast<int>(std::min<size_t>(count, 4)), 'M'));
                fAfterHour = false;
                break;
            case 'y':
                Field(count <= 2 ? "yy" : "yyyy");
                fAfterHour = false;
                break;
            case 'h':
                Field(QString(count >= 2 ? 2 : 1, twelveHours ? 'h' : 'H'));
                fAfterHour = true;
                break;
            case 'n':
                Field(count >= 2 ? "mm" : "m");
                fAfterHour = false;
                break;
            case 's':
                Field(count >= 2 ? "ss" : "s");
                fAfterHour = false;
                break;
            case 'z':
                Field(count >= 3 ? "zzz" : "z");
                fAfterHour = false;
                break;
            case 't':
                Append(count >= 2 ? fSettings.LongTimeFormat : fSettings.ShortTimeFormat, iLevel + 1);
                break;
            case 'c':
                Append(fSettings.ShortDateFormat, iLevel + 1);
                Literal(" ");
                Append(fSettings.LongTimeFormat, iLevel + 1);
                break;
            case '/':
                Literal(fSettings.DateSeparator);
                // Steps over one character of the run, so that each separator in it is written.
                count = 1;
                break;
            case ':':
                Literal(fSettings.TimeSeparator);
                count = 1;
                break;
            default:
                Literal(std::string(1, c));
                count = 1;
                break;
            }
            i += count;
        }
    }

    QString Result() {
        FlushLiteral();
        return fResult;
    }

private:
    static bool StartsWith(const std::string& iText, size_t iAt, const char* iWord) {
        // iWord must be in lower case, as just iText is lowered.
        for (size_t k = 0; iWord[k]; ++k)
            if (iAt + k >= iText.size() ||
                std::tolower(static_cast<unsigned char>(iText[iAt + k])) != iWord[k])
                return false;
        return true;
    }
    static bool ContainsAmPm(const std::string& iPattern) {
        for (size_t i = 0; i < iPattern.size(); ++i)
            if (StartsWith(iPattern, i, "ampm") || StartsWith(iPattern, i, "am/pm") || StartsWith(iPattern, i, "a/p"))
                return true;
        return false;
    }
    void Field(const QString& iField) {
        FlushLiteral();
        fResult += iField;
    }
    // Literal text goes in single quotes, a quote in it doubled; neighbouring
    // literals share one pair of quotes (two quotes in a row stand for one).
    void Literal(const std::string& iText) { fLiteral += QString::fromStdString(iText); }
    void FlushLiteral() {
        if (fLiteral.isEmpty()) return;
        fLiteral.replace('\'', "''");
        fResult += '\'' + fLiteral + '\'';
        fLiteral.clear();
    }

    const TFormatSettings& fSettings;
    QString fResult;
    QString fLiteral;
    bool fAfterHour = false;
};

// A Qt date or time format in the pattern language. iSeparator becomes
// iSeparatorLetter ("/" or ":"); other literal text is quoted; the time zone
// is left out with the blanks before it.
std::string PatternOfQtFormat(const QString& iFormat, const QString& iSeparator, char iSeparatorLetter) {
    // With the separator "." the Qt format dd.MM.yyyy becomes dd/mm/yyyy; Append later puts
    // DateSeparator back where the "/" stands.
    std::string pattern;
    QString literal;
    const auto flushLiteral = [&] {
        if (literal.isEmpty()) return;
        // Append ends a literal at the next quote of the same kind and knows no doubling, so
        // o'clock has to go in double quotes.
        const char quote = literal.contains('"') ? '\'' : '"';
        pattern += quote;
        pattern += literal.toStdString();
        pattern += quote;
        literal.clear();
    };
    const auto field = [&](const std::string& iField) {
        flushLiteral();
        pattern += iField;
    };
    bool afterZone = false;
    for (qsizetype i = 0; i < iFormat.size();) {
        const QChar c = iFormat[i];
        if (afterZone && c == ' ') {
            ++i;
            continue;
        }
        afterZone = false;
        if (c == '\'') {
            // '' is a quote; else the text up to the next quote.
            if (i + 1 < iFormat.size() && iFormat[i + 1] == '\'') {
                literal += QLatin1Char('\'');
                i += 2;
                continue;
            }
            const qsizetype end = iFormat.indexOf('\'', i + 1);
            literal += iFormat.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? iFormat.size() : end + 1;
            continue;
        }
        // An empty separator would match at every position and advance i by nothing, so the loop
        // would not end.
        if (!iSeparator.isEmpty() && iFormat.mid(i, iSeparator.size()) == iSeparator) {
            field(std::string(1, iSeparatorLetter));
            i += iSeparator.size();
            continue;
        }
        qsizetype count = 1;
        while (i + count < iFormat.size() && iFormat[i + count] == c)
            ++count;
        const auto times = [](qsizetype iCount, char iLetter, qsizetype iMax) {
            return std::string(static_cast<size_t>(std::min(iCount, iMax)), iLetter);
        };
        switch (c.unicode()) {
        // Capped at four, since five or six d would name the short or long date.
        case 'd': field(times(count, 'd', 4)); break;
        case 'M': field(times(count, 'm', 4)); break;
        case 'y': field(count <= 2 ? "yy" : "yyyy"); break;
        // Both hour letters become h; in a pattern the ampm alone tells a twelve-hour clock, and
        // Append chooses h or H by it.
        case 'H':
        case 'h': field(times(count, 'h', 2)); break;
        // Append reads n as minutes wherever it stands, while m depends on the field before it.
        case 'm': field(times(count, 'n', 2)); break;
        case 's': field(times(count, 's', 2)); break;
        case 'z': field(count >= 3 ? "zzz" : "z"); break;
        case 'A':
        case 'a':
            field("ampm");
            // A and P are different letters to the run count, so the pair is stepped over here.
            if (i + 1 < iFormat.size() && (iFormat[i + 1] == 'P' || iFormat[i + 1] == 'p')) count = 2;
            else count = 1;
            break;
        case 't':
            // HH:mm:ss t becomes hh:nn:ss: the blank before the zone goes here, and afterZone
            // drops blanks that follow it.
            while (literal.endsWith(' '))
                literal.chop(1);
            afterZone = true;
            break;
        default:
            literal += iFormat.mid(i, count);
            break;
        }
        i += count;
    }
    while (literal.endsWith(' '))
        literal.chop(1);
    flushLiteral();
    return pattern;
}

// The first character of a format that is no field letter, digit, blank or
// quote: the separator of its fields.
QString SeparatorOf(const QString& iFormat, const QString& iFallback) {
    // dd.MM.yyyy gives "." and HH:mm gives ":"; quoted words are passed over, and a format without
    // punctuation gives iFallback.
    bool quoted = false;
    for (const QChar c : iFormat) {
        if (c == '\'') quoted = !quoted;
        if (quoted || c == '\'' || c.isLetterOrNumber() || c.isSpace()) continue;
        return QString(c);
    }
    return iFallback;
}

} // namespace

TFormatSettings FormatSettingsOf(const QLocale& iLocale) {
    TFormatSettings settings = LocaleFormatSettings();
    const QString shortDate = iLocale.dateFormat(QLocale::ShortFormat);
    const QString date = SeparatorOf(shortDate, "/");
    settings.DateSeparator = date.toStdString();
    settings.ShortDateFormat = PatternOfQtFormat(shortDate, date, '/');
    // Read with the short date's separator; other punctuation stays quoted text. With "/" the
    // format dddd, MMMM d becomes dddd", "mmmm" "d.
    settings.LongDateFormat = PatternOfQtFormat(iLocale.dateFormat(QLocale::LongFormat), date, '/');
    const QString longTime = iLocale.timeFormat(QLocale::LongFormat);
    const QString time = SeparatorOf(longTime, ":");
    settings.TimeSeparator = time.toStdString();
    settings.LongTimeFormat = PatternOfQtFormat(longTime, time, ':');
    settings.ShortTimeFormat = PatternOfQtFormat(iLocale.timeFormat(QLocale::ShortFormat), time, ':');
    settings.TimeAMString = iLocale.amText().toStdString();
    settings.TimePMString = iLocale.pmText().toStdString();
    for (int month = 1; month <= 12; ++month) {
        settings.ShortMonthNames[month - 1] = iLocale.monthName(month, QLocale::ShortFormat).toStdString();
        settings.LongMonthNames[month - 1] = iLocale.monthName(month, QLocale::LongFormat).toStdString();
    }
    // Qt counts from Monday (1) to Sunday (7), the pattern language from Sunday.
    for (int day = 0; day < 7; ++day) {
        const int qtDay = day == 0 ? 7 : day;
        settings.ShortDayNames[day] = iLocale.dayName(qtDay, QLocale::ShortFormat).toStdString();
        settings.LongDayNames[day] = iLocale.dayName(qtDay, QLocale::LongFormat).toStdString();
    }
    return settings;
}

void UseLocaleFormats(const QLocale& iLocale) {
    // The C locale is recognised by its short date format, not by its name.
    if (iLocale.dateFormat(QLocale::ShortFormat) == QLocale::c().dateFormat(QLocale::ShortFormat)) return;
    SetLocaleFormatSettings(FormatSettingsOf(iLocale));
}

// With ShortDateFormat dd/mm/yyyy and DateSeparator ".", the pattern ddddd gives dd'.'MM'.'yyyy.
QString QtDateTimeFormat(const std::string& iPattern, const TFormatSettings& iSettings) {
    TQtFormatWriter writer(iSettings);
    writer.Append(iPattern);
    return writer.Result();
}

void UseProgramDateFormat(QDateTimeEdit& iEdit, TDateEditFormat iFormat) {
    const char* pattern = iFormat == TDateEditFormat::Long        ? "dddddd"
                          : iFormat == TDateEditFormat::TimeOfDay ? "tt"
                                                                  : "ddddd";
    iEdit.setDisplayFormat(QtDateTimeFormat(pattern));
}

} // namespace korvandi
