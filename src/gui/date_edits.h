#pragma once

// Date pickers that show their date the way the program shows every other
// date: with the user's conventions of the date/time pattern language
// (core/base/date_time_format.h), not with formats of their own. The GUI
// modes take those conventions from Qt's locale (UseLocaleFormats), so the
// pickers' month and day names and the program's texts come from one place.

#include <QLocale>
#include <QString>

#include <string>

#include "core/base/date_time_format.h"

class QDateTimeEdit;

namespace korvandi {

// The Qt display format of a date/time pattern: "ddddd" and "dddddd" become
// the short and long date of iSettings, "/" and ":" their separators, other
// text is quoted.
QString QtDateTimeFormat(const std::string& iPattern, const TFormatSettings& iSettings = LocaleFormatSettings());

enum class TDateEditFormat { Short, Long, TimeOfDay };

// The edit shows its date as the short ("ddddd") or long ("dddddd") date of
// the user's conventions, or its time of day as their long time ("tt").
void UseProgramDateFormat(QDateTimeEdit& iEdit, TDateEditFormat iFormat);

// The date and time conventions of a Qt locale in the pattern language: its
// short and long date and time formats (without the time zone), their
// separators, month and day names and the am/pm texts. What is no date or
// time (the decimal separator) stays as the program has it.
TFormatSettings FormatSettingsOf(const QLocale& iLocale);
// Makes the conventions of iLocale the program's (LocaleFormatSettings), for
// its texts and its date fields alike. Qt's "C" locale (no locale named)
// leaves the POSIX locale's in place.
void UseLocaleFormats(const QLocale& iLocale = QLocale());

} // namespace korvandi
