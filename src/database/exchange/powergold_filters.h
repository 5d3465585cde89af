#pragma once

// Powergold, an external music scheduler. The exporter hands it the library
// as comma-separated lines of five fields (id, title, artists joined with "/",
// file name, duration in whole milliseconds); the importer reads its
// automation file (*.ptm) back as a playlist: a line holding
// "hh:nn:ss <blanks> <id>" anywhere is one item.

#include <string>
#include <string_view>

#include "core/object/module.h"
#include "database/exchange/musicgen_filters.h"

namespace korvandi {

inline constexpr const char* kPowergoldModuleDescription = "Powergold Import/Export";

class TPowergoldDBExporter final : public TLineBasedDBExporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TPowergoldDBExporter(const TCreateArgs& iArgs) : TLineBasedDBExporter(iArgs) {}

protected:
    std::string FormatLine(const TRef<IKorvandiDB>& iDatabase, const TRef<IPlaylistItem>& iItem) override;
};

// A Powergold automation line holding "(\d\d):\d\d:\d\d\s+(\d+)": the hour and the id.
bool ParsePowergoldLogLine(std::string_view iLine, std::string& oID, int& oHour);

class TPowergoldPlaylistImporter final : public TLogPlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TPowergoldPlaylistImporter(const TCreateArgs& iArgs) : TLogPlaylistImporter(iArgs) {}

protected:
    bool ParseLine(std::string_view iLine, std::string& oID, int& oHour) override {
        return ParsePowergoldLogLine(iLine, oID, oHour);
    }
};

// Registers the Powergold importer and exporter.
class TPowergoldModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TPowergoldModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetID() override { return "Powergold"; }
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
