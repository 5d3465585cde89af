// Until the storage synchronisation and file import windows are merged, the
// library tab's calls to them report that they are not there yet.

#include "core/base/errors.h"
#include "dbadmin/gui/dbadmin_windows.h"

namespace korvandi {

QWidget* CreateStorageSyncWindow(QWidget*, const TRef<IKorvandiDB>&, const TRef<IInstanceData>&, int) {
    throw EMessage("The storage synchronisation window is not available in this build.");
}

QWidget* CreateImportFilesWindow(QWidget*, const TRef<IKorvandiDB>&, const TRef<IInstanceData>&, int,
                                 const std::vector<std::string>&, std::function<void(bool)>) {
    throw EMessage("The file import window is not available in this build.");
}

} // namespace korvandi
