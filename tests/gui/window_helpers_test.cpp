#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QStandardItemModel>

#include "core/config/ini_file_configuration.h"
#include "core/object/base_list.h"
#include "gui/window_helpers.h"
#include "support/null_instance.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

class TConfigInstance final : public test::TNullInstanceData {
public:
    explicit TConfigInstance(TRef<IConfiguration> iConfig) : fConfig(std::move(iConfig)) {}
    TRef<IConfiguration> GetConfig() override { return fConfig; }
    IFactory* GetFactory() override { return nullptr; }
    IMessageDispatcher* GetMessageDispatcher() override { return nullptr; }

private:
    TRef<IConfiguration> fConfig;
};

class WindowHelpersTest : public testing::Test {
protected:
    test::TTempFolder fFolder;
    TRef<IConfiguration> fConfig = MakeRef<TIniFileConfiguration>(fFolder.Path());
    TRef<IInstanceData> fInstance = MakeRef<TConfigInstance>(fConfig);
};

// A header of three columns, 100 wide each, showing the sort indicator.
class THeader {
public:
    THeader() {
        fHeader.setModel(&fModel);
        fHeader.setSortIndicatorShown(true);
        fHeader.setSortIndicator(0, Qt::AscendingOrder);
        for (int column = 0; column < 3; ++column)
            fHeader.resizeSection(column, 100);
    }
    QHeaderView* operator->() { return &fHeader; }
    QHeaderView& operator*() { return fHeader; }

private:
    QStandardItemModel fModel{0, 3};
    QHeaderView fHeader{Qt::Horizontal};
};

TEST_F(WindowHelpersTest, TreeColumnsRoundTrip) {
    THeader written;
    written->resizeSection(0, 120);
    written->hideSection(1);
    written->resizeSection(2, 80);
    written->moveSection(2, 0); // shows 2, 0, 1
    written->setSortIndicator(2, Qt::DescendingOrder);
    WriteTreeColumns(*fConfig, "gui", "Browser", *written, "Files");
    EXPECT_EQ(fConfig->ReadString("gui", "Browser", "FilesColumnWidths", ""), "120,0,80");
    EXPECT_EQ(fConfig->ReadString("gui", "Browser", "FilesColumnOrder", ""), "2,0,1");
    EXPECT_EQ(fConfig->ReadInteger("gui", "Browser", "FilesSortColumn", -1), 2);
    EXPECT_EQ(fConfig->ReadString("gui", "Browser", "FilesSortDirection", ""), "Descending");

    THeader read;
    ReadTreeColumns(*fConfig, "gui", "Browser", *read, "Files");
    EXPECT_EQ(read->sectionSize(0), 120);
    EXPECT_TRUE(read->isSectionHidden(1));
    EXPECT_EQ(read->sectionSize(2), 80);
    EXPECT_EQ(read->logicalIndex(0), 2);
    EXPECT_EQ(read->logicalIndex(1), 0);
    EXPECT_EQ(read->logicalIndex(2), 1);
    EXPECT_EQ(read->sortIndicatorSection(), 2);
    EXPECT_EQ(read->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(WindowHelpersTest, TreeColumnsReadPassesOverBadEntries) {
    fConfig->WriteString("gui", "List", "ColumnWidths", "120,wide,0,90");
    fConfig->WriteString("gui", "List", "ColumnOrder", "1,x,0,2");
    fConfig->WriteString("gui", "List", "SortDirection", "Sideways");
    THeader header;
    ReadTreeColumns(*fConfig, "gui", "List", *header, "");
    EXPECT_EQ(header->sectionSize(0), 120);
    EXPECT_EQ(header->sectionSize(1), 100) << "a width that is not a number keeps the width";
    EXPECT_TRUE(header->isSectionHidden(2));
    EXPECT_EQ(header->logicalIndex(0), 1);
    EXPECT_EQ(header->logicalIndex(2), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder) << "an unknown direction leaves it";

    // Without a stored direction the default is Descending.
    fConfig->WriteString("gui", "Other", "ColumnWidths", "50");
    ReadTreeColumns(*fConfig, "gui", "Other", *header, "");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    fConfig->WriteString("gui", "Broken", "ColumnOrder", "0,7");
    EXPECT_THROW(ReadTreeColumns(*fConfig, "gui", "Broken", *header, ""), EListError);
}

TEST_F(WindowHelpersTest, WindowPositionRoundTrip) {
    QWidget window;
    window.setGeometry(40, 50, 300, 200);
    WriteWindowPosition(fInstance, "Editor", window);
    EXPECT_EQ(fConfig->ReadInteger("position", "Editor", "Width", 0), 300);
    EXPECT_FALSE(fConfig->ReadOnOff("position", "Editor", "Maximized", true));

    QWidget restored;
    restored.setGeometry(0, 0, 10, 10);
    ReadWindowPosition(fInstance, "Editor", restored, false);
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 300, 200));
    EXPECT_FALSE(restored.isMaximized());

    // Nothing stored: the window keeps its bounds and follows the default.
    QWidget fresh;
    fresh.setGeometry(5, 6, 70, 80);
    ReadWindowPosition(fInstance, "Unknown", fresh, true);
    EXPECT_TRUE(fresh.isMaximized());
    EXPECT_EQ(fresh.normalGeometry(), QRect(5, 6, 70, 80));
}

TEST_F(WindowHelpersTest, GroupCaptionGreysWhenDisabled) {
    QGroupBox group("Options");
    SetGroupEnabled(group, false);
    EXPECT_FALSE(group.isEnabled());
    EXPECT_EQ(group.palette().color(QPalette::Disabled, QPalette::WindowText), QColor(128, 128, 128));
    SetGroupEnabled(group, true);
    EXPECT_TRUE(group.isEnabled());
    EXPECT_EQ(group.palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
}

} // namespace
} // namespace korvandi
