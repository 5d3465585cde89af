#pragma once

// The page "Miscellaneous\File Extensions" of the configuration program and
// the control panel: it makes the desktop know the program's document types.
// It has no settings; its two buttons act at once.
//
// On the desktop the types live under $XDG_DATA_HOME (else ~/.local/share):
// a shared-mime-info package "mime/packages/korvandi.xml" gives each type
// its MIME type, glob, description and icon; "applications/korvandi.desktop"
// opens the two document kinds with an open command (desktops and
// templates) in the program with "-o"; the icons go to
// "icons/hicolor/48x48/mimetypes". The databases are rebuilt with
// update-mime-database and update-desktop-database where they are installed.

#include <string>
#include <vector>

#include "gui/form_base.h"

class QPushButton;

namespace korvandi {

inline constexpr const char* kExtensionAlreadyRegistered =
    "The file extension %s is already registered on this computer. Continue anyway?";
inline constexpr const char* kExtensionsRegistered = "File extensions registered successfully.";
inline constexpr const char* kExtensionsUnregistered = "File extensions unregistered successfully.";
inline constexpr const char* kFileTypeToolFailed = "%s failed (exit code %d): %s";

struct TDocumentFileType {
    const char* Extension;
    const char* ProgID;
    // Translated.
    const char* Description;
    bool OpenCommand;
};

// The document types in registration order.
inline constexpr TDocumentFileType kDocumentFileTypes[] = {
    {".kvd", "Korvandi.Desktop", "Korvandi Desktop", true},
    {".kvt", "Korvandi.Template", "Korvandi Desktop Template", true},
    {".kvp", "Korvandi.Playlist", "Korvandi Playlist", false},
    {".kve", "Korvandi.EventList", "Korvandi Event List", false},
    {".kvc", "Korvandi.CartSet", "Korvandi Cart Set", false},
    {".kmd", "Korvandi.Metadata", "Korvandi Metadata", false},
    {".kvs", "Korvandi.Script", "Korvandi Script", false},
    {".kva", "Korvandi.Actionlist", "Korvandi Action List", false},
};

// "application/x-korvandi-desktop" for "Korvandi.Desktop".
std::string DocumentMimeType(const TDocumentFileType& iType);
// One argument of a desktop entry's Exec line: in double quotes with '"',
// '`', '$' and '\' escaped, '%' doubled, then the value's own escapes for
// '\' and control characters applied.
std::string QuoteDesktopExecArgument(const std::string& iArgument);

// The files of the document types under one data folder.
class TDocumentTypeRegistry {
public:
    // iDataHome: the user's data folder ($XDG_DATA_HOME); iDataDirs: the
    // system's ($XDG_DATA_DIRS), whose MIME databases are only read.
    TDocumentTypeRegistry(std::string iDataHome, std::vector<std::string> iDataDirs, std::string iProgram);
    // From the environment, for the running program.
    static TDocumentTypeRegistry FromEnvironment();

    // Whether a MIME database of the data folders, or the package written
    // here, already gives the extension's glob a type.
    bool IsRegistered(const TDocumentFileType& iType) const;
    // Writes the types, together with those registered here before, and
    // rebuilds the databases. A file or tool that fails raises.
    void Register(const std::vector<const TDocumentFileType*>& iTypes);
    // Removes every file Register writes (missing ones are passed over) and
    // rebuilds the databases.
    void Unregister();

    std::string PackageFile() const;
    std::string DesktopFile() const;
    std::string IconFile(const TDocumentFileType& iType) const;

private:
    // The types the package written here holds.
    std::vector<const TDocumentFileType*> OwnTypes() const;
    void UpdateDatabases() const;

    std::string fDataHome;
    std::vector<std::string> fDataDirs;
    std::string fProgram;
};

class TFileExtensionsConfigPageForm final : public TBaseConfigPageForm {
    Q_OBJECT
public:
    class TClass : public TBaseConfigPageForm::TClass {
    public:
        TClass() : TBaseConfigPageForm::TClass("TFileExtensionsConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    TFileExtensionsConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                  bool iRuntime);

    QPushButton* RegisterButton() const { return fRegister; }
    QPushButton* UnregisterButton() const { return fUnregister; }

    // Asks for each type whose extension is taken whether to go on; "No"
    // ends the registration there, the types before it written.
    void RegisterExtensions();
    void UnregisterExtensions();

private:
    QPushButton* fRegister;
    QPushButton* fUnregister;
};

} // namespace korvandi
