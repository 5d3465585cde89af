#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QAbstractProxyModel>
#include <QDropEvent>
#include <QFileSystemModel>
#include <QLabel>
#include <QMimeData>
#include <QTextEdit>
#include <QUrl>
#include <QMenu>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <set>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "core/base/xml_document.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "gui/drag_data.h"
#include "on_air_fixture.h"
#include "playback_view_fixture.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/playlist_item_metadata.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/browser_host.h"
#include "playout/gui/clock_browsers.h"
#include "playout/gui/directory_duration_model.h"
#include "playout/gui/file_browsers.h"
#include "playout/gui/led_clock.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "support/real_time_wait.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TScriptedPrompts;

class BrowserTest : public OnAirFixture {
protected:
    ~BrowserTest() override {
        fHost.reset();
        if (fForm) fForm->hide();
        fForm.reset();
        RunGuiUntilIdle();
    }

    // A host of either style on a fresh instance.
    TBaseBrowserHostForm& MakeHost(bool iOldStyle = false, const std::string& iGuiIni = "") {
        if (!fInstance) {
            WriteConfig("gui.ini", iGuiIni);
            MakeInstance();
        }
        fInstance->GetConfig()->WriteOnOff("gui", "Browser", "OldStyle", iOldStyle);
        fHost.reset(CreateBrowserHost(nullptr, fInstance));
        fHost->resize(300, 400);
        EXPECT_TRUE(test::ShowExposed(*fHost));
        EXPECT_TRUE(RunGuiUntilIdle());
        return *fHost;
    }
    // A second of silence as a WAVE file.
    std::string Wave(const std::string& iPath) {
        const std::string path = fData.Path() + iPath;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        TWaveWriter writer(path, {8000, 1}, TWaveSampleFormat::Int16);
        const std::vector<float> silence(8000);
        writer.Write(silence.data(), 8000);
        writer.Close();
        return path;
    }
    void WriteText(const std::string& iPath, const std::string& iText) {
        std::filesystem::create_directories(std::filesystem::path(fData.Path() + iPath).parent_path());
        std::ofstream(fData.Path() + iPath) << iText;
    }
    // The names a folder pane's view lists under its root, once the file
    // system model (its own thread) has read the folder.
    static std::vector<std::string> Listed(TBaseDirectoryBrowserForm& iPane) {
        QFileSystemModel& model = *iPane.FileSystem();
        const QModelIndex root = model.index(QString::fromStdString(iPane.Folder()));
        EXPECT_TRUE(test::WaitFor([&] {
            QCoreApplication::processEvents();
            return !model.canFetchMore(root) && model.rowCount(root) > 0;
        }));
        RunGuiUntilIdle();
        std::vector<std::string> names;
        for (int row = 0; row < model.rowCount(root); ++row)
            names.push_back(model.fileName(model.index(row, 0, root)).toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }
    static QModelIndex Row(TBaseDirectoryBrowserForm& iPane, const std::string& iName) {
        const QModelIndex root = iPane.FileSystem()->index(QString::fromStdString(iPane.Folder()));
        for (int row = 0; row < iPane.FileSystem()->rowCount(root); ++row) {
            const QModelIndex index = iPane.FileSystem()->index(row, 0, root);
            if (iPane.FileSystem()->fileName(index).toStdString() == iName) return index;
        }
        return {};
    }
    // The row of iName as the pane's view has it (through the view's sorting model, if any).
    static QModelIndex ViewRow(TBaseDirectoryBrowserForm& iPane, const std::string& iName) {
        const QModelIndex source = Row(iPane, iName);
        auto* proxy = qobject_cast<QAbstractProxyModel*>(iPane.Tree()->model());
        return proxy ? proxy->mapFromSource(source) : source;
    }
    // The names in the order the view shows them.
    static std::vector<std::string> Shown(TBaseDirectoryBrowserForm& iPane) {
        QTreeView& view = *iPane.Tree();
        std::vector<std::string> names;
        for (int row = 0; row < view.model()->rowCount(view.rootIndex()); ++row)
            names.push_back(view.model()->index(row, 0, view.rootIndex()).data().toString().toStdString());
        return names;
    }
    TBaseDirectoryBrowserForm& AddFolder(const std::string& iEntry) {
        return *static_cast<TBaseDirectoryBrowserForm*>(fHost->AddDirectoryBrowser(iEntry));
    }
    static std::vector<std::string> FileNames(IPlaylist& iPlaylist) {
        std::vector<std::string> names;
        for (int i = 0; i < iPlaylist.GetCount(); ++i)
            names.push_back(std::filesystem::path(Supports<IFilePlaylistItem>(iPlaylist.GetItem(i))->GetFilename())
                                .filename()
                                .string());
        return names;
    }

    std::unique_ptr<TBaseBrowserHostForm> fHost;
    std::unique_ptr<TAutoMainForm> fForm;
};

// NEXT and PREVIOUS wrap around, the words match without an end anchor and
// only in capitals; the same in both host styles.
TEST_F(BrowserTest, BrowserCommandsStepThroughThePanesInBothStyles) {
    for (const bool oldStyle : {false, true}) {
        SCOPED_TRACE(oldStyle ? "tabs" : "navigation pane");
        TBaseBrowserHostForm& host = MakeHost(oldStyle);
        host.ExecuteCommandText("BROWSER NEXT");
        EXPECT_EQ(host.GetActiveIndex(), -1);
        fData.WriteFile("one/x.wav", "");
        for (int i = 0; i < 3; ++i)
            host.AddDirectoryBrowser(fData.Path() + "one");
        const struct {
            int Active;
            const char* Command;
            int Expected;
        } cases[] = {
            {2, "BROWSER NEXT", 0},      {0, "BROWSER PREVIOUS", 2}, {1, "BROWSER NEXT 7", 2},
            {0, "BROWSER NEXTPANE", 1},  {0, "browser next", 0},     {0, "BROWSER  NEXT", 0},
            {1, "BROWSER PREVIOUS", 0},  {0, "XBROWSER NEXT", 0},
        };
        for (const auto& c : cases) {
            host.SetActiveIndex(c.Active);
            host.ExecuteCommandText(c.Command);
            EXPECT_EQ(host.GetActiveIndex(), c.Expected) << c.Command << " from " << c.Active;
        }
    }
}

// Tabs that do not fit in the host's width start another row: every tab stays
// in view and clickable, and a long caption is cut, its whole text kept.
TEST_F(BrowserTest, TabsWrapIntoRowsAndEveryTabStaysInView) {
    auto& host = static_cast<TOldBrowserHostForm&>(MakeHost(true));
    const std::string folder = "a folder with a rather long name that is cut in its tab";
    fData.WriteFile(folder + "/x.wav", "");
    for (int i = 0; i < 6; ++i)
        host.AddDirectoryBrowser(fData.Path() + folder);
    RunGuiUntilIdle();
    TMultiRowTabWidget& pages = *host.PageControl();
    ASSERT_EQ(pages.count(), 6);
    std::set<int> rows;
    for (QToolButton* tab : pages.tabRows()->findChildren<QToolButton*>()) {
        EXPECT_TRUE(tab->isVisible());
        EXPECT_TRUE(pages.tabRows()->rect().contains(tab->geometry())) << tab->text().toStdString();
        rows.insert(tab->y());
    }
    EXPECT_GT(rows.size(), 1u);
    EXPECT_EQ(pages.tabText(5).toStdString(), host.GetBrowser(5)->GetCaption());
    // A click on a tab of the first row shows its page.
    QToolButton* first = pages.tabRows()->findChildren<QToolButton*>().front();
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(host.GetActiveIndex(), 0);
    host.RemoveBrowser(0);
    EXPECT_EQ(pages.count(), 5);
    EXPECT_EQ(host.GetActiveIndex(), pages.currentIndex());
    test::SaveScreenshot(host, "browser_tabs_in_rows");
}

// A desktop may name a pane with a caption of thousands of characters: the
// pane opens with the whole caption, which saves back unchanged, and the
// host asks for no more width than a short caption needs instead of widening
// the window it is docked in; the same in both host styles.
TEST_F(BrowserTest, HugeCaptionKeepsTheHostNarrowInBothStyles) {
    std::string caption;
    for (int i = 0; caption.size() < 4000; ++i)
        caption += "Morning & drive " + std::to_string(i) + " ";
    for (const bool oldStyle : {false, true}) {
        SCOPED_TRACE(oldStyle ? "tabs" : "navigation pane");
        TBaseBrowserHostForm& host = MakeHost(oldStyle);
        TRef<IXMLDocument> document = fInstance->GetFactory()->CreateXMLDocument();
        TRef<IXMLElement> browsers = document->CreateElement("Browsers");
        document->SetDocumentElement(browsers);
        TRef<IXMLElement> pane = document->CreateElement("RecycleBinBrowser");
        pane->SetAttribute("Caption", caption);
        browsers->AppendChild(pane);
        browsers->SetAttribute("ActivePage", "0");
        host.LoadBrowsers(browsers);
        ASSERT_TRUE(RunGuiUntilIdle());
        ASSERT_EQ(host.GetBrowserCount(), 1);
        EXPECT_EQ(host.GetBrowser(0)->GetCaption(), caption);
        EXPECT_EQ(host.GetActiveIndex(), 0);
        // A long caption is cut in a tab or button no wider than the host was made (300).
        EXPECT_LE(host.minimumSizeHint().width(), 300);
        EXPECT_LE(host.sizeHint().width(), 600);
        EXPECT_EQ(host.SaveBrowsers(document)->GetXML(ofNone), browsers->GetXML(ofNone));
        test::SaveScreenshot(host, oldStyle ? "browser_huge_caption_tabs" : "browser_huge_caption_pane");
    }
}

// The remote control reaches the host through the remote controller's
// "EXECUTE" message; the CURSOR words act on the active pane's tree exactly
// as the arrow keys do, TOGGLE SELECT inverts the focused row's selection.
TEST_F(BrowserTest, CursorWordsMoveTheActiveTreeLikeTheArrowKeys) {
    TBaseBrowserHostForm& host = MakeHost();
    Wave("music/a.wav");
    Wave("music/b.wav");
    Wave("music/c.wav");
    TBaseDirectoryBrowserForm& pane = AddFolder(fData.Path() + "music");
    ASSERT_EQ(Listed(pane), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    QTreeView& tree = *pane.Tree();
    tree.setCurrentIndex(tree.model()->index(0, 0, tree.rootIndex()));
    const QString first = tree.currentIndex().data().toString();

    fInstance->GetRemoteController()->ExecuteCommand("BROWSER CURSOR DOWN");
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(tree.currentIndex().row(), 1);
    EXPECT_NE(tree.currentIndex().data().toString(), first);
    host.ExecuteCommandText("BROWSER CURSOR UP");
    EXPECT_EQ(tree.currentIndex().row(), 0);

    tree.selectionModel()->clearSelection();
    host.ExecuteCommandText("BROWSER TOGGLE SELECT");
    EXPECT_TRUE(tree.selectionModel()->isRowSelected(0, tree.rootIndex()));
    host.ExecuteCommandText("BROWSER TOGGLE SELECT");
    EXPECT_FALSE(tree.selectionModel()->isRowSelected(0, tree.rootIndex()));
    // SELECT and DESELECT change nothing.
    host.ExecuteCommandText("BROWSER SELECT");
    EXPECT_FALSE(tree.selectionModel()->hasSelection());
}

// The folder list shows the playable files only, the tree the subfolders as
// well; a double click on a file hands a one-item playlist of it to the
// host, on a folder nothing.
TEST_F(BrowserTest, FolderPanesListPlayableFilesAndHandOverDoubleClickedOnes) {
    TBaseBrowserHostForm& host = MakeHost();
    Wave("music/song.wav");
    fData.WriteFile("music/broken.wav", "not audio");
    fData.WriteFile("music/notes.xyz", "not audio");
    fData.WriteFile("music/sub/inner.xyz", "");
    std::vector<std::vector<std::string>> handed;
    host.SetOnAddPlaylist([&](QObject* iSender, const TRef<IPlaylist>& iPlaylist, uint8_t iMode) {
        EXPECT_EQ(iSender, &host);
        EXPECT_EQ(iMode, 0);
        handed.push_back(FileNames(*iPlaylist));
    });

    auto& list = static_cast<TDirectoryBrowserForm&>(AddFolder(fData.Path() + "music"));
    EXPECT_EQ(Listed(list), (std::vector<std::string>{"broken.wav", "song.wav"}));
    // Durations are read beside the painting (the list painted while it
    // filled): a broken file's cell stays empty and no error is shown.
    const auto duration = [&](const std::string& iName) {
        const QModelIndex row = static_cast<QAbstractProxyModel*>(list.Tree()->model())->mapFromSource(Row(list, iName));
        return row.siblingAtColumn(kDurationColumn).data().toString().toStdString();
    };
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(duration("song.wav"), "00:01");
    EXPECT_EQ(duration("broken.wav"), "");
    EXPECT_EQ(list.Durations()->Cache().size(), 1u);
    list.Refresh();
    EXPECT_TRUE(list.Durations()->Cache().empty());
    TBaseDirectoryBrowserForm& tree = AddFolder("+" + fData.Path() + "music");
    EXPECT_EQ(tree.BrowserClass().GetClassID(), "DirectoryTreeBrowser");
    EXPECT_EQ(Listed(tree), (std::vector<std::string>{"broken.wav", "song.wav", "sub"}));
    EXPECT_EQ(tree.GetHint(), fData.Path() + "music (Tree)");
    // The tree shows folders first, then the files in natural order.
    EXPECT_EQ(Shown(tree), (std::vector<std::string>{"sub", "broken.wav", "song.wav"}));

    emit tree.Tree()->doubleClicked(ViewRow(tree, "sub"));
    EXPECT_TRUE(handed.empty());
    tree.Tree()->selectionModel()->select(ViewRow(tree, "song.wav"),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    {
        TScriptedPrompts prompts;
        emit tree.Tree()->doubleClicked(ViewRow(tree, "song.wav"));
    }
    EXPECT_EQ(handed, (std::vector<std::vector<std::string>>{{"song.wav"}}));
}

// A name edited in the folder list renames the file; a name the file system
// refuses (here one that is taken) is said, and both files stay.
TEST_F(BrowserTest, TheFolderListRenamesFilesInPlace) {
    MakeHost();
    Wave("music/song.wav");
    Wave("music/taken.wav");
    auto& list = static_cast<TDirectoryBrowserForm&>(AddFolder(fData.Path() + "music"));
    ASSERT_EQ(Listed(list).size(), 2u);
    QTreeView& view = *list.Tree();
    const auto rename = [&](const std::string& iFrom, const std::string& iTo) {
        const QModelIndex row = static_cast<QAbstractProxyModel*>(view.model())->mapFromSource(Row(list, iFrom));
        view.setCurrentIndex(row);
        view.edit(row);
        auto* editor = view.findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(QString::fromStdString(iTo));
        QTest::keyClick(editor, Qt::Key_Return);
        RunGuiUntilIdle();
    };
    rename("song.wav", "renamed.wav");
    EXPECT_TRUE(std::filesystem::exists(fData.Path() + "music/renamed.wav"));
    EXPECT_FALSE(std::filesystem::exists(fData.Path() + "music/song.wav"));
    {
        TScriptedPrompts prompts;
        prompts.MessageAnswers.push_back(0);
        rename("renamed.wav", "taken.wav");
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text, "Cannot rename \"renamed.wav\" to \"taken.wav\".");
    }
    EXPECT_TRUE(std::filesystem::exists(fData.Path() + "music/renamed.wav"));
    EXPECT_TRUE(std::filesystem::exists(fData.Path() + "music/taken.wav"));
}

// A pane named after a device or a named pipe says so at once, with the
// playlist loader's text, instead of blocking the GUI thread on the read;
// the pane stays empty.
TEST_F(BrowserTest, APlaylistPaneRefusesDevicesAndPipes) {
    TBaseBrowserHostForm& host = MakeHost();
    const std::string pipe = fData.Path() + "pipe.m3u";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string device = fData.Path() + "zero.kvp";
    std::filesystem::create_symlink("/dev/zero", device);
    const TRef<IBrowserClass> fileClass =
        Supports<IBrowserClass>(TPlaylistFileBrowserForm::Class.GetFactoryClass());
    int index = 0;
    for (const std::string& file : {device, pipe}) {
        TRef<IXMLElement> element = fInstance->GetFactory()->CreateXMLDocument()->CreateElement("PlaylistFileBrowser");
        element->SetAttribute("Filename", file);
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        host.AddBrowser(fileClass->CreateFromXML(fInstance, element));
        ASSERT_TRUE(RunGuiUntilIdle());
        ASSERT_EQ(prompts.Messages.size(), 1u) << file;
        const std::string& shown = prompts.Messages[0].Text;
        EXPECT_TRUE(shown.starts_with("Error loading playlist: ")) << shown;
        EXPECT_TRUE(shown.ends_with("Cannot open file \"" + file + "\". Not a regular file")) << shown;
        EXPECT_EQ(static_cast<TPlaylistFileBrowserForm&>(*host.GetBrowser(index++)).Playlist()->GetCount(), 0);
    }
}

// Minutes of the hour and seconds: an hour and five minutes read 05:00.
TEST(DirectoryDurationTest, DurationsShowMinutesOfTheHourAndSeconds) {
    const std::pair<int, const char*> cases[] = {{0, "00:00"}, {59, "00:59"}, {61, "01:01"}, {3599, "59:59"},
                                                 {3900, "05:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TDurationColumnModel::FormatDuration(seconds), text) << seconds;
}

// The playlist file pane reads its file once made; a file that cannot be
// read shows its error and leaves the pane empty. The recycle bin pane
// follows the live bin, with the time each item was started.
TEST_F(BrowserTest, PlaylistPanesShowTheFileAndTheLiveRecycleBin) {
    TBaseBrowserHostForm& host = MakeHost();
    const std::string a = Wave("a.wav"), b = Wave("b.wav");
    WriteText("show.m3u", "a.wav\nb.wav\n");
    TRef<IXMLDocument> document = fInstance->GetFactory()->CreateXMLDocument();
    TRef<IXMLElement> element = document->CreateElement("PlaylistFileBrowser");
    element->SetAttribute("Filename", fData.Path() + "show.m3u");
    const TRef<IBrowserClass> fileClass =
        Supports<IBrowserClass>(TPlaylistFileBrowserForm::Class.GetFactoryClass());
    host.AddBrowser(fileClass->CreateFromXML(fInstance, element));
    ASSERT_TRUE(RunGuiUntilIdle());
    auto& file = static_cast<TPlaylistFileBrowserForm&>(*host.GetBrowser(0));
    EXPECT_EQ(FileNames(*file.Playlist()), (std::vector<std::string>{"a.wav", "b.wav"}));
    EXPECT_EQ(file.GetCaption(), "Playlist");

    element->SetAttribute("Filename", fData.Path() + "gone.m3u");
    {
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        host.AddBrowser(fileClass->CreateFromXML(fInstance, element));
        ASSERT_TRUE(RunGuiUntilIdle());
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_NE(prompts.Messages[0].Text.find("gone.m3u"), std::string::npos) << prompts.Messages[0].Text;
    }
    EXPECT_EQ(host.GetBrowserCount(), 2);
    EXPECT_EQ(static_cast<TPlaylistFileBrowserForm&>(*host.GetBrowser(1)).Playlist()->GetCount(), 0);

    host.EnsureRecycleBin();
    host.EnsureRecycleBin();
    ASSERT_EQ(host.GetBrowserCount(), 3);
    auto& bin = static_cast<TRecycleBinBrowserForm&>(*host.GetBrowser(2));
    const TRef<IRecycleBinPlaylist> recycled = fInstance->GetRecycleBin();
    const TRef<IPlaylistItem> item = fInstance->GetFactory()->CreateFilePlaylistItem(a, {fitDuration});
    recycled->Add(TRef<IInterface>(item.Get()));
    recycled->GetMetadataOfItem(item)->SetStartTime(sttStarted, 46368.375);
    recycled->Add(TRef<IInterface>(fInstance->GetFactory()->CreateFilePlaylistItem(b, {fitDuration}).Get()));
    ASSERT_TRUE(RunGuiUntilIdle());
    // Columns: "#", Time, Title, Artist, Duration; the bin shows Time and Title.
    QTreeView& view = *bin.Tree();
    ASSERT_EQ(view.model()->rowCount(), 2);
    EXPECT_FALSE(view.isColumnHidden(1));
    EXPECT_TRUE(view.isColumnHidden(0));
    EXPECT_EQ(view.model()->index(0, 1).data().toString().toStdString(), "09:00:00");
    recycled->Delete(0);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(view.model()->rowCount(), 1);
}

// The panes travel with the desktop: classes, captions, folders and the
// active pane; unknown classes and a bad "ActivePage" are passed over. A
// desktop saved without the panes leaves the open ones; a new desktop keeps
// them only with "KeepOpen", the recycle bin coming back in either case.
TEST_F(BrowserTest, PanesRoundTripThroughTheDesktop) {
    MakeInstance();
    fForm = std::make_unique<TAutoMainForm>(fInstance);
    ASSERT_TRUE(test::ShowExposed(*fForm));
    ASSERT_TRUE(RunGuiUntilIdle());
    auto& host = *qobject_cast<TBaseBrowserHostForm*>(fForm->BrowserHost());
    // No desktop at start: the recycle bin pane.
    ASSERT_EQ(host.GetBrowserCount(), 1);
    EXPECT_EQ(host.GetBrowser(0)->GetCaption(), "Recycle Bin");

    fData.WriteFile("music/x.wav", "");
    host.AddDirectoryBrowser(fData.Path() + "music")->SetOwnCaption("Jingles");
    host.AddDirectoryBrowser("+" + fData.Path() + "music");
    host.SetActiveIndex(1);
    const std::string desktop = fData.Path() + "show.kvd";
    fForm->Engine()->SaveDesktopAs(desktop);
    std::string saved;
    {
        std::ifstream in(desktop);
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(saved.find("<Browsers ActivePage=\"1\">"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Caption=\"Jingles\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("Directory=\"" + fData.Path() + "music\""), std::string::npos) << saved;

    // Loading replaces the panes.
    host.CloseAll();
    fForm->Desktop().OpenDesktop(desktop);
    ASSERT_TRUE(RunGuiUntilIdle());
    ASSERT_EQ(host.GetBrowserCount(), 3);
    EXPECT_EQ(host.GetBrowser(0)->GetCaption(), "Recycle Bin");
    EXPECT_EQ(host.GetBrowser(1)->GetCaption(), "Jingles");
    EXPECT_EQ(host.GetBrowser(2)->BrowserClass().GetClassID(), "DirectoryTreeBrowser");
    EXPECT_EQ(host.GetActiveIndex(), 1);

    // Hostile elements: an unknown class, a separator's id, a bad "ActivePage".
    TRef<IXMLDocument> document = fInstance->GetFactory()->CreateXMLDocumentFromString(
        "<Browsers ActivePage=\"x9\"><Nothing/><DummyObject/><RecycleBinBrowser Caption=\"Bin\"/>"
        "<DirectoryBrowser/></Browsers>");
    host.LoadBrowsers(document->GetDocumentElement());
    ASSERT_EQ(host.GetBrowserCount(), 2);
    EXPECT_EQ(host.GetBrowser(0)->GetCaption(), "Bin");
    EXPECT_EQ(host.GetBrowser(1)->GetCaption(), "");
    host.SetActiveIndex(0);
    document = fInstance->GetFactory()->CreateXMLDocumentFromString(
        "<Browsers ActivePage=\"5\"><RecycleBinBrowser/><RecycleBinBrowser/></Browsers>");
    host.LoadBrowsers(document->GetDocumentElement());
    EXPECT_EQ(host.GetBrowserCount(), 2);

    // Without "SaveWithDesktop" the desktop has no "Browsers"; loading it keeps the panes.
    fInstance->GetConfig()->WriteOnOff("gui", "Browser", "SaveWithDesktop", false);
    fInstance->GetConfig()->WriteOnOff("gui", "Browser", "KeepOpen", false);
    fForm.reset();
    RunGuiUntilIdle();
    fForm = std::make_unique<TAutoMainForm>(fInstance);
    ASSERT_TRUE(test::ShowExposed(*fForm));
    ASSERT_TRUE(RunGuiUntilIdle());
    auto& second = *qobject_cast<TBaseBrowserHostForm*>(fForm->BrowserHost());
    second.AddDirectoryBrowser(fData.Path() + "music");
    fForm->Engine()->SaveDesktopAs(fData.Path() + "plain.kvd");
    {
        std::ifstream in(fData.Path() + "plain.kvd");
        saved.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_EQ(saved.find("Browsers"), std::string::npos);
    fForm->Desktop().OpenDesktop(fData.Path() + "plain.kvd");
    EXPECT_EQ(second.GetBrowserCount(), 2);
    // A new desktop closes them without "KeepOpen"; the recycle bin comes back.
    second.RemoveBrowser(0);
    fForm->Engine()->NewDesktop();
    ASSERT_EQ(second.GetBrowserCount(), 1);
    EXPECT_EQ(second.GetBrowser(0)->GetCaption(), "Recycle Bin");
}

// Hot folders: "+" opens a tree and is not shown, "&" shows itself; the
// Add menu follows the registered classes; "DefaultClass" naming no class
// leaves the folder list as the Add button's class; an empty name given to
// Rename brings the default caption back.
TEST_F(BrowserTest, AddMenuHotFoldersDefaultClassAndRename) {
    fData.WriteFile("a&b/x.wav", "");
    fData.WriteFile("tree/x.wav", "");
    TBaseBrowserHostForm& host =
        MakeHost(false, "[Browser]\nDefaultClass=NoSuchPane\n[HotDirs]\nItem0=+" + fData.Path() + "tree\nItem1=" +
                            fData.Path() + "a&b\nItem3=" + fData.Path() + "never\n");
    std::vector<std::string> entries;
    for (QAction* action : host.AddMenu()->actions())
        entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::string>{"Folder", "Folder Tree", "Playlist", "-", "Database",
                                                 "Database Search", "Database Playlist", "-", "Clock", "LED Clock",
                                                 "Comment Viewer", "-", "Recycle Bin", "-", fData.Path() + "tree",
                                                 fData.Path() + "a&&b"}));
    EXPECT_EQ(host.DefaultClass()->GetClassID(), "DirectoryBrowser");

    host.AddMenu()->actions().at(14)->trigger();
    host.AddMenu()->actions().at(15)->trigger();
    ASSERT_EQ(host.GetBrowserCount(), 2);
    EXPECT_EQ(host.GetBrowser(0)->BrowserClass().GetClassID(), "DirectoryTreeBrowser");
    EXPECT_EQ(host.GetBrowser(0)->GetCaption(), fData.Path() + "tree");
    EXPECT_EQ(host.GetBrowser(1)->BrowserClass().GetClassID(), "DirectoryBrowser");
    EXPECT_EQ(host.GetBrowser(1)->GetCaption(), fData.Path() + "a&b");

    // The Add button asks for a folder; cancelled, nothing is added.
    {
        TScriptedPrompts prompts;
        prompts.OpenAnswers = {{}};
        host.AddClick();
        ASSERT_EQ(prompts.FileRequests.size(), 1u);
        EXPECT_EQ(prompts.FileRequests[0].Title, "Add Folder");
        EXPECT_TRUE(prompts.FileRequests[0].Folder);
    }
    EXPECT_EQ(host.GetBrowserCount(), 2);

    {
        TScriptedPrompts prompts;
        prompts.TextAnswers = {"Ads", std::nullopt, ""};
        host.RenameClick();
        EXPECT_EQ(host.GetBrowser(1)->GetCaption(), "Ads");
        host.RenameClick();
        EXPECT_EQ(host.GetBrowser(1)->GetCaption(), "Ads");
        host.RenameClick();
        ASSERT_EQ(prompts.TextQuestions.size(), 3u);
        EXPECT_EQ(prompts.TextQuestions[2],
                  (std::vector<std::string>{"Rename browser", "Enter new name (blank=default):", "Ads"}));
    }
    EXPECT_EQ(host.GetBrowser(1)->GetCaption(), fData.Path() + "a&b");
    // The button shows the caption whole when the pane is wide enough for it
    // (however long the temporary folder's path), with "&" kept literal.
    TBrowserNavigationPane& pane = *static_cast<TNewBrowserHostForm&>(host).NavigationPane();
    host.resize(pane.fontMetrics().horizontalAdvance(QString::fromStdString(fData.Path() + "a&b")) + 200,
                host.height());
    ASSERT_TRUE(test::SyncWithWindowSystem());
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(pane.PageButton(1)->text().toStdString(), fData.Path() + "a&&b");
}

// The information panes come from the Add menu: the clock shows the
// corrected time and follows a new correction at its next tick, the LED
// clock fills its pane, none hands items over; the panes keep their captions
// through the desktop.
TEST_F(BrowserTest, ClockPanesFromTheAddMenuShowTheCorrectedTime) {
    constexpr double kSecond = 1.0 / 86400;
    fClock.SetNow(46368 + (9 * 3600 + 5 * 60 + 0.5) * kSecond);
    TBaseBrowserHostForm& host = MakeHost();
    const auto add = [&](const std::string& iEntry) {
        for (QAction* action : host.AddMenu()->actions())
            if (action->text().toStdString() == iEntry) action->trigger();
        EXPECT_TRUE(RunGuiUntilIdle());
        return host.GetBrowser(host.GetBrowserCount() - 1);
    };
    TBaseBrowserForm* clock = add("Clock");
    TBaseBrowserForm* led = add("LED Clock");
    ASSERT_EQ(host.GetBrowserCount(), 2);
    EXPECT_EQ(clock->BrowserClass().GetClassID(), "ClockBrowser");
    EXPECT_EQ(led->BrowserClass().GetClassID(), "LEDClockBrowser");
    EXPECT_EQ(clock->GetImageIndex(), biClock);
    EXPECT_EQ(led->GetImageIndex(), biClock);

    // The pane shown last is the active one; the clock pane, shown again,
    // refreshes at once and then on its beat.
    host.SetActiveIndex(0);
    ASSERT_TRUE(RunGuiUntilIdle());
    QLabel& time = *static_cast<TClockBrowserForm*>(clock)->TimeLabel();
    EXPECT_EQ(time.text().toStdString(), "09:05:00");
    EXPECT_EQ(time.alignment(), Qt::AlignCenter);
    fInstance->SetTimeCorrection(3600 * kSecond);
    EXPECT_EQ(time.text().toStdString(), "09:05:00");
    fClock.Step(kClockBrowserInterval);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(time.text().toStdString(), "10:05:00");

    host.SetActiveIndex(1);
    ASSERT_TRUE(RunGuiUntilIdle());
    TLEDClock& ledClock = *static_cast<TLEDClockBrowserForm*>(led)->Clock();
    EXPECT_EQ(ledClock.geometry(), led->rect());
    EXPECT_EQ(ledClock.LastSecond(), 0);
    fClock.Step(1000);
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_EQ(ledClock.LastSecond(), 1);

    // Nothing to hand over, even on a double-click's AddPlaylist.
    int handed = 0;
    for (TBaseBrowserForm* pane : {clock, led}) {
        pane->SetOnAddPlaylist([&](QObject*, const TRef<IPlaylist>&, uint8_t) { ++handed; });
        pane->ExecuteBrowserCommand(bcCursorDown, "");
        pane->AddPlaylist(0);
        EXPECT_EQ(pane->GetSelectedItems()->GetCount(), 0);
    }
    EXPECT_EQ(handed, 0);

    led->SetOwnCaption("Studio");
    TRef<IXMLDocument> document = fInstance->GetFactory()->CreateXMLDocument();
    const TRef<IXMLElement> saved = host.SaveBrowsers(document);
    host.LoadBrowsers(saved);
    ASSERT_EQ(host.GetBrowserCount(), 2);
    EXPECT_EQ(host.GetBrowser(0)->BrowserClass().GetClassID(), "ClockBrowser");
    EXPECT_EQ(host.GetBrowser(0)->GetCaption(), "Clock");
    EXPECT_EQ(host.GetBrowser(1)->BrowserClass().GetClassID(), "LEDClockBrowser");
    EXPECT_EQ(host.GetBrowser(1)->GetCaption(), "Studio");
}

// The comment viewer pane takes its look from the skin and shows the comment
// of the first item of a playlist dropped on it; files from elsewhere are
// not taken; the typed text stays until the next drop.
TEST_F(BrowserTest, CommentViewerPaneShowsTheFirstDroppedComment) {
    MakeInstance();
    IConfiguration& config = *fInstance->GetConfig();
    config.WriteString("skin", "CommentViewerBrowser", "FontName", "DejaVu Sans");
    config.WriteInteger("skin", "CommentViewerBrowser", "FontSize", 11);
    config.WriteColor("skin", "CommentViewerBrowser", "BackgroundColor", 0x00FFFF);
    TBaseBrowserHostForm& host = MakeHost();
    for (QAction* action : host.AddMenu()->actions())
        if (action->text() == "Comment Viewer") action->trigger();
    ASSERT_EQ(host.GetBrowserCount(), 1);
    auto& viewer = static_cast<TCommentViewerBrowserForm&>(*host.GetBrowser(0));
    EXPECT_EQ(viewer.BrowserClass().GetClassID(), "CommentViewer");
    EXPECT_EQ(viewer.GetImageIndex(), biDocument);
    QTextEdit& memo = *viewer.Memo();
    EXPECT_EQ(memo.font().family().toStdString(), "DejaVu Sans");
    EXPECT_EQ(memo.font().pointSize(), 11);
    EXPECT_EQ(memo.palette().color(QPalette::Base), QColor(Qt::yellow));

    const auto drop = [&](QMimeData& iData) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &iData, Qt::LeftButton, {});
        QApplication::sendEvent(memo.viewport(), &enter);
        if (enter.isAccepted()) {
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &iData, Qt::LeftButton, {});
            QApplication::sendEvent(memo.viewport(), &dropped);
        }
        EXPECT_TRUE(RunGuiUntilIdle());
        return enter.isAccepted();
    };
    const auto dropItems = [&](const std::vector<std::string>& iComments) {
        TRef<IPlaylist> playlist = fInstance->GetFactory()->CreatePlaylist();
        for (const std::string& comment : iComments) {
            TRef<IPlaylistItem> item = fInstance->GetFactory()->CreateFilePlaylistItem("/music/a.mp3", {});
            item->SetComment(comment);
            playlist->Add(item);
        }
        test::TTestDragSource source(playlist, -1);
        TDragSourceMimeData data(&source, &source);
        return drop(data);
    };
    EXPECT_TRUE(dropItems({"Read the weather first", "Second", "Third"}));
    EXPECT_EQ(memo.toPlainText().toStdString(), "Read the weather first");
    EXPECT_TRUE(dropItems({""}));
    EXPECT_EQ(memo.toPlainText().toStdString(), "");
    memo.setPlainText("typed");
    EXPECT_FALSE(memo.isReadOnly());
    EXPECT_TRUE(dropItems({}));
    EXPECT_EQ(memo.toPlainText().toStdString(), "typed");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(Wave("a.wav")))});
    EXPECT_FALSE(drop(files));
    EXPECT_EQ(memo.toPlainText().toStdString(), "typed");
    EXPECT_EQ(viewer.GetSelectedItems()->GetCount(), 0);
}

// In the on-air window: a double click in a pane appends to playlist 1
// (Shift: at its next item); items dragged from a playlist pane or a folder
// pane go where they are dropped.
TEST_F(BrowserTest, OnAirWindowTakesItemsFromThePanes) {
    MakeInstance("[General]\nPlaylistCount=2\n");
    fForm = std::make_unique<TAutoMainForm>(fInstance);
    fForm->resize(1000, 700);
    ASSERT_TRUE(test::ShowExposed(*fForm));
    ASSERT_TRUE(RunGuiUntilIdle());
    auto& host = *qobject_cast<TBaseBrowserHostForm*>(fForm->BrowserHost());
    EXPECT_TRUE(host.isVisible());
    const TRef<IPlaybackControl> first = fForm->Engine()->GetPlaybackControl(0);
    const std::string a = Wave("music/a.wav"), b = Wave("music/b.wav");

    TRef<IPlaylist> handed = fInstance->GetFactory()->CreatePlaylist();
    handed->Add(TRef<IInterface>(fInstance->GetFactory()->CreateFilePlaylistItem(a, {fitDuration}).Get()));
    fForm->InsertBrowserPlaylist(handed, 0);
    fForm->InsertBrowserPlaylist(handed, 7);
    EXPECT_EQ(FileNames(*first), (std::vector<std::string>{"a.wav", "a.wav"}));
    EXPECT_EQ(fForm->Engine()->GetPlaybackControl(1)->GetCount(), 0);

    // A drag from the recycle bin pane drops a copy into the on-air view.
    const TRef<IRecycleBinPlaylist> recycled = fInstance->GetRecycleBin();
    recycled->Add(TRef<IInterface>(fInstance->GetFactory()->CreateFilePlaylistItem(b, {fitDuration}).Get()));
    ASSERT_TRUE(RunGuiUntilIdle());
    auto& bin = static_cast<TRecycleBinBrowserForm&>(*host.GetBrowser(0));
    bin.Tree()->selectionModel()->select(bin.Tree()->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    TPlaybackTreeView& view = static_cast<TPlaybackForm*>(fForm->PlaylistForms()[0])->View();
    // Room below the rows to drop on, whatever the fonts make of the window.
    fForm->PlaylistForms()[0]->resize(fForm->PlaylistForms()[0]->width(), 400);
    ASSERT_TRUE(RunGuiUntilIdle());
    auto dropOn = [&](QMimeData& iData) {
        // Below the last row, whatever height the window manager gave the view.
        const QRect last = view.visualRect(view.model()->index(view.model()->rowCount() - 1, 0));
        const QPoint point(20, std::min(view.viewport()->height() - 2, last.bottom() + 4));
        QDragEnterEvent enter(point, Qt::CopyAction, &iData, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent move(point, Qt::CopyAction, &iData, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.viewport(), &move);
        ASSERT_TRUE(move.isAccepted());
        QDropEvent drop(QPointF(point), Qt::CopyAction, &iData, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view.viewport(), &drop);
        ASSERT_TRUE(RunGuiUntilIdle());
    };
    TDragSourceMimeData fromBin(bin.Tree(), dynamic_cast<IDragDataProvider*>(bin.Tree()));
    dropOn(fromBin);
    EXPECT_EQ(FileNames(*first), (std::vector<std::string>{"a.wav", "a.wav", "b.wav"}));
    EXPECT_EQ(recycled->GetCount(), 1);

    // A folder pane's drag carries the files.
    TBaseDirectoryBrowserForm& folder =
        *static_cast<TBaseDirectoryBrowserForm*>(host.AddDirectoryBrowser(fData.Path() + "music"));
    ASSERT_EQ(Listed(folder).size(), 2u);
    std::unique_ptr<QMimeData> files(folder.FileSystem()->mimeData({Row(folder, "b.wav")}));
    {
        TScriptedPrompts prompts;
        dropOn(*files);
    }
    EXPECT_EQ(FileNames(*first), (std::vector<std::string>{"a.wav", "a.wav", "b.wav", "b.wav"}));
}

} // namespace
} // namespace korvandi
