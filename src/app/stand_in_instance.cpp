/*
 * Answers the start-up's configuration questions from defaults and from which files exist, opening
 * none.
 */
#include "app/stand_in_instance.h"

#include "app/startup.h"
#include "platform/platform.h"

namespace korvandi {

int TStandInInstance::ReadInteger(const std::string&, const std::string&, const std::string&, int iDefault) {
    return iDefault;
}

bool TStandInInstance::CategoryExists(const std::string& iName) {
    // The data folder must end in a separator, as none is added here: "/data/" and "layout" give
    // "/data/config/layout.ini".
    return FileExists(fDataFolder + kConfigFolderName + PathDelim + iName + ".ini");
}

std::unique_ptr<IStartupInstance> MakeStandInInstance(const std::string& iDataFolder) {
    return std::make_unique<TStandInInstance>(iDataFolder);
}

} // namespace korvandi
