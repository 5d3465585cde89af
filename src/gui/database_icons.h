#pragma once

// The icons of the music database's windows and of the on-air program's
// database panes: one shared list, in TDatabaseIcon's order, made from the
// image store's pictures "dbicon_" + the value's name without its prefix in
// lower case ("dbicon_folder", "dbicon_fixedtime" ...). GUI thread only.

#include <string>

#include <QIcon>

namespace korvandi {

enum TDatabaseIcon : int {
    diFolder,
    diItem,
    diDisabled,
    diDatabase,
    diConnecting,
    diPlaylist,
    diArtists,
    diFolderRoot,
    diStorages,
    diScratchpadFolderRoot,
    diScratchpadUnsorted,
    diAttributes,
    diOriginalItem,
    diCustomizedItem,
    diForeignItem,
    diFixedTime,
    diTypes,
    diUnderrun,
    diEmpty,
    diCount
};

inline constexpr int kDatabaseIconSize = 16;

// The store's name of an icon ("dbicon_folder"); empty outside the list.
std::string DatabaseIconName(int iIcon);
// The icon at kDatabaseIconSize pixels (the pictures are read once); a null
// icon outside 0 to diCount - 1.
QIcon DatabaseIcon(int iIcon);

} // namespace korvandi
