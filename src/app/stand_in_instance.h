#pragma once

// The application instance the program runs with until the real one exists.
// It has no main window kinds, so every mode reports that it is not
// available. The real instance plugs in here: main() passes
// MakeStandInInstance to ProgramMain.

#include "app/startup_instance.h"

namespace korvandi {

class TStandInInstance final : public IStartupInstance {
public:
    explicit TStandInInstance(std::string iDataFolder) : fDataFolder(std::move(iDataFolder)) {}

    void Initialize() override {}
    void Finalize() override {}
    // There is no configuration store yet: every key reads as its default.
    int ReadInteger(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                    int iDefault) override;
    // A category exists when <data folder>config/<name>.ini does.
    bool CategoryExists(const std::string& iName) override;
    std::vector<std::shared_ptr<IMainWindowClass>> GetMainWindowClasses() override { return {}; }

private:
    std::string fDataFolder;
};

std::unique_ptr<IStartupInstance> MakeStandInInstance(const std::string& iDataFolder);

} // namespace korvandi
