#pragma once

// Placeholders in configured texts (file names, URLs, log lines, stream
// titles ...): "%", one character that is not a blank, and optionally a
// parameter in braces, as in %Y, %a or %T{hh:nn}. Each is replaced by a part
// of a date and time, a field of an item or of the instance, or a text of the
// caller. Text produced by an expansion is never scanned again.

#include <string>
#include <string_view>

#include "core/base/date_time_format.h"
#include "core/base/interface.h"
#include "core/object/update_object.h"

namespace korvandi {

class IInstanceData;
class IPlaylistItem;

// The template with every placeholder expanded. iItem may be null: the item
// letters then give the empty text. iDateTime is the caller's clock time,
// iTimeValue its time value in seconds (0 when it has none), iExtra its text
// for %g. Errors of reading an item field pass on.
std::string ExpandVariables(std::string_view iTemplate, IInstanceData& iInstance, IPlaylistItem* iItem,
                            TDateTime iDateTime, TTimeValue iTimeValue, const std::string& iExtra,
                            const TFormatSettings& iSettings = LocaleFormatSettings());

// The value of one placeholder: its letter and its parameter (empty without
// braces). A letter that is not known gives the empty text.
std::string ExpandVariable(IPlaylistItem* iItem, IInstanceData& iInstance, char iLetter,
                           const std::string& iExtra, TDateTime iDateTime, TTimeValue iTimeValue,
                           const std::string& iParameter,
                           const TFormatSettings& iSettings = LocaleFormatSettings());

} // namespace korvandi
