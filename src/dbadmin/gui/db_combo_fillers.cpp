#include "dbadmin/gui/db_combo_fillers.h"

#include <QComboBox>

#include <algorithm>

#include "core/base/value_conversions.h"
#include "gui/database_icons.h"
#include "gui/qt_text.h"

namespace korvandi {

void FillFolderComboBox(IStrings& iFolders, QComboBox& ioBox, int iSelectedFolder) {
    ioBox.setIconSize(QSize(kDatabaseIconSize, kDatabaseIconSize));
    int selected = -1;
    const QIcon icon = DatabaseIcon(diFolder);
    for (int i = 0; i < iFolders.GetCount(); ++i) {
        const int number = StrToIntSafe(iFolders.GetName(i), -1);
        const int depth = static_cast<int>(iFolders.GetData(i));
        ioBox.addItem(icon, QString(depth * 4, QChar(' ')) + Text(iFolders.GetValueFromIndex(i)), number);
        if (number == iSelectedFolder && selected < 0) selected = ioBox.count() - 1;
    }
    ioBox.setCurrentIndex(selected);
}

void FillComboBox(IStrings& iList, QComboBox& ioBox, int iIndex) {
    for (int i = 0; i < iList.GetCount(); ++i)
        ioBox.addItem(Text(iList.GetItem(i)));
    ioBox.setCurrentIndex(ioBox.count() == 0 ? -1 : std::clamp(iIndex, 0, ioBox.count() - 1));
}

} // namespace korvandi
