#pragma once

// The program's instance over a fresh data folder, on the virtual clock and
// the Qt main-thread loop (installed before the instance, so every window
// queue is served by Qt), for the on-air windows' tests.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "core/instance/korvandi_instance.h"
#include "core/instance/logger.h"
#include "gui/qt_main_thread.h"
#include "platform/clock.h"
#include "playout/gui/auto_main_form.h"
#include "playout/gui/playout_main_window_class.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"

namespace korvandi::test {

class OnAirFixture : public testing::Test {
protected:
    OnAirFixture() { std::filesystem::create_directory(fData.Path() + "config"); }
    ~OnAirFixture() override {
        if (fInstance) {
            fInstance->Finalize();
            RunGuiUntilIdle();
            TInstanceData::Release(std::move(fInstance));
        }
    }

    // Writes the main configuration file, then makes the instance.
    void MakeInstance(const std::string& iMainConfig = "") {
        if (!iMainConfig.empty()) fData.WriteFile("config/Korvandi.ini", iMainConfig);
        fInstance = TKorvandiInstance::Create(fData.Path());
        fInstance->Initialize();
    }
    void WriteConfig(const std::string& iFile, const std::string& iText) {
        fData.WriteFile("config/" + iFile, iText);
    }
    // iFrames of silence at 8 kHz, mono, as a WAVE file in the data folder.
    std::string SilentWave(const std::string& iName, size_t iFrames) {
        const std::string path = fData.Path() + iName;
        TWaveWriter writer(path, {8000, 1}, TWaveSampleFormat::Int16);
        const std::vector<float> silence(iFrames);
        writer.Write(silence.data(), static_cast<int>(iFrames));
        writer.Close();
        return path;
    }

    TVirtualClock fClock{1000, 46368.375}; // 2026-12-12 09:00
    TScopedClock fScopedClock{fClock};
    std::unique_ptr<TQtMainThreadLoopGuard> fLoop = InstallQtMainThreadLoop();
    TTempFolder fData;
    TRef<TKorvandiInstance> fInstance;
};

// The on-air main window once the program's start has shown it; none before.
inline TAutoMainForm* VisibleMainForm() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<TAutoMainForm*>(window); main && main->isVisible()) return main;
    return nullptr;
}

// The button of a toolbar entry of the on-air window, on whichever toolbar
// holds it; none when no toolbar shows the entry.
inline QToolButton* ToolbarButton(TAutoMainForm& iForm, const char* iEntry) {
    for (QToolBar* toolbar : iForm.findChildren<QToolBar*>())
        if (auto* button = qobject_cast<QToolButton*>(toolbar->widgetForAction(iForm.Command(iEntry))))
            return button;
    return nullptr;
}

// Runs the program's start (the "playout" main window kind) on the instance
// and iChecks once it has shown the main window and gone idle; the window
// closes after them however they end. False when the checks never ran.
inline bool RunWithMainWindow(const TRef<IInstanceData>& iInstance, const std::function<void(TAutoMainForm&)>& iChecks) {
    TPlayoutMainWindowClass kind;
    bool ran = false;
    QTimer script;
    script.setInterval(0);
    QObject::connect(&script, &QTimer::timeout, [&] {
        TAutoMainForm* form = VisibleMainForm();
        if (!form) return;
        script.stop();
        const std::unique_ptr<TAutoMainForm, void (*)(TAutoMainForm*)> closer(
            form, [](TAutoMainForm* iForm) { iForm->close(); });
        if (!RunGuiUntilIdle()) return;
        ran = true;
        iChecks(*form);
    });
    script.start();
    kind.Run(iInstance);
    return ran;
}

} // namespace korvandi::test
