/*
 * Tests the configuration page that registers the program's document types with the desktop, along
 * with the quoting of its command line. ScopedXdgFolders points the XDG variables at folders
 * inside the test's data folder, so registration writes there and not into the user's own
 * settings. The page tests press the Register and Unregister buttons with scripted answers and
 * compare snapshots of the package, desktop entry and icon files. Where the desktop tools are
 * installed, xdg-mime is asked for its view too.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "config_fixture.h"
#include "config_gui/file_extensions_config_page.h"
#include "core/object/factory.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The XDG folders of the test's own: the user's data folder and one system
// folder, whose MIME database the test may fill.
class ScopedXdgFolders {
public:
    // The old values are read in the initialiser list, before the body overwrites the variables.
    // Both folders are created first, and the system one gets the mime subfolder in which a test
    // can place a globs2 file.
    explicit ScopedXdgFolders(const std::string& iRoot)
        : fHome(iRoot + "home"), fSystem(iRoot + "system"), fOldHome(qgetenv("XDG_DATA_HOME")),
          fOldDirs(qgetenv("XDG_DATA_DIRS")), fOldDesktop(qgetenv("XDG_CURRENT_DESKTOP")) {
        std::filesystem::create_directories(fHome);
        std::filesystem::create_directories(fSystem + "/mime");
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(fHome));
        qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(fSystem));
        // xdg-mime asks gio, which reads the shared-mime-info databases.
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    }
    ~ScopedXdgFolders() {
        Restore("XDG_DATA_HOME", fOldHome);
        Restore("XDG_DATA_DIRS", fOldDirs);
        Restore("XDG_CURRENT_DESKTOP", fOldDesktop);
    }
    const std::string& Home() const { return fHome; }
    const std::string& System() const { return fSystem; }

private:
    static void Restore(const char* iName, const QByteArray& iValue) {
        // qgetenv gives a null array for a variable that was not set. Such a variable is removed
        // again, since setting it to an empty text would leave the process with a different
        // environment.
        if (iValue.isNull())
            qunsetenv(iName);
        else
            qputenv(iName, iValue);
    }
    std::string fHome, fSystem;
    QByteArray fOldHome, fOldDirs, fOldDesktop;
};

// What `xdg-mime query <args>` prints, trimmed.
std::string XdgMime(const QStringList& iArguments) {
    QProcess process;
    // The child process inherits the changed XDG variables, so its answer is based on the test's
    // folders.
    process.start("xdg-mime", QStringList{"query"} + iArguments);
    // The -1 waits without a time limit. The result is false when the program cannot be started.
    EXPECT_TRUE(process.waitForFinished(-1));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().toStdString();
}

class FileExtensionsPageTest : public ConfigFormFixture {
protected:
    // Returns null after recording a failure, so callers must assert on the result before they use
    // the page.
    TFileExtensionsConfigPageForm* Page() {
        for (TBaseConfigPageForm* page : fForm->ModulePages())
            if (auto* found = dynamic_cast<TFileExtensionsConfigPageForm*>(page)) return found;
        ADD_FAILURE() << "page missing";
        return nullptr;
    }
    std::string Contents(const std::string& iPath) {
        // The reader takes a path relative to the data folder, so the prefix is cut off; the path
        // must therefore lie inside that folder. The text "(absent)" keeps a missing file distinct
        // from an empty one.
        return std::filesystem::exists(iPath) ? fData.Read(iPath.substr(fData.Path().size())) : "(absent)";
    }
    // The package, the desktop entry and every icon, by path.
    std::map<std::string, std::string> Files(const TDocumentTypeRegistry& iRegistry) {
        // Two of these maps are equal only if the same files exist with the same contents, so one
        // comparison shows that a step changed nothing. The icon keys start with a dot and cannot
        // clash with the two names here.
        std::map<std::string, std::string> files = {{"package", Contents(iRegistry.PackageFile())},
                                                    {"desktop", Contents(iRegistry.DesktopFile())}};
        for (const TDocumentFileType& type : kDocumentFileTypes)
            files[type.Extension] = Contents(iRegistry.IconFile(type));
        return files;
    }

    // Built after the base fixture, whose data folder it needs, and before the test body opens a
    // form. It is destroyed before the base, so the environment is restored first.
    ScopedXdgFolders fXdg{fData.Path() + "xdg/"};
};

} // namespace

TEST(DesktopExecQuoting, ArgumentsAreQuotedByTheDesktopEntryRules) {
    // Two layers of escaping apply. Quoting turns a backslash into two, and the string rules of
    // the entry double each of those, which gives four. A quotation mark first gets one backslash,
    // which then becomes two.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/korvandi/korvandi", R"("/opt/korvandi/korvandi")"},
        {"/home/on air/korvandi", R"("/home/on air/korvandi")"},
        // '"', '`' and '$' escaped once; a backslash twice over (four in the file).
        {R"(/a"b`c$d)", R"("/a\\"b\\`c\\$d")"},
        {R"(/a\b)", R"("/a\\\\b")"},
        // A percent sign is no field code.
        {"/100%/korvandi", R"("/100%%/korvandi")"},
    };
    for (const auto& [argument, quoted] : cases)
        EXPECT_EQ(QuoteDesktopExecArgument(argument), quoted) << argument;
}

// The page is offered by the configuration program and the control panel.
TEST_F(FileExtensionsPageTest, ThePageIsInBothWindows) {
    fInstance = MakeInstance();
    // Counting matches, instead of stopping at the first, also catches a page that is registered
    // twice in a category.
    for (const TGUID& category : {kConfigPageCategory, kRuntimeConfigPageCategory}) {
        int found = 0;
        for (const TRef<IFactoryClass>& page : fInstance->GetFactory()->GetClasses(category))
            if (page->GetClassID() == "TFileExtensionsConfigPageForm") ++found;
        EXPECT_EQ(found, 1);
    }
    EXPECT_EQ(TFileExtensionsConfigPageForm::Class.GetMenuPath(), "Miscellaneous\\File Extensions");
}

// Register writes the eight types and opens desktops and templates with -o;
// registering again asks for every type, and "No" to the first leaves every
// file as it was without a success message; Unregister removes what Register
// wrote and reports success even when nothing is left to remove.
TEST_F(FileExtensionsPageTest, RegisterAsksForTakenTypesAndUnregisterRemovesWhatItWrote) {
    OpenForm();
    TFileExtensionsConfigPageForm* page = Page();
    ASSERT_NE(page, nullptr);
    const TDocumentTypeRegistry registry = TDocumentTypeRegistry::FromEnvironment();
    // The state before any registration. Each unregistering must lead back to exactly this.
    const auto nothing = Files(registry);
    {
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        page->RegisterButton()->click();
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "File extensions registered successfully.");
    }
    const std::string desktop = Contents(registry.DesktopFile());
    // The argument is the running program's own path, here the test binary, so the expected line
    // is built with the same quoting function.
    EXPECT_NE(desktop.find("Exec=" + QuoteDesktopExecArgument(QCoreApplication::applicationFilePath().toStdString()) +
                           " -o %f\n"),
              std::string::npos)
        << desktop;
    // Only desktops and templates are listed, because they are the types the program opens by
    // file. The other types get a pattern and an icon but no program.
    EXPECT_NE(desktop.find("MimeType=application/x-korvandi-desktop;application/x-korvandi-template;\n"),
              std::string::npos)
        << desktop;
    const std::string package = Contents(registry.PackageFile());
    for (const TDocumentFileType& type : kDocumentFileTypes) {
        EXPECT_NE(package.find(std::string("<glob pattern=\"*") + type.Extension + "\"/>"), std::string::npos);
        EXPECT_NE(package.find(std::string("<comment>") + type.Description + "</comment>"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(registry.IconFile(type))) << type.Extension;
    }

    // Both tools are needed: one rebuilds the type database and the other queries it. Without them
    // the file checks still run and a note is printed.
    const bool xdgMime = !QStandardPaths::findExecutable("xdg-mime").isEmpty() &&
                         !QStandardPaths::findExecutable("update-mime-database").isEmpty();
    const std::string document = fData.Path() + "Morning.kva";
    fData.WriteFile("Morning.kva", "<ActionList/>\n");
    if (xdgMime) {
        EXPECT_EQ(XdgMime({"filetype", QString::fromStdString(document)}), "application/x-korvandi-actionlist");
        // The default program is found through the cache this third tool builds, so that question
        // is asked only where the tool exists.
        if (!QStandardPaths::findExecutable("update-desktop-database").isEmpty()) {
            EXPECT_EQ(XdgMime({"default", "application/x-korvandi-desktop"}), "korvandi.desktop");
        }
    } else {
        std::cout << "xdg-mime or update-mime-database is not installed: the desktop's view is not checked\n";
    }

    const auto registered = Files(registry);
    {
        TScriptedPrompts prompts;
        // Answer 1 is No. The single message is the question about the first type, .kvd, so
        // neither a second question nor a success message followed.
        prompts.MessageAnswers = {1};
        page->RegisterButton()->click();
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text,
                  "The file extension .kvd is already registered on this computer. Continue anyway?");
    }
    EXPECT_EQ(Files(registry), registered);
    {
        TScriptedPrompts prompts;
        // Eight questions, one for each type, and the success message make nine answers.
        // Registering over the same files must then reproduce them exactly.
        prompts.MessageAnswers = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        page->RegisterButton()->click();
        EXPECT_EQ(prompts.Messages.size(), 9u);
        EXPECT_EQ(prompts.Messages.back().Text, "File extensions registered successfully.");
    }
    EXPECT_EQ(Files(registry), registered);

    // The second round finds nothing left to remove and must still report success without touching
    // a file.
    for (int round = 0; round < 2; ++round) {
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        page->UnregisterButton()->click();
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "File extensions unregistered successfully.");
        EXPECT_EQ(Files(registry), nothing);
    }
    if (xdgMime) {
        // The document itself still exists, so the changed answer shows that the type database was
        // rebuilt after the removal.
        EXPECT_NE(XdgMime({"filetype", QString::fromStdString(document)}), "application/x-korvandi-actionlist");
    }
}

// A type another program already registered asks first; "No" keeps the
// types before it registered, writes none after it and reports no success.
TEST_F(FileExtensionsPageTest, NoToATakenTypeKeepsTheTypesBeforeIt) {
    // Each line holds a weight, a type and a pattern. The upper-case "*.KVP" must count as .kvp,
    // so the lookup has to ignore case. The file is written before the form opens.
    fData.WriteFile("xdg/system/mime/globs2", "# comment\n50:text/x-other-playlist:*.KVP\n");
    OpenForm();
    TFileExtensionsConfigPageForm* page = Page();
    ASSERT_NE(page, nullptr);
    TScriptedPrompts prompts;
    // One answer is enough: .kvd and .kvt are free and are registered without a question, and No
    // to .kvp ends the run.
    prompts.MessageAnswers = {1};
    page->RegisterButton()->click();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text,
              "The file extension .kvp is already registered on this computer. Continue anyway?");
    const TDocumentTypeRegistry registry = TDocumentTypeRegistry::FromEnvironment();
    std::vector<std::string> registered;
    for (const TDocumentFileType& type : kDocumentFileTypes)
        if (registry.IsRegistered(type)) registered.push_back(type.Extension);
    // The .kvp type counts as registered through the other program's entry, not through this page.
    // The package checks below tell the two apart: it contains .kvt but neither .kvp nor .kva.
    EXPECT_EQ(registered, (std::vector<std::string>{".kvd", ".kvt", ".kvp"}));
    const std::string package = Contents(registry.PackageFile());
    EXPECT_NE(package.find("*.kvt"), std::string::npos);
    EXPECT_EQ(package.find("*.kvp"), std::string::npos);
    EXPECT_EQ(package.find("*.kva"), std::string::npos);
}

TEST_F(FileExtensionsPageTest, PageLaysOutCleanly) {
    OpenForm().show();
    TFileExtensionsConfigPageForm* page = Page();
    ASSERT_NE(page, nullptr);
    // The stack holds the page's parent widget, so that is the one to bring to the front. The
    // event loop then runs until the layout has settled, before it is measured.
    fForm->PageStack()->setCurrentWidget(page->parentWidget());
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*page), std::vector<std::string>{});
    SaveScreenshot(*fForm, "config_TFileExtensionsConfigPageForm");
}
