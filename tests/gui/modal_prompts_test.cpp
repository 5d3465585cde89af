#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "gui/modal_prompts.h"

using namespace korvandi;

namespace {

// The Qt prompts run a modal loop of their own: the answer is given from
// inside it, once the box is up.
int AnswerMessage(const TMessagePrompt& iPrompt, std::function<void(QMessageBox&)> iAnswer) {
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box is up";
            return;
        }
        iAnswer(*box);
    });
    return TQtModalPrompts().ShowMessage(iPrompt);
}

QPushButton* ButtonCaptioned(QMessageBox& iBox, const QString& iCaption) {
    for (QAbstractButton* button : iBox.buttons())
        if (button->text() == iCaption) return qobject_cast<QPushButton*>(button);
    return nullptr;
}

} // namespace

TEST(QtModalPrompts, AMessageAnswersTheIndexOfItsButton) {
    const TMessagePrompt prompt{"The file could not be read.", TPromptType::Confirmation, "Error", 2, 1,
                                {"Skip", "Retry", "Abort"}};
    struct TCase {
        const char* Name;
        std::function<void(QMessageBox&)> Answer;
        int Expected;
    };
    const TCase cases[] = {
        {"click Skip", [](QMessageBox& b) { ButtonCaptioned(b, "Skip")->click(); }, 0},
        {"Enter", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Return); }, 1},
        {"Escape", [](QMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, 2},
        {"close box", [](QMessageBox& b) { b.close(); }, 2},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AnswerMessage(prompt, c.Answer), c.Expected) << c.Name;
}

TEST(QtModalPrompts, AnErrorMessageShowsTheErrorIconAndOneOkButton) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList captions;
    QString text;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        icon = box->icon();
        text = box->text();
        for (QAbstractButton* button : box->buttons())
            captions << button->text();
        box->buttons().front()->click();
    });
    ShowErrorMessage("Cannot open clipboard");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(text, "Cannot open clipboard");
    EXPECT_EQ(captions, QStringList{"OK"});
}
