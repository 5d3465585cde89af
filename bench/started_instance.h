#pragma once

// A started instance of the program for the window benchmarks: the offscreen
// application and the main-thread loop on it, a data folder (optionally with
// a given Korvandi.ini), the instance initialised; on the way out it lets
// every thread settle, finalises the instance and releases it. A benchmark's
// rig derives from it and frees its window in its own destructor, before
// the instance goes.

#include <QApplication>
#include <QCoreApplication>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/base/main_thread.h"
#include "core/instance/korvandi_instance.h"
#include "gui/qt_main_thread.h"
#include "gui_application.h"
#include "platform/thread_registry.h"
#include "support/temp_folder.h"

namespace korvandi::bench {

struct TStartedInstance {
    explicit TStartedInstance(const std::string& iConfig = {}) {
        std::filesystem::create_directory(folder.Path() + "config");
        if (!iConfig.empty()) folder.WriteFile("config/Korvandi.ini", iConfig);
        instance = TKorvandiInstance::Create(folder.Path());
        instance->Initialize();
    }
    virtual ~TStartedInstance() {
        Settle();
        instance->Finalize();
        Settle();
        TInstanceData::Release(std::move(instance));
    }
    void Settle() {
        do
            WaitUntilAllThreadsWait(std::chrono::seconds(10));
        while (ProcessMainThreadMessages() > 0);
        QCoreApplication::processEvents();
    }

    // The application before the loop that runs on it.
    QApplication& application = GuiApplication();
    std::unique_ptr<TQtMainThreadLoopGuard> loop = InstallQtMainThreadLoop();
    test::TTempFolder folder;
    TRef<TKorvandiInstance> instance;
};

} // namespace korvandi::bench
