/*
 * Checks the Qt prompts from inside the modal loops they run. Because each prompt blocks its
 * caller, a message test first queues a zero timer and then shows the prompt; the timer finds the
 * active dialog, reads or answers it, and so lets the call return. The progress test needs no
 * timer, since the work it passes in already runs while the window is up.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "gui/message_dialog.h"
#include "gui/modal_prompts.h"

using namespace korvandi;

namespace {

// The Qt prompts show the program's message dialog in a modal loop of its
// own: the answer is given from inside it, once the dialog is up.
int AnswerMessage(const TMessagePrompt& iPrompt, std::function<void(TMessageForm&)> iAnswer) {
    // Capturing by reference is sound here because ShowMessage blocks within this function, so
    // iAnswer is still alive when the timer fires during that call.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box is up";
            return;
        }
        iAnswer(*box);
    });
    return TQtModalPrompts().ShowMessage(iPrompt);
}

// The caption must match exactly, mnemonic marks included; the result is null when no button has
// it.
QPushButton* ButtonCaptioned(TMessageForm& iBox, const QString& iCaption) {
    for (QPushButton* button : iBox.Buttons())
        if (button->text() == iCaption) return button;
    return nullptr;
}

} // namespace

TEST(QtModalPrompts, AMessageAnswersTheIndexOfItsButton) {
    // The 2 is the cancel index and the 1 the default index. They differ from each other and from
    // the clicked Skip at 0, so each way of answering shows in its result.
    const TMessagePrompt prompt{"The file could not be read.", TPromptType::Confirmation, "Error", 2, 1,
                                {"Skip", "Retry", "Abort"}};
    struct TCase {
        const char* Name;
        std::function<void(TMessageForm&)> Answer;
        int Expected;
    };
    const TCase cases[] = {
        {"click Skip", [](TMessageForm& b) { ButtonCaptioned(b, "Skip")->click(); }, 0},
        {"Enter", [](TMessageForm& b) { QTest::keyClick(&b, Qt::Key_Return); }, 1},
        {"Escape", [](TMessageForm& b) { QTest::keyClick(&b, Qt::Key_Escape); }, 2},
        {"close box", [](TMessageForm& b) { b.close(); }, 2},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AnswerMessage(prompt, c.Answer), c.Expected) << c.Name;
}

TEST(QtModalPrompts, AnErrorMessageShowsTheErrorIconAndOneOkButton) {
    bool withIcon = false;
    QStringList captions;
    QString text, title;
    // The box can be examined only while it is up, so its values are copied to locals and compared
    // after ShowErrorMessage returns.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        withIcon = box->Image() != nullptr;
        text = box->MessageLabel()->text();
        title = box->windowTitle();
        for (QPushButton* button : box->Buttons())
            captions << button->text();
        // The click ends the modal loop, so it comes after everything has been read.
        box->Buttons().front()->click();
    });
    ShowErrorMessage("Cannot open clipboard");
    EXPECT_TRUE(withIcon);
    EXPECT_EQ(text, "Cannot open clipboard");
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(captions, QStringList{"OK"});
}

// The work runs inside the program's progress window, shown modally; its
// answer says whether the work went to its end without Cancel.
TEST(QtModalPrompts, WorkRunsInTheProgressWindowUntilItEndsOrIsCancelled) {
    int steps = 0;
    QString title;
    EXPECT_TRUE(TQtModalPrompts().RunWithProgress("Importing", [&](IProgressIndicator& iProgress) {
        // The title is read within the work because the window is the active modal one only during
        // the call; without such a window the title stays empty and the later comparison fails.
        title = QApplication::activeModalWidget() ? QApplication::activeModalWidget()->windowTitle() : "";
        iProgress.SetMax(3);
        for (int i = 0; i < 3; ++i, ++steps)
            iProgress.StepIt();
    }));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(title, "Importing");
    EXPECT_FALSE(TQtModalPrompts().RunWithProgress("Importing", [&](IProgressIndicator& iProgress) {
        // Escape arrives in the middle of the work, before its one step, and turns the answer to
        // false.
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
        iProgress.StepIt();
    }));
}
