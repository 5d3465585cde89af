#pragma once

// Imports of libraries exported by other playout systems: the metadata of
// each line is copied onto the item of the music database that has the same
// audio file; lines whose file is not in the database are passed over and no
// item is created. Each field group can be switched off in the main
// configuration category (one on/off key each, all on by default), read anew
// at the start of every import.
//
// SAM4 CSV: exactly 45 comma-separated fields; column 1 "ID" marks the header
// line. DRS2006 HRDat.txt (version 3): UTF-8 lines of exactly 15 fields whose
// file names are relative to the first storage.

#include <string>

#include "core/object/module.h"
#include "database/exchange/db_exchange.h"

namespace korvandi {

inline constexpr const char* kSAM4ImportSection = "SAM4Import";
inline constexpr const char* kDRS2006ImportSection = "DRS2006Import";
inline constexpr const char* kImportArtistKey = "ImportArtist";
inline constexpr const char* kImportTitleKey = "ImportTitle";
inline constexpr const char* kImportCommentKey = "ImportComment";
inline constexpr const char* kImportCueInKey = "ImportCueIn";
inline constexpr const char* kImportRampKey = "ImportRamp";
inline constexpr const char* kImportFadeOutKey = "ImportFadeOut";
inline constexpr const char* kImportAttributesKey = "ImportAttributes";
inline constexpr const char* kImportAlbumKey = "ImportAlbum";
inline constexpr const char* kImportYearKey = "ImportYear";
inline constexpr const char* kImportEndTypeKey = "ImportEndType";

// The attribute names the imports store. They are part of the stored data,
// which other programs and searches read, so they are never translated.
inline constexpr const char* kAlbumAttribute = "Album";
inline constexpr const char* kISRCAttribute = "ISRC";
inline constexpr const char* kYearAttribute = "Year";
inline constexpr const char* kGenreAttribute = "Genre";

inline constexpr int kSAM4ColumnCount = 45;
inline constexpr int kDRS2006ColumnCount = 15;
// Shown for a DRS2006 line with the wrong number of fields.
inline constexpr const char* kDRS2006WrongLine = "?";
inline constexpr const char* kCannotDetermineStorage = "Cannot determine storage.";
inline constexpr const char* kDRS2006ModuleDescription = "DRS2006 Database Import";

struct TSAM4ImportOptions {
    bool Artist = true;
    bool Title = true;
    bool Comment = true;
    bool CueIn = true;
    bool Ramp = true;
    bool FadeOut = true;
    bool Attributes = true;
};

class TSAM4DBImporter final : public TLineBasedDBImporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TSAM4DBImporter(const TCreateArgs& iArgs) : TLineBasedDBImporter(iArgs) {}

    // Reads the options, then imports the lines.
    void ImportFile(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                    const TRef<IProgressIndicator>& iProgressIndicator) override;
    // kWrongColumnCount for a line without 45 fields; an empty text for the
    // header line and for a file not in the database; else the file name.
    std::string ImportLine(const TRef<IKorvandiDB>& iDatabase, const std::string& iLine) override;
    void SetOptions(const TSAM4ImportOptions& iOptions) { fOptions = iOptions; }

private:
    TSAM4ImportOptions fOptions;
};

struct TDRS2006ImportOptions {
    bool Artist = true;
    bool Title = true;
    bool Album = true;
    bool Year = true;
    bool Comment = true;
    bool EndType = true;
    bool Ramp = true;
    bool FadeOut = true;
};

class TDRS2006v3DBImporter final : public TLineBasedDBImporter {
public:
    static const TClassInfo ClassInfo;
    static const TDBFilterTraits Filter;
    explicit TDRS2006v3DBImporter(const TCreateArgs& iArgs) : TLineBasedDBImporter(iArgs) {}

    void ImportFile(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                    const TRef<IProgressIndicator>& iProgressIndicator) override;
    // Raises kCannotDetermineStorage when the database has no storage with a
    // location here; kDRS2006WrongLine for a line without 15 fields; an empty
    // text for a file not in the database; else the title field.
    std::string ImportLine(const TRef<IKorvandiDB>& iDatabase, const std::string& iLine) override;
    void SetOptions(const TDRS2006ImportOptions& iOptions) { fOptions = iOptions; }

protected:
    // The raw lines: each is decoded from UTF-8 on its own.
    std::vector<std::string> LoadLines(const std::string& iFilename) override;

private:
    TDRS2006ImportOptions fOptions;
};

// A clock time "h:m", "h:m:s" or "h:m:s.zzz" (the locale's time and decimal
// separators, or ":" and ".") as seconds of the day; 0 for any other text.
double ClockTimeToSeconds(const std::string& iText);

// Registers the DRS2006 importer.
class TDRS2006Module final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TDRS2006Module(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetID() override { return "DRS2006"; }
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
