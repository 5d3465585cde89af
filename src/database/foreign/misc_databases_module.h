#pragma once

// The module of the databases read from files without a database server: the
// folder database ("OnTheFly") and the iTunes library. Their settings dialogs
// are windows, entered into the factory by the windows library.

#include <string>

#include "core/object/module.h"

namespace korvandi {

// Shown translated.
inline constexpr const char* kMiscDatabasesModuleDescription = "Miscellaneous Database Connections";

class TMiscDatabasesModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TMiscDatabasesModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetID() override { return "MiscDatabases"; }
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
