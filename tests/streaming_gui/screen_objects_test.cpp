#include <gtest/gtest.h>

#include "playout/gui/auto_main_form.h"
#include "playout/gui/tool_window.h"
#include "playout_gui/on_air_fixture.h"

namespace korvandi {
namespace {

using ScreenObjectsTest = test::OnAirFixture;

// The configured screen objects (here the streaming status window of the
// program's streaming windows) are made with the main window, placed on its
// right side from the last to the first, each at its default height plus the
// margins, and go with it.
TEST_F(ScreenObjectsTest, TheMainWindowPlacesTheConfiguredScreenObjectsFromTheLast) {
    WriteConfig("screenobjects.ini", "[ScreenObject0]\nType=BassStreamingStatus\nAlign=Bottom\n"
                                     "[ScreenObject1]\nType=BassStreamingStatus\nAlign=Top\n");
    MakeInstance();
    QPointer<QWidget> first, second;
    {
        TAutoMainForm form(fInstance);
        form.show();
        ASSERT_TRUE(test::RunGuiUntilIdle());
        const TRef<TToolWindowList> list = form.ScreenObjects();
        ASSERT_EQ(list->GetCount(), 2);
        for (int i = 0; i < 2; ++i) {
            TBaseToolWindowForm* window = list->GetToolWindow(i);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->parentWidget(), form.RightPanel()) << i;
            EXPECT_TRUE(window->GetPlaced()) << i;
            EXPECT_TRUE(window->isVisible()) << i;
            EXPECT_EQ(window->height(), window->GetDefaultHeight() + 6) << i;
        }
        first = list->GetToolWindow(0);
        second = list->GetToolWindow(1);
        EXPECT_EQ(list->GetToolWindow(0)->GetAlign(), TToolWindowAlign::Bottom);
        // The bottom one stands below the top one.
        EXPECT_GT(first->y(), second->y());
        form.hide();
    }
    ASSERT_TRUE(test::RunGuiUntilIdle());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

} // namespace
} // namespace korvandi
