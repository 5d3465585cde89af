#pragma once

// A check list (a QListWidget of checkable items) offering the values of an
// option set, for the pages that edit a set: OptionsToCheckList and
// CheckListToOptions (gui_options.h) move the set to and from it.

#include <string>
#include <vector>

#include "core/base/enum_set.h"
#include "core/base/enum_text.h"
#include "gui/gui_options.h"

class QListWidget;
class QWidget;

namespace korvandi {

// A list named iName with one unchecked item per caption.
QListWidget* NewCheckList(QWidget* iParent, const char* iName, const std::vector<std::string>& iCaptions);

// The display names of the values in iMask, in ordinal order.
template <class S> std::vector<std::string> OptionCaptions(S iMask = S::All()) {
    using E = typename S::TValue;
    std::vector<std::string> captions;
    for (int i = 0; i < EnumCount<E>; ++i)
        if (iMask.Contains(static_cast<E>(i))) captions.push_back(EnumToDisplayName(static_cast<E>(i)));
    return captions;
}

// A check list of the values in iMask, showing iValues checked.
template <class S>
QListWidget* NewOptionCheckList(QWidget* iParent, const char* iName, S iValues, S iMask = S::All()) {
    QListWidget* box = NewCheckList(iParent, iName, OptionCaptions(iMask));
    OptionsToCheckList(iValues, iMask, *box);
    return box;
}

} // namespace korvandi
