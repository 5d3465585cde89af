#pragma once

// What the parts of the database program's main window (the library tab,
// the playlist tab and the pre-listening bar) are handed by the window that
// owns them: the window as the parent of their menus and dialogs, its status
// bar progress, and the window-wide passes they ask for after a change.

#include <QApplication>
#include <QWidget>

#include <functional>

namespace korvandi {

class IProgressIndicator;

struct TDBMainWindowLinks {
    QWidget* Window = nullptr;
    IProgressIndicator* Progress = nullptr;
    std::function<void()> UpdateStatusText;
    std::function<void()> UpdateCommands;
    // True once the window has begun to close.
    std::function<bool()> Closing;
};

// Whether the widget or one of its children has the keyboard focus.
inline bool HoldsFocus(const QWidget* iWidget) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && iWidget && (focus == iWidget || iWidget->isAncestorOf(focus));
}

} // namespace korvandi
