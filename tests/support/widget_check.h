#pragma once

// Looking at windows in tests. SaveScreenshot writes a widget's picture to
// the folder named by KORVANDI_SCREENSHOT_DIR (scripts/gui-screenshots.sh sets
// it for the run under Xvfb), and LayoutProblems lists what a user would see
// as broken: a visible control clipped by its parent, two visible sibling
// controls overlapping, a caption wider than its control.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace korvandi::test {

// Counts the paint events of the widgets it watches, by widget.
class TPaintCounter final : public QObject {
public:
    explicit TPaintCounter(std::vector<QWidget*> iWidgets) : fWidgets(std::move(iWidgets)) {
        for (QWidget* widget : fWidgets)
            widget->installEventFilter(this);
    }
    // "name=count" for each watched widget painted since the last call.
    std::string Take() {
        std::string text;
        for (QWidget* widget : fWidgets)
            if (const int count = fCounts[widget]) {
                if (!text.empty()) text += " ";
                text += widget->objectName().toStdString() + "=" + std::to_string(count);
            }
        fCounts.clear();
        return text;
    }

protected:
    bool eventFilter(QObject* iObject, QEvent* iEvent) override {
        if (iEvent->type() == QEvent::Paint) ++fCounts[iObject];
        return false;
    }

private:
    std::vector<QWidget*> fWidgets;
    std::map<QObject*, int> fCounts;
};

// The folder screenshots go to, empty when none was asked for.
inline std::string ScreenshotFolder() {
    return qEnvironmentVariable("KORVANDI_SCREENSHOT_DIR").toStdString();
}

// Saves iWidget's picture as <folder>/<iName>.png and answers the path; empty
// when no folder was asked for. A failure to save fails the test.
inline std::string SaveScreenshot(QWidget& iWidget, const std::string& iName,
                                  std::string iFolder = ScreenshotFolder()) {
    if (iFolder.empty()) return {};
    QDir().mkpath(QString::fromStdString(iFolder));
    const std::string path = iFolder + "/" + iName + ".png";
    EXPECT_TRUE(iWidget.grab().save(QString::fromStdString(path))) << "cannot save " << path;
    return path;
}

inline std::string DescribeWidget(const QWidget& iWidget) {
    std::string text = iWidget.metaObject()->className();
    if (!iWidget.objectName().isEmpty()) text += " " + iWidget.objectName().toStdString();
    QString caption;
    if (auto* button = qobject_cast<const QAbstractButton*>(&iWidget)) caption = button->text();
    if (auto* label = qobject_cast<const QLabel*>(&iWidget)) caption = label->text();
    if (!caption.isEmpty()) text += " \"" + caption.toStdString() + "\"";
    return text;
}

namespace detail {

// Whether children of iParent may lie outside it: the contents of a
// scrolling view.
inline bool Scrolls(const QWidget& iParent) {
    auto* area = qobject_cast<const QAbstractScrollArea*>(iParent.parentWidget());
    return area && area->viewport() == &iParent;
}

// The width a button's or a single-line label's caption needs.
inline int CaptionWidth(const QWidget& iWidget) {
    if (auto* label = qobject_cast<const QLabel*>(&iWidget))
        return label->wordWrap() || label->text().isEmpty() ? 0 : label->minimumSizeHint().width();
    auto* button = qobject_cast<const QAbstractButton*>(&iWidget);
    if (!button || button->text().isEmpty()) return 0;
    QString text = button->text();
    text.remove('&');
    int width = button->fontMetrics().horizontalAdvance(text);
    const QStyle* style = button->style();
    if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button))
        width += style->pixelMetric(QStyle::PM_IndicatorWidth) +
                 style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    else
        width += 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
    return width;
}

inline void Check(const QWidget& iParent, const QWidget& iRoot, std::vector<std::string>& oProblems) {
    std::vector<const QWidget*> children;
    for (QObject* object : iParent.children()) {
        auto* child = qobject_cast<const QWidget*>(object);
        if (child && !child->isWindow() && child->isVisibleTo(&iRoot)) children.push_back(child);
    }
    for (size_t i = 0; i < children.size(); ++i) {
        const QWidget& child = *children[i];
        if (!Scrolls(iParent) && !iParent.rect().contains(child.geometry()))
            oProblems.push_back(DescribeWidget(child) + " is clipped by " + DescribeWidget(iParent));
        for (size_t j = i + 1; j < children.size(); ++j)
            if (child.geometry().intersects(children[j]->geometry()))
                oProblems.push_back(DescribeWidget(child) + " overlaps " + DescribeWidget(*children[j]));
        if (const int needed = CaptionWidth(child); child.width() < needed)
            oProblems.push_back(DescribeWidget(child) + " is " + std::to_string(child.width()) +
                                " wide, its caption needs " + std::to_string(needed));
        Check(child, iRoot, oProblems);
    }
}

} // namespace detail

// The layout faults among iRoot's visible controls, none when it looks right.
// Lay the window out first (show it, or adjustSize).
inline std::vector<std::string> LayoutProblems(const QWidget& iRoot) {
    std::vector<std::string> problems;
    detail::Check(iRoot, iRoot, problems);
    return problems;
}

} // namespace korvandi::test
