#pragma once

// What the start-up needs of the application instance and of the main window
// kinds its modules register. The application instance implements this; until
// it exists, stand_in_instance.h provides one without main window kinds.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvandi {

class IStartupInstance;

// A main window kind: runs one mode of the program.
class IMainWindowClass {
public:
    virtual ~IMainWindowClass() = default;
    // The mode name this kind serves ("playout", "config", ...).
    virtual std::string GetClassID() const = 0;
    // Runs the mode; returns when its last window has closed.
    virtual void Run(IStartupInstance& iInstance) = 0;
};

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
    // Every registered main window kind, in registration order.
    virtual std::vector<std::shared_ptr<IMainWindowClass>> GetMainWindowClasses() = 0;
};

// Creates the instance over a data folder (with trailing separator); throws on failure.
using TStartupInstanceMaker =
    std::function<std::unique_ptr<IStartupInstance>(const std::string& iDataFolder)>;

} // namespace korvandi
