#pragma once

// Where the user's date and time conventions come from. Without a word from
// the program they are read from the POSIX locale (LC_ALL, LC_TIME or LANG);
// the GUI modes hand over those of their toolkit's locale instead, which knows
// the locales the system has not generated (gui/date_edits.h), so that every
// date the program shows, in texts and in date fields alike, follows one set.

#include "core/base/date_time_format.h"

namespace korvandi {

// From now on LocaleFormatSettings() answers a copy of iSettings. The sets
// handed over before stay valid, so a reference another thread holds is never
// left dangling.
void SetLocaleFormatSettings(const TFormatSettings& iSettings);

} // namespace korvandi
