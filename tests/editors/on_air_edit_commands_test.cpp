#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QtTest/QTest>

#include <ostream>
#include <string>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "core/config/configuration.h"
#include "editors/edit_playlist_item_form.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playback_form.h"
#include "playout/gui/playback_tree_view.h"
#include "playout/playback_engine.h"
#include "playout_gui/on_air_fixture.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;

// Answers every file dialog that shows as a person does: the file's name
// typed into the name field, then Enter.
class TFileDialogTyper final : public QObject {
public:
    explicit TFileDialogTyper(std::string iFile) : fFile(QString::fromStdString(iFile)) {
        qApp->installEventFilter(this);
    }
    ~TFileDialogTyper() override { qApp->removeEventFilter(this); }
    int Answered = 0;

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override {
        auto* dialog = qobject_cast<QFileDialog*>(iObject);
        if (dialog && iEvent->type() == QEvent::Show) {
            // Once the dialog's loop runs.
            QMetaObject::invokeMethod(
                dialog,
                [this, dialog] {
                    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                    ASSERT_NE(name, nullptr);
                    QTest::keyClicks(name, fFile);
                    QTest::keyClick(name, Qt::Key_Return);
                    ++Answered;
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString fFile;
};

// Insert, Edit and Delete as the toolbar shows them.
struct TEditCommandStates {
    bool Insert, Edit, Delete;
    bool operator==(const TEditCommandStates&) const = default;
};

void PrintTo(const TEditCommandStates& iStates, std::ostream* oStream) {
    *oStream << "{Insert " << iStates.Insert << ", Edit " << iStates.Edit << ", Delete " << iStates.Delete << "}";
}

class OnAirEditCommandsTest : public OnAirFixture {
protected:
    // A second of a quiet tone as a WAVE file in the data folder.
    std::string ToneFile(const std::string& iName) {
        const std::string path = fData.Path() + iName;
        TWaveWriter writer(path, {8000, 1}, TWaveSampleFormat::Int16);
        std::vector<float> samples(8000);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 20) % 2 ? 0.25f : -0.25f;
        writer.Write(samples.data(), samples.size());
        writer.Close();
        return path;
    }
    static QToolButton* Button(TAutoMainForm& iForm, const char* iEntry) {
        auto* toolbar = iForm.findChild<QToolBar*>();
        return toolbar ? qobject_cast<QToolButton*>(toolbar->widgetForAction(iForm.Command(iEntry))) : nullptr;
    }
    static TEditCommandStates States(QToolButton* iInsert, QToolButton* iEdit, QToolButton* iDelete) {
        return {iInsert->isEnabled(), iEdit->isEnabled(), iDelete->isEnabled()};
    }
    static void Click(QWidget* iWidget, QPoint iAt) {
        QTest::mouseClick(iWidget, Qt::LeftButton, {}, iAt);
        ASSERT_TRUE(RunGuiUntilIdle());
    }
};

// Insert, Edit and Delete follow the focused playlist and its selection at
// every change: the list's own rows, a click on a row, the file dialog and
// the progress window closing, the item dialog closing; ten rounds of
// insert, insert again, edit and delete, all by clicks and keys.
TEST_F(OnAirEditCommandsTest, InsertEditAndDeleteFollowTheListThroughEveryRound) {
    MakeInstance("[General]\nPlaylistCount=1\n");
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
    const std::string tone = ToneFile("tone.wav");
    ASSERT_TRUE(test::RunWithMainWindow(fInstance, [&](TAutoMainForm& iForm) {
        auto* playlist = qobject_cast<TPlaybackForm*>(iForm.PlaylistForms()[0]);
        ASSERT_NE(playlist, nullptr);
        TPlaybackTreeView& view = playlist->View();
        const TRef<IPlaybackControl> control = iForm.Engine()->GetPlaybackControl(0);
        QToolButton* insert = Button(iForm, "tbInsert");
        QToolButton* edit = Button(iForm, "tbProperties");
        QToolButton* remove = Button(iForm, "tbDelete");
        ASSERT_TRUE(insert && edit && remove);
        ASSERT_TRUE(edit->isVisible());
        const auto states = [&] { return States(insert, edit, remove); };
        const auto rowCentre = [&](int iRow) {
            return view.visualRect(view.model()->index(iRow, 1)).center();
        };
        // The Insert button's own part, left of its arrow.
        const QPoint onInsert(insert->width() / 3, insert->height() / 2);
        const auto insertTone = [&] {
            const int before = control->GetCount();
            TFileDialogTyper typer(tone);
            Click(insert, onInsert);
            EXPECT_EQ(typer.Answered, 1);
            EXPECT_EQ(control->GetCount(), before + 1);
        };

        iForm.activateWindow();
        ASSERT_TRUE(RunGuiUntilIdle());
        EXPECT_EQ(states(), (TEditCommandStates{false, false, false}));
        // A click into the empty list: only Insert has something to act on.
        Click(view.viewport(), QPoint(20, view.viewport()->height() - 10));
        EXPECT_EQ(states(), (TEditCommandStates{true, false, false}));

        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            insertTone();
            // The list kept the focus the dialogs had borrowed.
            EXPECT_TRUE(states().Insert);
            Click(view.viewport(), rowCentre(round));
            EXPECT_EQ(states(), (TEditCommandStates{true, true, true}));

            insertTone();
            Click(view.viewport(), rowCentre(round + 1));
            EXPECT_EQ(states(), (TEditCommandStates{true, true, true}));
            // The arrow keys move the focused row; the commands stay.
            QTest::keyClick(&view, Qt::Key_Up);
            ASSERT_TRUE(RunGuiUntilIdle());
            EXPECT_EQ(states(), (TEditCommandStates{true, true, true}));

            // Edit opens the item dialog of the focused row; Cancel closes it.
            Click(edit, edit->rect().center());
            ASSERT_EQ(TEditPlaylistItemForm::OpenDialogs().size(), 1u);
            TEditPlaylistItemForm* dialog = TEditPlaylistItemForm::OpenDialogs().front();
            EXPECT_EQ(dialog->Item().Get(), control->GetItem(round).Get());
            Click(dialog->CancelButton(), dialog->CancelButton()->rect().center());
            EXPECT_TRUE(TEditPlaylistItemForm::OpenDialogs().empty());
            EXPECT_EQ(states(), (TEditCommandStates{true, true, true}));

            // Delete takes the selected row; with nothing selected only Insert is left.
            Click(remove, remove->rect().center());
            EXPECT_EQ(control->GetCount(), round + 1);
            view.selectionModel()->clearSelection();
            view.setCurrentIndex({});
            ASSERT_TRUE(RunGuiUntilIdle());
            EXPECT_EQ(states(), (TEditCommandStates{true, false, false}));
        }
    }));
    ASSERT_TRUE(RunGuiUntilIdle());
}

} // namespace
} // namespace korvandi
