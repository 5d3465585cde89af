/*
 * Checks the properties dialog of a playlist item, its pages, its modal and saving variants, and
 * the mass edit form, by working their widgets as a user would. The dialog edits a working copy:
 * the pages change the copy, OK assigns it to the item, Cancel drops it, and an export writes it
 * to disk while the item stays as it was. Tests open a dialog with Open(), reach its pages by type
 * with Page(), and run the GUI until idle after a click before they look at the result. The list
 * from OpenDialogs() tells them whether a dialog is still there.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QPointer>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "audio/bass_file_type_handler.h"
#include "audio/sound/decoder.h"
#include "audio/sound/wave_writer.h"
#include "core/config/remote_controller.h"
#include "core/object/observable.h"
#include "editors/cue_editor_base.h"
#include "editors/edit_playlist_item_form.h"
#include "editors/item_property_pages.h"
#include "editors/mass_edit_item_form.h"
#include "editors/text_cue_editor.h"
#include "gui/gui_categories.h"
#include "gui/item_dialogs.h"
#include "gui/text_playlist_view.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/playlist_item.h"
#include "playlist/items/silence_playlist_item.h"
#include "playlist/items/stream_playlist_item.h"
#include "playlist/playlist.h"
#include "playout/source_control.h"
#include "playout_gui/playback_view_fixture.h"
#include "support/test_observer.h"
#include "support/widget_check.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class ItemPropertiesTest : public PlaybackViewTest {
protected:
    ItemPropertiesTest() {
        RegisterItemPropertyPages(fInstance->fFactory);
        // The features the dialog and its commands ask for. The test of the EXTRAPFL commands
        // empties this set to see them do nothing.
        fInstance->fFeatures = {kfExtraPFL, kfProperties, kfSaveToKMD, kfSaveToTag};
    }
    // Frees the dialogs a test left open. deleteLater only queues the deletion, so the list does
    // not change under the loop; running until idle then carries the deletions out.
    ~ItemPropertiesTest() override {
        for (TEditPlaylistItemForm* dialog : TEditPlaylistItemForm::OpenDialogs())
            dialog->deleteLater();
        RunGuiUntilIdle();
    }

    // The dialog lives on the heap and is freed after it closes, or by the destructor above. The
    // reference must not be used once a click on OK or Cancel has closed the dialog and the GUI
    // has run.
    TEditPlaylistItemForm& Open(const TRef<IPlaylistItem>& iItem, bool iStartPFL = false) {
        auto* dialog = new TEditPlaylistItemForm(nullptr, fInstance, iItem, nullptr, iStartPFL, false, false);
        dialog->show();
        Idle();
        return *dialog;
    }
    // Finds the first page of the given type. A missing page throws, which fails the test at once
    // instead of giving a reference to nothing.
    template <class T> T& Page(TEditPlaylistItemForm& iDialog) {
        for (TBaseEditPlaylistItemPageForm* page : iDialog.Pages())
            if (auto* found = dynamic_cast<T*>(page)) return *found;
        throw std::runtime_error("no such page");
    }
    // Joins the titles of the visible tabs only, as in "General,Playback", so a page that exists
    // but is hidden from the user does not count.
    static std::string Tabs(TEditPlaylistItemForm& iDialog) {
        std::string tabs;
        for (int i = 0; i < iDialog.PageControl()->count(); ++i)
            if (iDialog.PageControl()->isTabVisible(i))
                tabs += (tabs.empty() ? "" : ",") + iDialog.PageControl()->tabText(i).toStdString();
        return tabs;
    }
    // The tests use these values to find out whether merely opening the dialog and pressing OK
    // alters a setting that its control cannot show exactly.
    TRef<IFilePlaylistItem> Song() {
        TRef<IFilePlaylistItem> item = File("Song", 200, "Singer");
        // A ReplayGain value, a tempo beyond the control's range, a fractional pitch.
        item->SetAmplification(-7.5f);
        item->SetTempo(150);
        item->SetPitch(2.5f);
        // Also beyond its control: 45 s, where the control counts milliseconds and ends up showing
        // 30000.
        item->SetFadeDuration(45);
        return item;
    }
};

TEST_F(ItemPropertiesTest, CancelLeavesTheItemAndOKAssignsEveryPageInOneChange) {
    TRef<IFilePlaylistItem> item = Song();
    // The item's whole XML is kept, so the comparison after Cancel covers every stored field and
    // not just the two that were edited.
    const std::string stored = item->GetXMLUTF8(ofNone);
    TTestObserver observer(fInstance->fDispatcher);
    // The observer counts the item's change notices: none is expected after Cancel and exactly one
    // after OK. The cast to a reference throws if the item cannot be observed.
    dynamic_cast<IObservable&>(*item).AddObserver(observer.Handle());

    TEditPlaylistItemForm& cancelled = Open(item);
    Page<TGeneralEditPlaylistItemPageForm>(cancelled).TitleEdit()->setText("Changed");
    Page<TPlaybackEditPlaylistItemPageForm>(cancelled).SettingEdit(TPlaybackEditPlaylistItemPageForm::sAmplification)->setValue(3);
    cancelled.CancelButton()->click();
    Idle();
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());
    EXPECT_EQ(item->GetXMLUTF8(ofNone), stored);
    EXPECT_EQ(observer.Count(), 0u);

    // Untouched settings go back as stored; the pitch control counts semitones.
    TEditPlaylistItemForm& dialog = Open(item);
    auto& playback = Page<TPlaybackEditPlaylistItemPageForm>(dialog);
    EXPECT_EQ(playback.SettingEdit(TPlaybackEditPlaylistItemPageForm::sPitch)->maximum(), 48);
    // The control has cut 45000 ms to 30000, and the next line shows tempo 150 cut to 100. Neither
    // was touched by the user, so OK must give the item back 45 and 150.
    EXPECT_EQ(playback.SettingEdit(TPlaybackEditPlaylistItemPageForm::sFade)->value(), 30000);
    EXPECT_EQ(playback.SettingEdit(TPlaybackEditPlaylistItemPageForm::sTempo)->value(), 100);
    Page<TGeneralEditPlaylistItemPageForm>(dialog).TitleEdit()->setText("Renamed");
    Page<TGeneralEditPlaylistItemPageForm>(dialog).ArtistsMemo()->setPlainText("One\nTwo");
    dialog.OkButton()->click();
    Idle();
    EXPECT_EQ(item->GetTitle(), "Renamed");
    // Each line of the memo is one artist; the string form joins them with a slash.
    EXPECT_EQ(item->GetArtistsString(), "One/Two");
    EXPECT_EQ(item->GetAmplification(), -7.5f);
    EXPECT_EQ(item->GetTempo(), 150.0f);
    EXPECT_EQ(item->GetPitch(), 2.5f);
    EXPECT_EQ(item->GetFadeDuration(), 45.0);
    // Title and artists both changed, yet the observer hears a single notice, because OK assigns
    // everything in one change.
    EXPECT_EQ(observer.Count(), 1u);

    // A used control writes its value.
    TEditPlaylistItemForm& third = Open(item);
    Page<TPlaybackEditPlaylistItemPageForm>(third).SettingEdit(TPlaybackEditPlaylistItemPageForm::sAmplification)->setValue(-3);
    // The control writes to the working copy at once, while the item keeps -7.5 until OK.
    EXPECT_EQ(third.WorkingItem()->GetAmplification(), -3.0f); // heard at once
    EXPECT_EQ(item->GetAmplification(), -7.5f);
    third.OkButton()->click();
    Idle();
    EXPECT_EQ(item->GetAmplification(), -3.0f);
    EXPECT_EQ(item->GetTempo(), 150.0f);
}

TEST_F(ItemPropertiesTest, PagesAndPlaybackFollowTheItemKind) {
    TRef<IContainerPlaylistItem> container = fInstance->GetFactory()->CreateContainerPlaylistItem();
    container->GetPlaylist()->Add(File("Inner", 10));
    TRef<IStreamPlaylistItem> stream = CreateObject<TStreamPlaylistItem>(TRef<IInstanceData>(fInstance.Get()));
    stream->SetURL("http://radio.example/stream");
    TRef<ICommandPlaylistItem> command = CreateObject<TCommandPlaylistItem>(TRef<IInstanceData>(fInstance.Get()));
    command->SetCommand("PLAYLIST 1 NEXT");
    struct TCase {
        TRef<IPlaylistItem> Item;
        std::string Tabs;
        // Expected both for the visibility of the playback panel and for the enabled state of the
        // settings group; only the command item has neither.
        bool Playback;
        std::string UrlLabel;
    } cases[] = {
        // No cue editor is registered here: the Cue Editor page is not offered.
        {Song(), "General,Playback", true, "File Name/URL:"},
        {stream, "General,Playback", true, "URL:"},
        {container, "General,Playback,Container Content", true, "URL:"},
        {command, "General,Playback", false, "Command:"},
    };
    // Numbers the items for the picture names: the second tab of the first item is saved as
    // "item-0-1".
    int shot = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Item->GetSummary());
        TEditPlaylistItemForm& dialog = Open(c.Item);
        EXPECT_EQ(Tabs(dialog), c.Tabs);
        // The pages as the user sees them, under Xvfb (scripts/gui-screenshots.sh).
        for (int tab = 0; tab < dialog.PageControl()->count(); ++tab)
            if (dialog.PageControl()->isTabVisible(tab)) {
                dialog.PageControl()->setCurrentIndex(tab);
                Idle();
                SaveScreenshot(dialog, "item-" + std::to_string(shot) + "-" + std::to_string(tab));
                // No other page shows behind the one chosen.
                for (const std::string& problem : LayoutProblems(dialog))
                    EXPECT_EQ(problem.find("PageForm overlaps"), std::string::npos) << problem;
            }
        ++shot;
        EXPECT_EQ(dialog.PlaybackPanel()->isVisibleTo(&dialog), c.Playback);
        EXPECT_EQ(Page<TGeneralEditPlaylistItemPageForm>(dialog).UrlLabel()->text().toStdString(), c.UrlLabel);
        auto& playback = Page<TPlaybackEditPlaylistItemPageForm>(dialog);
        // Tempo depends on whether the item is cueable, not on the Playback column, so the
        // expectation is asked of the item itself.
        const bool cueable = c.Item->IsCueable();
        EXPECT_EQ(playback.SettingEdit(TPlaybackEditPlaylistItemPageForm::sTempo)->isEnabled(), cueable);
        EXPECT_EQ(playback.SettingsGroup()->isEnabled(), c.Playback);
        // Open() was called without its pre-listening argument, so no preview may have been made.
        EXPECT_EQ(dialog.Preview(), nullptr);
        dialog.CancelButton()->click();
        Idle();
    }
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());
}

TEST_F(ItemPropertiesTest, GeneralPageEditsDurationAttributesAndColour) {
    // The choices are split at the semicolons and trimmed, and an empty one is put first so that
    // the attribute can be left unset.
    Config().WriteString("gui", "Attributes", "Mood", "happy; sad ;calm");
    TRef<IFilePlaylistItem> item = Song();
    item->GetAttributes()->Add("Genre=Pop");
    item->GetAttributes()->Add("Lang=en");
    TEditPlaylistItemForm& dialog = Open(item);
    auto& general = Page<TGeneralEditPlaylistItemPageForm>(dialog);
    // Two rows come from the item's own attributes and the third from the configured name "Mood",
    // which the item does not have yet.
    ASSERT_EQ(general.AttributeGrid()->rowCount(), 3);
    EXPECT_EQ(general.AttributeGrid()->item(2, 0)->text().toStdString(), "Mood");
    EXPECT_EQ(general.AttributePickList(2), QStringList({"", "happy", "sad", "calm"}));
    // Row 1 is "Lang". An emptied value removes the attribute on OK, while the value given to
    // "Mood" adds one, so two attributes remain.
    general.AttributeGrid()->item(1, 1)->setText("");
    general.AttributeGrid()->item(2, 1)->setText("calm");
    general.ChooseColor(0x0000FF);
    dialog.OkButton()->click();
    Idle();
    ASSERT_EQ(item->GetAttributes()->GetCount(), 2);
    EXPECT_EQ(item->GetAttributes()->GetItem(0), "Genre=Pop");
    EXPECT_EQ(item->GetAttributes()->GetItem(1), "Mood=calm");
    EXPECT_TRUE(item->GetColored());
    EXPECT_EQ(item->GetColor(), 0x0000FFu);

    // A silence item's duration is typed in; 90 reads as 00:01:30.
    TRef<IPlaylistItem> silence = CreateObject<TSilencePlaylistItem>(TRef<IInstanceData>(fInstance.Get()));
    silence->SetDuration(5);
    TEditPlaylistItemForm& second = Open(silence);
    auto& page = Page<TGeneralEditPlaylistItemPageForm>(second);
    ASSERT_TRUE(page.DurationEdit()->isEnabled());
    page.DurationEdit()->setText("90");
    // Called directly in place of the focus leaving the field; it is what turns the typed seconds
    // into the full time format.
    page.DurationLeft();
    EXPECT_EQ(page.DurationEdit()->text().toStdString(), "00:01:30");
    second.OkButton()->click();
    Idle();
    EXPECT_EQ(silence->GetDuration(), 90.0);
}

TEST_F(ItemPropertiesTest, TheKMDExportReadsBackAndTheExtraPFLCommandsDriveTheDialog) {
    TRef<IRemoteController> remote = CreateObject<TRemoteController>(TRef<IInstanceData>(fInstance.Get()));
    fInstance->fRemote = remote;
    const std::string path = fInstance->fFolder.Path() + "song.mp3";
    // The content is no audio, and the items on this path are created with an empty set of import
    // options, so the title read later can only come from the exported KMD.
    fInstance->fFolder.WriteFile("song.mp3", "not really audio");
    TRef<IFilePlaylistItem> item = fInstance->GetFactory()->CreateFilePlaylistItem(path, {});
    item->SetTitle("Before");
    item->SetDuration(60);
    // With the second argument set, the dialog starts pre-listening as it opens, so a preview
    // exists and is already playing.
    TEditPlaylistItemForm& dialog = Open(item, true);
    ASSERT_NE(dialog.Preview(), nullptr);
    EXPECT_EQ(dialog.Preview()->GetState(), scsPlaying);
    EXPECT_TRUE(dialog.ExportKMDAction()->isEnabled());
    Page<TGeneralEditPlaylistItemPageForm>(dialog).TitleEdit()->setText("Exported");
    // Exports the working copy with its new title. The dialog stays open and the item keeps its
    // old title.
    remote->ExecuteCommand("EXTRAPFL SAVE KMD");
    Idle();
    EXPECT_EQ(dialog.ExportButton()->text().toStdString(), "Done");
    EXPECT_EQ(item->GetTitle(), "Before"); // exports leave the original alone
    // A fresh item on the same path knows nothing of the dialog, so what LoadKMD brings must have
    // been read from disk.
    TRef<IFilePlaylistItem> reread = fInstance->GetFactory()->CreateFilePlaylistItem(path, {});
    ASSERT_TRUE(reread->LoadKMD());
    EXPECT_EQ(reread->GetTitle(), "Exported");

    remote->ExecuteCommand("extrapfl close"); // compared as a whole, case and all
    Idle();
    EXPECT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
    // Works like the OK button: the working copy is assigned to the item and the dialog closes.
    remote->ExecuteCommand("EXTRAPFL SAVE");
    Idle();
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());
    EXPECT_EQ(item->GetTitle(), "Exported");
}

// "Export to File Tag" writes a WAVE file's tag: the next import reads the
// item back from it, the audio stays as it was. A file named ".wav" that holds
// no WAVE data is not offered the export.
TEST_F(ItemPropertiesTest, AWaveFilesTagIsWrittenAndReadBack) {
    RegisterBassFileTypeHandler(fInstance->fFactory);
    const std::string path = fInstance->fFolder.Path() + "spot.wav";
    {
        TWaveWriter writer(path, TAudioFormat{48000, 2}, TWaveSampleFormat::Int16);
        // One second of stereo: 48000 frames of two samples make 96000 values. Write is given the
        // number of frames, not of values.
        std::vector<float> samples(48000 * 2, 0.25f);
        writer.Write(samples.data(), 48000);
        writer.Close();
    }
    TRef<IFilePlaylistItem> item = fInstance->GetFactory()->CreateFilePlaylistItem(path, {fitDuration});
    item->SetTitle("Before");
    TEditPlaylistItemForm& dialog = Open(item);
    ASSERT_TRUE(dialog.ExportTagAction()->isVisible());
    EXPECT_TRUE(dialog.ExportTagAction()->isEnabled());
    EXPECT_TRUE(dialog.ExportButton()->isEnabled());
    Page<TGeneralEditPlaylistItemPageForm>(dialog).TitleEdit()->setText("Station ID");
    dialog.ExportTagAction()->trigger();
    Idle();
    EXPECT_EQ(dialog.ExportButton()->text().toStdString(), "Done");
    EXPECT_EQ(item->GetTitle(), "Before"); // exports leave the original alone

    // The import options ask for the tags this time, so the title is read from the file itself.
    TRef<IFilePlaylistItem> reread =
        fInstance->GetFactory()->CreateFilePlaylistItem(path, {fitDuration, fitTags, fitNativeTags});
    EXPECT_EQ(reread->GetTitle(), "Station ID");
    const std::unique_ptr<TDecoder> decoder = TDecoder::OpenFile(path);
    // The length in frames is unchanged, so the tag has neither cut nor lengthened the audio.
    EXPECT_EQ(decoder->Length(), 48000);
    std::vector<float> block(2 * 16);
    ASSERT_EQ(decoder->Read(block.data(), 16), 16);
    // One step of a 16-bit sample is about 0.00003, so the tolerance covers the rounding and
    // nothing audible.
    EXPECT_NEAR(block[0], 0.25f, 1e-4);
    // No button has closed this dialog, so it is deleted by hand before the second file is tried.
    delete &dialog;

    // The name promises a WAVE file and the text even begins with "ID3", yet neither may enable
    // the export.
    fInstance->fFolder.WriteFile("fake.wav", "ID3 and no wave at all");
    TRef<IFilePlaylistItem> fake =
        fInstance->GetFactory()->CreateFilePlaylistItem(fInstance->fFolder.Path() + "fake.wav", {});
    TEditPlaylistItemForm& fakeDialog = Open(fake);
    EXPECT_FALSE(fakeDialog.ExportTagAction()->isEnabled());
    delete &fakeDialog;
}

TEST_F(ItemPropertiesTest, PlaylistExtraPFLOnOffTwiceOpensAndClosesThePreListenDialog) {
    InstallEditPlaylistItemDialogs();
    TRef<IRemoteController> remote = CreateObject<TRemoteController>(TRef<IInstanceData>(fInstance.Get()));
    fInstance->fRemote = remote;
    MakeEngine();
    Control().Add(File("First", 30));
    Control().Add(File("Second", 30));
    TPlaybackTreeView& view = MakeView();
    view.show();
    Idle();
    // Makes the second row the current one, and selects it alone and in full, so that the command
    // has a definite item to act on.
    view.selectionModel()->setCurrentIndex(view.Model().IndexOf(Root()->Children.at(1).get()),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    remote->ExecuteCommand("PLAYLIST 1 EXTRAPFL ON/OFF");
    Idle();
    ASSERT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
    TEditPlaylistItemForm& dialog = *TEditPlaylistItemForm::OpenDialogs().front();
    EXPECT_EQ(dialog.Item()->GetTitle(), "Second");
    ASSERT_NE(dialog.Preview(), nullptr);
    EXPECT_EQ(dialog.Preview()->GetState(), scsPlaying);
    // The same command a second time finds the dialog open and closes it.
    remote->ExecuteCommand("PLAYLIST 1 EXTRAPFL ON/OFF");
    Idle();
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());

    // Without the feature the commands do nothing; EDIT does not ask for it.
    fInstance->fFeatures = {};
    remote->ExecuteCommand("PLAYLIST 1 EXTRAPFL ON");
    Idle();
    EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());
    remote->ExecuteCommand("PLAYLIST 1 EDIT");
    Idle();
    ASSERT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
    // EDIT opens the same dialog but without pre-listening. It is left open here for the fixture's
    // destructor to free.
    EXPECT_EQ(TEditPlaylistItemForm::OpenDialogs().front()->Preview(), nullptr);
}

TEST_F(ItemPropertiesTest, TheModalDialogAnswersOKWithTheItemEditedAndCancelWithItUntouched) {
    InstallEditPlaylistItemDialogs();
    TRef<IFilePlaylistItem> item = Song();
    // ExecuteItemProperties returns only after the dialog has been answered, so the answer must be
    // queued before the call. The zero timer fires inside the dialog's own event loop and finds
    // the dialog as the active modal widget. The title is edited for both answers, so Cancel has a
    // change to throw away.
    const auto answer = [](bool iOK) {
        QTimer::singleShot(0, [iOK] {
            auto* dialog = qobject_cast<TEditPlaylistItemForm*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            for (TBaseEditPlaylistItemPageForm* page : dialog->Pages())
                if (auto* general = dynamic_cast<TGeneralEditPlaylistItemPageForm*>(page))
                    general->TitleEdit()->setText("Edited");
            (iOK ? dialog->OkButton() : dialog->CancelButton())->click();
        });
    };
    answer(false);
    EXPECT_FALSE(ExecuteItemProperties(nullptr, fInstance, TRef<IPlaylistItem>(item)));
    EXPECT_EQ(item->GetTitle(), "Song");
    answer(true);
    EXPECT_TRUE(ExecuteItemProperties(nullptr, fInstance, TRef<IPlaylistItem>(item)));
    EXPECT_EQ(item->GetTitle(), "Edited");
    Idle();
}

TEST_F(ItemPropertiesTest, TheEditorHandsTheEditedItemToItsSaverWhichMayKeepItOpen) {
    InstallEditPlaylistItemDialogs();
    TRef<IFilePlaylistItem> item = Song();
    bool accept = false;
    int saves = 0;
    std::string savedTitle;
    // The QPointer turns null when the dialog is destroyed, which lets the test tell a closed
    // editor from one still open. The saver captures accept by reference, so the test can change
    // its answer between two clicks.
    QPointer<QWidget> editor = ShowItemEditor(nullptr, fInstance, item, false, [&] {
        ++saves;
        // Read from the item and not from the dialog: the edit has already been assigned when the
        // saver is called.
        savedTitle = item->GetTitle();
        return accept;
    });
    Idle();
    ASSERT_NE(editor, nullptr);
    auto& dialog = dynamic_cast<TEditPlaylistItemForm&>(*editor);
    Page<TGeneralEditPlaylistItemPageForm>(dialog).TitleEdit()->setText("Saved");
    // Refused (the item was not stored): the dialog stays open.
    dialog.OkButton()->click();
    Idle();
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(savedTitle, "Saved");
    ASSERT_FALSE(editor.isNull());
    EXPECT_TRUE(editor->isVisible());
    // The same dialog is used again, which shows that a refused save leaves it in working order.
    accept = true;
    dialog.OkButton()->click();
    Idle();
    EXPECT_EQ(saves, 2);
    EXPECT_TRUE(editor.isNull());

    // Read only: OK saves nothing.
    editor = ShowItemEditor(nullptr, fInstance, item, true, [&] { return ++saves, true; });
    Idle();
    dynamic_cast<TEditPlaylistItemForm&>(*editor).OkButton()->click();
    Idle();
    EXPECT_EQ(saves, 2);
}

// ---- Mass edit -------------------------------------------------------------------

TEST_F(ItemPropertiesTest, MassEditAppliesToTheCopyAndOKAssignsItemByItem) {
    TRef<IPlaylist> selection = fInstance->GetFactory()->CreatePlaylist();
    // The command stands between the two files, so assigning the results to the wrong position
    // would show. It also lacks settings that the files have.
    TRef<ICommandPlaylistItem> command = CreateObject<TCommandPlaylistItem>(TRef<IInstanceData>(fInstance.Get()));
    command->SetTitle("Cmd");
    TRef<IFilePlaylistItem> a = File("A", 10, "X");
    TRef<IFilePlaylistItem> b = File("B", 10, "X");
    a->GetAttributes()->Add("Mood=calm");
    b->GetAttributes()->Add("Mood=calm");
    for (const TRef<IPlaylistItem>& item : {TRef<IPlaylistItem>(a), TRef<IPlaylistItem>(command), TRef<IPlaylistItem>(b)})
        selection->Add(item);
    // Kept to show at the end that the command received nothing but the title.
    const std::string commandXML = command->GetXMLUTF8(ofNone);

    {
        // Even an applied title reaches only the form's copy; reject() leaves the selection as it
        // was.
        TMassEditItemForm cancelled(nullptr, selection, fInstance);
        cancelled.TitleEdit()->setText("Nope");
        cancelled.ApplyTitle();
        cancelled.reject();
        EXPECT_EQ(a->GetTitle(), "A");
    }

    TMassEditItemForm form(nullptr, selection, fInstance);
    form.show();
    Idle();
    SaveScreenshot(form, "mass-edit");
    // Differing titles start empty, a shared artist shows.
    EXPECT_EQ(form.TitleEdit()->text().toStdString(), "");
    // Nothing has been applied yet, so there is nothing for OK to assign.
    EXPECT_FALSE(form.OkButton()->isEnabled());
    // Choosing a name fills in the value that both files share; the command, which has no such
    // attribute, does not stand in the way.
    form.AttributeNameBox()->setCurrentText("Mood");
    EXPECT_EQ(form.AttributeValueBox()->currentText().toStdString(), "calm");
    EXPECT_TRUE(form.AttributeApplyButton()->isEnabled());
    // The copy cannot be reordered or cut down: item i stays item i.
    EXPECT_TRUE(form.View()->GetReadOnly());
    EXPECT_FALSE(form.View()->DeleteAction()->isVisible());
    EXPECT_FALSE(form.View()->CutAction()->isVisible());

    // The title field is still empty, and applying it is a real edit: it clears the titles of all
    // three items.
    form.ApplyTitle();
    form.AmplificationEdit()->setValue(-6);
    form.ApplyAmplification();
    EXPECT_TRUE(form.OkButton()->isEnabled());
    // Both edits have been applied by now, but only to the copy; OkClick() carries them over to
    // the items.
    EXPECT_EQ(a->GetTitle(), "A");
    form.OkClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(a->GetTitle(), "");
    EXPECT_EQ(b->GetTitle(), "");
    EXPECT_EQ(a->GetAmplification(), -6.0f);
    EXPECT_EQ(command->GetTitle(), "");
    // With its title put back, the command can differ from its first XML only by something else
    // that was written to it.
    command->SetTitle("Cmd");
    EXPECT_EQ(command->GetXMLUTF8(ofNone), commandXML); // no amplification on a command
}

} // namespace

namespace {

// With a cue editor registered, a cueable item gets the "Cue Editor" page,
// which holds the editor bound to the dialog's working copy; the page lets
// the item go when the dialog closes.
TEST_F(ItemPropertiesTest, TheCueEditorPageHostsTheRegisteredCueEditor) {
    // Registered before the dialog is opened, because the dialog decides which pages to offer
    // while it is being made.
    fInstance->fFactory.RegisterClass(kCueEditorCategory, TTextCueEditorForm::Class.GetFactoryClass(), 0);
    TEditPlaylistItemForm& dialog = Open(Song());
    EXPECT_EQ(Tabs(dialog), "General,Playback,Cue Editor");
    auto& page = Page<TCueEditorEditPlaylistItemPageForm>(dialog);
    auto* editor = qobject_cast<TBaseCueEditorForm*>(page.Editor());
    ASSERT_NE(editor, nullptr);
    // The same object, not an equal one: cue edits must land in the working copy, so that Cancel
    // drops them and OK assigns them with the rest.
    EXPECT_EQ(editor->Item().Get(), dialog.WorkingItem().Get());
    dialog.PageControl()->setCurrentWidget(&page);
    Idle();
    SaveScreenshot(dialog, "item-cue-editor");
    // The editor may be freed together with the dialog, so it is watched through a guarded pointer
    // instead of being used directly after the click.
    QPointer<TBaseCueEditorForm> guard(editor);
    dialog.CancelButton()->click();
    Idle();
    EXPECT_TRUE(!guard || !guard->Item()); // freed with the dialog, or holding no item
}

} // namespace
