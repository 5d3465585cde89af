#pragma once

// The application instance as the start-up sees it. Whatever happens, the
// adapter leaves no thread of the instance behind: without Finalize (an
// Initialize that failed) it tears the instance down when it goes.

#include "app/startup_instance.h"

namespace korvandi {

class TKorvandiInstance;

class TInstanceAdapter final : public IStartupInstance {
public:
    explicit TInstanceAdapter(TRef<TKorvandiInstance> iInstance);
    ~TInstanceAdapter() override;

    void Initialize() override;
    void Finalize() override;
    // The default once the instance is finalised.
    int ReadInteger(const std::string& iCategory, const std::string& iSection, const std::string& iKey,
                    int iDefault) override;
    bool CategoryExists(const std::string& iName) override;
    std::vector<TRef<IFactoryClass>> GetMainWindowClasses() override;
    TRef<IInstanceData> GetInstance() override;

private:
    TRef<TKorvandiInstance> fInstance;
    bool fFinalized = false;
};

// Creates the program's instance over the data folder, with the modules the
// program's assembly registered (RegisterProgram): the maker main() hands to ProgramMain.
std::unique_ptr<IStartupInstance> MakeKorvandiInstance(const std::string& iDataFolder);

} // namespace korvandi
