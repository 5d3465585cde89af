#pragma once

// Date pickers that show their date the way the program shows every other
// date: with the user's conventions of the date/time pattern language
// (core/base/date_time_format.h), not with Qt's own locale data.

#include <QString>

#include <string>

#include "core/base/date_time_format.h"

class QDateTimeEdit;

namespace korvandi {

// The Qt display format of a date/time pattern: "ddddd" and "dddddd" become
// the short and long date of iSettings, "/" and ":" their separators, other
// text is quoted.
QString QtDateTimeFormat(const std::string& iPattern, const TFormatSettings& iSettings = LocaleFormatSettings());

enum class TDateEditFormat { Short, Long };

// The edit shows its date as the short ("ddddd") or long ("dddddd") date of
// the user's conventions.
void UseProgramDateFormat(QDateTimeEdit& iEdit, TDateEditFormat iFormat);

} // namespace korvandi
