#pragma once

// Day files of external schedulers read as hour playlists. Each file holds one
// day, named by its date: six digits (yymmdd) or eight (20yymmdd) and a dot.
// Every line is one element: its start time "hh:mm" and a reference to the
// item. Consecutive lines of the same hour and minute form a block; each
// block becomes one playlist whose base time is the day and the hour and
// whose tag counts the blocks of that hour from 0.
//
// CSV: comma-separated, at least 2 fields: a database id, else an external
// id, else a file name (relative names are taken from the import file's
// folder). uki.dispo: fields separated by "|", at least 6, the external id in
// field 3.

#include <string>
#include <string_view>
#include <vector>

#include "core/base/errors.h"
#include "database/exchange/db_exchange.h"

namespace korvandi {

inline constexpr const char* kCannotDetermineDate = "Cannot determine date from filename: %s";
inline constexpr const char* kInvalidInputLine = "%s, line %d: Invalid input: %s";
inline constexpr const char* kMissingField = "Field %d is missing.";

// A line a day file cannot use; ends the whole import.
class EInvalidLine : public EMessage {
public:
    using EMessage::EMessage;
};

// The day a file's name gives (its folder left out): the date at midnight, or
// false when the name does not start with a valid date and a dot.
bool DateFromDayFilename(std::string_view iFilename, TDateTime& oDate);

// One element of a day file: its start and every field of the line, the time first.
struct TDayFileLine {
    int Hour = 0;
    int Minute = 0;
    std::vector<std::string> Fields;
};
// Splits the line; false when it has fewer than iMinFields fields or its
// first field is no time "hh:mm" of a day (hours 00 to 23, minutes 00 to 59).
bool ParseDayFileLine(std::string_view iLine, char iDelimiter, size_t iMinFields, TDayFileLine& oLine);

// The reading shared by the day file formats.
class TDayFileDBPlaylistImporter : public TBaseDBPlaylistImporter {
public:
    // Raises kCannotDetermineDate for a name without a date and EInvalidLine
    // for a line it cannot use; both end the import.
    std::vector<TRef<IPlaylist>> LoadPlaylists(const TRef<IStrings>& iFilenames,
                                               const TRef<IKorvandiDB>& iReferenceDatabase,
                                               const TRef<IStrings>& oWarnings,
                                               const TRef<IProgressIndicator>& iProgressIndicator) override;
    // The playlists of one file, appended to ioResult.
    void LoadDayFile(const std::string& iFilename, const TRef<IKorvandiDB>& iDatabase,
                     const TRef<IStrings>& oWarnings, std::vector<TRef<IPlaylist>>& ioResult);

protected:
    using TBaseDBPlaylistImporter::TBaseDBPlaylistImporter;
    virtual char Delimiter() = 0;
    virtual size_t MinFields() = 0;
    // The line's item; null when the line names none. Raises when the item
    // cannot be found or made.
    virtual TRef<IPlaylistItem> ResolveItem(const TDayFileLine& iLine, const TRef<IKorvandiDB>& iDatabase,
                                            const std::string& iFolder) = 0;
};

class TCSVDBPlaylistImporter final : public TDayFileDBPlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TCSVDBPlaylistImporter(const TCreateArgs& iArgs) : TDayFileDBPlaylistImporter(iArgs) {}

protected:
    char Delimiter() override { return ','; }
    size_t MinFields() override { return 2; }
    TRef<IPlaylistItem> ResolveItem(const TDayFileLine& iLine, const TRef<IKorvandiDB>& iDatabase,
                                    const std::string& iFolder) override;
};

class TUkimediaDBPlaylistImporter final : public TDayFileDBPlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TUkimediaDBPlaylistImporter(const TCreateArgs& iArgs) : TDayFileDBPlaylistImporter(iArgs) {}

protected:
    char Delimiter() override { return '|'; }
    size_t MinFields() override { return 6; }
    TRef<IPlaylistItem> ResolveItem(const TDayFileLine& iLine, const TRef<IKorvandiDB>& iDatabase,
                                    const std::string& iFolder) override;
};

} // namespace korvandi
