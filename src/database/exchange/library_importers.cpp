/*
 * Updates items already in the music database from the library exports of two other broadcast
 * systems. Each ImportFile first reads its on/off options from the configuration into fOptions and
 * then starts the base's line loop, which calls ImportLine for each record. ImportLine checks the
 * column count, finds the item by its file name, changes the fields whose option is on and saves
 * the item; a line whose file the database does not know changes nothing. The module at the end
 * registers the DRS2006 importer with the factory.
 */
#include "database/exchange/library_importers.h"

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"

namespace korvandi {

const TClassInfo TSAM4DBImporter::ClassInfo =
    DBFilterClassInfo<TSAM4DBImporter>("TSAM4DBImporter", "SAM4", "SAM4 CSV", kDBImportTypeDescription);
// The description already contains the pattern and is marked as fixed, so the suffix stays empty.
const TDBFilterTraits TSAM4DBImporter::Filter = {"CSV", false, "SAM4 Export Files (*.csv)", "", "*.csv", true};
const TClassInfo TDRS2006v3DBImporter::ClassInfo = DBFilterClassInfo<TDRS2006v3DBImporter>(
    "TDRS2006v3DBImporter", "DRS2006v3", "DRS2006 v3 (HRDat.txt)", kDBImportTypeDescription);
const TDBFilterTraits TDRS2006v3DBImporter::Filter = {"TXT", false, "DRS2006v3 HRDat.txt (*.txt)", "", "*.txt",
                                                      true};
const TClassInfo TDRS2006Module::ClassInfo = TClassInfo::Of<TDRS2006Module>("TDRS2006Module");

namespace {

// 1-based columns of a SAM4 line.
constexpr int kSAM4ID = 1;
constexpr int kSAM4Filename = 2;
constexpr int kSAM4Artist = 15;
constexpr int kSAM4Title = 16;
constexpr int kSAM4Album = 17;
constexpr int kSAM4ISRC = 22;
constexpr int kSAM4Year = 26;
constexpr int kSAM4Genre = 27;
constexpr int kSAM4Info = 30;
constexpr int kSAM4CrossFade = 37;
constexpr const char* kSAM4HeaderID = "ID";

// 1-based columns of a DRS2006 line.
constexpr int kDRSArtist = 1;
constexpr int kDRSTitle = 2;
constexpr int kDRSFilename = 5;
constexpr int kDRSAlbum = 6;
constexpr int kDRSYear = 7;
constexpr int kDRSEndType = 9;
constexpr int kDRSRamp = 10;
constexpr int kDRSFadeOut = 13;
constexpr int kDRSComment = 15;

// There is no range check: callers compare the number of fields with the format's column count
// first, and a column constant must lie between 1 and that count. The result refers into iFields
// and must not outlive it.
const std::string& Column(const std::vector<std::string>& iFields, int iColumn) {
    return iFields[static_cast<size_t>(iColumn - 1)];
}

// Sets the cue position from the milliseconds of the first "<name>=<digits>"
// in the settings; nothing when the setting is absent or out of range.
void ApplyCrossFadeSetting(const TRef<IPlaylistItem>& iItem, const std::string& iSettings, const char* iPattern,
                           TCuePositionType iType) {
    // The first group of the pattern must be the digits. A setting c=1500 gives 1.5 seconds; a
    // number too large for 64 bits leaves the old position in place.
    TKorvandiRegExpr expression(iPattern);
    if (!expression.Exec(iSettings)) return;
    int64_t milliseconds = 0;
    if (!TryStrToInt64(expression.Match(1), milliseconds)) return;
    iItem->SetCuePosition(iType, static_cast<double>(milliseconds) / 1000);
}

// The line decoded from UTF-8, a malformed byte becoming U+FFFD.
std::string DecodeUTF8Line(std::string_view iLine) {
    if (IsValidUTF8(iLine)) return std::string(iLine);
    std::string result;
    result.reserve(iLine.size());
    // NextCodePoint moves pos forward, so the loop has no step of its own.
    for (size_t pos = 0; pos < iLine.size();)
        AppendUTF8(result, NextCodePoint(iLine, pos));
    return result;
}

bool ReadOption(IConfiguration& iConfig, const char* iSection, const char* iKey) {
    return iConfig.ReadOnOff(ccMain, iSection, iKey, true);
}

} // namespace

double ClockTimeToSeconds(const std::string& iText) {
    const TFormatSettings& locale = LocaleFormatSettings();
    // Mapping the locale's separators lets one expression read every locale. The test for a
    // separator that is already ":" also keeps the loop finite, since replacing ":" with itself
    // would find the same place again forever.
    std::string text(TrimControl(iText));
    // The locale's separators read as ":" and ".".
    if (!locale.TimeSeparator.empty() && locale.TimeSeparator != ":")
        for (size_t pos = 0; (pos = text.find(locale.TimeSeparator, pos)) != std::string::npos;)
            text.replace(pos, locale.TimeSeparator.size(), ":");
    // This must follow the time separators. Where "." separates times and "," decimals, 0.03.25,5
    // becomes 0:03:25,5 and then 0:03:25.5; in the reverse order the decimal point would turn into
    // a colon too.
    if (locale.DecimalSeparator != '.')
        for (char& c : text)
            if (c == locale.DecimalSeparator) c = '.';
    // Seconds and fraction are optional, but the first two numbers are hours and minutes:
    // 0:03:25.5 gives 205.5, while 3:25 gives 12300. Text of another form gives 0.
    TKorvandiRegExpr expression("^(\\d{1,2}):(\\d{1,2})(:(\\d{1,2})(\\.(\\d{1,3}))?)?$");
    if (!expression.Exec(text)) return 0;
    const int hours = StrToIntSafe(expression.Match(1), 0);
    const int minutes = StrToIntSafe(expression.Match(2), 0);
    const int seconds = StrToIntSafe(expression.Match(4), 0);
    std::string fraction = expression.Match(6);
    // Padding on the right makes the digits milliseconds: "5" becomes 500 and "05" becomes 50. A
    // missing fraction becomes 000.
    fraction.resize(3, '0');
    const int milliseconds = StrToIntSafe(fraction, 0);
    // A part out of range gives the same 0 as unreadable text, so a caller cannot tell either from
    // a real time of 0.
    if (hours > 23 || minutes > 59 || seconds > 59) return 0;
    return hours * 3600.0 + minutes * 60.0 + seconds + milliseconds / 1000.0;
}

// --- SAM4 ----------------------------------------------------------------------------

void TSAM4DBImporter::ImportFile(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                                 const TRef<IProgressIndicator>& iProgressIndicator) {
    IConfiguration& config = *GetInstance()->GetConfig();
    TSAM4ImportOptions options;
    options.Artist = ReadOption(config, kSAM4ImportSection, kImportArtistKey);
    options.Title = ReadOption(config, kSAM4ImportSection, kImportTitleKey);
    options.Comment = ReadOption(config, kSAM4ImportSection, kImportCommentKey);
    options.CueIn = ReadOption(config, kSAM4ImportSection, kImportCueInKey);
    options.Ramp = ReadOption(config, kSAM4ImportSection, kImportRampKey);
    options.FadeOut = ReadOption(config, kSAM4ImportSection, kImportFadeOutKey);
    options.Attributes = ReadOption(config, kSAM4ImportSection, kImportAttributesKey);
    // The options must be in place before the base runs, because ImportLine consults them for each
    // line. Filling a local copy first means that an error while reading leaves the former options
    // whole.
    fOptions = options;
    TLineBasedDBImporter::ImportFile(iDatabase, iFilename, iProgressIndicator);
}

std::string TSAM4DBImporter::ImportLine(const TRef<IKorvandiDB>& iDatabase, const std::string& iLine) {
    const std::vector<std::string> fields = SplitFieldList(iLine);
    // This comes before the first use of Column, which relies on it. The text returned is the one
    // the base's Skipped looks for.
    if (fields.size() != kSAM4ColumnCount) return kWrongColumnCount;
    // The heading row has as many columns as the others and is known only by its first field.
    if (Column(fields, kSAM4ID) == kSAM4HeaderID) return {};
    const std::string& filename = Column(fields, kSAM4Filename);
    TRef<IPlaylistItem> item = iDatabase->ReverseLookup(filename);
    if (!item) return {};
    {
        // The inner block closes the bracket before the item is saved below. A column whose option
        // is on is handed over even when it is empty.
        TUpdateBracket bracket(*item);
        if (fOptions.Artist) item->GetArtists()->SetText(Column(fields, kSAM4Artist));
        if (fOptions.Title) item->SetTitle(Column(fields, kSAM4Title));
        if (fOptions.Comment) item->SetComment(Column(fields, kSAM4Info));
        // All three positions come from one column: c=200, i=5000 and f=180000 in it set the
        // cue-in to 0.2, the first ramp to 5 and the fade-out to 180 seconds.
        if (item->IsCueable()) {
            const std::string& crossFade = Column(fields, kSAM4CrossFade);
            if (fOptions.CueIn) ApplyCrossFadeSetting(item, crossFade, "c=(\\d+)", ptCueIn);
            if (fOptions.Ramp) ApplyCrossFadeSetting(item, crossFade, "i=(\\d+)", ptRamp1);
            if (fOptions.FadeOut) ApplyCrossFadeSetting(item, crossFade, "f=(\\d+)", ptFadeOut);
        }
        // One option covers all four attributes here, whereas the DRS2006 import has separate ones
        // for album and year.
        if (fOptions.Attributes) {
            TRef<IStrings> attributes = item->GetAttributes();
            attributes->SetValue(kAlbumAttribute, Column(fields, kSAM4Album));
            attributes->SetValue(kISRCAttribute, Column(fields, kSAM4ISRC));
            attributes->SetValue(kYearAttribute, Column(fields, kSAM4Year));
            attributes->SetValue(kGenreAttribute, Column(fields, kSAM4Genre));
        }
    }
    iDatabase->SavePlaylistItem(item);
    return filename;
}

// --- DRS2006 -------------------------------------------------------------------------

void TDRS2006v3DBImporter::ImportFile(const TRef<IKorvandiDB>& iDatabase, const std::string& iFilename,
                                      const TRef<IProgressIndicator>& iProgressIndicator) {
    IConfiguration& config = *GetInstance()->GetConfig();
    TDRS2006ImportOptions options;
    options.Artist = ReadOption(config, kDRS2006ImportSection, kImportArtistKey);
    options.Title = ReadOption(config, kDRS2006ImportSection, kImportTitleKey);
    options.Album = ReadOption(config, kDRS2006ImportSection, kImportAlbumKey);
    options.Year = ReadOption(config, kDRS2006ImportSection, kImportYearKey);
    options.Comment = ReadOption(config, kDRS2006ImportSection, kImportCommentKey);
    options.EndType = ReadOption(config, kDRS2006ImportSection, kImportEndTypeKey);
    options.Ramp = ReadOption(config, kDRS2006ImportSection, kImportRampKey);
    options.FadeOut = ReadOption(config, kDRS2006ImportSection, kImportFadeOutKey);
    fOptions = options;
    TLineBasedDBImporter::ImportFile(iDatabase, iFilename, iProgressIndicator);
}

std::vector<std::string> TDRS2006v3DBImporter::LoadLines(const std::string& iFilename) {
    // The bytes stay undecoded so that ImportLine can decode each line by itself; read as text, a
    // file with a single malformed byte would be taken as Windows-1252 throughout. Splitting first
    // works because in UTF-8 the bytes of commas, quotes and line breaks never occur inside a
    // longer character.
    return ReadRawFileRecords(iFilename);
}

std::string TDRS2006v3DBImporter::ImportLine(const TRef<IKorvandiDB>& iDatabase, const std::string& iLine) {
    std::string folder;
    TRef<IStrings> storages = iDatabase->GetStorages();
    // Only the first storage is asked, and its name in the list must be its number. Without a
    // usable location the error below is raised before the line is even split, and it ends the
    // import.
    if (storages->GetCount() > 0) {
        int32_t storage = 0;
        if (TryStrToInt(storages->GetName(0), storage)) folder = iDatabase->GetStorageLocation(storage);
    }
    // A storage without a location here reads as the separator alone.
    if (folder.empty() || folder == "/") throw EMessage(_(kCannotDetermineStorage));

    const std::vector<std::string> fields = SplitFieldList(DecodeUTF8Line(iLine));
    if (fields.size() != kDRS2006ColumnCount) return kDRS2006WrongLine;
    // Location and name are joined with nothing between them, so the location has to bring its
    // closing separator: /music/ and song.mp3 give /music/song.mp3.
    TRef<IPlaylistItem> item = iDatabase->ReverseLookup(folder + Column(fields, kDRSFilename));
    if (!item) return {};
    {
        TUpdateBracket bracket(*item);
        if (fOptions.Artist) item->GetArtists()->SetText(Column(fields, kDRSArtist));
        if (fOptions.Title) item->SetTitle(Column(fields, kDRSTitle));
        if (fOptions.Album) item->GetAttributes()->SetValue(kAlbumAttribute, Column(fields, kDRSAlbum));
        if (fOptions.Year) item->GetAttributes()->SetValue(kYearAttribute, Column(fields, kDRSYear));
        if (fOptions.Comment) item->SetComment(Column(fields, kDRSComment));
        if (fOptions.EndType) item->SetEndType(Column(fields, kDRSEndType));
        if (item->IsCueable()) {
            // These columns hold clock times, not milliseconds: 0:00:12.5 sets the ramp to 12.5
            // seconds.
            if (fOptions.Ramp) item->SetCuePosition(ptRamp1, ClockTimeToSeconds(Column(fields, kDRSRamp)));
            if (fOptions.FadeOut) item->SetCuePosition(ptFadeOut, ClockTimeToSeconds(Column(fields, kDRSFadeOut)));
        }
    }
    iDatabase->SavePlaylistItem(item);
    // The title shown as progress comes from the file, even when the title option is off and the
    // item keeps its own.
    return Column(fields, kDRSTitle);
}

// --- module ----------------------------------------------------------------------------

std::string TDRS2006Module::GetDescription() {
    return _(kDRS2006ModuleDescription);
}

void TDRS2006Module::Initialize() {
    TBaseModule::Initialize();
    // Registering under the interface's IID places the importer among the other database
    // importers. The class object keeps its own copy of Filter.
    GetInstance()->GetFactory()->RegisterClass(IDBImporter::IID, TDBFilterClass::Of<TDRS2006v3DBImporter>(), 0);
}

} // namespace korvandi
