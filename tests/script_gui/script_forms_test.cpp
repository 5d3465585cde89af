/*
 * Runs Pascal scripts that build forms and controls, then checks the outcome twice: in the lines
 * the script wrote and in the real Qt widgets behind it. A test compiles and executes a script
 * text, looks up the form by its caption or as the active modal widget, and clicks or closes it
 * from C++. Because a modal run blocks the script, its click is queued with a zero timer before
 * the script starts. Widgets that scripts free go away through posted delete events, so a test
 * delivers these before it expects a form to be gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <thread>

#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "script/gui/script_forms.h"
#include "script/host/script_host.h"
#include "script/host/script_imports.h"
#include "script/host/script_plugins.h"
#include "script/script_engine.h"
#include "support/log_capture.h"
#include "support/null_instance.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

// A script with the standard functions, the class library and the three
// imports of forms and controls, and a WriteLn that collects its lines. The
// engine stays, with the script's globals, for as long as the test needs.
class TFormScript {
public:
    TFormScript()
    {
        AddStandardLibrary(fEngine);
        TPSImport_Classes().CompileImport(fEngine);
        TPSImport_Controls().CompileImport(fEngine);
        TPSImport_StdCtrls().CompileImport(fEngine);
        TPSImport_Forms().CompileImport(fEngine);
        // The callback keeps this, so the object must stay at its address while the engine can
        // run. The line break is added here, which is why each line in the expected texts ends in
        // \n.
        fEngine.AddFunction("procedure WriteLn(const S: string)", [this](TNativeArgs& a) { Output += a.Str(0) + "\n"; });
        fEngine.SetScriptFile("form.kvs");
    }
    // Output with the text of the error that ended the run, if one did.
    std::string Run(const std::string& iText)
    {
        // Compile errors and run errors are treated alike: the message follows the lines already
        // written, without a line break, so an unexpected error shows up in the comparison of the
        // output.
        try {
            fEngine.Compile(iText);
            fEngine.Execute();
        } catch (const std::exception& error) {
            Output += error.what();
        }
        return Output;
    }
    // Grows over the object's life and is not cleared by Run. Handlers that fire after Run has
    // returned write here too.
    std::string Output;

private:
    // Declared after Output and so destroyed before it: the string that WriteLn appends to
    // outlives the engine.
    TScriptEngine fEngine;
};

// The script's form of that caption among the program's windows.
QDialog* FindForm(const QString& iCaption)
{
    // Hidden windows are in this list too, so a form that was never shown is found. The first
    // match wins, so a test needs a caption that no other living form has.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->windowTitle() == iCaption)
            return dialog;
    return nullptr;
}

// Lets the event loop delete what scripts freed.
void DeleteFreed()
{
    // The null receiver covers all objects of this thread. The event type has to be named, because
    // ordinary event processing outside a running loop leaves deferred deletes waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The Go button has no script variable and no modal result, while Close has mrOk. The last "end."
// must stay the one of the main block, since the modal test inserts its ShowModal line there.
const char* const kClickForm = R"(
var F: TForm; E: TEdit; B: TButton; L: TLabel;
procedure Clicked(Sender: TObject);
begin
  E.Text := 'clicked ' + (Sender as TButton).Caption;
  if (Sender as TButton).Parent = F then L.Caption := 'Done:';
end;
begin
  F := TForm.Create(nil);
  F.Caption := 'Script form';
  F.SetBounds(100, 100, 300, 150);
  L := TLabel.Create(F); L.Parent := F; L.Left := 10; L.Top := 14; L.Caption := 'Name:';
  E := TEdit.Create(F);
  E.Parent := F;
  E.SetBounds(80, 10, 200, 28);
  with TButton.Create(F) do begin
    Parent := F; Left := 80; Top := 50; Caption := 'Go';
    OnClick := @Clicked;
  end;
  B := TButton.Create(F); B.Parent := F; B.SetBounds(170, 50, 110, 30); B.Caption := 'Close'; B.ModalResult := mrOk;
  WriteLn(IntToStr(E.Left) + ' ' + IntToStr(E.Top) + ' ' + IntToStr(E.Width) + ' ' + IntToStr(E.Height) + ' ' + F.Caption);
end.
)";

TEST(ScriptForms, AClickRunsTheScriptsHandler)
{
    TFormScript script;
    EXPECT_EQ(script.Run(kClickForm), "80 10 200 28 Script form\n");
    QDialog* form = FindForm("Script form");
    ASSERT_TRUE(form);
    // The script only creates the form, so the test shows it before clicking. The script's globals
    // keep it alive after Run.
    form->show();
    auto* edit = form->findChild<QLineEdit*>();
    QPushButton* go = nullptr;
    for (auto* button : form->findChildren<QPushButton*>())
        if (button->text() == "Go")
            go = button;
    ASSERT_TRUE(edit && go);
    // The button made inside with is kept by the form after the script let go of it.
    QTest::mouseClick(go, Qt::LeftButton);
    EXPECT_EQ(edit->text(), "clicked Go");
    // The handler sets this caption only if the sender's Parent equals F, so the text also proves
    // that a control hands back the same form the script holds.
    EXPECT_EQ(form->findChild<QLabel*>()->text(), "Done:");
    EXPECT_EQ(test::LayoutProblems(*form), std::vector<std::string>{});
    test::SaveScreenshot(*form, "script_form");
}

TEST(ScriptForms, ShowModalGivesTheResultOfWhatEndedIt)
{
    // Act runs inside the modal loop. Expected is the line written after ShowModal returns: its
    // result, a space and the edit's text.
    struct TCase {
        const char* Name;
        std::function<void(QDialog&)> Act;
        const char* Expected;
    } cases[] = {
        {"a button with a modal result, after its OnClick",
         [](QDialog& d) {
             for (auto* button : d.findChildren<QPushButton*>())
                 if (button->text() == "Go")
                     QTest::mouseClick(button, Qt::LeftButton);
             // The click on Go changed the edit but left the form open. Close then ends the run
             // with mrOk, which gives "1 clicked Go". In the other case no handler ran, so nothing
             // follows the space after 2.
             for (auto* button : d.findChildren<QPushButton*>())
                 if (button->text() == "Close")
                     QTest::mouseClick(button, Qt::LeftButton);
         },
         "1 clicked Go\n"},
        {"the window closed", [](QDialog& d) { d.reject(); }, "2 \n"},
    };
    for (const TCase& c : cases) {
        TFormScript script;
        // Must be queued before Run, which does not return until the form closes. The timer fires
        // in the loop that ShowModal starts.
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_TRUE(modal);
            c.Act(*static_cast<QDialog*>(modal));
        });
        std::string text = kClickForm;
        text.replace(text.rfind("end."), 4, "WriteLn(IntToStr(F.ShowModal) + ' ' + E.Text);\nend.");
        EXPECT_EQ(script.Run(text), std::string("80 10 200 28 Script form\n") + c.Expected) << c.Name;
    }
}

// The button carries mrOk, yet its handler's exception wins: ShowModal raises in the script
// instead of returning, its WriteLn is skipped, and ModalResult reads 2 rather than 1.
TEST(ScriptForms, AFailingHandlerEndsTheModalRunAndRaisesThere)
{
    TFormScript script;
    QTimer::singleShot(0, [] { QTest::mouseClick(QApplication::activeModalWidget()->findChild<QPushButton*>(), Qt::LeftButton); });
    EXPECT_EQ(script.Run(R"(
var F: TForm;
procedure Boom(Sender: TObject); begin raise Exception.Create('boom'); end;
begin
  F := TForm.Create(nil);
  with TButton.Create(F) do begin Parent := F; OnClick := @Boom; ModalResult := mrOk; end;
  try
    WriteLn(IntToStr(F.ShowModal));
  except
    on X: Exception do WriteLn('caught ' + X.Message);
  end;
  WriteLn(IntToStr(F.ModalResult));
end.
)"),
              "caught boom\n2\n");

    // Outside a modal run the failure goes to the system log.
    TFormScript later;
    later.Run("var F: TForm; L: TLabel;\nprocedure Boom(Sender: TObject); begin raise Exception.Create('late'); end;\n"
              "begin F := TForm.Create(nil); F.Caption := 'Late'; L := TLabel.Create(F); L.Parent := F; L.Caption := 'x';"
              " L.OnClick := @Boom; end.");
    QDialog* form = FindForm("Late");
    ASSERT_TRUE(form);
    // Starts after the script has run, so the single entry expected below can come only from the
    // click. No script statement is waiting at that point to receive the exception.
    test::TLogCapture log;
    QTest::mouseClick(form->findChild<QLabel*>(), Qt::LeftButton);
    EXPECT_EQ(log.fEntries.Items(), std::vector<std::string>{"Error in the click handler of a script: late"});
}

// F is freed while ShowModal still runs on it. The run ends with 2, and the variable F then refers
// to a form that is gone, so using it raises an error the script can catch.
TEST(ScriptForms, AFormFreedByItsOwnHandlerEndsItsModalRun)
{
    TFormScript script;
    QTimer::singleShot(0, [] { QTest::mouseClick(QApplication::activeModalWidget()->findChild<QPushButton*>(), Qt::LeftButton); });
    EXPECT_EQ(script.Run(R"(
var F: TForm;
procedure FreeIt(Sender: TObject); begin F.Free; end;
begin
  F := TForm.Create(nil);
  with TButton.Create(F) do begin Parent := F; OnClick := @FreeIt; end;
  WriteLn(IntToStr(F.ShowModal));
  try F.Caption := 'x'; except on X: Exception do WriteLn(X.Message); end;
end.
)"),
              "2\nThe TForm no longer exists: it was freed or its form was destroyed\n");
    DeleteFreed();
}

// The selection follows its item, not its number: with b selected at 1, an insert at 0 moves it to
// 2, and deleting x from x,y,z moves z from 2 to 1. Setting a combo's text selects the equal item,
// or gives -1 and keeps the text if there is none.
TEST(ScriptForms, TextsItemsAndChecks)
{
    TFormScript script;
    // The memo's length of 7 is "one", one line break and "two". Assigning its lines to the list
    // replaces the items and drops the selection, hence -1.
    EXPECT_EQ(script.Run(R"(
var F: TForm; C: TComboBox; L: TListBox; M: TMemo; K: TCheckBox;
begin
  F := TForm.Create(nil);
  C := TComboBox.Create(F); C.Parent := F;
  C.Items.Add('a'); C.Items.Add('b');
  WriteLn('combo ' + IntToStr(C.ItemIndex) + ' [' + C.Text + ']');
  C.ItemIndex := 1; C.Items.Insert(0, 'first');
  WriteLn('combo ' + IntToStr(C.ItemIndex) + ' ' + C.Text);
  C.Text := 'a'; WriteLn('combo ' + IntToStr(C.ItemIndex));
  C.Text := 'typed'; WriteLn('combo ' + IntToStr(C.ItemIndex) + ' ' + C.Text);
  L := TListBox.Create(F); L.Parent := F;
  L.Items.CommaText := 'x,y,z'; L.ItemIndex := 2; L.Items.Delete(0);
  WriteLn('list ' + IntToStr(L.Items.Count) + ' ' + IntToStr(L.ItemIndex) + ' ' + L.Items.Get(L.ItemIndex));
  M := TMemo.Create(F); M.Parent := F;
  M.Lines.Add('one'); M.Lines.Add('two');
  WriteLn('memo ' + IntToStr(M.Lines.Count) + ' ' + M.Lines.CommaText + ' ' + IntToStr(Length(M.Text)));
  L.Items.Assign(M.Lines); WriteLn('list ' + L.Items.CommaText + ' ' + IntToStr(L.ItemIndex));
  K := TCheckBox.Create(F); K.Parent := F; K.Caption := 'Loud';
  K.Checked := True; if K.Checked and K.Visible and K.Enabled then WriteLn('checked ' + K.Caption);
  try L.ItemIndex := 5; except on X: Exception do WriteLn(X.Message); end;
end.
)"),
              "combo -1 []\n"
              "combo 2 b\n"
              "combo 1\n"
              "combo -1 typed\n"
              "list 2 1 z\n"
              "memo 2 one,two 7\n"
              "list one,two -1\n"
              "checked Loud\n"
              "List index out of bounds (5)\n");
}

TEST(ScriptForms, MisuseRaisesInTheScript)
{
    // Body runs inside a try block with F, B and E already created, B and E owned by F but without
    // a parent. Expected is the message that the script catches.
    struct TCase {
        const char* Body;
        const char* Expected;
    } cases[] = {
        {"B.Parent := E;", "The parent of a control must be a form"},
        {"B.Free; B.Caption := 'x';", "The TButton no longer exists: it was freed or its form was destroyed"},
        {"F.Free; E.Text := 'x';", "The TEdit no longer exists: it was freed or its form was destroyed"},
        {"B := TButton.Create(TEdit.Create(nil));", "The owner of a form or control must be a form or a control on a form"},
        {"F.Parent := F;", "A form cannot be placed on another form"},
    };
    // Each case gets a new script, since some bodies free the form or button that the others need.
    for (const TCase& c : cases) {
        TFormScript script;
        std::string text = std::string("var F: TForm; B: TButton; E: TEdit;\nbegin F := TForm.Create(nil); B := TButton.Create(F); "
                                       "E := TEdit.Create(F);\ntry ") +
                           c.Body + " except on X: Exception do WriteLn(X.Message); end; end.";
        EXPECT_EQ(script.Run(text), std::string(c.Expected) + "\n") << c.Body;
        DeleteFreed();
    }
}

TEST(ScriptForms, AFormGoesWithTheScriptsLastReference)
{
    {
        TFormScript script;
        script.Run("var F: TForm; begin F := TForm.Create(nil); F.Caption := 'Dropped'; TButton.Create(F).Parent := F; end.");
        DeleteFreed();
        EXPECT_TRUE(FindForm("Dropped")) << "the script's global holds it";
    }
    // The block's end destroyed the engine and with it the global F. The posted deletes have to be
    // delivered before the lookup, or the form could still be listed.
    DeleteFreed();
    EXPECT_FALSE(FindForm("Dropped"));
}

TEST(ScriptForms, ControlsAreMadeOnlyOnTheWindowThread)
{
    std::string output;
    // The whole script lives on the other thread, engine included. The output is read only after
    // the join, so it needs no lock.
    std::thread other([&] {
        TFormScript script;
        output = script.Run("var B: TButton; begin try B := TButton.Create(nil); except on X: Exception do WriteLn(X.Message); end; end.");
    });
    other.join();
    EXPECT_EQ(output,
              "Cannot create a TButton: forms and controls work only in scripts that run on the window thread of a program with windows\n");
}

// An instance with nothing but a factory and a dispatcher: what a host needs.
class TFormsInstance final : public test::TNullInstanceData {
public:
    // Both getters lend out members, which the instance keeps owning.
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }

private:
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

TEST(ScriptForms, EveryHostOfTheProgramHasTheImports)
{
    // Declared outside the block so that the instance outlives the host that uses it.
    TRef<TFormsInstance> instance = MakeRef<TFormsInstance>();
    {
        TKorvandiScript host(instance);
        std::vector<std::string> imports;
        for (const auto& import : host.GetImportPlugins())
            imports.push_back(import->GetName());
        // The order is compared as well as the names, so adding or moving an import in the host
        // means changing this list.
        EXPECT_EQ(imports, (std::vector<std::string>{"TPSDllPlugin", "TPSImport_Classes", "TPSImport_DateUtils", "TPSImport_Controls",
                                                     "TPSImport_StdCtrls", "TPSImport_Forms", "TPSImport_XMLInterface",
                                                     "TPSImport_KorvandiTypes", "TPSImport_KorvandiInterfaces"}));
        host.SetScript("var F: TForm; begin F := TForm.Create(nil); F.Caption := 'Hosted'; F.Close; end.");
        host.CompileOrRaise();
        host.ExecuteOrRaise();
        // The script closed its form, but closing does not destroy it: the form stays as long as
        // the host holds the script's global.
        EXPECT_TRUE(FindForm("Hosted"));
    }
    DeleteFreed();
    EXPECT_FALSE(FindForm("Hosted"));
}

} // namespace
} // namespace korvandi
