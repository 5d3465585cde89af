/*
 * Forwards the start-up's calls to the TKorvandiInstance it holds. ProgramMain asks for categories
 * and main window classes before it calls Initialize, so those queries must work on an instance
 * that is made but not yet initialised. Finalize keeps the reference; only the destructor gives it
 * up.
 */
#include "app/instance_adapter.h"

#include "core/config/configuration.h"
#include "core/contracts/main_window_class.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/factory.h"

namespace korvandi {

TInstanceAdapter::TInstanceAdapter(TRef<TKorvandiInstance> iInstance) : fInstance(std::move(iInstance)) {}

TInstanceAdapter::~TInstanceAdapter() {
    // Covers the path where Initialize threw and ProgramMain returned without Finalize. The
    // reference is released last because Finalize is called through it.
    if (!fFinalized) fInstance->Finalize();
    TInstanceData::Release(std::move(fInstance));
}

void TInstanceAdapter::Initialize() {
    fInstance->Initialize();
}

void TInstanceAdapter::Finalize() {
    // Set before the call, so the destructor does not finalise again even if this call throws.
    fFinalized = true;
    fInstance->Finalize();
}

int TInstanceAdapter::ReadInteger(const std::string& iCategory, const std::string& iSection,
                                  const std::string& iKey, int iDefault) {
    const TRef<IConfiguration> config = fInstance->GetConfig();
    return config ? config->ReadInteger(iCategory, iSection, iKey, iDefault) : iDefault;
}

bool TInstanceAdapter::CategoryExists(const std::string& iName) {
    const TRef<IConfiguration> config = fInstance->GetConfig();
    return config && config->ConfigExists(iName);
}

TFactoryClassList TInstanceAdapter::GetMainWindowClasses() {
    IFactory* factory = fInstance->GetFactory();
    // Without a factory the list is empty, and FindMainWindowClass then returns null for every
    // mode.
    return factory ? factory->GetClasses(kMainWindowClassCategory) : std::vector<TRef<IFactoryClass>>{};
}

TRef<IInstanceData> TInstanceAdapter::GetInstance() {
    return fInstance;
}

std::unique_ptr<IStartupInstance> MakeKorvandiInstance(const std::string& iDataFolder) {
    return std::make_unique<TInstanceAdapter>(TKorvandiInstance::Create(iDataFolder));
}

} // namespace korvandi
