/*
 * Drives a configuration page that shows a list of objects in a tree view under a toolbar with
 * add, remove and configure commands. The tests trigger a command, the page asks a recording
 * dialog class or scripted prompts, changes the list, and the view catches up while the GUI runs
 * until idle. That is why row counts are read after RunGuiUntilIdle. The small remote classes
 * supply what the add menu needs: a description for the caption and, for two of them, a category
 * for the sub-menu.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "core/config/config_object.h"
#include "core/config/config_object_list.h"
#include "gui/list_config_page.h"
#include "gui/list_tree_view.h"
#include "platform/clock.h"
#include "support/fake_instance.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::TFakeInstance;

class TRemote : public TConfigObject {
public:
    static const TClassInfo ClassInfo;
    explicit TRemote(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}
    std::string Name = "Remote";

protected:
    std::string DoGetCaption() override { return Name; }
};
// The description is the text the add menu shows; with no category given, the class lands in the
// menu's top level.
const TClassInfo TRemote::ClassInfo = TClassInfo::Of<TRemote>("TRemote").Description("Serial remote");

class TNetworkRemote final : public TRemote {
public:
    static const TClassInfo ClassInfo;
    using TRemote::TRemote;
};
const TClassInfo TNetworkRemote::ClassInfo =
    TClassInfo::Of<TNetworkRemote>("TNetworkRemote").Description("TCP remote").Category("Network");

class TWebRemote final : public TRemote {
public:
    static const TClassInfo ClassInfo;
    using TRemote::TRemote;
};
const TClassInfo TWebRemote::ClassInfo =
    TClassInfo::Of<TWebRemote>("TWebRemote").Description("HTTP remote").Category("Network");

class TRemoteList final : public TConfigObjectList {
public:
    static const TClassInfo ClassInfo;
    explicit TRemoteList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return IConfigObject::IID; }
};
const TClassInfo TRemoteList::ClassInfo = ListClassInfo<TRemoteList>("TRemoteList");

// The configuration dialog of remotes: records each run and answers from the test.
struct TDialogRun {
    // Kept for comparing addresses. The raw pointer does not hold the object, so after a refused
    // run it may point to an object that is gone.
    IInterface* Object;
    bool New;
    void* Params;
};
// Takes the place of a real dialog: nothing is shown, the call is noted in Runs and Answer is
// returned as the user's decision. Both run methods are const, hence the mutable vector. They
// differ in the New flag alone, which tells a test whether the page treated the object as freshly
// made or as existing.
class TRemoteDialogClass final : public TBaseConfigForm::TClass {
public:
    TRemoteDialogClass() : TBaseConfigForm::TClass("TRemoteDialog") {}
    int SupportsObject(const TRef<IInterface>& iObject) const override {
        // The cast also accepts classes derived from TRemote; another type, or an empty reference,
        // gives 0.
        return dynamic_cast<TRemote*>(iObject.Get()) ? 1 : 0;
    }
    bool ExecuteFor(const TRef<IInstanceData>&, const TRef<IInterface>& iObject,
                    void* iParams) const override {
        Runs.push_back({iObject.Get(), true, iParams});
        return Answer;
    }
    bool Execute(const TRef<IInstanceData>&, const TRef<IInterface>& iObject, void* iParams) const override {
        Runs.push_back({iObject.Get(), false, iParams});
        return Answer;
    }
    mutable std::vector<TDialogRun> Runs;
    bool Answer = true;
};

// Only its address counts: the page passes it to FormCreate, and the tests expect the same pointer
// back as Params of a dialog run.
int gParameter = 7;

class TRemotesPage final : public TBaseListConfigPageForm {
public:
    static const TBaseConfigPageForm::TClass Class;
    TRemotesPage(const TRef<IInstanceData>& iInstance, const TRef<IBaseList>& iList,
                 TFactoryClassList iClasses)
        : TBaseListConfigPageForm(Class, nullptr, iInstance, false) {
        auto* view = new TConfigObjectListTreeView(this, iInstance, false);
        // The view gets its list before FormCreate receives the view, so the page is set up around
        // a filled tree.
        view->SetList(iList);
        FormCreate(view, std::move(iClasses), &gParameter);
    }
};
const TBaseConfigPageForm::TClass TRemotesPage::Class("TRemotesPage");

class ListConfigPageTest : public testing::Test {
protected:
    // The page goes before the list it shows, and both go before the last idle run, so work they
    // left queued is handled while the instance and the clock, which are members, still exist.
    ~ListConfigPageTest() override {
        fPage.reset();
        fList.Reset();
        test::RunGuiUntilIdle();
    }
    TRef<TRemote> AddRemote(const std::string& iName) {
        auto remote = CreateObject<TRemote>(fInstance);
        remote->Name = iName;
        fList->Add(remote);
        return remote;
    }
    void ShowPage(TFactoryClassList iClasses) {
        // A second call replaces the page. The new one is built before the assignment destroys the
        // old one, so for a moment both are attached to the same list.
        fPage = std::make_unique<TRemotesPage>(fInstance, fList, std::move(iClasses));
        test::RunGuiUntilIdle();
    }
    TBaseListTreeView& View() { return *fPage->ListView(); }
    // Moves the current row, with or without selecting it. With iSelect false the Clear flag
    // empties the selection, which leaves a row that is focused but not selected.
    void Focus(int iRow, bool iSelect) {
        View().selectionModel()->setCurrentIndex(View().Model().index(iRow, 0),
                                                 iSelect ? QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows
                                                         : QItemSelectionModel::Clear);
    }
    // Tests that skip this call have no dialog for TRemote, and the add command then puts a new
    // object into the list without asking.
    void RegisterDialog() {
        fInstance->GetFactory()->RegisterClass(kConfigFormCategory, fDialog.GetFactoryClass(), 0);
    }

    TVirtualClock fClock;
    TScopedClock fScopedClock{fClock};
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TRemoteList> fList = CreateObject<TRemoteList>(fInstance);
    TRemoteDialogClass fDialog;
    std::unique_ptr<TRemotesPage> fPage;
};

TEST_F(ListConfigPageTest, TheAddCommandFollowsTheClassesOffered) {
    ShowPage({});
    EXPECT_FALSE(fPage->AddAction()->isEnabled());
    EXPECT_EQ(fPage->AddButton()->menu(), nullptr);

    // One class: a plain button that adds an object at once (no dialog edits it).
    ShowPage({TRemote::ClassInfo.GetFactoryClass()});
    EXPECT_TRUE(fPage->AddAction()->isEnabled());
    EXPECT_EQ(fPage->AddButton()->menu(), nullptr);
    fPage->AddAction()->trigger();
    test::RunGuiUntilIdle();
    ASSERT_EQ(fList->GetCount(), 1);
    EXPECT_NE(dynamic_cast<TRemote*>(fList->GetListItem(0).Get()), nullptr);
    EXPECT_EQ(View().Model().rowCount(), 1);

    // More: classes with a category go into its sub-menu, the others into the top level.
    ShowPage({TNetworkRemote::ClassInfo.GetFactoryClass(), TRemote::ClassInfo.GetFactoryClass(),
              TWebRemote::ClassInfo.GetFactoryClass()});
    QMenu* menu = fPage->AddButton()->menu();
    ASSERT_EQ(menu, fPage->AddMenu());
    const QList<QAction*> top = menu->actions();
    ASSERT_EQ(top.size(), 2);
    ASSERT_NE(top[0]->menu(), nullptr);
    EXPECT_EQ(top[0]->text(), "Network");
    // A class action carries the class's position in the offered list, while the sub-menu entry
    // carries -1. Serial remote was offered second, so it has 1; HTTP remote was offered third, so
    // it has 2, although it stands second in its sub-menu.
    EXPECT_EQ(top[0]->data().toInt(), -1);
    EXPECT_EQ(top[1]->text(), "Serial remote");
    EXPECT_EQ(top[1]->data().toInt(), 1);
    const QList<QAction*> network = top[0]->menu()->actions();
    ASSERT_EQ(network.size(), 2);
    EXPECT_EQ(network[0]->text(), "TCP remote");
    EXPECT_EQ(network[1]->text(), "HTTP remote");
    EXPECT_EQ(network[1]->data().toInt(), 2);
    network[1]->trigger();
    test::RunGuiUntilIdle();
    // The list outlives the page change: the object added through the plain button is still at 0,
    // so the new one is at 1.
    ASSERT_EQ(fList->GetCount(), 2);
    EXPECT_NE(dynamic_cast<TWebRemote*>(fList->GetListItem(1).Get()), nullptr);
}

TEST_F(ListConfigPageTest, ANewObjectJoinsTheListOnlyWhenItsDialogIsConfirmed) {
    RegisterDialog();
    ShowPage({TRemote::ClassInfo.GetFactoryClass()});
    fDialog.Answer = false;
    fPage->acAddExecute();
    test::RunGuiUntilIdle();
    // An ASSERT, because the next lines index into Runs and must not run on an empty vector.
    ASSERT_EQ(fDialog.Runs.size(), 1u);
    EXPECT_TRUE(fDialog.Runs[0].New);
    EXPECT_EQ(fDialog.Runs[0].Params, &gParameter);
    // The dialog ran on an object that was not yet in the list, so refusing it leaves nothing to
    // take out.
    EXPECT_EQ(fList->GetCount(), 0);

    fDialog.Answer = true;
    fPage->acAddExecute();
    test::RunGuiUntilIdle();
    ASSERT_EQ(fDialog.Runs.size(), 2u);
    ASSERT_EQ(fList->GetCount(), 1);
    // The very object the dialog edited joins the list, not a copy of it.
    EXPECT_EQ(fList->GetListItem(0).Get(), fDialog.Runs[1].Object);
    EXPECT_EQ(View().Model().rowCount(), 1);
}

TEST_F(ListConfigPageTest, RemoveAndConfigureWorkOnTheFocusedSelectedRow) {
    RegisterDialog();
    AddRemote("Desk");
    auto studio = AddRemote("Studio");
    ShowPage({TRemote::ClassInfo.GetFactoryClass()});
    // Showing the page focuses no row, and without a focused row both commands are off.
    EXPECT_FALSE(fPage->RemoveAction()->isEnabled());
    EXPECT_FALSE(fPage->ConfigureAction()->isEnabled());

    // Focused but not selected: the commands are offered, Configure does nothing.
    Focus(1, false);
    EXPECT_TRUE(fPage->RemoveAction()->isEnabled());
    EXPECT_TRUE(fPage->ConfigureAction()->isEnabled());
    fPage->acConfigureExecute();
    EXPECT_TRUE(fDialog.Runs.empty());

    Focus(1, true);
    fPage->ConfigureAction()->trigger();
    ASSERT_EQ(fDialog.Runs.size(), 1u);
    EXPECT_EQ(fDialog.Runs[0].Object, static_cast<IInterface*>(studio.Get()));
    EXPECT_FALSE(fDialog.Runs[0].New);
    EXPECT_EQ(fDialog.Runs[0].Params, &gParameter);

    // A double click in a row configures it too: press, release, then the
    // double click and its release, as the window system delivers them.
    fPage->resize(300, 200);
    ASSERT_TRUE(test::ShowExposed(*fPage));
    const QPoint row = View().visualRect(View().Model().index(0, 0)).center();
    // This click supplies the first press and release and moves the focus from row 1 to row 0, so
    // the second recorded run must hold the first list item, not "Studio" again.
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, row);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, row, View().viewport()->mapToGlobal(row),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View().viewport(), &doubleClick);
    QTest::mouseRelease(View().viewport(), Qt::LeftButton, {}, row);
    test::RunGuiUntilIdle();
    ASSERT_EQ(fDialog.Runs.size(), 2u);
    EXPECT_EQ(fDialog.Runs[1].Object, fList->GetListItem(0).Get());

    Focus(1, true);
    {
        test::TScriptedPrompts prompts;
        // The answers are button indexes, used up in order: the first trigger gets 1 and keeps
        // both rows, the second gets 0 and removes one. The default index of 1 checked below
        // therefore means that No is preselected.
        prompts.MessageAnswers = {1, 0}; // No, then Yes
        fPage->RemoveAction()->trigger();
        test::RunGuiUntilIdle();
        EXPECT_EQ(fList->GetCount(), 2);
        fPage->RemoveAction()->trigger();
        test::RunGuiUntilIdle();
        ASSERT_EQ(prompts.Messages.size(), 2u);
        EXPECT_EQ(prompts.Messages[0].Text, "Remove selected items?");
        EXPECT_EQ(prompts.Messages[0].DefaultIndex, 1);
    }
    ASSERT_EQ(fList->GetCount(), 1);
    EXPECT_EQ(View().Model().rowCount(), 1);
    // The focus moved to the row left, which stays configurable.
    EXPECT_TRUE(fPage->ConfigureAction()->isEnabled());
}

TEST_F(ListConfigPageTest, PageLayout) {
    AddRemote("Studio A desk");
    AddRemote("Studio B desk")->SetEnabled(false);
    AddRemote("Web remote");
    ShowPage({TRemote::ClassInfo.GetFactoryClass(), TNetworkRemote::ClassInfo.GetFactoryClass()});
    Focus(0, true);
    fPage->resize(420, 260);
    ASSERT_TRUE(test::ShowExposed(*fPage));
    test::RunGuiUntilIdle();
    EXPECT_EQ(test::LayoutProblems(*fPage), std::vector<std::string>{});
    // The toolbar above, the view filling the rest.
    EXPECT_LT(fPage->ToolBar()->geometry().bottom(), fPage->TreePanel()->geometry().top());
    // Of the page's 260 pixels the tree must take more than 150, which leaves under 110 for the
    // toolbar and the margins.
    EXPECT_GT(fPage->TreePanel()->height(), 150);
    EXPECT_FALSE(fPage->AddAction()->icon().isNull());
    EXPECT_FALSE(fPage->RemoveAction()->icon().isNull());
    EXPECT_FALSE(fPage->ConfigureAction()->icon().isNull());
    test::SaveScreenshot(*fPage, "list_config_page");
}

} // namespace
} // namespace korvandi
