#pragma once

// MusicGen, an external music scheduler. The exporter hands it the library
// as a fixed-width text file: a header line of the fifteen column names
// padded with underscores (448 characters), then one line per item whose
// fields are padded with blanks to their widths (or cut), each followed by
// one blank (449 characters). The importer reads its schedule back: a log of
// one item per line ("<id> hh:nn:ss ...") as a playlist, the first item of
// every new hour hard-timed at the full hour.
//
// TLogPlaylistImporter holds the log reading that the Powergold automation
// import shares, with the line pattern as the only difference.

#include <string>
#include <string_view>

#include "database/exchange/db_exchange.h"

namespace korvandi {

inline constexpr const char* kDatabaseNotAvailable = "Database not available.";
// The column widths of the MusicGen file, in order.
inline constexpr int kMusicGenColumnWidths[] = {10, 40, 40, 20, 5, 8, 255, 8, 8, 4, 4, 4, 2, 2, 24};

class TMusicGenDBExporter final : public TLineBasedDBExporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TMusicGenDBExporter(const TCreateArgs& iArgs) : TLineBasedDBExporter(iArgs) {}

protected:
    void WriteHeader(int iCount, std::vector<std::string>& ioLines) override;
    std::string FormatLine(const TRef<IKorvandiDB>& iDatabase, const TRef<IPlaylistItem>& iItem) override;
};

// The header line of the MusicGen file.
std::string MusicGenHeader();
// The text left-aligned in a field of iWidth characters: padded with blanks,
// or cut after iWidth characters.
std::string FixedWidthField(std::string_view iText, int iWidth);

// An automation log read into one playlist.
class TLogPlaylistImporter : public TBasePlaylistImporter {
public:
    // Raises kDatabaseNotAvailable when no database is given and none is
    // configured. Items that cannot be made become error items.
    TRef<IPlaylist> LoadPlaylist(const std::string& iFilename, const TRef<IDatabase>& iReferenceDatabase,
                                 const TRef<IProgressIndicator>& iProgressIndicator) override;

protected:
    using TBasePlaylistImporter::TBasePlaylistImporter;
    // Whether the line names an item: its id and the hour of its air time.
    virtual bool ParseLine(std::string_view iLine, std::string& oID, int& oHour) = 0;
};

// A MusicGen log line "^(\d+)\s+(\d\d):\d\d:\d\d\s+": the id and the hour.
bool ParseMusicGenLogLine(std::string_view iLine, std::string& oID, int& oHour);

class TMusicGenPlaylistImporter final : public TLogPlaylistImporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TMusicGenPlaylistImporter(const TCreateArgs& iArgs) : TLogPlaylistImporter(iArgs) {}

protected:
    bool ParseLine(std::string_view iLine, std::string& oID, int& oHour) override {
        return ParseMusicGenLogLine(iLine, oID, oHour);
    }
};

} // namespace korvandi
