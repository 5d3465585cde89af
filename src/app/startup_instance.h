#pragma once

// What the start-up needs of the application instance. The real instance is
// presented through instance_adapter.h; tests put fakes in its place.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/object/factory_class.h"

namespace korvandi {

class IInstanceData;

class IStartupInstance {
public:
    virtual ~IStartupInstance() = default;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    // An integer from a configuration category (the main one is named "Korvandi").
    virtual int ReadInteger(const std::string& iCategory, const std::string& iSection,
                            const std::string& iKey, int iDefault) = 0;
    // Whether the configuration category exists (its file in the config folder).
    virtual bool CategoryExists(const std::string& iName) = 0;
    // The classes registered under the main window kind category
    // (main_window_class.h), in the factory's order.
    virtual std::vector<TRef<IFactoryClass>> GetMainWindowClasses() = 0;
    // The instance the main window kinds run with.
    virtual TRef<IInstanceData> GetInstance() = 0;
};

// Creates the instance over a data folder (with trailing separator); throws on failure.
using TStartupInstanceMaker =
    std::function<std::unique_ptr<IStartupInstance>(const std::string& iDataFolder)>;

} // namespace korvandi
