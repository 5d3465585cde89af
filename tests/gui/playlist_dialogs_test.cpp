/*
 * Checks how playlists are chosen, loaded and saved through file dialogs, on three levels: the
 * loading step by itself, real Qt dialogs answered from a timer, and scripted prompts that take
 * the dialogs' place. The tests write real documents with WriteList(), pass them through the code
 * and compare the titles that come out. Filter indexes count from 1; when opening, 1 goes through
 * the playlist's own loader and 2 is the first importer class. The index last used is kept in the
 * configuration, which the dialog tests fill before a call and read after it.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include "gui/playlist_dialogs.h"
#include "playlist/item_helpers.h"
#include "playlist/storage_fixture.h"
#include "support/scripted_prompts.h"

namespace korvandi {
namespace {

// Records what the loading reports; cancels after the step given.
class TRecordingProgress final : public TInterfacedObject, public IProgressIndicator {
public:
    // The step count starts at 0 and grows, so the default of -1 is never reached and nothing is
    // cancelled.
    explicit TRecordingProgress(int iCancelAfter = -1) : fCancelAfter(iCancelAfter) {}
    void StartProgress() override { Calls.push_back("start"); }
    void StopProgress() override { Calls.push_back("stop"); }
    void SetMax(int iValue) override { Calls.push_back("max " + std::to_string(iValue)); }
    // Counts before writing, so the first step is recorded as "step 1".
    void StepIt() override { Calls.push_back("step " + std::to_string(++fSteps)); }
    // Left out of the record, so the expected sequences do not depend on titles.
    void SetTitle(const std::string&) override {}
    void SetCurrentItem(const std::string& iValue) override { Calls.push_back("item " + iValue); }
    // Gives up at once, so a loader that asks about a failing file is not told to retry.
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return TSkipRetryAbort::srtAbort; }
    // True while the count equals the limit: with 1, from the end of the first file until another
    // step is made.
    bool WasCanceled() override { return fSteps == fCancelAfter; }
    // Nested work reports to a separate indicator, so Calls holds the outer sequence alone.
    TRef<IProgressIndicator> CreateSubIndicator() override { return TDummyProgressIndicator::Create(); }
    std::vector<std::string> Calls;

private:
    int fCancelAfter;
    int fSteps = 0;
};

// Answers the file dialog that the code under test opens next.
void AnswerFileDialog(std::function<void(QFileDialog&)> iAnswer) {
    // Must be called before the code that opens the dialog. That code blocks in the dialog's own
    // event loop, which is where the queued timer fires and finds the dialog as the active modal
    // widget. The caller's locals captured by reference are still alive then, since the blocked
    // call has not returned.
    QTimer::singleShot(0, [iAnswer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Leaves just this lambda on failure; the test function itself goes on.
        ASSERT_NE(dialog, nullptr);
        iAnswer(*dialog);
    });
}

class PlaylistDialogsTest : public test::StorageFixture {
protected:
    // Objects handed to deleteLater() are destroyed here and do not linger into the next test, as
    // no event loop runs in between to do it.
    ~PlaylistDialogsTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A playlist document of the system's own kind holding items titled as given.
    std::string WriteList(const std::string& iName, const std::vector<std::string>& iTitles) {
        TRef<IPlaylist> list = NewList();
        for (const std::string& title : iTitles) {
            auto item = CreateObject<TDummyPlaylistItem>(fInstance);
            item->SetTitle(title);
            list->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
        }
        // The exporter is picked directly and not by file name, so "show.txt" holds the same kind
        // of document as "first.kvp". The tests of the filter choice depend on that.
        TRef<IPlaylistExporter> exporter =
            Required<IPlaylistExporter>(fInstance->GetFactory()->CreateObject(IPlaylistExporter::IID, 0));
        const std::string path = fFolder.File(iName);
        exporter->SavePlaylist(list, path, nullptr);
        return path;
    }
    static std::vector<std::string> Titles(const TRef<IPlaylist>& iList) {
        std::vector<std::string> titles;
        for (int i = 0; i < iList->GetCount(); ++i)
            titles.push_back(iList->GetItem(i)->GetTitle());
        return titles;
    }
    // The order matters: filter index 2 stands for the first class in this list.
    std::vector<TRef<IFactoryClass>> ImportClasses() {
        return fInstance->GetFactory()->GetClasses(IPlaylistImporter::IID);
    }
};

TEST_F(PlaylistDialogsTest, NameFiltersShowEachPatternOnce) {
    // A label that already shows its pattern stays as it is; the others get it added in brackets,
    // with the semicolons turned into spaces: "*.kvp;*.m3u" becomes "(*.kvp *.m3u)".
    EXPECT_EQ(
        FileDialogNameFilters("Playlist (*.kvp)|*.kvp|All supported files|*.kvp;*.m3u|All files|*"),
        (std::vector<std::string>{"Playlist (*.kvp)", "All supported files (*.kvp *.m3u)", "All files (*)"}));
}

TEST_F(PlaylistDialogsTest, FilterOneLoadsThroughThePlaylistAndAFilterThroughItsImporter) {
    const std::string first = WriteList("first.kvp", {"A", "B"});
    const std::string second = WriteList("second.kvp", {"C"});
    // Filter 1 (all supported files): the playlist's own loader picks the filter by extension.
    std::vector<TRef<IPlaylist>> playlists;
    std::vector<std::string> names;
    TRef<TRecordingProgress> progress = MakeRef<TRecordingProgress>();
    EXPECT_TRUE(LoadChosenPlaylists(fInstance, {first, second}, 1, ImportClasses(), &names, nullptr, progress,
                                    playlists));
    ASSERT_EQ(playlists.size(), 2u);
    EXPECT_EQ(Titles(playlists[0]), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Titles(playlists[1]), (std::vector<std::string>{"C"}));
    EXPECT_EQ(names, (std::vector<std::string>{first, second}));
    // The maximum is set before the start, and each file is named before its step is counted, so
    // the display shows the file being worked on.
    EXPECT_EQ(progress->Calls, (std::vector<std::string>{"max 2", "start", "item " + first, "step 1",
                                                         "item " + second, "step 2", "stop"}));

    // A document under a name no filter knows loads only through the filter chosen (filter 2: the first
    // importer).
    const std::string renamed = WriteList("show.txt", {"D"});
    playlists.clear();
    // The importer is named by the filter and the extension is not consulted. Names and progress
    // may both be left out.
    EXPECT_TRUE(
        LoadChosenPlaylists(fInstance, {renamed}, 2, ImportClasses(), nullptr, nullptr, nullptr, playlists));
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(Titles(playlists[0]), (std::vector<std::string>{"D"}));

    // Through the playlist it fails; the progress is stopped first.
    progress = MakeRef<TRecordingProgress>();
    playlists.clear();
    EXPECT_THROW(
        LoadChosenPlaylists(fInstance, {renamed}, 1, ImportClasses(), nullptr, nullptr, progress, playlists),
        Exception);
    // The exception must not leave the progress display open.
    EXPECT_EQ(progress->Calls.back(), "stop");
}

TEST_F(PlaylistDialogsTest, CancellingEmptiesTheList) {
    const std::string first = WriteList("first.kvp", {"A"});
    const std::string second = WriteList("second.kvp", {"B"});
    std::vector<TRef<IPlaylist>> playlists;
    TRef<TRecordingProgress> progress = MakeRef<TRecordingProgress>(1);
    EXPECT_FALSE(LoadChosenPlaylists(fInstance, {first, second}, 1, ImportClasses(), nullptr, nullptr,
                                     progress, playlists));
    // The first playlist was already loaded when the cancel came; it is dropped as well, so a
    // cancelled call hands over no partial result.
    EXPECT_TRUE(playlists.empty());
    // The second file is not even announced, because the cancel is looked at after each step.
    EXPECT_EQ(progress->Calls,
              (std::vector<std::string>{"max 2", "start", "item " + first, "step 1", "stop"}));
}

TEST_F(PlaylistDialogsTest, OpenDialogLoadsTheChosenFilesIntoTheTargetAndRemembersTheFilter) {
    const std::string first = WriteList("first.kvp", {"A"});
    const std::string second = WriteList("second.kvp", {"B", "C"});
    // The stored index counts from 1 and the dialog's filter list from 0, so 2 shows up as
    // position 1 below.
    fInstance->GetConfig()->WriteInteger("preferences", "OpenPlaylist", "FilterIndex", 2);
    AnswerFileDialog([&](QFileDialog& iDialog) {
        EXPECT_EQ(iDialog.windowTitle(), "Open Playlist");
        EXPECT_EQ(iDialog.fileMode(), QFileDialog::ExistingFiles);
        const QStringList filters = iDialog.nameFilters();
        EXPECT_EQ(filters.indexOf(iDialog.selectedNameFilter()), 1) << "the remembered filter";
        // Moves away from the remembered filter, so that the 1 read back afterwards must have been
        // written by this call.
        iDialog.selectNameFilter(filters.front());
        iDialog.setDirectory(QString::fromStdString(fFolder.Path()));
        // Several names, each in quotes, are how the dialog's file name box takes a multiple
        // choice.
        iDialog.selectFile(QString("\"first.kvp\" \"second.kvp\""));
        // QFileDialog makes accept() protected while QDialog has it public. It is virtual, so the
        // call through the base still runs the file dialog's own version.
        static_cast<QDialog&>(iDialog).accept();
    });
    TRef<IPlaylist> target = NewList();
    std::vector<std::string> names;
    EXPECT_TRUE(LoadPlaylistFiles(fInstance, target, "Open Playlist", &names, nullptr, nullptr, true));
    // The items of both files end up in the one target, in the order of the files.
    EXPECT_EQ(Titles(target), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(names, (std::vector<std::string>{first, second}));
    EXPECT_EQ(fInstance->GetConfig()->ReadInteger("preferences", "OpenPlaylist", "FilterIndex", 0), 1);

    AnswerFileDialog([](QFileDialog& iDialog) { iDialog.reject(); });
    EXPECT_FALSE(LoadPlaylistFiles(fInstance, target, "Open Playlist", nullptr, nullptr, nullptr, false));
    // A rejected dialog leaves the target as the first call filled it.
    EXPECT_EQ(Titles(target), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(PlaylistDialogsTest, SaveDialogWritesThroughTheChosenExporter) {
    // A remembered filter past the exporters selects the last one.
    fInstance->GetConfig()->WriteInteger("preferences", "SavePlaylist", "FilterIndex", 99);
    AnswerFileDialog([](QFileDialog& iDialog) {
        EXPECT_EQ(iDialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(iDialog.selectedNameFilter(), iDialog.nameFilters().back());
        iDialog.reject();
    });
    std::string name = "old.kvp";
    EXPECT_FALSE(ExecuteSavePlaylistDialog(fInstance, NewList(), "Save Playlist", nullptr, name));
    // The name is both input and output, and a cancelled dialog must not change it.
    EXPECT_EQ(name, "old.kvp");

    TRef<IPlaylist> list = Load(WriteList("source.kvp", {"X", "Y"}));
    const std::string target = fFolder.File("saved");
    AnswerFileDialog([&](QFileDialog& iDialog) {
        // The user picks the first filter.
        auto* types = iDialog.findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        // Going through the combo box makes the choice the way a user does, so code that reacts to
        // a change of filter runs. The default suffix checked below has to follow it.
        QTest::keyClick(types, Qt::Key_Home);
        EXPECT_EQ(iDialog.selectedNameFilter(), iDialog.nameFilters().front());
        EXPECT_EQ(iDialog.defaultSuffix(), "kvp");
        iDialog.selectFile(QString::fromStdString(target));
        static_cast<QDialog&>(iDialog).accept();
    });
    EXPECT_TRUE(ExecuteSavePlaylistDialog(fInstance, list, "Save Playlist", nullptr, name));
    // The chosen name had no extension and received that of the filter.
    EXPECT_EQ(name, target + ".kvp");
    EXPECT_EQ(fInstance->GetConfig()->ReadInteger("preferences", "SavePlaylist", "FilterIndex", 0), 1);
    EXPECT_EQ(Titles(Load(name)), (std::vector<std::string>{"X", "Y"}));
}

// The dialogs go through the prompts, so a test answers them from its script.
TEST_F(PlaylistDialogsTest, ScriptedPromptsAnswerTheFileDialogs) {
    const std::string renamed = WriteList("show.txt", {"D"});
    fInstance->GetConfig()->WriteInteger("preferences", "OpenPlaylist", "FilterIndex", 1);
    std::vector<TRef<IPlaylist>> playlists;
    {
        test::TScriptedPrompts prompts;
        // One entry for each call: the first opens a file, and the empty second one counts as
        // cancelled.
        prompts.OpenAnswers = {{renamed}, {}};
        prompts.FilterAnswers = {2}; // the first importer reads a name no filter knows
        EXPECT_TRUE(ExecuteOpenPlaylistDialog(fInstance, playlists, "Open Playlist", nullptr, nullptr,
                                              nullptr, false));
        EXPECT_FALSE(ExecuteOpenPlaylistDialog(fInstance, playlists, "Open Playlist", nullptr, nullptr,
                                               nullptr, false));
        ASSERT_EQ(prompts.FileRequests.size(), 2u);
        const TFileDialogRequest& request = prompts.FileRequests[0];
        EXPECT_EQ(request.Title, "Open Playlist");
        EXPECT_FALSE(request.Save);
        EXPECT_FALSE(request.MultiSelect);
        // The dialog is offered the remembered 1, while the script answers with 2.
        EXPECT_EQ(request.FilterIndex, 1);
        EXPECT_EQ(request.Filter, GetPlaylistFilterList(*fInstance).Filter);
    }
    ASSERT_EQ(playlists.size(), 1u);
    EXPECT_EQ(Titles(playlists[0]), (std::vector<std::string>{"D"}));
    // Holds the filter of the successful call; the cancelled one after it has not overwritten it.
    EXPECT_EQ(fInstance->GetConfig()->ReadInteger("preferences", "OpenPlaylist", "FilterIndex", 0), 2);

    // Saving: the remembered filter past the exporters offers the last one.
    fInstance->GetConfig()->WriteInteger("preferences", "SavePlaylist", "FilterIndex", 99);
    const std::string target = fFolder.File("saved.kvp");
    std::string name = "old.kvp";
    {
        test::TScriptedPrompts prompts;
        prompts.SaveAnswers = {target};
        prompts.FilterAnswers = {1};
        EXPECT_TRUE(ExecuteSavePlaylistDialog(fInstance, playlists[0], "Save Playlist",
                                              MakeRef<TRecordingProgress>(), name));
        ASSERT_EQ(prompts.FileRequests.size(), 1u);
        const TFileDialogRequest& request = prompts.FileRequests[0];
        EXPECT_TRUE(request.Save);
        EXPECT_EQ(request.FileName, "old.kvp");
        // Indexes count from 1, so the number of filters is also the index of the last one, and
        // the stored 99 is cut back to it.
        EXPECT_EQ(request.FilterIndex, static_cast<int>(FileDialogNameFilters(request.Filter).size()));
        EXPECT_EQ(request.DefaultExtensions.front(), "kvp");
    }
    EXPECT_EQ(name, target);
    // Reading the file back shows that the exporter really wrote the item, beyond the name being
    // returned.
    EXPECT_EQ(Titles(Load(target)), (std::vector<std::string>{"D"}));
}

} // namespace
} // namespace korvandi
