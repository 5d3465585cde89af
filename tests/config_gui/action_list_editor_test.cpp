/*
 * Drives TEditActionListForm over a list of two actions and reads the rows through its tree model.
 * The fixture creates editor and list separately, and a test joins them with SetActionList(), so
 * the state without a list can be checked too. Where an action or the list has changed, the tests
 * let the event loop settle before they read the rows. Answers to file prompts, messages and the
 * modal dialog are prepared before the call that opens them, because that call returns only when
 * the dialog is done.
 */
#include <fstream>
#include <sstream>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>

#include "config_gui/action_list_editor.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"
#include "support/widget_check.h"
#include "action_dialogs_fixture.h"

namespace korvandi::test {
namespace {

class ActionListEditorTest : public ActionDialogsFixture {
protected:
    ActionListEditorTest() {
        fEditor->resize(440, 300);
        // The two actions cover both kinds of row: this one has a title to show, while the file
        // action has none and falls back to its caption.
        auto jingle = NewAction<TDummyAction>();
        jingle->SetTitle("Jingle");
        fList->Add(AsItem(jingle));
        fPlay = NewAction<TPlayFileAction>();
        fPlay->SetData("/music/a.mp3");
        fList->Add(AsItem(fPlay));
    }
    // Runs ahead of the base destructor, whose last pass of the event loop can then finish the
    // deferred deletion of the editor.
    ~ActionListEditorTest() override {
        fEditor.reset();
        fList.Reset();
        fPlay.Reset();
    }

    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        TListTreeModel& model = fEditor->ActionListView()->Model();
        for (int row = 0; row < model.rowCount(); ++row)
            texts.push_back(model.index(row, 0).data().toString().toStdString());
        return texts;
    }

    // The initializers of fEditor and fList use fInstance, which is ready because the base class
    // is constructed first.
    TFormPtr<TEditActionListForm> fEditor{new TEditActionListForm(nullptr, Instance())};
    TRef<IActionList> fList = fInstance->GetFactory()->CreateActionList();
    TRef<TPlayFileAction> fPlay;
    TTempFolder fFolder;
};

TEST_F(ActionListEditorTest, RowsShowTheTitleOrTheCaptionAndFollowTheActions) {
    fEditor->SetActionList(fList);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Jingle", "Play file (/music/a.mp3)"}));
    fPlay->SetData("/music/b.mp3");
    // The action was changed directly and not through the editor, so the row catches up only when
    // the event loop runs.
    RunGuiUntilIdle();
    EXPECT_EQ(Texts()[1], "Play file (/music/b.mp3)");

    // Renaming in place sets the title; an empty text brings the caption back.
    TListTreeModel& model = fEditor->ActionListView()->Model();
    const QModelIndex second = model.index(1, 0);
    EXPECT_TRUE(model.flags(second) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(second, "Morning show", Qt::EditRole));
    EXPECT_EQ(fPlay->GetTitle(), "Morning show");
    EXPECT_EQ(Texts()[1], "Morning show");
    // Clearing "Jingle" leaves the dummy action without a title, and the row falls back to its
    // caption "No action".
    EXPECT_TRUE(model.setData(model.index(0, 0), "", Qt::EditRole));
    RunGuiUntilIdle();
    EXPECT_EQ(fList->GetItem(0)->GetTitle(), "");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"No action", "Morning show"}));
}

TEST_F(ActionListEditorTest, LoadAndSaveAreEnabledOnlyWhileAListIsShown) {
    const auto enabled = [&] {
        return std::make_pair(fEditor->LoadAction()->isEnabled(), fEditor->SaveAction()->isEnabled());
    };
    EXPECT_EQ(enabled(), std::make_pair(false, false));
    fEditor->SetActionList(fList);
    EXPECT_EQ(enabled(), std::make_pair(true, true));
    // Passing null takes the list away again: both commands are disabled and the rows disappear.
    fEditor->SetActionList(nullptr);
    EXPECT_EQ(enabled(), std::make_pair(false, false));
    EXPECT_TRUE(Texts().empty());
}

TEST_F(ActionListEditorTest, SavedListsLoadBackAndAnUnknownClassStopsTheLoad) {
    TScriptedPrompts prompts;
    fEditor->SetActionList(fList);
    const std::string file = fFolder.File("list.kva");
    prompts.SaveAnswers = {file};
    fEditor->SaveAction()->trigger();
    ASSERT_EQ(prompts.FileRequests.size(), 1u);
    EXPECT_EQ(prompts.FileRequests[0].Title, "Save Action List");
    EXPECT_EQ(prompts.FileRequests[0].Filter, "Korvandi Action List (*.kva)|*.kva|All files|*.*");
    EXPECT_EQ(prompts.FileRequests[0].DefaultExtensions, std::vector<std::string>{"kva"});

    // Loading goes into a new, empty list, so the rows compared below can only have come from the
    // file.
    TRef<IActionList> other = fInstance->GetFactory()->CreateActionList();
    fEditor->SetActionList(other);
    prompts.OpenAnswers = {{file}};
    fEditor->LoadAction()->trigger();
    RunGuiUntilIdle();
    EXPECT_EQ(prompts.FileRequests.back().Title, "Load Action List");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Jingle", "Play file (/music/a.mp3)"}));

    // The second action's class is not registered: the load fails with the
    // actions read before it.
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    std::string xml = text.str();
    // 8 is the length of "PlayFile". Only its first occurrence is replaced, and the check guards
    // replace(), which throws for npos. The dummy action stands earlier in the file and stays
    // readable.
    const size_t at = xml.find("PlayFile");
    ASSERT_NE(at, std::string::npos);
    xml.replace(at, 8, "Bogus");
    fFolder.Write("bogus.kva", xml);
    prompts.OpenAnswers = {{fFolder.File("bogus.kva")}};
    prompts.MessageAnswers = {0};
    fEditor->LoadAction()->trigger();
    RunGuiUntilIdle();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "Unknown class: Bogus");
    // The list held both actions before this load. They are not restored after the error: what
    // remains is the one action read ahead of the unknown class.
    EXPECT_EQ(Texts(), std::vector<std::string>{"Jingle"});
}

TEST_F(ActionListEditorTest, AddingOpensTheActionsDialogAndAddsOnlyOnOK) {
    fEditor->SetActionList(fList);
    // Every action class, grouped by category.
    QStringList menus;
    // Only entries with a submenu are categories; other entries of the menu are skipped.
    for (QAction* entry : fEditor->AddMenu()->actions())
        if (entry->menu()) menus << entry->text();
    EXPECT_EQ(menus.join(","), "Miscellaneous,File,Network file,Stream,Playlist,Automation,Database");

    // Has to be scheduled before AddItem(), which does not return until its dialog has closed. The
    // zero timer fires inside the dialog's own event loop.
    AnswerModal([](TBaseConfigForm& iDialog) { iDialog.CancelButton()->click(); });
    fEditor->AddItem(AsItem(NewAction<TPlayFileAction>()));
    EXPECT_EQ(fList->GetCount(), 2);
    AnswerModal([](TBaseConfigForm& iDialog) {
        // AnswerModal() hands over the base form, and the cast reaches the file name field of the
        // derived one.
        auto& dialog = dynamic_cast<TBaseFileActionConfigForm&>(iDialog);
        dialog.DataEdit()->setText("/music/c.mp3");
        dialog.OkButton()->click();
    });
    fEditor->AddItem(AsItem(NewAction<TPlayFileAction>()));
    RunGuiUntilIdle();
    EXPECT_EQ(Texts().back(), "Play file (/music/c.mp3)");
}

TEST_F(ActionListEditorTest, TheEditorLaysOutWithoutClippingOrOverlap) {
    fEditor->SetActionList(fList);
    fEditor->show();
    RunGuiUntilIdle();
    EXPECT_EQ(LayoutProblems(*fEditor), std::vector<std::string>{});
    SaveScreenshot(*fEditor, "action_list_editor");
}

} // namespace
} // namespace korvandi::test
