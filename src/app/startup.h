#pragma once

// The program's start-up and shut-down: translation, command line, data
// folder, application instance, crash reporter, and the main window kind that
// runs the chosen mode.

#include <cstdint>
#include <string>

#include "app/startup_instance.h"
#include "core/config/configuration.h"
#include "core/contracts/main_window_class.h"

namespace korvandi {

inline constexpr const char* kBugReportFileName = "bugreport.txt";

inline constexpr const char* kPlayoutMode = "playout";
inline constexpr const char* kLayoutMode = "layout";
// The configuration category whose presence makes "layout" the default mode.
inline constexpr const char* kLayoutCategory = "layout";

inline constexpr const char* kOptionsSection = "Options";
inline constexpr const char* kFreezeTimeoutKey = "FreezeTimeout";
inline constexpr int kDefaultFreezeTimeoutSeconds = 60;

inline constexpr const char* kFatalRootFolderText = "Fatal: Unable to create root folder %s";
inline constexpr const char* kFatalConfigFolderText = "Fatal: Unable to create config folder %s";
inline constexpr const char* kInstanceErrorText = "Error creating Korvandi instance: %s";
inline constexpr const char* kModeNotAvailableText =
    "Mode \"%s\" is not available in this version or edition.";

// Exit statuses of the program.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitStartupFailed = 1;    // a folder or the instance could not be created
inline constexpr int kExitModeNotAvailable = 2; // no main window kind serves the mode
inline constexpr int kExitNoDisplay = 3;        // a mode with windows started without a display
inline constexpr int kExitModeFailed = 4;       // the mode could not do its work (EModeFailed)

// The data folder, with a trailing separator: the folder given on the command
// line; else the program folder when it has a config sub-folder; else
// <application data folder>/Korvandi/<major>.<minor>/.
std::string SettleDataFolder(const std::string& iGivenFolder, const std::string& iProgramFolder,
                             const std::string& iApplicationDataFolder, int iMajor, int iMinor);

// Where the translation catalogues are: <program folder>/../share/locale of
// an installed program when it exists, else <program folder>/locale.
std::string LocaleFolder(const std::string& iProgramFolder);

// The mode without -mode: "layout" when the layout category exists, else "playout".
std::string DefaultMode(IStartupInstance& iInstance);

// The freeze timeout in milliseconds from the main configuration; negative
// values count as 0 (off).
uint64_t ReadFreezeTimeout(IStartupInstance& iInstance);

// The main window kind registered under iMode (exact match; of several the
// last registered); null without one.
TRef<IMainWindowClass> FindMainWindowClass(IStartupInstance& iInstance, const std::string& iMode);

// The whole start-up and shut-down over the process's arguments; returns the
// exit status. With --help or -h it only prints the command line. The
// folders are made only once the mode is found and, for a mode with
// windows, a display is reachable.
int ProgramMain(const TStartupInstanceMaker& iMakeInstance);

} // namespace korvandi
