/*
 * Makes the desktop know the program's document types by writing files into the user's data
 * folder, driven by a page with two buttons. TDocumentTypeRegistry derives names and paths from
 * the type table and reads its own MIME package back to learn what was registered earlier, so that
 * file is the only record. Both Register and Unregister change the files first and rebuild the
 * desktop's databases last. The page keeps no registration state: each click builds a registry
 * from the environment, and failures surface as exceptions.
 */
#include "config_gui/file_extensions_config_page.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include "core/base/text.h"
#include "core/base/translate.h"
#include "gui/gui_exceptions.h"
#include "gui/image_store.h"
#include "gui/modal_prompts.h"
#include "gui/window_helpers.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

inline constexpr const char* kMimeNamespace = "http://www.freedesktop.org/standards/shared-mime-info";
// Register writes under these two names and Unregister deletes by them, so after a rename the
// files of an earlier registration would stay behind.
inline constexpr const char* kPackageName = "korvandi.xml";
inline constexpr const char* kDesktopName = "korvandi.desktop";
inline constexpr const char* kIconFolder = "icons/hicolor/48x48/mimetypes";
// The pictures of the two kinds of document: those the program opens and the others.
inline constexpr const char* kOpenedDocumentIcon = "filetype_document";
inline constexpr const char* kOtherDocumentIcon = "filetype_data";
inline constexpr const char* kCannotWrite = "Cannot write %s: %s";

QString Text(const char* iText) {
    return QString::fromStdString(_(iText));
}

// A slash cannot be part of a file name, so "application/x-korvandi-desktop" becomes
// "application-x-korvandi-desktop". The package's icon element and the PNG file both use this
// result and have to agree for the icon to be found.
std::string IconName(const TDocumentFileType& iType) {
    std::string name = DocumentMimeType(iType);
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

// The extension brings its own dot: ".kvd" gives "*.kvd".
std::string Glob(const TDocumentFileType& iType) {
    return std::string("*") + iType.Extension;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failure at any
// step leaves the previous file whole.
void WriteFileAtomically(const std::string& iPath, const QByteArray& iContents) {
    std::error_code error;
    // The error is not examined here, because a folder that could not be created makes the open
    // below fail, and that is reported.
    std::filesystem::create_directories(std::filesystem::path(iPath).parent_path(), error);
    QSaveFile file(QString::fromStdString(iPath));
    if (!file.open(QIODevice::WriteOnly) || file.write(iContents) != iContents.size() || !file.commit())
        throw EOSError(static_cast<int>(file.error()), fmt::sprintf(_(kCannotWrite), iPath, file.errorString().toStdString()));
}

// Removing a file that does not exist sets no error, so Unregister also works after a partial
// registration.
void RemoveFile(const std::string& iPath) {
    std::error_code error;
    std::filesystem::remove(iPath, error);
    if (error) throw EOSError(error.value(), fmt::sprintf(_(kCannotWrite), iPath, error.message()));
}

// The globs a MIME database folder maps to a type, in lower case ("*.txt"):
// "globs2" lines are weight:type:glob[:flags], older "globs" lines type:glob.
bool DatabaseHasGlob(const std::string& iMimeFolder, const std::string& iGlob) {
    const std::string wanted = LowerCase(iGlob);
    // The first file that opens decides: "globs" is consulted only where "globs2" cannot be read.
    // The number is the position of the glob among the fields.
    for (const auto& [file, globField] : {std::pair{"globs2", 2}, std::pair{"globs", 1}}) {
        std::ifstream in(iMimeFolder + "/" + file);
        if (!in) continue;
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::vector<std::string> fields;
            std::stringstream parts(line);
            for (std::string field; std::getline(parts, field, ':');)
                fields.push_back(field);
            // "50:text/plain:*.txt" splits into three fields, and field 2 is "*.txt". Lines with
            // too few fields are skipped. Patterns are compared as text, so a wider one such as
            // "*.kv*" does not count as a match for "*.kvd".
            if (static_cast<int>(fields.size()) > globField && LowerCase(fields[globField]) == wanted) return true;
        }
        return false;
    }
    return false;
}

// Accepts null, as getenv returns for an unset variable, and drops empty parts: "/a::/b" gives
// "/a" and "/b".
std::vector<std::string> SplitPathList(const char* iValue) {
    std::vector<std::string> result;
    std::stringstream parts(iValue ? iValue : "");
    for (std::string part; std::getline(parts, part, ':');)
        if (!part.empty()) result.push_back(part);
    return result;
}

void RunTool(const char* iTool, const std::string& iFolder) {
    const QString program = QStandardPaths::findExecutable(iTool);
    // A desktop without the tool is no error; the written files stay in place.
    if (program.isEmpty()) return;
    QProcess process;
    // Error messages are merged into the normal output so that the exception below can quote them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QString::fromStdString(iFolder)});
    // The tool runs to its end; its output tells what went wrong.
    const bool finished = process.waitForFinished(-1);
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    // A tool that did not start has printed nothing, in which case the process's own error text is
    // used.
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Exception(fmt::sprintf(_(kFileTypeToolFailed), iTool, process.exitCode(),
                                     output.isEmpty() ? process.errorString().toStdString() : output.toStdString()));
}

} // namespace

// OwnTypes recognises earlier registrations by this name, so changing a ProgID makes the type
// registered under the old one unknown to it.
std::string DocumentMimeType(const TDocumentFileType& iType) {
    std::string name = LowerCase(iType.ProgID);
    std::replace(name.begin(), name.end(), '.', '-');
    return "application/x-" + name;
}

std::string QuoteDesktopExecArgument(const std::string& iArgument) {
    std::string quoted = "\"";
    for (const char c : iArgument) {
        // These four characters keep a special meaning inside double quotes, and a single '%'
        // would start a field code such as %f.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The escapes of a string value come on top: a literal backslash is
    // written twice, control characters by name.
    std::string value;
    // This pass has to come second, since it must also double the backslashes added above. A '$'
    // becomes \$ in the first pass and \\$ here; one backslash in the argument ends up as four.
    for (const char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

// ---- The files of the document types ---------------------------------------

TDocumentTypeRegistry::TDocumentTypeRegistry(std::string iDataHome, std::vector<std::string> iDataDirs,
                                             std::string iProgram)
    : fDataHome(std::move(iDataHome)), fDataDirs(std::move(iDataDirs)), fProgram(std::move(iProgram)) {}

TDocumentTypeRegistry TDocumentTypeRegistry::FromEnvironment() {
    // A variable that is set but empty is treated like an unset one, here and for the system
    // folders below.
    std::string home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    if (home.empty()) home = QDir::homePath().toStdString() + "/.local/share";
    std::vector<std::string> dirs = SplitPathList(std::getenv("XDG_DATA_DIRS"));
    if (dirs.empty()) dirs = {"/usr/local/share", "/usr/share"};
    // The desktop entry will start the executable that is running now, by its full path.
    return TDocumentTypeRegistry(home, dirs, QCoreApplication::applicationFilePath().toStdString());
}

std::string TDocumentTypeRegistry::PackageFile() const {
    return fDataHome + "/mime/packages/" + kPackageName;
}

std::string TDocumentTypeRegistry::DesktopFile() const {
    return fDataHome + "/applications/" + kDesktopName;
}

std::string TDocumentTypeRegistry::IconFile(const TDocumentFileType& iType) const {
    return fDataHome + "/" + kIconFolder + "/" + IconName(iType) + ".png";
}

// A missing or unreadable package gives an empty list, and a malformed one gives the types read
// before the error. The results point into kDocumentFileTypes, which is why callers can compare
// them by address.
std::vector<const TDocumentFileType*> TDocumentTypeRegistry::OwnTypes() const {
    std::vector<const TDocumentFileType*> result;
    QFile file(QString::fromStdString(PackageFile()));
    if (!file.open(QIODevice::ReadOnly)) return result;
    QXmlStreamReader reader(&file);
    std::vector<std::string> types;
    while (!reader.atEnd() && !reader.hasError())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("mime-type"))
            types.push_back(reader.attributes().value("type").toString().toStdString());
    for (const TDocumentFileType& type : kDocumentFileTypes)
        if (std::find(types.begin(), types.end(), DocumentMimeType(type)) != types.end()) result.push_back(&type);
    return result;
}

// The package is checked before the databases, so a type written here counts even if no tool has
// rebuilt them. That check compares addresses, so iType should be an element of
// kDocumentFileTypes, not a copy.
bool TDocumentTypeRegistry::IsRegistered(const TDocumentFileType& iType) const {
    const std::vector<const TDocumentFileType*> own = OwnTypes();
    if (std::find(own.begin(), own.end(), &iType) != own.end()) return true;
    if (DatabaseHasGlob(fDataHome + "/mime", Glob(iType))) return true;
    return std::any_of(fDataDirs.begin(), fDataDirs.end(),
                       [&](const std::string& iDir) { return DatabaseHasGlob(iDir + "/mime", Glob(iType)); });
}

void TDocumentTypeRegistry::Register(const std::vector<const TDocumentFileType*>& iTypes) {
    if (iTypes.empty()) return;
    // The package is rewritten as a whole, so types registered earlier have to be included or they
    // would be lost.
    std::vector<const TDocumentFileType*> own = OwnTypes();
    std::vector<const TDocumentFileType*> types;
    // Walking the table gives the union in a fixed order without duplicates: with .kvd registered
    // and .kvp requested, both are written, .kvd first. A pointer from outside the table is
    // ignored.
    for (const TDocumentFileType& type : kDocumentFileTypes)
        if (std::find(own.begin(), own.end(), &type) != own.end() ||
            std::find(iTypes.begin(), iTypes.end(), &type) != iTypes.end())
            types.push_back(&type);

    QByteArray package;
    QXmlStreamWriter xml(&package);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement("mime-info");
    xml.writeDefaultNamespace(kMimeNamespace);
    // Collects the types for the desktop entry's MimeType key, a list in which each item ends with
    // a semicolon.
    std::string openedTypes;
    for (const TDocumentFileType* type : types) {
        xml.writeStartElement("mime-type");
        xml.writeAttribute("type", QString::fromStdString(DocumentMimeType(*type)));
        // The description is stored in the language in use at registration.
        xml.writeTextElement("comment", Text(type->Description));
        xml.writeEmptyElement("icon");
        xml.writeAttribute("name", QString::fromStdString(IconName(*type)));
        xml.writeEmptyElement("glob");
        xml.writeAttribute("pattern", QString::fromStdString(Glob(*type)));
        xml.writeEndElement();
        if (type->OpenCommand) openedTypes += DocumentMimeType(*type) + ";";
    }
    xml.writeEndElement();
    xml.writeEndDocument();

    // Icons come before the package, so a missing picture or a failed icon write raises while the
    // package still describes the earlier state.
    for (const TDocumentFileType* type : types) {
        const QImage& icon = GetImage(type->OpenCommand ? kOpenedDocumentIcon : kOtherDocumentIcon);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (icon.isNull() || !icon.save(&buffer, "PNG"))
            throw Exception(fmt::sprintf(_(kCannotWrite), IconFile(*type), "no picture"));
        WriteFileAtomically(IconFile(*type), png);
    }
    WriteFileAtomically(PackageFile(), package);
    if (!openedTypes.empty()) {
        // The quoted program already carries its double quotes, and %f is left for the desktop to
        // replace with the opened file's path. fmt::format treats only braces as placeholders, so
        // the percent sign passes through unchanged.
        const std::string entry = fmt::format(
            "[Desktop Entry]\nType=Application\nName={}\nExec={} -o %f\nMimeType={}\nNoDisplay=true\nTerminal=false\n",
            "Korvandi", QuoteDesktopExecArgument(fProgram), openedTypes);
        WriteFileAtomically(DesktopFile(), QByteArray::fromStdString(entry));
    }
    UpdateDatabases();
}

// Icons are removed for the whole table, registered or not. The first file that cannot be removed
// raises, which leaves the later ones and the databases untouched.
void TDocumentTypeRegistry::Unregister() {
    RemoveFile(PackageFile());
    RemoveFile(DesktopFile());
    for (const TDocumentFileType& type : kDocumentFileTypes)
        RemoveFile(IconFile(type));
    UpdateDatabases();
}

void TDocumentTypeRegistry::UpdateDatabases() const {
    // The MIME tool is given the folder above "packages", the desktop tool the applications folder
    // itself. A folder that does not exist means there is nothing to rebuild.
    if (std::filesystem::is_directory(fDataHome + "/mime/packages")) RunTool("update-mime-database", fDataHome + "/mime");
    if (std::filesystem::is_directory(fDataHome + "/applications"))
        RunTool("update-desktop-database", fDataHome + "/applications");
}

// ---- The page ---------------------------------------------------------------

const TFileExtensionsConfigPageForm::TClass TFileExtensionsConfigPageForm::Class;

std::string TFileExtensionsConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Miscellaneous", "File Extensions"});
}

TBaseConfigPageForm* TFileExtensionsConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                       const TRef<IInstanceData>& iInstance,
                                                                       bool iRuntime) const {
    return new TFileExtensionsConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TFileExtensionsConfigPageForm::TFileExtensionsConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                                             const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime) {
    QWidget* panel = MainPanel();
    auto* note = new QLabel(Text("Associate the Korvandi document types with this program, so that opening a "
                                 "desktop or desktop template from the file manager starts it, and give all "
                                 "document types their description and icon."),
                            panel);
    note->setObjectName("lblNote");
    note->setWordWrap(true);
    fRegister = new QPushButton(Text("Register"), panel);
    fRegister->setObjectName("btnRegisterExtensions");
    fUnregister = new QPushButton(Text("Unregister"), panel);
    fUnregister->setObjectName("btnUnregisterExtensions");
    // Both actions can throw from file and tool errors, so they are connected through GuardedSlot
    // rather than directly.
    connect(fRegister, &QPushButton::clicked, this, GuardedSlot([this](bool) { RegisterExtensions(); }));
    connect(fUnregister, &QPushButton::clicked, this, GuardedSlot([this](bool) { UnregisterExtensions(); }));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fRegister);
    buttons->addWidget(fUnregister);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(note);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

// All questions are asked before anything is written. With "Yes" for .kvd and "No" for .kvt, the
// loop stops, .kvd alone is passed on and no success message follows.
void TFileExtensionsConfigPageForm::RegisterExtensions() {
    TDocumentTypeRegistry registry = TDocumentTypeRegistry::FromEnvironment();
    std::vector<const TDocumentFileType*> types;
    bool all = true;
    for (const TDocumentFileType& type : kDocumentFileTypes) {
        if (registry.IsRegistered(type) &&
            !ConfirmYesNo(fmt::sprintf(_(kExtensionAlreadyRegistered), type.Extension), false)) {
            all = false;
            break;
        }
        types.push_back(&type);
    }
    // A "No" to the very first question leaves the list empty, and Register then returns without
    // touching a file.
    registry.Register(types);
    if (all) ModalPrompts().ShowMessage({_(kExtensionsRegistered), TPromptType::Information, {}, 0, 0, {_("OK")}});
}

void TFileExtensionsConfigPageForm::UnregisterExtensions() {
    // A failure raises here, so the message appears only after a complete removal.
    TDocumentTypeRegistry::FromEnvironment().Unregister();
    ModalPrompts().ShowMessage({_(kExtensionsUnregistered), TPromptType::Information, {}, 0, 0, {_("OK")}});
}

} // namespace korvandi
