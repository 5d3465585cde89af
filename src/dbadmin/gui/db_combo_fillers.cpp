/*
 * Fills combo boxes with folders, plain strings or item types and selects an entry.
 * FillImportChoices and WriteImportChoices form a round trip through the same configuration keys,
 * the type stored as a name and the folder as its number. Entries are added without clearing the
 * box.
 */
#include "dbadmin/gui/db_combo_fillers.h"

#include <QComboBox>

#include <algorithm>

#include "core/base/enums_item.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "gui/database_icons.h"
#include "gui/playlist_dialogs.h"
#include "gui/qt_text.h"

namespace korvandi {

void FillFolderComboBox(IStrings& iFolders, QComboBox& ioBox, int iSelectedFolder) {
    ioBox.setIconSize(QSize(kDatabaseIconSize, kDatabaseIconSize));
    int selected = -1;
    const QIcon icon = DatabaseIcon(diFolder);
    for (int i = 0; i < iFolders.GetCount(); ++i) {
        const int number = StrToIntSafe(iFolders.GetName(i), -1);
        const int depth = static_cast<int>(iFolders.GetData(i));
        // Four blanks per level: a folder at depth 2 is indented by eight.
        ioBox.addItem(icon, QString(depth * 4, QChar(' ')) + Text(iFolders.GetValueFromIndex(i)), number);
        // The first entry with the number wins.
        if (number == iSelectedFolder && selected < 0) selected = ioBox.count() - 1;
    }
    ioBox.setCurrentIndex(selected);
}

void FillComboBox(IStrings& iList, QComboBox& ioBox, int iIndex) {
    for (int i = 0; i < iList.GetCount(); ++i)
        ioBox.addItem(Text(iList.GetItem(i)));
    // std::clamp needs a lower bound no greater than the upper, hence the separate empty case.
    // With 3 entries, 7 selects 2.
    ioBox.setCurrentIndex(ioBox.count() == 0 ? -1 : std::clamp(iIndex, 0, ioBox.count() - 1));
}

void FillImportChoices(IConfiguration& iConfig, const std::string& iSection, IStrings& iFolders, QComboBox& ioType,
                       QComboBox& ioFolder, int iFolder) {
    ioType.addItem(Translated("Unknown/not set"));
    // Row i must hold enum value i, because rows are cast to the type and back.
    for (int i = 1; i < EnumCount<TPlaylistItemType>; ++i)
        ioType.addItem(Text(PlaylistItemTypeToDisplayName(static_cast<TPlaylistItemType>(i))));
    const auto type =
        FindEnumByName<TPlaylistItemType>(iConfig.ReadString(kPreferencesCategory, iSection, kItemTypeKey, ""));
    ioType.setCurrentIndex(type ? static_cast<int>(*type) : 0);
    FillFolderComboBox(iFolders, ioFolder,
                       iFolder >= 0 ? iFolder
                                    : iConfig.ReadInteger(kPreferencesCategory, iSection, kDefaultFolderKey, 0));
    if (ioFolder.currentIndex() < 0) ioFolder.setCurrentIndex(ioFolder.findData(0));
}

void WriteImportChoices(IConfiguration& iConfig, const std::string& iSection, const QComboBox& iType,
                        const QComboBox& iFolder) {
    // No selection (-1) is stored as value 0.
    iConfig.WriteString(kPreferencesCategory, iSection, kItemTypeKey,
                        PlaylistItemTypeToStr(static_cast<TPlaylistItemType>(std::max(0, iType.currentIndex()))));
    // Without a selected folder the stored one stays.
    if (iFolder.currentIndex() >= 0)
        iConfig.WriteInteger(kPreferencesCategory, iSection, kDefaultFolderKey, iFolder.currentData().toInt());
}

} // namespace korvandi
