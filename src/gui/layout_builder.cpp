/*
 * Arranges controls as a tree of XML nodes describes. BuildLevel makes a panel for each container,
 * looks up the existing control for each object, and hands both to PlaceControl, which sets
 * geometry and margins and enters aligned controls in the parent's TAlignLayout. That layout then
 * deals out the parent's area edge by edge whenever its geometry is set. Controls can be laid out
 * again: sizes and margins the new nodes leave out are taken from the control's present state.
 */
#include "gui/layout_builder.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include <QLabel>
#include <QVariant>
#include <QWidget>
#include <fmt/format.h>

#include "core/base/xml_document.h"

namespace korvandi {

namespace {

// The margins a control was last laid out with (none before).
constexpr const char* kMarginsProperty = "korvandiLayoutMargins";

bool SameTextIgnoringCase(std::string_view iA, std::string_view iB) {
    return iA.size() == iB.size() && std::equal(iA.begin(), iA.end(), iB.begin(), [](char a, char b) {
               // Folds ASCII letters only and independently of the locale; other bytes must match
               // exactly.
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(a) == lower(b);
           });
}

// The attribute as a decimal integer within [iLow, iHigh] (blanks around it
// allowed); nothing when it is missing, not a number or out of range.
std::optional<int> IntegerAttribute(IXMLElement& iElement, std::string_view iName, int iLow, int iHigh) {
    if (!iElement.HasAttribute(iName)) return std::nullopt;
    const std::string text = iElement.GetAttribute(iName);
    std::string_view view = text;
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t'))
        view.remove_prefix(1);
    while (!view.empty() && (view.back() == ' ' || view.back() == '\t'))
        view.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus, so the plus is removed first.
    if (!view.empty() && view.front() == '+') view.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    // The number must use up the whole text, so "12px" is refused; a value too large for int
    // arrives as an error.
    if (view.empty() || error != std::errc() || end != view.data() + view.size()) return std::nullopt;
    if (value < iLow || value > iHigh) return std::nullopt;
    return value;
}

// The spelling must match exactly: "top" gives None, and the control is then placed by its
// coordinates.
TLayoutAlign AlignFromText(const std::string& iText) {
    if (iText == "Top") return TLayoutAlign::Top;
    if (iText == "Bottom") return TLayoutAlign::Bottom;
    if (iText == "Left") return TLayoutAlign::Left;
    if (iText == "Right") return TLayoutAlign::Right;
    if (iText == "Client" || iText == "Fill") return TLayoutAlign::Client;
    return TLayoutAlign::None;
}

QWidget* FindControl(const TLayoutControls& iControls, std::string_view iName) {
    for (const auto& [name, control] : iControls)
        if (SameTextIgnoringCase(name, iName)) return control;
    return nullptr;
}

TAlignLayout* AlignLayoutOf(QWidget* iParent) {
    QLayout* layout = iParent->layout();
    // Constructed with the widget as its parent, the layout installs itself there and belongs to
    // it.
    if (!layout) return new TAlignLayout(iParent);
    if (auto* align = dynamic_cast<TAlignLayout*>(layout)) return align;
    throw ELayoutError("The control that receives the layout has a layout of another kind");
}

void PlaceControl(QWidget* iParent, QWidget* iControl, IXMLElement& iElement) {
    if (iControl->parentWidget() != iParent) iControl->setParent(iParent);
    // setParent hides a widget, and a child added to a visible parent starts hidden, so it must be
    // shown explicitly.
    iControl->setVisible(true);

    const QRect current = iControl->geometry();
    const int left =
        IntegerAttribute(iElement, "Left", -kMaxLayoutExtent, kMaxLayoutExtent).value_or(current.x());
    const int top =
        IntegerAttribute(iElement, "Top", -kMaxLayoutExtent, kMaxLayoutExtent).value_or(current.y());
    const int width = IntegerAttribute(iElement, "Width", 0, kMaxLayoutExtent).value_or(current.width());
    const int height = IntegerAttribute(iElement, "Height", 0, kMaxLayoutExtent).value_or(current.height());
    iControl->setGeometry(left, top, width, height);
    // Only a label with neither Width nor Height follows its text. The flag goes on to the layout,
    // which then asks for the size hint each time and so follows later text changes.
    const bool autoSize = qobject_cast<QLabel*>(iControl) && !iElement.HasAttribute("Width") &&
                          !iElement.HasAttribute("Height");
    if (autoSize) iControl->adjustSize();

    const QVariant stored = iControl->property(kMarginsProperty);
    const QMargins currentMargins = stored.isValid() ? stored.value<QMargins>() : QMargins();
    const std::optional<int> margin = IntegerAttribute(iElement, "Margin", 0, kMaxLayoutExtent);
    // A side's own attribute goes before Margin, which goes before the value of the last build.
    // Margin 4 with MarginLeft 10 gives 10 on the left and 4 on the other sides.
    const auto side = [&](std::string_view iName, int iCurrent) {
        return IntegerAttribute(iElement, iName, 0, kMaxLayoutExtent).value_or(margin.value_or(iCurrent));
    };
    const QMargins margins(side("MarginLeft", currentMargins.left()), side("MarginTop", currentMargins.top()),
                           side("MarginRight", currentMargins.right()),
                           side("MarginBottom", currentMargins.bottom()));
    iControl->setProperty(kMarginsProperty, QVariant::fromValue(margins));

    const TLayoutAlign align = AlignFromText(iElement.GetAttribute("Align"));
    // Looked up without creating one, so a parent whose children are all unaligned gets no layout
    // from here.
    TAlignLayout* layout = dynamic_cast<TAlignLayout*>(iParent->layout());
    if (align == TLayoutAlign::None) {
        // Placed by its coordinates alone; a build before may have aligned it.
        if (layout) layout->removeWidget(iControl);
        // Uses the control's present size, as adjustSize may have changed it since the first call.
        iControl->setGeometry(left, top, iControl->width(), iControl->height());
        return;
    }
    // AddControl records the control's size at this moment, so the geometry and adjustSize steps
    // must come before it.
    AlignLayoutOf(iParent)->AddControl(iControl, align, margins, autoSize);
}

void BuildLevel(QWidget* iParent, const TLayoutControls& iControls, const std::vector<TRef<IXMLNode>>& iNodes,
                std::vector<QWidget*>* oPanels, int iDepth) {
    for (const TRef<IXMLNode>& node : iNodes) {
        if (!node || node->GetNodeType() != ELEMENT_NODE) continue;
        const TRef<IXMLElement> element = Supports<IXMLElement>(node);
        if (!element) continue;
        const std::string tag = element->GetTagName();
        QWidget* control = nullptr;
        if (tag == "Container") {
            // The top level has depth 0, so exactly kMaxLayoutDepth containers fit inside one
            // another; the limit also bounds the recursion.
            if (iDepth >= kMaxLayoutDepth)
                throw ELayoutError(
                    fmt::format("Layout containers nested deeper than {} levels", kMaxLayoutDepth));
            auto* panel = new QWidget(iParent);
            // Reported before its contents are built, so the caller knows the panel even when a
            // deeper level raises. Until then iParent owns it.
            if (oPanels) oPanels->push_back(panel);
            BuildLevel(panel, iControls, element->GetChildNodes(), oPanels, iDepth + 1);
            control = panel;
        } else if (tag == "Object") {
            // An object whose name is not found is passed over. Child nodes of an object are not
            // read.
            control = FindControl(iControls, element->GetAttribute("Name"));
            // A control cannot hold itself or one of its holders.
            if (control && (control == iParent || control->isAncestorOf(iParent))) control = nullptr;
        }
        if (control) PlaceControl(iParent, control, *element);
    }
}

} // namespace

TAlignLayout::TAlignLayout(QWidget* iParent) : QLayout(iParent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // Keeps the layout from forcing a minimum size on its widget.
    setSizeConstraint(QLayout::SetNoConstraint);
}

// The layout owns its items; deleting a widget's item leaves the widget alone.
TAlignLayout::~TAlignLayout() {
    for (TEntry& entry : fEntries)
        delete entry.Item;
}

void TAlignLayout::AddControl(QWidget* iWidget, TLayoutAlign iAlign, QMargins iMargins, bool iAutoSize) {
    // Adding a control again replaces its entry and moves it to the end, which changes its place
    // in the docking order.
    removeWidget(iWidget);
    addChildWidget(iWidget);
    // The recorded size is the strip's thickness from now on. Reading the widget's size later
    // would not do, since setGeometry may have squeezed it.
    fEntries.push_back({new QWidgetItem(iWidget), iAlign, iMargins, iAutoSize, iWidget->size()});
    invalidate();
}

void TAlignLayout::addItem(QLayoutItem* iItem) {
    // Items added by Qt's own means fill the client area.
    fEntries.push_back({iItem, TLayoutAlign::Client, QMargins(), false, iItem->sizeHint()});
}

int TAlignLayout::count() const {
    return static_cast<int>(fEntries.size());
}

QLayoutItem* TAlignLayout::itemAt(int iIndex) const {
    // Qt's own loops over a layout count on null past the end.
    return iIndex >= 0 && iIndex < count() ? fEntries[iIndex].Item : nullptr;
}

// Ownership of the item passes to the caller.
QLayoutItem* TAlignLayout::takeAt(int iIndex) {
    if (iIndex < 0 || iIndex >= count()) return nullptr;
    QLayoutItem* item = fEntries[iIndex].Item;
    fEntries.erase(fEntries.begin() + iIndex);
    return item;
}

QSize TAlignLayout::OuterSize(const TEntry& iEntry) const {
    QSize inner = iEntry.AutoSize ? iEntry.Item->sizeHint() : iEntry.Size;
    // A height or width fixed after the control was added is its size now.
    if (const QWidget* widget = iEntry.Item->widget()) {
        if (widget->minimumHeight() == widget->maximumHeight()) inner.setHeight(widget->minimumHeight());
        if (widget->minimumWidth() == widget->maximumWidth()) inner.setWidth(widget->minimumWidth());
    }
    // Margins count towards the strip: 100 × 20 with margins of 4 takes 108 × 28.
    return inner.grownBy(iEntry.Margins);
}

QSize TAlignLayout::sizeHint() const {
    int across = 0, topBottom = 0, sides = 0, sideHeight = 0;
    QSize client;
    for (const TEntry& entry : fEntries) {
        const QSize outer = OuterSize(entry);
        switch (entry.Align) {
        case TLayoutAlign::Top:
        case TLayoutAlign::Bottom:
            across = std::max(across, outer.width());
            topBottom += outer.height();
            break;
        case TLayoutAlign::Left:
        case TLayoutAlign::Right:
            sides += outer.width();
            sideHeight = std::max(sideHeight, outer.height());
            break;
        case TLayoutAlign::Client:
            client = client.expandedTo(outer);
            break;
        case TLayoutAlign::None:
            break;
        }
    }
    // Clients share one area, so the largest counts and not their sum. With a top strip of 200 ×
    // 30, a left one of 50 × 80 and a client of 120 × 60 the hint is max(200, 170) × (30 + 80) =
    // 200 × 110.
    return QSize(std::max(across, sides + client.width()), topBottom + std::max(sideHeight, client.height()));
}

QSize TAlignLayout::minimumSize() const {
    // Lets the parent shrink below the hint; setGeometry cuts the strips to fit.
    return QSize(0, 0);
}

void TAlignLayout::setGeometry(const QRect& iRect) {
    QLayout::setGeometry(iRect);
    // The area not taken yet, as left, top, right and bottom (exclusive).
    int left = iRect.left(), top = iRect.top();
    // Computed from the width and height because QRect's right() and bottom() are one less than
    // these exclusive edges.
    int right = left + iRect.width(), bottom = top + iRect.height();
    const auto put = [](const TEntry& iEntry, int iLeft, int iTop, int iWidth, int iHeight) {
        const QMargins& m = iEntry.Margins;
        iEntry.Item->setGeometry(QRect(iLeft + m.left(), iTop + m.top(),
                                       std::max(0, iWidth - m.left() - m.right()),
                                       std::max(0, iHeight - m.top() - m.bottom())));
    };
    const auto each = [&](TLayoutAlign iAlign, bool iReversed, auto&& iPlace) {
        if (iReversed) {
            for (auto entry = fEntries.rbegin(); entry != fEntries.rend(); ++entry)
                if (entry->Align == iAlign) iPlace(*entry);
        } else {
            for (const TEntry& entry : fEntries)
                if (entry.Align == iAlign) iPlace(entry);
        }
    };
    // The order of these passes settles the corners: top and bottom strips take the full width,
    // left and right ones the height that remains, and clients the rest.
    each(TLayoutAlign::Top, false, [&](const TEntry& e) {
        // A strip gets no more than what is left, so later ones shrink to height 0 and the upper
        // limit for std::clamp does not fall below 0.
        const int height = std::clamp(OuterSize(e).height(), 0, bottom - top);
        put(e, left, top, right - left, height);
        top += height;
    });
    // Runs backwards so that strips keep their order from top to bottom. In an area 100 high, A of
    // 20 and then B of 10 put B at 90 to 100 and A at 70 to 90.
    each(TLayoutAlign::Bottom, true, [&](const TEntry& e) {
        const int height = std::clamp(OuterSize(e).height(), 0, bottom - top);
        put(e, left, bottom - height, right - left, height);
        bottom -= height;
    });
    each(TLayoutAlign::Left, false, [&](const TEntry& e) {
        const int width = std::clamp(OuterSize(e).width(), 0, right - left);
        put(e, left, top, width, bottom - top);
        left += width;
    });
    each(TLayoutAlign::Right, true, [&](const TEntry& e) {
        const int width = std::clamp(OuterSize(e).width(), 0, right - left);
        put(e, right - width, top, width, bottom - top);
        right -= width;
    });
    // Every client receives the whole remaining area, so several of them lie on top of each other.
    each(TLayoutAlign::Client, false,
         [&](const TEntry& e) { put(e, left, top, right - left, bottom - top); });
}

void BuildLayoutContainer(QWidget* iParent, const TLayoutControls& iControls,
                          const std::vector<TRef<IXMLNode>>& iNodes, std::vector<QWidget*>* oPanels) {
    // Nothing is rolled back when a level raises ELayoutError: controls placed by then stay
    // placed.
    BuildLevel(iParent, iControls, iNodes, oPanels, 0);
}

} // namespace korvandi
