#include "gui/date_edits.h"

#include <QDateTimeEdit>

#include <cctype>

namespace korvandi {

namespace {

class TQtFormatWriter {
public:
    explicit TQtFormatWriter(const TFormatSettings& iSettings) : fSettings(iSettings) {}

    void Append(const std::string& iPattern, int iLevel = 0) {
        if (iLevel > 2) return; // a locale pattern that names itself
        const bool twelveHours = ContainsAmPm(iPattern);
        size_t i = 0;
        while (i < iPattern.size()) {
            const char c = iPattern[i];
            const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (c == '"' || c == '\'') {
                const size_t end = iPattern.find(c, i + 1);
                Literal(iPattern.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1));
                i = end == std::string::npos ? iPattern.size() : end + 1;
                continue;
            }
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

} // namespace

QString QtDateTimeFormat(const std::string& iPattern, const TFormatSettings& iSettings) {
    TQtFormatWriter writer(iSettings);
    writer.Append(iPattern);
    return writer.Result();
}

void UseProgramDateFormat(QDateTimeEdit& iEdit, TDateEditFormat iFormat) {
    iEdit.setDisplayFormat(QtDateTimeFormat(iFormat == TDateEditFormat::Long ? "dddddd" : "ddddd"));
}

} // namespace korvandi
