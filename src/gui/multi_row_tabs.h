#pragma once

// Pages with a tab each, where the tabs wrap into as many rows as the width
// needs instead of scrolling (Qt's tab bar keeps one row). The tabs are
// checkable buttons in a flow layout; the pages lie in a stack below them.

#include <QString>
#include <QWidget>

class QButtonGroup;
class QStackedWidget;
class QToolButton;

namespace korvandi {

class TMultiRowTabWidget : public QWidget {
    Q_OBJECT

public:
    explicit TMultiRowTabWidget(QWidget* iParent = nullptr);

    // The page becomes a child of the stack; the tab goes after the others.
    int addTab(QWidget* iPage, const QString& iText);
    // Takes the tab and its page out of the widget without deleting the page.
    void removeTab(int iIndex);
    void setTabText(int iIndex, const QString& iText);
    QString tabText(int iIndex) const;
    int count() const;
    int currentIndex() const;
    void setCurrentIndex(int iIndex);
    QWidget* widget(int iIndex) const;
    // The rows of tabs.
    QWidget* tabRows() const { return fRows; }

signals:
    void currentChanged(int iIndex);

private:
    QToolButton* Tab(int iIndex) const;

    QWidget* fRows;
    QButtonGroup* fGroup;
    QStackedWidget* fStack;
};

} // namespace korvandi
