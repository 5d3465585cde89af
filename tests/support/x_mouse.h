#pragma once

// A person's hands on the program's own windows on a real X server: the
// mouse of the server, moved and pressed through XTest on a connection of its
// own, and the answers a person gives to the file dialogs and pop-up menus
// that the clicks open. Xlib's macros clash with Qt's headers: include this
// one last.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QtTest/QTest>

#include <string>

#include "support/gui_idle.h"
#include "support/window_system.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace korvandi::test {

class TXMouse {
public:
    TXMouse() : fDisplay(XOpenDisplay(nullptr)) {}
    ~TXMouse() {
        if (fDisplay) XCloseDisplay(fDisplay);
    }
    TXMouse(const TXMouse&) = delete;
    TXMouse& operator=(const TXMouse&) = delete;

    bool Open() const { return fDisplay != nullptr; }

    // Clicks the left button at iAt of iWidget. XSync returns once the
    // server has made the events, which by then wait on the program's own
    // connection; the round trip there returns after the program handled
    // them (and whatever they opened and closed meanwhile).
    void Click(QWidget& iWidget, QPoint iAt) {
        Press(iWidget, iAt);
        XSync(fDisplay, False);
        ASSERT_TRUE(SyncWithWindowSystem());
        ASSERT_TRUE(RunGuiUntilIdle());
    }
    // Only the click's events, sent to the server: for a click from inside a
    // window's own loop (a menu's, a dialog's), which handles them itself.
    void Press(QWidget& iWidget, QPoint iAt) {
        const QPoint at = iWidget.mapToGlobal(iAt);
        XTestFakeMotionEvent(fDisplay, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(fDisplay, 1, True, CurrentTime);
        XTestFakeButtonEvent(fDisplay, 1, False, CurrentTime);
        XFlush(fDisplay);
    }

private:
    ::Display* fDisplay;
};

// Answers every file dialog that shows as a person does: the file's name in
// the name field, then Enter.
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
                    // Set, not typed: typing opens the completer's pop-up
                    // window, which would take the Enter.
                    name->setText(fFile);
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

// Clicks the entry of every pop-up menu that shows whose text is iEntry,
// through the X server, once the menu's loop runs and the menu is exposed.
class TMenuChooser final : public QObject {
public:
    TMenuChooser(TXMouse& iMouse, QString iEntry) : fMouse(iMouse), fEntry(std::move(iEntry)) {
        qApp->installEventFilter(this);
    }
    ~TMenuChooser() override { qApp->removeEventFilter(this); }
    int Chosen = 0;

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override {
        auto* menu = qobject_cast<QMenu*>(iObject);
        if (menu && iEvent->type() == QEvent::Show) {
            QMetaObject::invokeMethod(
                menu,
                [this, menu] {
                    ASSERT_TRUE(WaitUntilExposed(*menu));
                    for (QAction* action : menu->actions())
                        if (action->text() == fEntry) {
                            fMouse.Press(*menu, menu->actionGeometry(action).center());
                            ++Chosen;
                            return;
                        }
                    ADD_FAILURE() << "no menu entry " << fEntry.toStdString();
                    menu->close();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    TXMouse& fMouse;
    QString fEntry;
};

} // namespace korvandi::test
