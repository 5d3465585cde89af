#pragma once

// What the batch playlist windows share: days between TDateTime and the date
// pickers, and the category choice.

#include <cmath>

#include <QComboBox>
#include <QDate>
#include <QLabel>

#include "database/korvandi_db.h"
#include "dbadmin/gui/db_combo_fillers.h"

namespace korvandi {

inline QDate DayToQDate(TDateTime iValue) {
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(iValue)));
}
inline TDateTime QDateToDay(const QDate& iDate) {
    return static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(iDate));
}

// The connection's categories with iCategory selected (held within the
// list); label and box show only when there is a choice.
inline void FillCategoryChoice(IKorvandiDB& iDatabase, int iCategory, QLabel& ioLabel, QComboBox& ioBox) {
    const TRef<IStrings> categories = iDatabase.GetPlaylistCategories();
    FillComboBox(*categories, ioBox, iCategory);
    const bool choice = categories->GetCount() > 1;
    ioLabel.setVisible(choice);
    ioBox.setVisible(choice);
}

// The chosen category; the master category when the box is empty.
inline int ChosenCategory(const QComboBox& iBox) {
    return std::max(0, iBox.currentIndex());
}

} // namespace korvandi
