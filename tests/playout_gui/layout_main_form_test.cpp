#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/config/auto_save_mem_ini_file.h"
#include "core/config/configuration.h"
#include "core/contracts/main_window_class.h"
#include "core/object/factory.h"
#include "on_air_fixture.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/gui/cart_wall_form.h"
#include "playout/gui/layout_designer_form.h"
#include "playout/gui/layout_main_form.h"
#include "playout/gui/layout_skin_module.h"
#include "playout/gui/playback_form.h"
#include "playout/playback_engine.h"
#include "support/layout_checks.h"
#include "support/widget_check.h"
#include "support/window_system.h"

namespace korvandi {
namespace {

using test::OnAirFixture;
using test::RunGuiUntilIdle;
using test::TScriptedPrompts;

constexpr const char* kOnePlaylistTwoPlayers = "[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=2\n";

class LayoutMainFormTest : public OnAirFixture {
protected:
    // The window of the mode, shown; the test frees it.
    std::unique_ptr<TLayoutMainForm> ShowForm(bool iDesigner) {
        auto form = std::make_unique<TLayoutMainForm>(fInstance, iDesigner);
        EXPECT_TRUE(test::ShowExposed(*form));
        EXPECT_TRUE(RunGuiUntilIdle());
        return form;
    }
    // Every placed object by its layout section.
    static std::map<std::string, QRect> Placed(TLayoutMainForm& iForm) {
        std::map<std::string, QRect> placed;
        if (iForm.ProgressPanel()) placed["ProgressBar"] = iForm.ProgressPanel()->geometry();
        placed["Toolbar"] = iForm.Toolbar()->geometry();
        for (size_t n = 0; n < iForm.PlaylistForms().size(); ++n) {
            placed["Playlist" + std::to_string(n)] = iForm.PlaylistForms()[n]->geometry();
            for (size_t j = 0; j < iForm.PlayerForms()[n].size(); ++j)
                placed[PlayerSection(static_cast<int>(n), static_cast<int>(j))] =
                    iForm.PlayerForms()[n][j]->geometry();
        }
        if (iForm.CartWallForm()) placed["Cartwall"] = iForm.CartWallForm()->geometry();
        return placed;
    }
    static std::vector<std::string> Listed(TLayoutDesignerForm& iDesigner) {
        std::vector<std::string> names;
        for (int i = 0; i < iDesigner.ObjectList()->count(); ++i)
            names.push_back(iDesigner.ObjectList()->item(i)->text().toStdString());
        return names;
    }
    // A press on handle iNumber of iPosition at its centre, moves to the
    // main window's iTo points, and the release there.
    static void DragHandle(TControlPosition& iPosition, int iNumber, QWidget& iWindow,
                           const std::vector<QPoint>& iTo) {
        TLayoutHandle& handle = *iPosition.Handle(iNumber);
        const QPoint centre(handle.width() / 2, handle.height() / 2);
        const auto send = [&](QEvent::Type iType, const QPoint& iGlobal, Qt::MouseButtons iButtons) {
            QMouseEvent event(iType, handle.mapFromGlobal(iGlobal), iGlobal, Qt::LeftButton, iButtons,
                              Qt::NoModifier);
            QApplication::sendEvent(&handle, &event);
        };
        send(QEvent::MouseButtonPress, handle.mapToGlobal(centre), Qt::LeftButton);
        for (const QPoint& to : iTo)
            send(QEvent::MouseMove, iWindow.mapToGlobal(to), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, iWindow.mapToGlobal(iTo.back()), Qt::NoButton);
    }
};

// Objects without a stored rectangle cascade 20 pixels apart in the order of
// placement, 200 x 100; stored values win, and what is missing, negative
// (for a size), not a number or beyond 32 bits takes the default, while huge
// values are held to the window system's range.
TEST_F(LayoutMainFormTest, ObjectsCascadeInPlacementOrderAndTakeTheirStoredRectangles) {
    const auto cascade = [](int iStep) { return QRect(20 * iStep, 20 * iStep, 200, 100); };
    const struct {
        const char* Name;
        bool ProgressBar;
        const char* Layout;
        std::map<std::string, QRect> Expected;
    } cases[] = {
        {"no progress bar",
         false,
         "",
         {{"Toolbar", cascade(1)},
          {"Playlist0", cascade(2)},
          {"Player0_0", cascade(3)},
          {"Player0_1", cascade(4)},
          {"Cartwall", cascade(5)}}},
        {"the progress bar first",
         true,
         "",
         {{"ProgressBar", cascade(0)},
          {"Toolbar", cascade(2)},
          {"Playlist0", cascade(3)},
          {"Player0_0", cascade(4)},
          {"Player0_1", cascade(5)},
          {"Cartwall", cascade(6)}}},
        {"stored and hostile values",
         false,
         "[Toolbar]\nLeft=5\nTop=6\nWidth=700\nHeight=30\n"
         "[Playlist0]\nLeft=-30\nTop=abc\nWidth=-5\nHeight=99999999999\n"
         "[Player0_1]\nLeft=2000000000\nTop=-2000000000\nWidth=0x20\nHeight=\n"
         "[Cartwall]\nWidth=70000\n",
         {{"Toolbar", {5, 6, 700, 30}},
          {"Playlist0", {-30, 40, 200, 100}},
          {"Player0_0", cascade(3)},
          {"Player0_1", {32767, -32767, 32, 100}},
          {"Cartwall", {100, 100, 32767, 100}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeInstance(kOnePlaylistTwoPlayers);
        fInstance->GetConfig()->WriteOnOff("gui", "ProgressBar", "Enabled", c.ProgressBar);
        fInstance->GetConfig()->WriteOnOff("gui", "Cartwall", "VisibleAtStartup", true);
        WriteConfig("layout.ini", c.Layout);
        {
            const std::unique_ptr<TLayoutMainForm> form = ShowForm(false);
            EXPECT_EQ(Placed(*form), c.Expected);
            EXPECT_EQ(form->LayoutDesignerForm(), nullptr);
            // The browser host that does not exist keeps its step in the cascade.
            EXPECT_EQ(form->PlacementCount(), static_cast<int>(c.Expected.size()) + 1);
            EXPECT_TRUE(form->CartWallForm()->isVisible());
            for (QWidget* window : {form->PlaylistForms()[0], form->CartWallForm()})
                EXPECT_EQ(window->parentWidget(), form.get());
            form->hide();
        }
        ASSERT_TRUE(RunGuiUntilIdle());
        fInstance->Finalize();
        ASSERT_TRUE(RunGuiUntilIdle());
        TInstanceData::Release(std::move(fInstance));
    }
}

// A cart wall in a window of its own takes its layout rectangle in screen
// coordinates over the position the main window restored, and the designer
// does not get it; every other placed object is registered.
TEST_F(LayoutMainFormTest, ACartWallOfItsOwnIsPlacedLastAndNotRegistered) {
    MakeInstance(kOnePlaylistTwoPlayers);
    fInstance->GetConfig()->WriteOnOff("gui", "Cartwall", "OwnWindow", true);
    fInstance->GetConfig()->WriteOnOff("gui", "ProgressBar", "Enabled", true);
    WriteConfig("layout.ini", "[Cartwall]\nLeft=300\nTop=200\nWidth=500\nHeight=400\n");
    WriteConfig("position.ini", "[Cartwall]\nLeft=10\nTop=10\nWidth=100\nHeight=100\n");
    const std::unique_ptr<TLayoutMainForm> form = ShowForm(true);
    ASSERT_TRUE(form->CartWallOwnWindow());
    EXPECT_TRUE(form->CartWallForm()->isWindow());
    EXPECT_EQ(form->CartWallForm()->geometry(), QRect(300, 200, 500, 400));
    EXPECT_EQ(Listed(*form->LayoutDesignerForm()),
              (std::vector<std::string>{"Browser", "Player0_0", "Player0_1", "Playlist0", "ProgressBar", "Toolbar"}));
    form->hide();
    form->CartWallForm()->hide();
}

// Without a layout file (a new data folder) the designer's objects take the
// automatic arrangement: apart from one another, within the window, the
// playlists as wide as their bars, none under the designer where the window
// is wide enough, and following the window's size until the designer moves
// one of them.
TEST_F(LayoutMainFormTest, WithoutALayoutFileTheObjectsAreArrangedApartAndBesideTheDesigner) {
    MakeInstance("[General]\nPlaylistCount=2\n[Playlist0]\nPlayerCount=2\n[Playlist1]\nPlayerCount=1\n");
    fInstance->GetConfig()->WriteOnOff("gui", "ProgressBar", "Enabled", true);
    fInstance->GetConfig()->WriteOnOff("gui", "Cartwall", "VisibleAtStartup", true);
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
    ASSERT_FALSE(std::filesystem::exists(fData.Path() + "config/layout.ini"));
    TScriptedPrompts prompts;
    const std::unique_ptr<TLayoutMainForm> form = ShowForm(true);
    TLayoutDesignerForm& designer = *form->LayoutDesignerForm();
    const auto check = [&](const std::string& iWhen, bool iDesignerApart) {
        SCOPED_TRACE(iWhen);
        std::map<std::string, QRect> placed = Placed(*form);
        placed["Browser"] = form->BrowserHost()->geometry();
        EXPECT_EQ(placed.size(), 9u);
        const QRect client(0, 0, form->width(), form->height() - form->StatusBar()->height());
        const QRect designerArea(form->mapFromGlobal(designer.frameGeometry().topLeft()),
                                 designer.frameGeometry().size());
        for (auto a = placed.begin(); a != placed.end(); ++a) {
            EXPECT_TRUE(client.contains(a->second)) << a->first;
            EXPECT_GT(a->second.height(), 10) << a->first;
            if (iDesignerApart) { EXPECT_FALSE(a->second.intersects(designerArea)) << a->first; }
            for (auto b = std::next(a); b != placed.end(); ++b)
                EXPECT_FALSE(a->second.intersects(b->second)) << a->first << " " << b->first;
        }
        // The playlists share the left area above the cart wall; the wall
        // gives way to them but keeps its carts whole, numbers and all.
        EXPECT_LE(std::abs(placed["Playlist0"].height() - placed["Playlist1"].height()), 1);
        EXPECT_GE(placed["Playlist0"].height() + placed["Playlist1"].height(), placed["Cartwall"].height());
        EXPECT_EQ(test::CartFaults(*qobject_cast<TCartWallForm*>(form->CartWallForm())), std::vector<std::string>{});
        // The playlists keep the width their bars need.
        for (QWidget* window : form->PlaylistForms())
            EXPECT_GE(window->width(), qobject_cast<TPlaybackForm*>(window)->FullControlBarWidth());
        EXPECT_EQ(placed["Toolbar"].topLeft(), QPoint(0, 0));
        return placed;
    };
    // The window's own size (it opens maximized where a window manager does that).
    form->showNormal();
    form->resize(992, 681);
    ASSERT_TRUE(test::SyncWithWindowSystem());
    RunGuiUntilIdle();
    check("at the default size", false);
    test::SaveScreenshot(*form, "designer_new_data_folder");
    if (const std::string folder = test::ScreenshotFolder(); !folder.empty() && form->screen()) {
        EXPECT_TRUE(form->screen()->grabWindow(0).save(QString::fromStdString(folder + "/designer_screen_default.png")));
    }
    // Wide enough for the playlists beside the designer: its corner stays free.
    form->resize(1500, 760);
    ASSERT_TRUE(test::SyncWithWindowSystem());
    RunGuiUntilIdle();
    const std::map<std::string, QRect> wide = check("wider", true);
    EXPECT_EQ(wide.at("Browser").right(), 1499);
    test::SaveScreenshot(*form, "designer_new_data_folder_wide");
    // The whole screen, with the designer where it stands.
    if (const std::string folder = test::ScreenshotFolder(); !folder.empty() && form->screen()) {
        EXPECT_TRUE(form->screen()->grabWindow(0).save(QString::fromStdString(folder + "/designer_screen.png")));
    }

    // Once the designer moved an object, the window's size no longer moves them.
    designer.ObjectList()->setCurrentRow(0);
    designer.LeftBox()->setValue(designer.LeftBox()->value() + 5);
    ASSERT_TRUE(designer.Modified());
    const std::map<std::string, QRect> moved = Placed(*form);
    form->resize(1000, 700);
    ASSERT_TRUE(test::SyncWithWindowSystem());
    RunGuiUntilIdle();
    EXPECT_EQ(Placed(*form), moved);
    form->hide();
}

// On a new data folder the designer arranges a wall of three rows of carts
// over the playlist at the window's own size: the playlist keeps its least
// rows, the wall shows its first row of carts whole with their numbers and
// scrolls the others, as the automatic window does.
TEST_F(LayoutMainFormTest, TheAutomaticLayoutKeepsTheCartNumbersAndThePlaylistRows) {
    MakeInstance("[General]\nPlaylistCount=1\n[Cartwall]\nPlayerCountX=3\nPlayerCountY=3\n");
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
    TScriptedPrompts prompts;
    const std::unique_ptr<TLayoutMainForm> form = ShowForm(true);
    {
        IPlaybackControl& control = *form->Engine()->GetPlaybackControl(0);
        TUpdateBracket bracket(control);
        for (int i = 0; i < 20; ++i) {
            TRef<IFilePlaylistItem> item =
                fInstance->GetFactory()->CreateFilePlaylistItem("/music/" + std::to_string(i) + ".mp3", {});
            item->SetDuration(60);
            control.Add(item);
        }
    }
    form->showNormal();
    form->resize(992, 681);
    ASSERT_TRUE(test::SyncWithWindowSystem());
    ASSERT_TRUE(RunGuiUntilIdle());
    auto& wall = *qobject_cast<TCartWallForm*>(form->CartWallForm());
    auto& playlist = *qobject_cast<TPlaybackForm*>(form->PlaylistForms()[0]);
    EXPECT_GE(wall.height(), wall.MinimumHeight());
    EXPECT_LT(wall.height(), wall.CompactHeight());
    EXPECT_EQ(test::CartFaults(wall), std::vector<std::string>{});
    EXPECT_GE(test::WholeRows(playlist.View()), kPlaylistRowsLeast);
    EXPECT_LE(playlist.geometry().bottom(), wall.geometry().top());
    test::SaveScreenshot(*form, "designer_three_row_wall");
    form->hide();
}

// The layout module enters both modes; each runs the on-air start with the
// layout window, the designer's beside it in its mode only.
TEST_F(LayoutMainFormTest, TheLayoutModesRunTheLayoutWindow) {
    for (const char* mode : {"layout", "designer"}) {
        SCOPED_TRACE(mode);
        MakeInstance(kOnePlaylistTwoPlayers);
        fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
        TRef<IMainWindowClass> kind;
        std::vector<std::string> kinds;
        for (const TRef<IFactoryClass>& c : fInstance->GetFactory()->GetClasses(kMainWindowClassCategory)) {
            kinds.push_back(c->GetClassID());
            if (c->GetClassID() == mode) kind = Supports<IMainWindowClass>(c);
        }
        EXPECT_EQ(kinds, (std::vector<std::string>{"playout", "layout", "designer"}));
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->GetClassDescription(), "Main window");
        bool ran = false;
        QTimer script;
        script.setInterval(0);
        QObject::connect(&script, &QTimer::timeout, [&] {
            TLayoutMainForm* form = nullptr;
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* main = qobject_cast<TLayoutMainForm*>(window); main && main->isVisible())
                    form = main;
            if (!form) return;
            script.stop();
            ASSERT_TRUE(RunGuiUntilIdle());
            ran = true;
            EXPECT_EQ(form->Designer(), std::string(mode) == "designer");
            if (form->Designer()) {
                ASSERT_NE(form->LayoutDesignerForm(), nullptr);
                EXPECT_TRUE(form->LayoutDesignerForm()->isVisible());
                EXPECT_EQ(form->LayoutDesignerForm()->windowTitle().toStdString(), "Layout Designer");
                test::SaveScreenshot(*form, "layout_designer_main_window");
                test::SaveScreenshot(*form->LayoutDesignerForm(), "layout_designer");
            }
            form->close();
        });
        script.start();
        kind->Run(fInstance);
        ASSERT_TRUE(ran);
        ASSERT_TRUE(RunGuiUntilIdle());
        fInstance->Finalize();
        ASSERT_TRUE(RunGuiUntilIdle());
        TInstanceData::Release(std::move(fInstance));
    }
}

// The skin's background fills the window behind every part; a picture that
// cannot be loaded is reported and the window goes on without it.
TEST_F(LayoutMainFormTest, TheSkinBackgroundOrItsError) {
    MakeInstance(kOnePlaylistTwoPlayers);
    WriteConfig("layout.ini", "");
    const std::string picture = fData.Path() + "back.png";
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
    fInstance->GetConfig()->WriteString("skin", "MainWindow", "Background", picture);
    {
        const std::unique_ptr<TLayoutMainForm> form = ShowForm(false);
        ASSERT_NE(form->BackgroundImage(), nullptr);
        EXPECT_EQ(form->BackgroundImage()->pixmap().size(), QSize(40, 30));
        EXPECT_EQ(form->children().indexOf(form->BackgroundImage()), 0);
        EXPECT_EQ(form->BackgroundImage()->geometry().bottom() + 1, form->StatusBar()->geometry().top());
        form->hide();
    }
    // A named pipe nobody writes would hold the window's start for good.
    const std::string pipe = fData.Path() + "pipe.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& file : {fData.Path() + "missing.png", pipe}) {
        fInstance->GetConfig()->WriteString("skin", "MainWindow", "Background", file);
        TScriptedPrompts prompts;
        prompts.MessageAnswers = {0};
        const std::unique_ptr<TLayoutMainForm> form = ShowForm(false);
        EXPECT_EQ(form->BackgroundImage(), nullptr);
        ASSERT_EQ(prompts.Messages.size(), 1u);
        EXPECT_EQ(prompts.Messages[0].Text.rfind("Error loading skin: ", 0), 0u) << prompts.Messages[0].Text;
        if (file == pipe) {
            EXPECT_EQ(prompts.Messages[0].Text,
                      "Error loading skin: Cannot open file \"" + pipe + "\". Not a regular file");
        }
        EXPECT_EQ(Placed(*form)["Playlist0"], QRect(60, 60, 200, 100));
        form->hide();
    }
}

// The designer lists its objects by name and follows the preference for the
// handles; dragging handle 4 moves the right and bottom edges to the cursor
// and the handles with them, the middle handle moves the whole object;
// closing asks to save, Cancel keeps the window, Yes writes layout.ini.
TEST_F(LayoutMainFormTest, DesignerDragsHandlesAndSavesOnClose) {
    MakeInstance(kOnePlaylistTwoPlayers);
    fInstance->GetConfig()->WriteOnOff("gui", "ProgressBar", "Enabled", false);
    fInstance->GetConfig()->WriteOnOff("gui", "MainWindow", "SaveConfirmation", false);
    fInstance->GetConfig()->WriteOnOff("preferences", "LayoutDesigner", "MouseResizing", false);
    WriteConfig("layout.ini", "[Playlist0]\nLeft=100\nTop=50\nWidth=300\nHeight=200\n");
    TScriptedPrompts prompts;
    auto form = ShowForm(true);
    TLayoutDesignerForm& designer = *form->LayoutDesignerForm();
    EXPECT_EQ(Listed(designer),
              (std::vector<std::string>{"Browser", "Cartwall", "Player0_0", "Player0_1", "Playlist0", "Toolbar"}));
    TControlPosition& playlist = *designer.FindPosition("Playlist0");
    EXPECT_EQ(playlist.Control(), form->PlaylistForms()[0]);
    EXPECT_FALSE(playlist.Handle(0)->isVisible());
    designer.ResizingBox()->setChecked(true);
    for (const auto& position : designer.Positions())
        for (int i = 0; i < kHandleCount; ++i)
            EXPECT_TRUE(position->Handle(i)->isVisible()) << position->Name() << " " << i;
    EXPECT_EQ(playlist.Handle(4)->geometry(), QRect(398, 248, 5, 5));
    EXPECT_EQ(playlist.Handle(8)->geometry(), QRect(246, 146, 8, 8));

    DragHandle(playlist, 4, *form, {{420, 300}, {450, 320}});
    EXPECT_EQ(form->PlaylistForms()[0]->geometry(), QRect(100, 50, 350, 270));
    const QRect handles[kHandleCount] = {{98, 48, 5, 5},   {273, 48, 5, 5},  {448, 48, 5, 5},
                                         {448, 183, 5, 5}, {448, 318, 5, 5}, {273, 318, 5, 5},
                                         {98, 318, 5, 5},  {98, 183, 5, 5},  {271, 181, 8, 8}};
    for (int i = 0; i < kHandleCount; ++i)
        EXPECT_EQ(playlist.Handle(i)->geometry(), handles[i]) << i;
    EXPECT_FALSE(playlist.Handle(4)->Dragging());
    // Pressing the handle selected the object: its row, its values, red handles.
    EXPECT_TRUE(designer.Modified());
    EXPECT_EQ(designer.ObjectList()->currentItem()->text().toStdString(), "Playlist0");
    EXPECT_EQ(designer.WidthBox()->value(), 350);
    EXPECT_EQ(designer.HeightBox()->value(), 270);
    EXPECT_EQ(playlist.Handle(0)->palette().color(QPalette::Window), QColor(Qt::red));
    EXPECT_EQ(designer.FindPosition("Toolbar")->Handle(0)->palette().color(QPalette::Window),
              QColor(Qt::black));

    // The middle handle moves by the cursor's way, wherever it was pressed.
    DragHandle(playlist, 8, *form, {{275 + 10, 185 - 5}});
    EXPECT_EQ(form->PlaylistForms()[0]->geometry(), QRect(110, 45, 350, 270));
    // A typed value goes to the selected object.
    designer.LeftBox()->setValue(12);
    EXPECT_EQ(form->PlaylistForms()[0]->geometry(), QRect(12, 45, 350, 270));
    EXPECT_EQ(playlist.Handle(0)->geometry().topLeft(), QPoint(10, 43));

    prompts.MessageAnswers = {2};
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(prompts.Messages.size(), 1u);
    EXPECT_EQ(prompts.Messages[0].Text, "Do you want to save the layout into layout.ini?");
    EXPECT_EQ(prompts.Messages[0].Buttons, (std::vector<std::string>{"Yes", "No", "Cancel"}));
    prompts.MessageAnswers = {0};
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(designer.Modified());
    const TAutoSaveMemIniFile saved(fData.Path() + "config/layout.ini");
    EXPECT_EQ(saved.ReadSectionValues("Playlist0"),
              (std::vector<std::string>{"Left=12", "Top=45", "Width=350", "Height=270"}));
    EXPECT_EQ(saved.ReadString("Toolbar", "Left", ""), "20");
    form.reset();
    ASSERT_TRUE(RunGuiUntilIdle());
    EXPECT_TRUE(fInstance->GetConfig()->ReadOnOff("preferences", "LayoutDesigner", "MouseResizing", false));
}

// Export writes every object's section into the file and keeps the rest of
// it; import takes back what the file holds for the registered objects and
// keeps the control's own value for a key that is missing or unusable.
// Discard reads layout.ini again; "Automatic layout" deletes it, and a later
// save writes a new one.
TEST_F(LayoutMainFormTest, DesignerExportsImportsDiscardsAndDeletesTheLayout) {
    MakeInstance("[General]\nPlaylistCount=1\n[Playlist0]\nPlayerCount=1\n");
    fInstance->GetConfig()->WriteOnOff("gui", "ProgressBar", "Enabled", false);
    WriteConfig("layout.ini", "[Toolbar]\nLeft=0\nTop=0\nWidth=600\nHeight=28\n");
    TScriptedPrompts prompts;
    const std::unique_ptr<TLayoutMainForm> form = ShowForm(true);
    TLayoutDesignerForm& designer = *form->LayoutDesignerForm();
    QWidget& playlist = *form->PlaylistForms()[0];
    QWidget& player = *form->PlayerForms()[0][0];
    playlist.setGeometry(10, 40, 500, 300);

    const std::string exported = fData.WriteFile("exported.ini", "[Other]\nKey=1\n[Playlist0]\nColour=red\n");
    prompts.SaveAnswers = {exported};
    designer.ExportButton()->click();
    ASSERT_EQ(prompts.FileRequests.size(), 1u);
    EXPECT_EQ(prompts.FileRequests[0].Title, "Export Layout");
    EXPECT_EQ(prompts.FileRequests[0].Filter, "Configuration files (*.ini)|*.ini");
    const TAutoSaveMemIniFile file(exported);
    EXPECT_EQ(file.ReadString("Other", "Key", ""), "1");
    EXPECT_EQ(file.ReadSectionValues("Playlist0"),
              (std::vector<std::string>{"Colour=red", "Left=10", "Top=40", "Width=500", "Height=300"}));
    EXPECT_EQ(file.ReadSectionValues("Player0_0"),
              (std::vector<std::string>{"Left=60", "Top=60", "Width=200", "Height=100"}));
    EXPECT_FALSE(designer.Modified());

    // Back from the file after the objects moved; hostile values keep the
    // control's own, an unknown section changes nothing.
    playlist.setGeometry(0, 0, 50, 50);
    player.setGeometry(1, 2, 30, 40);
    const std::string hostile = fData.WriteFile(
        "hostile.ini", "[Player0_0]\nLeft=-7\nTop=x\nWidth=-1\nHeight=99999999999\n[Nothing]\nLeft=5\n");
    for (const std::string& name : {exported, hostile}) {
        prompts.OpenAnswers = {{name}};
        designer.ImportButton()->click();
    }
    EXPECT_EQ(prompts.FileRequests.back().Title, "Import Layout");
    EXPECT_EQ(playlist.geometry(), QRect(10, 40, 500, 300));
    EXPECT_EQ(player.geometry(), QRect(-7, 60, 200, 100));
    EXPECT_TRUE(designer.Modified());
    EXPECT_EQ(designer.FindPosition("Player0_0")->Handle(0)->geometry().topLeft(), QPoint(-9, 58));

    // An import that cannot be read is an error for the user; nothing moves.
    const std::string folder = fData.Path() + "folder.ini";
    std::filesystem::create_directory(folder);
    prompts.OpenAnswers = {{folder}};
    prompts.MessageAnswers = {0};
    designer.ImportButton()->click();
    ASSERT_FALSE(prompts.Messages.empty());
    EXPECT_NE(prompts.Messages.back().Text.find(folder), std::string::npos) << prompts.Messages.back().Text;
    EXPECT_EQ(playlist.geometry(), QRect(10, 40, 500, 300));

    // Discard: what layout.ini holds, the control's own value for the rest.
    prompts.MessageAnswers = {0};
    designer.DiscardButton()->click();
    EXPECT_EQ(prompts.Messages.back().Buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(form->Toolbar()->geometry(), QRect(0, 0, 600, 28));
    EXPECT_EQ(playlist.geometry(), QRect(10, 40, 500, 300));
    EXPECT_FALSE(designer.Modified());

    const std::string layoutFile = fData.Path() + "config/layout.ini";
    ASSERT_TRUE(std::filesystem::exists(layoutFile));
    prompts.MessageAnswers = {0, 0};
    designer.AutoLayoutButton()->click();
    EXPECT_EQ(prompts.Messages.back().Text,
              "Layout file has been deleted. Restart Korvandi to enable automatic layout.");
    EXPECT_FALSE(std::filesystem::exists(layoutFile));
    EXPECT_FALSE(fInstance->GetConfig()->ConfigExists("layout"));
    prompts.MessageAnswers = {0};
    designer.SaveButton()->click();
    EXPECT_EQ(prompts.Messages.back().Buttons, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_EQ(TAutoSaveMemIniFile(layoutFile).ReadString("Playlist0", "Width", ""), "500");
    form->hide();
}

} // namespace
} // namespace korvandi
