/*
 * Drives the program's message dialog with real mouse and key events and checks its answer,
 * clipboard text, icon, title and layout. Most tests open the dialog without blocking, send it an
 * event and then read the result from the same object. The last test goes through ConfirmYesNo,
 * which blocks in a modal loop, so its answer has to be scheduled before the call. Answers are
 * button indexes, with separate indexes for Enter and for Escape or closing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "gui/form_base.h"
#include "gui/gui_startup.h"
#include "gui/message_dialog.h"
#include "gui/window_helpers.h"
#include "support/widget_check.h"

namespace korvandi {
namespace {

using TDialog = TFormPtr<TMessageForm>;

// Both indexes count into Captions from 0. They may name the same button, as in the second Yes/No
// set and the lone OK.
struct TButtonSet {
    std::vector<std::string> Captions;
    int CancelIndex;
    int DefaultIndex;
};

// The button sets the program asks with: Yes/No both ways round, Skip/Retry/Abort, a lone OK.
const TButtonSet kButtonSets[] = {
    {{"Yes", "No"}, 1, 0},
    {{"Yes", "No"}, 1, 1},
    {{"Skip", "Retry", "Abort"}, 2, 1},
    {{"OK"}, 0, 0},
};

TDialog Open(const TButtonSet& iSet, TMsgDlgType iType = TMsgDlgType::mtConfirmation) {
    TDialog dialog(CreateMessageDialog("Delete the item?", iType, "Confirmation", iSet.CancelIndex,
                                       iSet.DefaultIndex, iSet.Captions));
    // open() shows the dialog modally but returns at once, so the test can go on to send it
    // events.
    dialog->open();
    return dialog;
}

class MessageDialogTest : public testing::Test {
protected:
    // No event loop runs between these tests, so deletions still queued by closed dialogs are
    // carried out here and do not reach into the next test.
    ~MessageDialogTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(MessageDialogTest, AnswersThePressedButtonEnterTheDefaultEscapeAndCloseTheCancel) {
    for (const TButtonSet& set : kButtonSets) {
        // The number identifies the set in a failure message: button count times ten plus the
        // default index, so Skip/Retry/Abort with default 1 gives 31 and the two Yes/No sets give
        // 20 and 21.
        SCOPED_TRACE(set.Captions.size() * 10 + set.DefaultIndex);
        for (int index = 0; index < static_cast<int>(set.Captions.size()); ++index) {
            // Each button needs a new dialog, since the click closes the one it answers.
            TDialog dialog = Open(set);
            EXPECT_EQ(dialog->Buttons()[index]->text().toStdString(), set.Captions[index]);
            QTest::mouseClick(dialog->Buttons()[index], Qt::LeftButton);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->Answer(), index);
        }
        TDialog dialog = Open(set);
        EXPECT_EQ(dialog->focusWidget(), dialog->Buttons()[set.DefaultIndex]);
        EXPECT_TRUE(dialog->Buttons()[set.DefaultIndex]->isDefault());
        // The key goes to the dialog and not to a button, so it is the dialog that has to lead
        // Enter to the default button.
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->Answer(), set.DefaultIndex);

        dialog = Open(set);
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        // Skip/Retry/Abort is the set that tells the two rules apart by more than a Yes: Escape
        // must give 2 there, while Enter gave 1.
        EXPECT_EQ(dialog->Answer(), set.CancelIndex);

        dialog = Open(set);
        dialog->close();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->Answer(), set.CancelIndex);
    }
}

TEST_F(MessageDialogTest, CtrlCCopiesCaptionMessageAndButtons) {
    QGuiApplication::clipboard()->clear();
    TDialog dialog(CreateMessageDialog("Delete the item?", TMsgDlgType::mtConfirmation, "Confirmation", 1, 0,
                                       {"&Yes", "&No"}));
    dialog->open();
    QTest::keyClick(dialog.get(), Qt::Key_C, Qt::ControlModifier);
    // Lines end in "\r\n" whatever the platform, and a row of 27 dashes stands before, between and
    // after the three parts.
    const std::string separator = std::string(27, '-') + "\r\n";
    // The mnemonic marks are dropped from the copied captions, and three spaces follow each one,
    // the last included: "&Yes" and "&No" become "Yes   No   ".
    const std::string expected = separator + "Confirmation\r\n" + separator + "Delete the item?\r\n" +
                                 separator + "Yes   No   \r\n" + separator;
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
    EXPECT_TRUE(dialog->isVisible()) << "copying answers nothing";
}

TEST_F(MessageDialogTest, IconFollowsTheTypeAndTheCustomTypeTakesTheApplicationTitle) {
    // The application title is shared by the whole test program, so the old one is kept for the
    // last line of this test to set again.
    const std::string title = ApplicationTitle();
    SetApplicationTitle("Korvandi Test");
    for (TMsgDlgType type : {TMsgDlgType::mtWarning, TMsgDlgType::mtError, TMsgDlgType::mtInformation,
                             TMsgDlgType::mtConfirmation}) {
        TDialog dialog(CreateMessageDialog("Text", type, "Caption", 0, 0, {"OK"}));
        ASSERT_NE(dialog->Image(), nullptr);
        EXPECT_FALSE(dialog->Image()->pixmap().isNull());
        EXPECT_EQ(dialog->windowTitle(), "Caption");
    }
    // With mtCustom the caption passed in does not reach the title bar, and Image() is null, which
    // is why ExpectLaidOut checks it before use.
    TDialog custom(CreateMessageDialog("Text", TMsgDlgType::mtCustom, "Caption", 0, 0, {"OK"}));
    EXPECT_EQ(custom->Image(), nullptr);
    EXPECT_EQ(custom->windowTitle(), "Korvandi Test");
    SetApplicationTitle(title);
}

// Every control lies inside the dialog and none overlaps another.
void ExpectLaidOut(const TMessageForm& iDialog) {
    std::vector<const QWidget*> controls{iDialog.MessageLabel()};
    if (iDialog.Image()) controls.push_back(iDialog.Image());
    for (const QPushButton* button : iDialog.Buttons())
        controls.push_back(button);
    for (size_t i = 0; i < controls.size(); ++i) {
        // geometry() is in the parent's coordinates, so comparing it with the dialog's own rect is
        // right for direct children of the dialog.
        EXPECT_TRUE(iDialog.rect().contains(controls[i]->geometry()))
            << controls[i]->objectName().toStdString();
        // Starting at i + 1 compares each pair once and keeps a control from being tested against
        // itself.
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                << controls[i]->objectName().toStdString() << " overlaps "
                << controls[j]->objectName().toStdString();
    }
    // The "&" marks a mnemonic and takes no room when drawn, so it is removed before measuring.
    // text() returns a copy, so the button keeps its caption.
    for (const QPushButton* button : iDialog.Buttons())
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text().remove('&')), button->width());
    EXPECT_EQ(test::LayoutProblems(iDialog), std::vector<std::string>{});
}

TEST_F(MessageDialogTest, LongCaptionsWidenTheDialogAndALongMessageWrapsAtHalfTheScreen) {
    TDialog captions(CreateMessageDialog("Go on?", TMsgDlgType::mtWarning, "Warning", 3, 0,
                                         {"Replace all existing entries", "Keep the existing entries",
                                          "Merge both lists into one", "Cancel the whole operation"}));
    // The message is short, so the row of four buttons sets the width; more than twice the label's
    // width shows that the dialog grew with them.
    EXPECT_GT(captions->width(), captions->MessageLabel()->width() * 2);
    ExpectLaidOut(*captions);
    test::SaveScreenshot(*captions, "message_dialog_long_captions");

    const std::string words = "The playlist could not be saved because the folder is not writable. ";
    std::string message;
    for (int i = 0; i < 8; ++i)
        message += words;
    TDialog wrapped(CreateMessageDialog(message, TMsgDlgType::mtError, "Error", 0, 0, {"OK"}));
    // The limits follow the screen: with 800 pixels available, half is 400, and the label must be
    // wider than 300 and at most 400. The lower limit catches text wrapped far too early.
    const int halfScreen = QGuiApplication::primaryScreen()->availableGeometry().width() / 2;
    EXPECT_LE(wrapped->MessageLabel()->width(), halfScreen);
    EXPECT_GT(wrapped->MessageLabel()->width(), halfScreen * 3 / 4);
    // The message has no line breaks of its own, so a height of four lines or more can only come
    // from wrapping.
    EXPECT_GE(wrapped->MessageLabel()->height(), 4 * wrapped->MessageLabel()->fontMetrics().height());
    ExpectLaidOut(*wrapped);
    test::SaveScreenshot(*wrapped, "message_dialog_error_wrapped");
}

// The modal helpers, answered by a key on the dialog once its loop runs.
void AnswerModalWith(Qt::Key iKey) {
    // The zero timer fires when an event loop next runs, here the loop of the modal helper, so
    // this has to be called before the helper. iKey is captured by value because this function has
    // returned by then.
    QTimer::singleShot(0, [iKey] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        // Key_unknown is used as a sign to close the window instead of pressing a key.
        if (iKey == Qt::Key_unknown)
            dialog->close();
        else
            QTest::keyClick(dialog, iKey);
    });
}

TEST_F(MessageDialogTest, ConfirmYesNoAnswersNoOnCloseAndFollowsTheDefault) {
    // The second argument makes Yes the default when true. Enter therefore gives false with false
    // and true with true, while closing and Escape give false even when Yes is the default.
    AnswerModalWith(Qt::Key_unknown);
    EXPECT_FALSE(ConfirmYesNo("Quit?", true));
    AnswerModalWith(Qt::Key_Return);
    EXPECT_FALSE(ConfirmYesNo("Quit?", false));
    AnswerModalWith(Qt::Key_Return);
    EXPECT_TRUE(ConfirmYesNo("Quit?", true));
    AnswerModalWith(Qt::Key_Escape);
    EXPECT_FALSE(ConfirmYesNo("Quit?", true));
}

} // namespace
} // namespace korvandi
