/*
 * Gives each database icon number its name in the image store and its picture as a QIcon. Both
 * functions rest on one table: DatabaseIcon fills its picture list by asking DatabaseIconName for
 * each number from 0 to diCount - 1, so a picture's index is its enum value. The list is built
 * once, on the first request with a valid number.
 */
#include "gui/database_icons.h"

#include <array>

#include <QPixmap>

#include "gui/image_store.h"

namespace korvandi {

std::string DatabaseIconName(int iIcon) {
    // The order must follow TDatabaseIcon: diFixedTime is 15 and finds "fixedtime" at index 15. A
    // value added to the enum without a name here still compiles, but leaves a null pointer at the
    // end that the concatenation below must not meet.
    static constexpr std::array<const char*, diCount> kNames = {"folder",
                                                                "item",
                                                                "disabled",
                                                                "database",
                                                                "connecting",
                                                                "playlist",
                                                                "artists",
                                                                "folderroot",
                                                                "storages",
                                                                "scratchpadfolderroot",
                                                                "scratchpadunsorted",
                                                                "attributes",
                                                                "originalitem",
                                                                "customizeditem",
                                                                "foreignitem",
                                                                "fixedtime",
                                                                "types",
                                                                "underrun",
                                                                "empty"};
    if (iIcon < 0 || iIcon >= diCount) return {};
    return std::string("dbicon_") + kNames[iIcon];
}

QIcon DatabaseIcon(int iIcon) {
    // Keeps a negative number from reaching the index below, where just the upper bound is tested.
    if (iIcon < 0 || iIcon >= diCount) return {};
    // Read on the first look (the image store lives on the GUI thread); the
    // pictures, not pixmaps, are kept, so nothing outlives the application.
    static const std::vector<QImage> kImages = [] {
        std::vector<std::string> names;
        for (int i = 0; i < diCount; ++i)
            names.push_back(DatabaseIconName(i));
        return CreatePNGImageList(kDatabaseIconSize, nullptr, names);
    }();
    // A list shorter than the names, or a picture that is null, also gives a null icon.
    if (iIcon >= static_cast<int>(kImages.size()) || kImages[iIcon].isNull()) return {};
    return QIcon(QPixmap::fromImage(kImages[iIcon]));
}

} // namespace korvandi
