/*
 * Holds one maker slot per entry of kProductModules and the hooks to run after the modules.
 * Registration fills both under a mutex; CreateProductModules takes a copy and works through it,
 * so table order decides creation order, whatever the order of registration.
 */
#include "core/object/module_registry.h"

#include <array>
#include <iterator>
#include <mutex>
#include <vector>

#include "core/object/instance_data.h"
#include "core/object/module.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

constexpr size_t kModuleCount = std::size(kProductModules);

size_t ModuleIndex(std::string_view iClassName) {
    for (size_t i = 0; i < kModuleCount; ++i)
        if (kProductModules[i] == iClassName) return i;
    throw Exception("Not a module of the product: " + std::string(iClassName));
}

struct TMakers {
    std::mutex Lock;
    std::array<TModuleMaker, kModuleCount> Makers{};
    std::vector<TAfterModulesHook> AfterModules;
};

TMakers& Makers() {
    // Built on first use, so registration works even from another file's static initialiser.
    static TMakers makers;
    return makers;
}

} // namespace

void RegisterModuleMaker(std::string_view iClassName, TModuleMaker iMaker) {
    // Looked up before the lock; an unknown name raises with nothing changed. A second maker for
    // the same class replaces the first.
    const size_t index = ModuleIndex(iClassName);
    TMakers& makers = Makers();
    std::lock_guard lock(makers.Lock);
    makers.Makers[index] = iMaker;
}

void RegisterAfterModulesHook(TAfterModulesHook iHook) {
    TMakers& makers = Makers();
    std::lock_guard lock(makers.Lock);
    for (TAfterModulesHook hook : makers.AfterModules)
        if (hook == iHook) return;
    makers.AfterModules.push_back(iHook);
}

std::vector<std::string> ModulesWithoutMaker() {
    TMakers& makers = Makers();
    std::lock_guard lock(makers.Lock);
    std::vector<std::string> names;
    for (size_t i = 0; i < kModuleCount; ++i)
        if (!makers.Makers[i]) names.emplace_back(kProductModules[i]);
    return names;
}

void CreateProductModules(IInstanceData& iInstance) {
    std::array<TModuleMaker, kModuleCount> makers;
    std::vector<TAfterModulesHook> hooks;
    {
        // Makers and hooks run from copies after the mutex is released: it is not recursive, so
        // one that registered something under it would deadlock.
        TMakers& all = Makers();
        std::lock_guard lock(all.Lock);
        makers = all.Makers;
        hooks = all.AfterModules;
    }
    const TRef<IInstanceData> instance(&iInstance);
    for (TModuleMaker maker : makers)
        if (maker) iInstance.AddModule(maker(instance));
    for (TAfterModulesHook hook : hooks)
        hook(iInstance);
}

} // namespace korvandi
