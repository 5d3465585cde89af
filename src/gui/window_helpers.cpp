/*
 * Helpers shared by windows, most of them carrying state between widgets and the configuration:
 * window bounds, skin colours and the columns of tree headers. The write and read functions for
 * window positions and columns form pairs that share their key names and text formats, so a change
 * to one side needs the same change on the other. Bounds, widths and colours fall back to what the
 * widget has now, so a partly filled configuration changes only what it names. The remaining
 * helpers ask a yes/no question, choose a configuration form and fill or recolour single widgets.
 */
#include "gui/window_helpers.h"

#include <algorithm>
#include <charconv>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QWidget>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/factory.h"
#include "gui/colors.h"
#include "gui/form_base.h"
#include "gui/list_tree_view.h"
#include "gui/modal_prompts.h"

namespace korvandi {

// True only for answer 0, the place of Yes in the button list. iDefaultYes is turned into the same
// numbering, 0 for Yes and 1 for No, so reordering the buttons means changing both.
bool ConfirmYesNo(const std::string& iMessage, bool iDefaultYes) {
    // Through the prompts, so a test answers it from its script.
    return ModalPrompts().ShowMessage({iMessage, TPromptType::Confirmation, _("Confirmation"), 1,
                                       iDefaultYes ? 0 : 1, {_("Yes"), _("No")}}) == 0;
}

// Asks each factory class of the form category how well it supports the object and keeps the
// highest score. A score must be above the best so far, which starts at 0: a class answering 0 or
// less is not chosen, and on a tie the earlier class stays. Scores of 0, 2 and 2 give the second
// class; with none above 0 the result is none.
TRef<IConfigFormAdapter> FindConfigForm(const TRef<IInstanceData>& iInstance,
                                        const TRef<IInterface>& iObject) {
    TRef<IConfigFormAdapter> best;
    int bestScore = 0;
    for (const TRef<IFactoryClass>& factoryClass : iInstance->GetFactory()->GetClasses(kConfigFormCategory)) {
        TRef<IConfigFormAdapter> adapter = Supports<IConfigFormAdapter>(factoryClass);
        if (!adapter) continue;
        const int score = adapter->SupportsObject(iObject);
        if (score > bestScore) {
            bestScore = score;
            best = adapter;
        }
    }
    return best;
}

namespace {
constexpr const char* kLeftKey = "Left";
constexpr const char* kTopKey = "Top";
constexpr const char* kWidthKey = "Width";
constexpr const char* kHeightKey = "Height";
constexpr const char* kMaximizedKey = "Maximized";
} // namespace

void WriteWindowPosition(const TRef<IInstanceData>& iInstance, const std::string& iName,
                         const QWidget& iWindow) {
    TRef<IConfiguration> config = iInstance->GetConfig();
    if (!config) return;
    // The normal bounds, also while the window is maximized.
    const QRect bounds = iWindow.isMaximized() ? iWindow.normalGeometry() : iWindow.geometry();
    // These bounds leave out the window frame, just as setGeometry expects them in
    // ReadWindowPosition. Storing the frame's corner instead would shift the window with every
    // save and restore.
    config->WriteInteger(kPositionCategory, iName, kLeftKey, bounds.left());
    config->WriteInteger(kPositionCategory, iName, kTopKey, bounds.top());
    config->WriteInteger(kPositionCategory, iName, kWidthKey, bounds.width());
    config->WriteInteger(kPositionCategory, iName, kHeightKey, bounds.height());
    config->WriteOnOff(kPositionCategory, iName, kMaximizedKey, iWindow.isMaximized());
}

void ReadWindowPosition(const TRef<IInstanceData>& iInstance, const std::string& iName, QWidget& iWindow,
                        bool iDefaultMaximized) {
    TRef<IConfiguration> config = iInstance->GetConfig();
    if (!config) return;
    // Without a stored section the window keeps the geometry it has; within one, a missing key
    // keeps only its own part.
    if (config->SectionExists(kPositionCategory, iName)) {
        const QRect current = iWindow.geometry();
        const int left = config->ReadInteger(kPositionCategory, iName, kLeftKey, current.left());
        const int top = config->ReadInteger(kPositionCategory, iName, kTopKey, current.top());
        const int width = config->ReadInteger(kPositionCategory, iName, kWidthKey, current.width());
        const int height = config->ReadInteger(kPositionCategory, iName, kHeightKey, current.height());
        iWindow.setGeometry(left, top, width, height);
    }
    // Comes after setGeometry, so the restored bounds are the ones the window returns to when it
    // leaves the maximized state. It stands outside the section check so that iDefaultMaximized
    // also works for a window with no stored position.
    if (config->ReadOnOff(kPositionCategory, iName, kMaximizedKey, iDefaultMaximized))
        iWindow.showMaximized();
}

namespace {

// Ties a configuration key to the colour member it fills, so one loop serves them all and a
// further colour needs only a further row in the table.
struct TTreeColorKey {
    const char* Key;
    QColor TTreeColors::*Field;
};
constexpr TTreeColorKey kTreeColorKeys[] = {
    {"BorderColor", &TTreeColors::BorderColor},
    {"DisabledColor", &TTreeColors::DisabledColor},
    {"DropMarkColor", &TTreeColors::DropMarkColor},
    {"DropTargetBorderColor", &TTreeColors::DropTargetBorderColor},
    {"DropTargetColor", &TTreeColors::DropTargetColor},
    {"FocusedSelectionBorderColor", &TTreeColors::FocusedSelectionBorderColor},
    {"FocusedSelectionColor", &TTreeColors::FocusedSelectionColor},
    {"GridLineColor", &TTreeColors::GridLineColor},
    {"HeaderHotColor", &TTreeColors::HeaderHotColor},
    {"HotColor", &TTreeColors::HotColor},
    {"SelectionRectangleBlendColor", &TTreeColors::SelectionRectangleBlendColor},
    {"SelectionRectangleBorderColor", &TTreeColors::SelectionRectangleBorderColor},
    {"TreeLineColor", &TTreeColors::TreeLineColor},
    {"UnfocusedSelectionBorderColor", &TTreeColors::UnfocusedSelectionBorderColor},
    {"UnfocusedSelectionColor", &TTreeColors::UnfocusedSelectionColor},
};

} // namespace

void ApplyTreeColors(IConfiguration& iConfig, const std::vector<std::string>& iSections,
                     TTreeColors& ioColors) {
    // The present colour is passed along as the fallback for a key that the sections do not have.
    for (const TTreeColorKey& entry : kTreeColorKeys)
        ioColors.*entry.Field = ToQColor(
            iConfig.ReadColorEx(kSkinCategory, iSections, entry.Key, FromQColor(ioColors.*entry.Field)));
}

void ApplyTreeColors(IConfiguration& iConfig, const std::vector<std::string>& iSections,
                     TBaseListTreeView& iView) {
    // Starts from the view's own colours and hands the whole set back in one call, after every key
    // has been read.
    TTreeColors colors = iView.GetTreeColors();
    ApplyTreeColors(iConfig, iSections, colors);
    iView.SetTreeColors(colors);
}

namespace {
constexpr const char* kColumnWidthsKey = "ColumnWidths";
constexpr const char* kColumnOrderKey = "ColumnOrder";
constexpr const char* kSortColumnKey = "SortColumn";
constexpr const char* kSortDirectionKey = "SortDirection";
constexpr const char* kAscending = "Ascending";
constexpr const char* kDescending = "Descending";

// Keeps empty parts and returns at least one: an empty text gives one empty part, "80,,120" gives
// three. After the last comma the length is npos minus start, which is at least what is left, so
// substr takes the rest.
std::vector<std::string> SplitAtCommas(const std::string& iText) {
    std::vector<std::string> result;
    size_t start = 0;
    for (;;) {
        const size_t comma = iText.find(',', start);
        result.push_back(iText.substr(start, comma - start));
        if (comma == std::string::npos) return result;
        start = comma + 1;
    }
}

// The whole text must be a number: an empty text, a leading blank or "12px" gives false. oValue
// may have been written even then ("12px" leaves 12), so it counts only when the result is true.
bool ParseInt(const std::string& iText, int& oValue) {
    const char* end = iText.data() + iText.size();
    auto [ptr, error] = std::from_chars(iText.data(), end, oValue);
    return error == std::errc() && ptr == end;
}

void CheckColumn(const QHeaderView& iHeader, int iColumn) {
    if (iColumn < 0 || iColumn >= iHeader.count()) RaiseListIndexError(iColumn);
}
} // namespace

void WriteTreeColumns(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                      const QHeaderView& iHeader, const std::string& iKeyPrefix) {
    std::string widths;
    std::string order;
    // The two lists count differently: widths go by logical column, the order by visual position.
    // Columns 50 wide, hidden and 80 wide, with the last one moved to the front, give widths
    // "50,0,80" and order "2,0,1".
    for (int index = 0; index < iHeader.count(); ++index) {
        if (index > 0) {
            widths += ',';
            order += ',';
        }
        // 0 stands for a hidden column, so the width it had before it was hidden is not stored.
        widths += std::to_string(iHeader.isSectionHidden(index) ? 0 : iHeader.sectionSize(index));
        order += std::to_string(iHeader.logicalIndex(index));
    }
    iConfig.WriteString(iCategory, iSection, iKeyPrefix + kColumnWidthsKey, widths);
    iConfig.WriteString(iCategory, iSection, iKeyPrefix + kColumnOrderKey, order);
    if (iHeader.isSortIndicatorShown()) {
        iConfig.WriteInteger(iCategory, iSection, iKeyPrefix + kSortColumnKey,
                             iHeader.sortIndicatorSection());
        iConfig.WriteString(iCategory, iSection, iKeyPrefix + kSortDirectionKey,
                            iHeader.sortIndicatorOrder() == Qt::AscendingOrder ? kAscending : kDescending);
    }
}

void ReadTreeColumns(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                     QHeaderView& iHeader, const std::string& iKeyPrefix) {
    const std::vector<std::string> widths =
        SplitAtCommas(iConfig.ReadString(iCategory, iSection, iKeyPrefix + kColumnWidthsKey, ""));
    // Stops at the shorter of header and list, so columns without an entry keep their width. A
    // missing key arrives as one empty part, which ParseInt refuses, and so changes nothing.
    for (int index = 0; index < iHeader.count() && index < static_cast<int>(widths.size()); ++index) {
        int width = 0;
        if (!ParseInt(widths[index], width)) continue;
        if (width == 0) {
            iHeader.hideSection(index);
        } else {
            iHeader.showSection(index);
            iHeader.resizeSection(index, width);
        }
    }
    const std::string order = iConfig.ReadString(iCategory, iSection, iKeyPrefix + kColumnOrderKey, "");
    if (!order.empty()) {
        const std::vector<std::string> columns = SplitAtCommas(order);
        // Entries past the last position have no place to go.
        const int positions = std::min(static_cast<int>(columns.size()), iHeader.count());
        for (int position = 0; position < positions; ++position) {
            int column = 0;
            if (!ParseInt(columns[position], column)) continue;
            // Text that is no number is passed over, but a number outside the header's columns
            // goes to RaiseListIndexError before the header is asked about it.
            CheckColumn(iHeader, column);
            // Positions are filled from the left, and each move shifts the columns in between, so
            // the column's present place is looked up anew every time. With "2,0,1" on an unmoved
            // header, column 2 goes from position 2 to 0, and columns 0 and 1 then already stand
            // at 1 and 2.
            iHeader.moveSection(iHeader.visualIndex(column), position);
        }
    }
    if (iHeader.isSortIndicatorShown()) {
        const int column = iConfig.ReadInteger(iCategory, iSection, iKeyPrefix + kSortColumnKey,
                                               iHeader.sortIndicatorSection());
        Qt::SortOrder direction = iHeader.sortIndicatorOrder();
        const std::string text =
            iConfig.ReadString(iCategory, iSection, iKeyPrefix + kSortDirectionKey, kDescending);
        // A missing direction has been read as Descending; the header's present order stays only
        // when the stored text is neither of the two words.
        if (text == kAscending) direction = Qt::AscendingOrder;
        if (text == kDescending) direction = Qt::DescendingOrder;
        iHeader.setSortIndicator(column, direction);
    }
}

void SetGroupEnabled(QGroupBox& iGroup, bool iEnabled) {
    iGroup.setEnabled(iEnabled);
    QPalette palette = iGroup.palette();
    const QColor caption = iEnabled ? QColor(Qt::black) : QColor(128, 128, 128);
    // All three colour groups get the same caption colour, so it depends on iEnabled alone and not
    // on whether the window is active. The other palette roles stay, as the palette began as a
    // copy of the group's own.
    palette.setColor(QPalette::Active, QPalette::WindowText, caption);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, caption);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, caption);
    iGroup.setPalette(palette);
}

void FillSerialPorts(QComboBox& ioCombo, IInstanceData& iInstance, const std::string& iPort) {
    ioCombo.clear();
    // Without a port manager the list stays empty and nothing is selected.
    if (const TRef<ISerialPortManager> manager = iInstance.GetSerialPortManager()) {
        const TRef<IStrings> ports = manager->GetPortList();
        for (int i = 0; i < ports->GetCount(); ++i)
            ioCombo.addItem(QString::fromStdString(ports->GetItem(i)));
    }
    // MatchFixedString compares whole texts without regard to case, so "com3" finds "COM3".
    const int index = ioCombo.findText(QString::fromStdString(iPort), Qt::MatchFixedString);
    // A port that is not in the list selects the first entry instead, and an empty list gives -1,
    // no selection.
    ioCombo.setCurrentIndex(index >= 0 ? index : ioCombo.count() > 0 ? 0 : -1);
}

} // namespace korvandi
