#pragma once

// The music database's own text exchange format for the library: one line
// per item, exactly 20 fields (database id padded to 8 digits, external id,
// file name, title, artists joined with "/", comment, end type, duration in
// seconds and the twelve cue positions, numbers as "%.3f" and empty when 0).
// The importer updates items that already exist, found by database id, else
// by file name, else by external id; a field holding exactly "-" leaves its
// property as it is.

#include <string>

#include "database/exchange/db_exchange.h"

namespace korvandi {

// A field that leaves its property unchanged on import.
inline constexpr const char* kUnchangedField = "-";
inline constexpr int kCSVColumnCount = 20;

class TCSVDBExporter final : public TLineBasedDBExporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TCSVDBExporter(const TCreateArgs& iArgs) : TLineBasedDBExporter(iArgs) {}

protected:
    std::string FormatLine(const TRef<IKorvandiDB>& iDatabase, const TRef<IPlaylistItem>& iItem) override;
};

class TCSVDBImporter final : public TLineBasedDBImporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TCSVDBImporter(const TCreateArgs& iArgs) : TLineBasedDBImporter(iArgs) {}

    // Shows kWrongColumnCount for a line without exactly 20 fields, an empty
    // text when no item was found, else the external id field.
    std::string ImportLine(const TRef<IKorvandiDB>& iDatabase, const std::string& iLine) override;
};

// Seconds of a time field at most: beyond, no item plays (and what is
// reckoned from it overflows).
inline constexpr double kMaxExchangeSeconds = 366.0 * 24 * 3600;
inline constexpr const char* kExchangeNumberRefused = "%s \"%s\" is no time of an item: stored as 0";

// Seconds of a time field: 0 when empty or unreadable, and when negative or
// beyond kMaxExchangeSeconds, which sets oRefused.
double ReadExchangeSeconds(const std::string& iText, bool& oRefused);

} // namespace korvandi
