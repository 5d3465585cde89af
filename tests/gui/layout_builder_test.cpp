/*
 * Checks where a layout described in XML puts named controls inside a window of known size. Build
 * parses the text, lets the builder place the controls, then shows the window and activates its
 * layout so that the rectangles can be read at once. Controls start in a separate holder, so a
 * test can also see which ones were moved into the window or a container panel. The expected
 * rectangles follow from the window's 200 × 100 pixels and the sizes and margins in the XML.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include "core/base/xml_document.h"
#include "gui/layout_builder.h"

using namespace korvandi;

namespace {

// A window of 200 × 100 pixels and the named controls a layout may place.
class LayoutBuilder : public testing::Test {
protected:
    LayoutBuilder() { fWindow.resize(200, 100); }

    QWidget* Control(const std::string& iName) {
        auto* control = new QWidget(&fHolder);
        control->setObjectName(QString::fromStdString(iName));
        // An unusual start rectangle: where an attribute is missing or invalid, these values must
        // still be there.
        control->setGeometry(1, 2, 3, 4);
        fControls.emplace_back(iName, control);
        return control;
    }

    void Build(const std::string& iXML, std::vector<QWidget*>* oPanels = nullptr) {
        const TRef<IXMLDocument> document = LoadXMLFromString(iXML);
        BuildLayoutContainer(&fWindow, fControls, document->GetDocumentElement()->GetChildNodes(), oPanels);
        fWindow.show();
        // Forces the layout pass now, as no event loop runs here.
        if (fWindow.layout()) fWindow.layout()->activate();
    }

    QWidget fHolder;
    QWidget fWindow;
    TLayoutControls fControls;
};

TEST_F(LayoutBuilder, AlignsGroupsInDocumentOrder) {
    for (const char* name :
         {"a", "b", "c", "d", "top1", "top2", "bottom1", "bottom2", "client", "free", "spare"})
        Control(name);
    // Top and bottom controls take the full width first: 15 + 5 above and 7 + 3 below leave 70
    // pixels from y = 20. The left group then takes 30 + 40 and the right group 20 + 10, so the
    // client gets x = 70 to 170. "B" finds the control "b" because case does not count, "unknown"
    // takes no space, "Fill" works like "Client", and with "Middle" the control takes its own
    // rectangle.
    Build(R"(<Layout>
        <Object Name="a" Align="Left" Width="30"/>
        <Object Name="B" Align="Left" Width="40"/>
        <Object Name="unknown" Align="Left" Width="50"/>
        <Object Name="c" Align="Right" Width="20"/>
        <Object Name="d" Align="Right" Width="10"/>
        <Object Name="top1" Align="Top" Height="15"/>
        <Object Name="top2" Align="Top" Height="5"/>
        <Object Name="bottom1" Align="Bottom" Height="7"/>
        <Object Name="bottom2" Align="Bottom" Height="3"/>
        <Object Name="client" Align="Fill"/>
        <Object Name="free" Align="Middle" Left="5" Top="6" Width="7" Height="8"/>
        <Other Name="spare" Align="Client"/>
        text between
    </Layout>)");
    const std::vector<std::pair<std::string, QRect>> expected = {
        {"top1", QRect(0, 0, 200, 15)},    {"top2", QRect(0, 15, 200, 5)}, {"bottom1", QRect(0, 90, 200, 7)},
        {"bottom2", QRect(0, 97, 200, 3)}, {"a", QRect(0, 20, 30, 70)},    {"b", QRect(30, 20, 40, 70)},
        {"c", QRect(170, 20, 20, 70)},     {"d", QRect(190, 20, 10, 70)},  {"client", QRect(70, 20, 100, 70)},
        {"free", QRect(5, 6, 7, 8)},
    };
    for (const auto& [name, rect] : expected) {
        QWidget* control = fWindow.findChild<QWidget*>(QString::fromStdString(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(control->geometry(), rect) << name;
        EXPECT_TRUE(control->isVisible()) << name;
    }
    // The skipped element leaves its control where it was.
    EXPECT_EQ(fHolder.findChild<QWidget*>("spare")->parentWidget(), &fHolder);
}

// A bottom control whose height is fixed after it was added (a cart wall sized
// to its carts) takes that height, and the client gets the rest: no gap
// stays around the control.
TEST_F(LayoutBuilder, AHeightFixedLaterIsTheHeightTheControlTakes) {
    auto* client = new QWidget(&fWindow);
    auto* bottom = new QWidget(&fWindow);
    bottom->resize(200, 60);
    auto* layout = new TAlignLayout(&fWindow);
    layout->AddControl(client, TLayoutAlign::Client, {}, false);
    layout->AddControl(bottom, TLayoutAlign::Bottom, {}, false);
    bottom->setFixedHeight(25);
    fWindow.show();
    layout->activate();
    EXPECT_EQ(bottom->geometry(), QRect(0, 75, 200, 25));
    EXPECT_EQ(client->geometry(), QRect(0, 0, 200, 75));
}

TEST_F(LayoutBuilder, ContainersNestAndKeepMargins) {
    Control("title");
    Control("list");
    Control("side");
    std::vector<QWidget*> panels;
    // The panel starts at x = 5 and loses 2 pixels above and below: 100 - 4 = 96. Inside, title
    // takes 1 + 10 + 1, so list begins at 12 and keeps 84. The panel ends at 5 + 60 + 2 = 67 with
    // its margin, so side, with a margin of 4, begins at 71 and is 200 - 71 - 4 = 125 wide.
    Build(R"(<Layout>
        <Container Align="Left" Width="60" Margin="2" MarginLeft="5">
            <Object Name="title" Align="Top" Height="10" Margin="1"/>
            <Object Name="list" Align="Client"/>
        </Container>
        <Object Name="side" Align="Client" Margin="4" MarginTop="0"/>
    </Layout>)",
          &panels);
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0]->parentWidget(), &fWindow);
    EXPECT_EQ(panels[0]->geometry(), QRect(5, 2, 60, 96));
    EXPECT_EQ(fWindow.findChild<QWidget*>("title")->parentWidget(), panels[0]);
    EXPECT_EQ(fWindow.findChild<QWidget*>("title")->geometry(), QRect(1, 1, 58, 10));
    EXPECT_EQ(fWindow.findChild<QWidget*>("list")->geometry(), QRect(0, 12, 60, 84));
    EXPECT_EQ(fWindow.findChild<QWidget*>("side")->geometry(), QRect(71, 0, 125, 96));
}

TEST_F(LayoutBuilder, InvalidNumbersKeepTheCurrentValues) {
    struct TCase {
        const char* Attributes;
        QRect Geometry;
    };
    // A number may have spaces around it and a plus sign. Text, fractions, hexadecimal, trailing
    // letters, overflow, negative sizes and a height of 40000 are rejected, and the value set by
    // Control stays. A negative position and a width of 0 are valid. Each attribute is judged
    // alone: in the last row Left changes while Top does not.
    const std::vector<TCase> cases = {
        {R"(Left="10" Top=" 20 " Width="+30" Height="40")", QRect(10, 20, 30, 40)},
        {R"(Left="abc" Top="" Width="12.5" Height="0x10")", QRect(1, 2, 3, 4)},
        {R"(Left="99999999999" Top="-99999999999" Width="-5" Height="40000")", QRect(1, 2, 3, 4)},
        {R"(Left="-7" Top="5x" Width="0" Height=" ")", QRect(-7, 2, 0, 4)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Attributes);
        fControls.clear();
        QWidget* control = Control("x");
        Build(std::string("<Layout><Object Name=\"x\" ") + c.Attributes + "/></Layout>");
        EXPECT_EQ(control->geometry(), c.Geometry);
    }
    // Invalid margins fall back to "Margin", then to the margins before.
    fControls.clear();
    QWidget* control = Control("y");
    Build(
        R"(<Layout><Object Name="y" Align="Top" Height="10" Margin="3" MarginTop="-1" MarginLeft="x"/></Layout>)");
    EXPECT_EQ(control->geometry(), QRect(3, 3, 194, 10));
    // The same control is laid out again: "-3" is invalid, so the margin of 3 from the first build
    // stays, and the right side becomes 9: 200 - 3 - 9 = 188.
    Build(R"(<Layout><Object Name="y" Align="Top" Height="10" Margin="-3" MarginRight="9"/></Layout>)");
    EXPECT_EQ(control->geometry(), QRect(3, 3, 188, 10));
}

TEST_F(LayoutBuilder, LabelsSizeThemselvesWithoutWidthAndHeight) {
    auto* sized = new QLabel("A longer caption than three pixels", &fHolder);
    auto* fixed = new QLabel("Fixed", &fHolder);
    fControls = {{"sized", sized}, {"fixed", fixed}};
    Build(
        R"(<Layout><Object Name="sized" Left="0" Top="0"/><Object Name="fixed" Top="30" Width="25"/></Layout>)");
    EXPECT_EQ(sized->size(), sized->sizeHint());
    EXPECT_EQ(fixed->width(), 25);
}

TEST_F(LayoutBuilder, RefusesAbsurdNestingAndSelfHolding) {
    const auto nested = [](int iDepth) {
        std::string xml = "<Layout>";
        for (int i = 0; i < iDepth; ++i)
            xml += "<Container>";
        for (int i = 0; i < iDepth; ++i)
            xml += "</Container>";
        return xml + "</Layout>";
    };
    std::vector<QWidget*> panels;
    // The limit itself is still allowed and gives one panel per container; one level more must
    // throw.
    Build(nested(kMaxLayoutDepth), &panels);
    EXPECT_EQ(panels.size(), static_cast<size_t>(kMaxLayoutDepth));
    EXPECT_THROW(Build(nested(kMaxLayoutDepth + 1)), ELayoutError);
    EXPECT_THROW(Build(nested(5000)), EXMLError); // the document loader's own limit

    // A control cannot be placed on itself or inside itself.
    fControls = {{"window", &fWindow}};
    // Either placement would make the window its own ancestor, so both are skipped and it stays
    // without a parent.
    Build(
        R"(<Layout><Object Name="window" Align="Client"/><Container><Object Name="window"/></Container></Layout>)");
    EXPECT_EQ(fWindow.parentWidget(), nullptr);
}

} // namespace
