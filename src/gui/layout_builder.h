#pragma once

// Windows laid out by an XML description (the player windows' layouts):
// nested panels holding named controls, each placed by its coordinates or
// aligned to a side of its parent.

#include <string>
#include <utility>
#include <vector>

#include <QLayout>
#include <QMargins>

#include "core/base/interface.h"
#include "platform/exception.h"

class QWidget;

namespace korvandi {

class IXMLNode;

// Containers nested deeper than this are refused.
inline constexpr int kMaxLayoutDepth = 64;
// Coordinates, sizes and margins beyond this count as invalid numbers.
inline constexpr int kMaxLayoutExtent = 32767;

class ELayoutError : public Exception {
public:
    using Exception::Exception;
};

enum class TLayoutAlign { None, Top, Bottom, Left, Right, Client };

// Aligns its controls the way the layout descriptions mean: the Top and
// Bottom controls across the whole width, then Left and Right in the height
// that is left, then the Client controls in the rest. Within each group the
// order of adding is the visual order (left to right, top to bottom). A Top
// or Bottom control keeps its height, a Left or Right one its width (an
// auto-sized control its size hint, a control of fixed size that size); each
// keeps its margins around it.
class TAlignLayout final : public QLayout {
public:
    explicit TAlignLayout(QWidget* iParent);
    ~TAlignLayout() override;

    // Adds iWidget (a child of the parent widget) to its group; a widget
    // already in this layout is moved to the end of the new group.
    void AddControl(QWidget* iWidget, TLayoutAlign iAlign, QMargins iMargins, bool iAutoSize);

    void addItem(QLayoutItem* iItem) override;
    int count() const override;
    QLayoutItem* itemAt(int iIndex) const override;
    QLayoutItem* takeAt(int iIndex) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& iRect) override;

private:
    struct TEntry {
        QLayoutItem* Item;
        TLayoutAlign Align;
        QMargins Margins;
        bool AutoSize;
        QSize Size;
    };
    QSize OuterSize(const TEntry& iEntry) const;

    std::vector<TEntry> fEntries;
};

// The named controls a layout may place, looked up by name without regard
// to case (the first of equal names wins).
using TLayoutControls = std::vector<std::pair<std::string, QWidget*>>;

// Puts the controls that iNodes (the child nodes of an XML element) name onto
// iParent in document order: an element "Container" becomes a new panel
// (added to oPanels when given) filled from its own child nodes, an element
// "Object" places the control its attribute "Name" names; unknown names and
// other elements are skipped. Attributes: "Left", "Top", "Width", "Height",
// "Margin", "MarginLeft", "MarginTop", "MarginRight", "MarginBottom" (integers;
// a missing or invalid one keeps the current value) and "Align" ("Top",
// "Bottom", "Left", "Right", "Client" or "Fill"). A label without "Width" and
// "Height" sizes itself. Containers nested deeper than kMaxLayoutDepth raise
// ELayoutError, as does an aligned control on a parent that has a layout of
// another kind.
void BuildLayoutContainer(QWidget* iParent, const TLayoutControls& iControls,
                          const std::vector<TRef<IXMLNode>>& iNodes,
                          std::vector<QWidget*>* oPanels = nullptr);

} // namespace korvandi
