/*
 * A tab widget whose tabs wrap onto several rows above a stack of pages. The tabs are checkable
 * tool buttons in a layout that breaks rows by width; the pages sit in a QStackedWidget. A tab and
 * its page share one index, so adding and removing must change both sides together. The stack
 * holds the current index, and its change signal is passed on as the widget's own.
 */
#include "gui/multi_row_tabs.h"

#include <algorithm>
#include <vector>

#include <QButtonGroup>
#include <QLayout>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvandi {

namespace {

// Lays its items out left to right, starting a new row where the next one
// would not fit; the height follows the width.
class TRowsLayout final : public QLayout {
public:
    explicit TRowsLayout(QWidget* iParent) : QLayout(iParent) { setContentsMargins(0, 0, 0, 0); }
    ~TRowsLayout() override {
        // A layout owns its items, so they are deleted here. The buttons they wrap are children of
        // the row widget and are not deleted with them.
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* iItem) override { fItems.push_back(iItem); }
    int count() const override { return static_cast<int>(fItems.size()); }
    QLayoutItem* itemAt(int iIndex) const override {
        return iIndex >= 0 && iIndex < count() ? fItems[static_cast<size_t>(iIndex)] : nullptr;
    }
    QLayoutItem* takeAt(int iIndex) override {
        if (iIndex < 0 || iIndex >= count()) return nullptr;
        QLayoutItem* item = fItems[static_cast<size_t>(iIndex)];
        fItems.erase(fItems.begin() + iIndex);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // Arrange reads no height from the rectangle, so 0 does for measuring.
    int heightForWidth(int iWidth) const override { return Arrange(QRect(0, 0, iWidth, 0), false); }
    void setGeometry(const QRect& iRect) override {
        QLayout::setGeometry(iRect);
        Arrange(iRect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // Rows can break after each item, so the widest single item sets the least width. The real
    // height comes from heightForWidth.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : fItems)
            size = size.expandedTo(item->minimumSize());
        const QMargins margins = contentsMargins();
        return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
    }

private:
    // Places the visible items (or only measures them); the height used.
    int Arrange(const QRect& iRect, bool iPlace) const {
        const QRect area = iRect.marginsRemoved(contentsMargins());
        int x = area.x(), y = area.y(), rowHeight = 0;
        for (QLayoutItem* item : fItems) {
            // Items of hidden widgets count as empty and take no room.
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            // In a width of 100, items of 40, 40 and 30 break before the third, as 80 + 30 exceeds
            // 100. The first item of a row stays even when it is too wide, otherwise an empty row
            // would precede it. QRect::right() is one less than the edge, hence the + 1.
            if (x > area.x() && x + hint.width() > area.right() + 1) {
                x = area.x();
                y += rowHeight;
                rowHeight = 0;
            }
            if (iPlace) item->setGeometry(QRect(QPoint(x, y), QSize(std::min(hint.width(), area.width()), hint.height())));
            x += hint.width();
            rowHeight = std::max(rowHeight, hint.height());
        }
        // y started below the top margin, so that margin is already in the difference and only the
        // bottom one is added.
        return y + rowHeight - iRect.y() + contentsMargins().bottom();
    }

    std::vector<QLayoutItem*> fItems;
};

constexpr int kMaxTabTextWidth = 220;
constexpr const char* kFullTextProperty = "fullText";

// A long caption is cut with an ellipsis; the tab keeps the whole text.
void SetTabCaption(QToolButton& ioTab, const QString& iText) {
    // tabText() reads this property, since the button's own text may be the cut one.
    ioTab.setProperty(kFullTextProperty, iText);
    const QString shown = ioTab.fontMetrics().elidedText(iText, Qt::ElideRight, kMaxTabTextWidth);
    ioTab.setText(shown);
    ioTab.setToolTip(shown == iText ? QString() : iText);
}

} // namespace

TMultiRowTabWidget::TMultiRowTabWidget(QWidget* iParent)
    : QWidget(iParent), fRows(new QWidget(this)), fGroup(new QButtonGroup(this)), fStack(new QStackedWidget(this)) {
    fRows->setObjectName("tabRows");
    auto* rows = new TRowsLayout(fRows);
    fRows->setLayout(rows);
    fRows->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    fGroup->setExclusive(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(fRows);
    layout->addWidget(fStack, 1);
    connect(fGroup, &QButtonGroup::idClicked, this, [this](int) {
        // The group's ids are not tab positions, because addTab lets the group assign them. The
        // checked button is looked up by position instead.
        for (int i = 0; i < count(); ++i)
            if (Tab(i)->isChecked()) setCurrentIndex(i);
    });
    connect(fStack, &QStackedWidget::currentChanged, this, &TMultiRowTabWidget::currentChanged);
}

QToolButton* TMultiRowTabWidget::Tab(int iIndex) const {
    QLayoutItem* item = fRows->layout()->itemAt(iIndex);
    return item ? qobject_cast<QToolButton*>(item->widget()) : nullptr;
}

int TMultiRowTabWidget::addTab(QWidget* iPage, const QString& iText) {
    auto* tab = new QToolButton(fRows);
    SetTabCaption(*tab, iText);
    tab->setCheckable(true);
    tab->setAutoRaise(true);
    tab->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fGroup->addButton(tab);
    fRows->layout()->addWidget(tab);
    const int index = fStack->addWidget(iPage);
    // The stack makes its first page current by itself, but the tab would stay unchecked. This
    // runs once button and page are both in place, as setCurrentIndex needs the two.
    if (count() == 1) setCurrentIndex(0);
    return index;
}

void TMultiRowTabWidget::removeTab(int iIndex) {
    if (iIndex < 0 || iIndex >= count()) return;
    QToolButton* tab = Tab(iIndex);
    // Only the layout item goes here; the button is deleted below, after it has left the group.
    delete fRows->layout()->takeAt(iIndex);
    fGroup->removeButton(tab);
    delete tab;
    // The stack lets go of the page without deleting it, and picks another current page if this
    // was the current one.
    fStack->removeWidget(fStack->widget(iIndex));
    // Checks the tab of the page the stack now shows. After the last removal the index is -1 and
    // Tab() gives null.
    if (QToolButton* current = Tab(fStack->currentIndex())) current->setChecked(true);
}

void TMultiRowTabWidget::setTabText(int iIndex, const QString& iText) {
    if (QToolButton* tab = Tab(iIndex)) SetTabCaption(*tab, iText);
    // A new caption changes the button's width, so the rows may break elsewhere.
    fRows->layout()->invalidate();
}

QString TMultiRowTabWidget::tabText(int iIndex) const {
    const QToolButton* tab = Tab(iIndex);
    return tab ? tab->property(kFullTextProperty).toString() : QString();
}

int TMultiRowTabWidget::count() const {
    return fStack->count();
}

int TMultiRowTabWidget::currentIndex() const {
    return fStack->currentIndex();
}

void TMultiRowTabWidget::setCurrentIndex(int iIndex) {
    if (iIndex < 0 || iIndex >= count()) return;
    // The tab is checked before the stack switches, so a receiver of currentChanged finds both in
    // step. The exclusive group unchecks the previous tab, and idClicked does not fire for a
    // change made in code.
    Tab(iIndex)->setChecked(true);
    fStack->setCurrentIndex(iIndex);
}

QWidget* TMultiRowTabWidget::widget(int iIndex) const {
    return fStack->widget(iIndex);
}

} // namespace korvandi
