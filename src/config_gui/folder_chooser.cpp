/*
 * Wraps Qt's folder dialog in a function object that turns the empty string of a cancelled dialog
 * into nullopt; it keeps iParent as a plain pointer, so that widget has to outlive it.
 */
#include "config_gui/folder_chooser.h"

#include <QFileDialog>
#include <QStandardPaths>

#include "gui/qt_text.h"

namespace korvandi {

TFolderChooser DesktopFolderChooser(QWidget* iParent) {
    return [iParent](const std::string& iTitle, const std::string& iStart) -> std::optional<std::string> {
        const QString start =
            iStart.empty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : Text(iStart);
        const QString folder = QFileDialog::getExistingDirectory(iParent, Text(iTitle), start);
        if (folder.isEmpty()) return std::nullopt;
        return folder.toStdString();
    };
}

} // namespace korvandi
