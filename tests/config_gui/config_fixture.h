#pragma once

// The program's instance over a fresh data folder, on the virtual clock and
// the Qt main-thread loop, with the configuration window on it; the INI files
// the window saved, read back section by section.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "config_gui/config_form.h"
#include "core/instance/korvandi_instance.h"
#include "gui/qt_main_thread.h"
#include "platform/clock.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"

namespace korvandi::test {

using TIniSection = std::map<std::string, std::string>;
using TIniFile = std::map<std::string, TIniSection>;

// Keys and raw values of an INI file.
inline TIniFile ParseIni(const std::string& iText) {
    TIniFile file;
    std::istringstream in(iText);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            file[section];
            continue;
        }
        const size_t equals = line.find('=');
        if (equals != std::string::npos) file[section][line.substr(0, equals)] = line.substr(equals + 1);
    }
    return file;
}

// One on/off key per name, "on" for those in iOn, behind iPrefix and iSuffix.
inline TIniSection OnOff(std::initializer_list<const char*> iAll, const std::set<std::string>& iOn,
                         const std::string& iPrefix = "", const std::string& iSuffix = "") {
    TIniSection keys;
    for (const char* name : iAll)
        keys[iPrefix + name + iSuffix] = iOn.contains(name) ? "on" : "off";
    return keys;
}

inline TIniSection Merge(std::initializer_list<TIniSection> iParts) {
    TIniSection all;
    for (const TIniSection& part : iParts)
        all.insert(part.begin(), part.end());
    return all;
}

class ConfigFormFixture : public testing::Test {
protected:
    ConfigFormFixture() { std::filesystem::create_directory(fData.Path() + "config"); }
    ~ConfigFormFixture() override {
        CloseForm();
        ReleaseInstance();
    }

    void WriteConfig(const std::string& iFile, const std::string& iText) {
        fData.WriteFile("config/" + iFile, iText);
    }
    TRef<TKorvandiInstance> MakeInstance() {
        TRef<TKorvandiInstance> instance = TKorvandiInstance::Create(fData.Path());
        instance->Initialize();
        return instance;
    }
    TConfigForm& OpenForm() {
        if (!fInstance) fInstance = MakeInstance();
        fForm.reset(new TConfigForm(fInstance));
        return *fForm;
    }
    void CloseForm() {
        fForm.reset();
        RunGuiUntilIdle();
    }
    // Ends the instance, which writes the configuration store's files.
    void ReleaseInstance() {
        if (!fInstance) return;
        fInstance->Finalize();
        RunGuiUntilIdle();
        TInstanceData::Release(std::move(fInstance));
    }
    // The file as it stands once the window is gone and the instance released.
    TIniFile SavedFile(const std::string& iFile) {
        CloseForm();
        ReleaseInstance();
        return ParseIni(fData.Read("config/" + iFile));
    }

    TVirtualClock fClock{1000, 46368.375}; // 2026-12-12 09:00
    TScopedClock fScopedClock{fClock};
    std::unique_ptr<TQtMainThreadLoopGuard> fLoop = InstallQtMainThreadLoop();
    TTempFolder fData;
    TRef<TKorvandiInstance> fInstance;
    std::unique_ptr<TConfigForm> fForm;
};

} // namespace korvandi::test
