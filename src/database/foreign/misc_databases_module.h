#pragma once

// The module of the databases that need no database server: a folder of audio
// files read on the fly and an iTunes library.

#include "core/object/module.h"

namespace korvandi {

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
