#include "app/startup.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <fmt/printf.h>

#include "app/command_line.h"
#include "core/base/message_box.h"
#include "core/base/translate.h"
#include "core/contracts/main_window_class.h"
#include "gui/display.h"
#include "platform/crash_reporter.h"
#include "platform/platform.h"
#include "platform/version.h"

namespace korvandi {

std::string SettleDataFolder(const std::string& iGivenFolder, const std::string& iProgramFolder,
                             const std::string& iApplicationDataFolder, int iMajor, int iMinor) {
    std::string folder = iGivenFolder;
    if (folder.empty()) {
        folder = IncludeTrailingPathDelimiter(iProgramFolder);
        // A program folder with its own config is a portable installation.
        if (!DirectoryExists(folder + kConfigFolderName))
            folder = IncludeTrailingPathDelimiter(iApplicationDataFolder) + version::kProductName +
                     PathDelim + fmt::sprintf("%d.%d", iMajor, iMinor);
    }
    return IncludeTrailingPathDelimiter(folder);
}

std::string LocaleFolder(const std::string& iProgramFolder) {
    const std::string installed =
        ExpandFileName(IncludeTrailingPathDelimiter(iProgramFolder) + "../share/locale");
    if (DirectoryExists(installed)) return installed;
    return IncludeTrailingPathDelimiter(iProgramFolder) + "locale";
}

std::string DefaultMode(IStartupInstance& iInstance) {
    return iInstance.CategoryExists(kLayoutCategory) ? kLayoutMode : kPlayoutMode;
}

uint64_t ReadFreezeTimeout(IStartupInstance& iInstance) {
    // The main category carries the product's name (Korvandi.ini).
    const int seconds = iInstance.ReadInteger(version::kProductName, kOptionsSection, kFreezeTimeoutKey,
                                              kDefaultFreezeTimeoutSeconds);
    return seconds > 0 ? static_cast<uint64_t>(seconds) * 1000 : 0;
}

namespace {

// One line for whoever started a mode with windows without a display; nothing crashed.
int ReportNoDisplay() {
    std::fprintf(stderr, "%s\n", kNoDisplayText);
    return kExitNoDisplay;
}

// Whether iFolder is a folder or could be made one: the nearest of it and its
// parents that exists is a folder. Asks without making anything.
bool FolderCanBeMade(const std::string& iFolder) {
    std::error_code error;
    for (std::filesystem::path path(iFolder);; path = path.parent_path()) {
        if (std::filesystem::exists(path, error)) return std::filesystem::is_directory(path, error);
        if (path == path.parent_path()) return false;
    }
}

} // namespace

TRef<IMainWindowClass> FindMainWindowClass(IStartupInstance& iInstance, const std::string& iMode) {
    TRef<IMainWindowClass> chosen;
    for (const auto& entry : iInstance.GetMainWindowClasses()) {
        // No break: of several kinds with the name, the last one wins.
        const TRef<IMainWindowClass> kind = Supports<IMainWindowClass>(entry);
        if (kind && kind->GetClassID() == iMode) chosen = kind;
    }
    return chosen;
}

int ProgramMain(const TStartupInstanceMaker& iMakeInstance) {
    const std::string programFolder = GetProgramFolder();
    SelectTranslationDomain(LocaleFolder(programFolder));

    int major = 0, minor = 0, release = 0, build = 0;
    GetProgramFileVersion(major, minor, release, build);
    if (HelpRequested()) {
        // Nothing is made or opened for it.
        const std::string name = std::filesystem::path(GetProgramFileName()).filename().string();
        const std::string applicationFolder = IncludeTrailingPathDelimiter(GetApplicationDataFolder()) +
                                              version::kProductName + PathDelim +
                                              fmt::sprintf("%d.%d", major, minor);
        std::fputs(fmt::sprintf(Translate(kUsageText), name, applicationFolder).c_str(), stdout);
        std::fflush(stdout);
        return kExitSuccess;
    }
    const TCommandLineOptions options = ParseCommandLine();
    const std::string dataFolder =
        SettleDataFolder(options.DataFolder, programFolder, GetApplicationDataFolder(), major, minor);

    // The instance is made before the folders and reads what is there: the
    // modules it loads say which modes there are, and a start that ends at
    // once (a mode the program lacks, a mode with windows without a display)
    // leaves the data folder as it was. A file in the folders' way ends the
    // start before the instance reads through it.
    const std::string configFolder = dataFolder + kConfigFolderName;
    const auto folderFailure = [&]() -> std::optional<std::string> {
        if (!FolderCanBeMade(dataFolder) || !ForceDirectories(dataFolder))
            return fmt::sprintf(kFatalRootFolderText, dataFolder);
        if (!FolderCanBeMade(configFolder) || !ForceDirectories(configFolder))
            return fmt::sprintf(kFatalConfigFolderText, configFolder);
        return std::nullopt;
    };
    if (!FolderCanBeMade(dataFolder) || !FolderCanBeMade(configFolder)) {
        ShowMessageBox(*folderFailure());
        return kExitStartupFailed;
    }
    std::unique_ptr<IStartupInstance> instance;
    try {
        instance = iMakeInstance(dataFolder);
    } catch (const std::exception& e) {
        ShowMessageBox(fmt::sprintf(kInstanceErrorText, e.what()));
        return kExitStartupFailed;
    }
    const std::string mode = options.Mode.empty() ? DefaultMode(*instance) : options.Mode;
    const TRef<IMainWindowClass> kind = FindMainWindowClass(*instance, mode);
    int status = kExitSuccess;
    std::optional<std::string> failure;
    if (!kind) {
        ShowMessageBox(fmt::sprintf(Translate(kModeNotAvailableText), mode));
        status = kExitModeNotAvailable;
    } else if (kind->NeedsDisplay() && !DisplayReachable()) {
        status = ReportNoDisplay();
    } else if ((failure = folderFailure())) {
        ShowMessageBox(*failure);
        status = kExitStartupFailed;
    }
    if (status != kExitSuccess) {
        instance->Finalize();
        return status;
    }
    try {
        instance->Initialize();
    } catch (const std::exception& e) {
        // A half-built instance is released but not finalised.
        ShowMessageBox(fmt::sprintf(kInstanceErrorText, e.what()));
        return kExitStartupFailed;
    }

    SetBugReportFile(dataFolder + kBugReportFileName);
    SetFreezeTimeout(ReadFreezeTimeout(*instance));

    try {
        kind->Run(instance->GetInstance());
    } catch (const ENoDisplay&) {
        // The display went since it was asked for.
        status = ReportNoDisplay();
    } catch (const EModeFailed& e) {
        // In the system log and, with windows, in a box already.
        ShowMessageBox(e.what());
        status = kExitModeFailed;
    }

    instance->Finalize();
    instance.reset();
    return status;
}

} // namespace korvandi
