/*
 * Reads and writes playlists as text, one item or directive to a line. LoadPlaylist converts the
 * file to UTF-8 and hands it to a TM3UReader, whose Parse classifies a line and lets ReadLine
 * build its item; containers and regions call Parse again on the same line cursor. Included files
 * go back through the factory to a new reader, so the thread-local tNesting carries the depth and
 * the open files between readers. A line that fails becomes an error item. For saving, WriteItems
 * and WriteItem walk the tree and collect the lines.
 */
#include "playlist/formats/m3u_playlist_filter.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/class_lookup.h"
#include "core/base/date_time_format.h"
#include "core/base/enums_item.h"
#include "core/base/errors.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/read_cancel.h"
#include "core/base/strings_adapter.h"
#include "core/base/text.h"
#include "core/base/regular_file.h"
#include "core/base/text_file.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/database_list.h"
#include "core/object/factory.h"
#include "playlist/items/command_playlist_item.h"
#include "playlist/items/silence_playlist_item.h"
#include "playlist/items/stream_playlist_item.h"

namespace korvandi {

namespace {

constexpr const char* kM3UFilter = "M3U playlist";

constexpr std::string_view kDirectivePrefix = "#Korvandi";

// Written lines.
constexpr const char* kWriteBreak = "#Korvandi BREAK %s";
// Durations are written as whole seconds from WholeSeconds. The words and brackets of these
// formats must keep matching the patterns in kDirectives, which read them back.
constexpr const char* kWriteDummy = "#Korvandi DUMMY %d %s";
constexpr const char* kWriteCommand = "#Korvandi COMMAND [%s] %s";
constexpr const char* kWriteSilence = "#Korvandi SILENCE %d %s";
constexpr const char* kWriteStream = "#Korvandi STREAM %d [%s] %s";
constexpr const char* kWriteRegionContainerStart = "#Korvandi BEGINREGIONCONTAINER %s";
constexpr const char* kWriteRegionStart = "#Korvandi BEGINREGION %d";
constexpr const char* kWriteRegionEnd = "#Korvandi ENDREGION";
constexpr const char* kWriteRegionContainerEnd = "#Korvandi ENDREGIONCONTAINER";
constexpr const char* kWriteContainerStart = "#Korvandi BEGINCONTAINER %s";
constexpr const char* kWriteContainerEnd = "#Korvandi ENDCONTAINER";

// Has no entry in kDirectives: only ReadRegionContainer looks for this line. Anywhere else it
// counts as a comment.
constexpr const char* kRegionStartPattern = "^#Korvandi BEGINREGION (\\d+)";
constexpr const char* kInvalidTime = "Invalid argument to time encode";
constexpr TColor kWhite = 0xFFFFFF;

// The three end kinds are dealt with in Parse and do not reach ReadLine. Blank lines have no kind,
// as Parse drops them before classifying.
enum TLineKind : uint8_t {
    lkContainerStart,
    lkContainerEnd,
    lkRegionContainerStart,
    lkRegionContainerEnd,
    lkRegionEnd,
    lkDummy,
    lkSilence,
    lkBreak,
    lkCommand,
    lkStream,
    lkDatabaseItem,
    lkInclude,
    lkFixTime,
    lkColor,
    lkType,
    lkComment,
    lkFile,
};

// Every directive pattern starts with "#Korvandi", white space and its
// keyword, so a line is matched only against the patterns whose keyword
// it carries: the order of the tests stays that of the table.
struct TDirective {
    TLineKind Kind;
    std::string_view Keyword;
    const char* Pattern;
};
// ReadLine picks the groups by number, so a parenthesis added to a pattern shifts what it reads.
// ENDREGION is also the start of ENDREGIONCONTAINER; the "$" in its pattern keeps the two apart. A
// new entry needs the array size raised with it.
constexpr std::array<TDirective, 15> kDirectives = {{
    {lkContainerStart, "BEGINCONTAINER", "^#Korvandi\\s+BEGINCONTAINER(\\s+(.*))?"},
    {lkContainerEnd, "ENDCONTAINER", "^#Korvandi\\s+ENDCONTAINER"},
    {lkRegionContainerStart, "BEGINREGIONCONTAINER", "^#Korvandi\\s+BEGINREGIONCONTAINER(\\s+(.*))?"},
    {lkRegionContainerEnd, "ENDREGIONCONTAINER", "^#Korvandi\\s+ENDREGIONCONTAINER$"},
    {lkRegionEnd, "ENDREGION", "^#Korvandi\\s+ENDREGION$"},
    {lkDummy, "DUMMY", "^#Korvandi\\s+DUMMY(\\s+(\\S+)(\\s+(\\S+.*))?)?"},
    {lkSilence, "SILENCE", "^#Korvandi\\s+SILENCE(\\s+(\\S+)(\\s+(\\S+.*))?)?"},
    {lkBreak, "BREAK", "^#Korvandi\\s+BREAK(\\s+(\\S+.*))?"},
    {lkCommand, "COMMAND", "^#Korvandi\\s+COMMAND\\s+(\\[(.*)\\]\\s+)?(.*)"},
    {lkStream, "STREAM", "^#Korvandi\\s+STREAM\\s+(\\S+)\\s+(\\[(.*)\\]\\s+)?(.*)"},
    {lkDatabaseItem, "ID", "^#Korvandi\\s+ID\\s+(\\S+)(\\s+(.*))?"},
    {lkInclude, "INCLUDE", "^#Korvandi\\s+INCLUDE\\s+(.*)"},
    {lkFixTime, "FIXTIME", "^#Korvandi\\s+FIXTIME\\s+(\\d\\d):(\\d\\d):(\\d\\d)(\\s+(.*))?"},
    {lkColor, "COLOR", "^#Korvandi\\s+COLOR\\s+(#([0-9a-fA-F]){6})$"},
    {lkType, "TYPE", "^#Korvandi\\s+TYPE\\s+(\\S+)"},
}};

// Stands in for the "\s" of the patterns when Classify looks for the keyword. A character refused
// here keeps the line from being tried against any pattern.
bool IsRegExprSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// How deep the imports of this thread are nested (containers, regions and
// included files), and the files being read, outermost first.
struct TImportNesting {
    int Depth = 0;
    std::vector<std::string> Files;
    // The file an include line is about to load and the identity the line
    // resolved for its loop check: the load takes it over.
    std::string IncludePath;
    std::string IncludeIdentity;
};
// Each included file is read by a reader of its own, created behind the factory, so there is no
// parameter to pass this through. Being per thread, loads on different threads do not count
// towards each other's depth.
thread_local TImportNesting tNesting;

class TNestingScope {
public:
    // Throws before counting. The destructor does not run for a scope whose constructor threw, so
    // the depth stays balanced.
    TNestingScope() {
        if (tNesting.Depth >= kMaxM3UNesting)
            throw EMessage(fmt::sprintf(Translate(kM3UNestedTooDeeply), kMaxM3UNesting));
        ++tNesting.Depth;
    }
    ~TNestingScope() { --tNesting.Depth; }
    TNestingScope(const TNestingScope&) = delete;
    TNestingScope& operator=(const TNestingScope&) = delete;
};

// Keeps a file on the list just while it is being read. The same file may therefore be included
// twice in a row, but not from within itself.
class TFileScope {
public:
    explicit TFileScope(std::string iIdentity) { tNesting.Files.push_back(std::move(iIdentity)); }
    ~TFileScope() { tNesting.Files.pop_back(); }
    TFileScope(const TFileScope&) = delete;
    TFileScope& operator=(const TFileScope&) = delete;
};

// The same name for the same file, whatever way it was named.
std::string FileIdentity(const std::string& iFilename) {
    // The error code overloads are used so that a path that cannot be resolved does not throw.
    // Resolving links matters for the loop check: a file reached through a symbolic link gets the
    // same identity as the file itself.
    std::error_code error;
    std::filesystem::path result = std::filesystem::weakly_canonical(iFilename, error);
    if (error) result = std::filesystem::absolute(iFilename, error).lexically_normal();
    return result.string();
}

// Hands an include line's resolved identity to the load of its file.
class TIncludeScope {
public:
    TIncludeScope(std::string iPath, std::string iIdentity) {
        tNesting.IncludePath = std::move(iPath);
        tNesting.IncludeIdentity = std::move(iIdentity);
    }
    // Clears whatever the load did not take over, for instance when it failed early, so that a
    // later load does not pick up a stale identity.
    ~TIncludeScope() {
        tNesting.IncludePath.clear();
        tNesting.IncludeIdentity.clear();
    }
    TIncludeScope(const TIncludeScope&) = delete;
    TIncludeScope& operator=(const TIncludeScope&) = delete;
};

// The identity of a file about to be read: the one its include line
// resolved, or a new one for a file loaded by itself.
std::string LoadedFileIdentity(const std::string& iFilename) {
    // The path must be the very string the include line passed on; any other file loaded in the
    // meantime resolves its own identity. Taking the value also clears it, so it serves one load.
    if (!tNesting.IncludeIdentity.empty() && tNesting.IncludePath == iFilename) {
        std::string identity = std::move(tNesting.IncludeIdentity);
        tNesting.IncludePath.clear();
        tNesting.IncludeIdentity.clear();
        return identity;
    }
    return FileIdentity(iFilename);
}

bool IsIncluded(const std::string& iIdentity) {
    for (const std::string& file : tNesting.Files)
        if (file == iIdentity) return true;
    return false;
}

// Names the file item reaches through a server are no paths of this machine.
bool IsURL(std::string_view iName) {
    for (std::string_view scheme : {"http:", "https:", "ftp:", "dbserver:"})
        if (StartsTextIgnoreCase(iName, scheme)) return true;
    return false;
}

// Line breaks in a field would split its line and be read back as lines of their own.
std::string OneLine(std::string iText) {
    // Each break character becomes a space of its own, so "\r\n" gives two.
    for (char& c : iText)
        if (c == '\r' || c == '\n') c = ' ';
    return iText;
}

// Cuts the fraction and holds the result within 32 bits: 187.9 gives 187. The finite test has to
// come first, because clamp lets a NaN through and converting that to an integer is undefined.
long long WholeSeconds(TTimeValue iValue) {
    if (!std::isfinite(iValue)) return 0;
    return static_cast<long long>(std::trunc(std::clamp(iValue, -2147483648.0, 2147483647.0)));
}

// A new item of the container kind with that class id.
template <class I> TRef<I> CreateKind(const TRef<IInstanceData>& iInstance, const char* iClassID) {
    TRef<IPlaylistItem> item = CreateItemOfClass(iInstance, iClassID);
    TRef<I> result = Supports<I>(item);
    // The class found under the id may lack the wanted interface; that is reported like an id that
    // is not known.
    if (!result) RaiseUnknownClass(iClassID);
    return result;
}

// What the directives before an item leave for it.
struct TPending {
    std::optional<TColor> Color;
    // Stands for no type given, so Add leaves the item's own type.
    TPlaylistItemType ItemType = pitUnknown;
    // Negative: none.
    TDateTime FixTime = -1;
};

// Why a nested read stopped.
enum class TStop { EndOfFile, ContainerEnd, RegionContainerEnd, RegionEnd };

class TM3UReader {
public:
    TM3UReader(TRef<IInstanceData> iInstance, std::string iFolder, TRef<IDatabase> iReferenceDatabase,
               std::string_view iText)
        : fInstance(std::move(iInstance)), fFolder(std::move(iFolder)),
          fReferenceDatabase(std::move(iReferenceDatabase)) {
        // Splits at "\r\n", a lone "\r" or a lone "\n". In "a\r\nb" the first line ends at 1, both
        // break characters are stepped over and the next line starts at 3. The lines are views
        // into iText, so that text must outlive the reader.
        size_t pos = 0;
        while (pos < iText.size()) {
            size_t end = iText.find_first_of("\r\n", pos);
            if (end == std::string_view::npos) end = iText.size();
            fLines.push_back(iText.substr(pos, end - pos));
            pos = end;
            if (pos < iText.size() && iText[pos] == '\r') ++pos;
            if (pos < iText.size() && iText[pos] == '\n') ++pos;
        }
    }

    void Read(IPlaylist& iList) { Parse(iList, true); }

private:
    // Reads lines into the list until an end line or the end of the file.
    // At the top, end lines that close nothing are passed over: the rest of
    // the file is still read.
    TStop Parse(IPlaylist& iList, bool iTop) {
        // Each nesting level has its own pending values. A colour given inside a container
        // therefore does not leak out to the item after it.
        TPending pending;
        while (fNext < fLines.size()) {
            CheckReadCanceled();
            // The cursor is a member and moves on before the line is handled, so a nested read
            // continues right after its start line, the outer one resumes after the end line, and
            // a failing line is not read twice.
            const std::string_view line = fLines[fNext++];
            const std::string_view trimmed = TrimControl(line);
            if (trimmed.empty()) continue;
            // Classified by the trimmed text, while ReadLine gets the line as written, so a file
            // name keeps its outer blanks.
            const TLineKind kind = Classify(trimmed);
            if (kind == lkContainerEnd || kind == lkRegionContainerEnd || kind == lkRegionEnd) {
                if (iTop) continue;
                return kind == lkContainerEnd         ? TStop::ContainerEnd
                       : kind == lkRegionContainerEnd ? TStop::RegionContainerEnd
                                                      : TStop::RegionEnd;
            }
            try {
                ReadLine(iList, kind, line, pending);
            } catch (...) {
                // The line may name a URL with its credentials; the item shows it.
                TRef<IPlaylistItem> error =
                    CreateErrorItem(fInstance, kM3UImportError + HideURLCredentials(line));
                error->GetAttributes()->Add(kM3UErrorMessageAttribute + HideURLCredentials(FailureText()));
                // If ReadLine failed before the list took its item, the pending values are still
                // set, and the error item receives them in its place.
                AddOrKeep(iList, error, pending);
            }
            // Error items that a container's content refused follow the outermost container.
            if (iTop) {
                // Nested reads put their refused items into the same member but leave them there,
                // as their own list would refuse them again. The top level has the list that takes
                // them.
                for (const TRef<IPlaylistItem>& item : fUnplaced)
                    iList.Add(item);
                fUnplaced.clear();
            }
        }
        return TStop::EndOfFile;
    }

    // Expects a line that is not empty, since it looks at the first character. Letter case counts,
    // and at least one blank must follow the prefix, so "#KorvandiBREAK" is a comment. A directive
    // with a known keyword but a malformed rest also ends up as a comment.
    TLineKind Classify(std::string_view iLine) {
        if (iLine.starts_with(kDirectivePrefix)) {
            size_t keyword = kDirectivePrefix.size();
            while (keyword < iLine.size() && IsRegExprSpace(iLine[keyword]))
                ++keyword;
            if (keyword > kDirectivePrefix.size()) {
                const std::string_view rest = iLine.substr(keyword);
                for (size_t i = 0; i < kDirectives.size(); ++i) {
                    if (!rest.starts_with(kDirectives[i].Keyword)) continue;
                    if (MatchRegExpr(fExpressions[i], kDirectives[i].Pattern, iLine)) {
                        // Points at the expression just matched, from which Group and HasGroup
                        // read until the next directive is matched. Comments and file names leave
                        // the old pointer in place, so their branches must not ask for groups.
                        fMatch = &fExpressions[i];
                        return kDirectives[i].Kind;
                    }
                }
            }
        }
        return iLine.front() == '#' ? lkComment : lkFile;
    }

    std::string Group(int iIndex) const { return fMatch->Match(iIndex); }
    // Tells an optional part that is absent from one that is empty, so that a missing duration or
    // title leaves the item's own value.
    bool HasGroup(int iIndex) const { return fMatch->MatchPos(iIndex) != std::string::npos; }

    void ReadLine(IPlaylist& iList, TLineKind iKind, std::string_view iLine, TPending& ioPending) {
        switch (iKind) {
        case lkContainerStart: {
            auto container = CreateKind<IContainerPlaylistItem>(fInstance, kContainerClassID);
            // Read before the nested Parse, which matches further lines and so replaces the groups
            // of this one.
            container->SetTitle(Group(2));
            {
                TNestingScope nesting;
                Parse(*container->GetPlaylist(), false);
            }
            // Added once its content is complete. The pending values here belong to the level
            // outside, so a colour written before the start line colours the container itself.
            Add(iList, container, ioPending);
            break;
        }
        case lkRegionContainerStart:
            iList.Add(ReadRegionContainer(Group(2)));
            break;
        case lkDummy:
        case lkSilence: {
            TRef<IPlaylistItem> item;
            if (iKind == lkDummy)
                item = CreateObject<TDummyPlaylistItem>(fInstance);
            else
                item = CreateObject<TSilencePlaylistItem>(fInstance);
            // Group 2 is the duration and group 4 the title: "#Korvandi DUMMY 90 Station break"
            // gives "90" and "Station break". The title can only follow a duration.
            if (HasGroup(2)) item->SetDuration(StrToSeconds(Group(2)));
            if (HasGroup(4)) item->SetTitle(Group(4));
            Add(iList, item, ioPending);
            break;
        }
        case lkBreak: {
            auto item = CreateObject<TBreakPlaylistItem>(fInstance);
            if (HasGroup(2)) item->SetTitle(Group(2));
            Add(iList, item, ioPending);
            break;
        }
        case lkCommand: {
            auto item = CreateObject<TCommandPlaylistItem>(fInstance);
            item->SetCommand(Group(3));
            // An absent and an empty title are treated alike: both leave the title the item was
            // created with.
            if (!Group(2).empty()) item->SetTitle(Group(2));
            Add(iList, item, ioPending);
            break;
        }
        case lkStream: {
            auto item = CreateObject<TStreamPlaylistItem>(fInstance);
            // A dash means that the length is not given, and the item keeps its own duration.
            if (Group(1) != "-") item->SetDuration(StrToSeconds(Group(1)));
            const std::string title = Group(3), url = Group(4);
            // Without a title the address is shown in its place, but with the credentials hidden;
            // SetURL still gets the complete one.
            item->SetTitle(title.empty() ? HideURLCredentials(url) : title);
            item->SetURL(url);
            Add(iList, item, ioPending);
            break;
        }
        case lkDatabaseItem:
            Add(iList, DatabaseItem(Group(1), HasGroup(3) ? Group(3) : std::string()), ioPending);
            break;
        case lkInclude:
            Include(iList, Group(1));
            break;
        case lkFixTime: {
            // The date is day zero of TDateTime, so the result is the bare time of day: 06:00:00
            // gives 0.25. The pattern only asks for digits, so "25:00:00" gets this far, fails to
            // encode and becomes an error item.
            const auto time = TryEncodeDateTime(1899, 12, 30, std::stoi(Group(1)), std::stoi(Group(2)),
                                                std::stoi(Group(3)));
            if (!time) throw EConvertError(kInvalidTime);
            ioPending.FixTime = *time;
            break;
        }
        case lkColor:
            ioPending.Color = StrToColorSafe(Group(1), kWhite);
            break;
        case lkType:
            // A name that is not known gives pitUnknown, which also cancels a type set by an
            // earlier line.
            ioPending.ItemType = StrToPlaylistItemType(Group(1), pitUnknown);
            break;
        case lkFile:
            Add(iList, FileItem(std::string(iLine)), ioPending);
            break;
        default:
            break;
        }
    }

    // Regions follow up to the region container's end line; other lines are skipped.
    TRef<IPlaylistItem> ReadRegionContainer(const std::string& iTitle) {
        auto container = CreateKind<IRegionContainerPlaylistItem>(fInstance, kRegionContainerClassID);
        container->SetTitle(iTitle);
        // Counts one level for the whole container; its regions add none of their own.
        TNestingScope nesting;
        while (fNext < fLines.size()) {
            const std::string_view line = TrimControl(fLines[fNext++]);
            if (line == kWriteRegionContainerEnd) break;
            if (!MatchRegExpr(fRegionStart, kRegionStartPattern, line)) continue;
            // Regions are numbered 1 to 255; the lines of any other number are skipped.
            const std::string number = fRegionStart.Match(1);
            int region = 0;
            auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), region);
            if (error != std::errc() || region < 1 || region > 255) continue;
            // A region left open ends with its container.
            if (Parse(*container->GetContent(static_cast<TRegion>(region)), false) ==
                TStop::RegionContainerEnd)
                break;
        }
        return container;
    }

    TRef<IPlaylistItem> DatabaseItem(const std::string& iID, const std::string& iDatabaseID) {
        TRef<IDatabase> database;
        if (TRef<IDatabaseList> databases = fInstance->GetDatabases()) {
            // Held only while the database is looked up in the list; the item is created after the
            // lock is released.
            TReadBracket lock(*databases);
            // An id that is named is looked up without a fallback, since the item id would mean
            // another title in another database. Without one, the reference database comes first,
            // then the first in the list.
            if (!iDatabaseID.empty())
                database = databases->FindByUniqueID(iDatabaseID);
            else if (fReferenceDatabase)
                database = fReferenceDatabase;
            else if (databases->GetCount() > 0)
                database = databases->GetItem(0);
        } else if (iDatabaseID.empty()) {
            database = fReferenceDatabase;
        }
        if (!database) return CreateErrorItem(fInstance, Translate(kM3UInvalidDatabase));
        // Caught here so that the error item shows the cause itself and not the directive line.
        try {
            return database->CreatePlaylistItem(iID);
        } catch (...) {
            return CreateErrorItem(fInstance, HideURLCredentials(FailureText()));
        }
    }

    void Include(IPlaylist& iList, const std::string& iName) {
        const std::string path = Absolute(iName);
        std::string identity = FileIdentity(path);
        // If A includes B and B includes A, the second A is found among the open files and B gets
        // an error item at that line.
        if (IsIncluded(identity)) throw EMessage(fmt::sprintf(Translate(kM3UIncludesItself), path));
        TNestingScope nesting;
        TIncludeScope include(path, std::move(identity));
        // The load has to happen while both scopes are alive: one counts its depth, the other
        // offers it the identity resolved above.
        iList.Append(fInstance->GetFactory()->CreatePlaylistFromFile(path), true);
    }

    // A file named again is read once: its later rows take copies of what the
    // first read gave, kept as read (the row's own colour, type and time come
    // after). A playlist repeats its songs; the copies kept are bounded.
    TRef<IPlaylistItem> FileItem(const std::string& iLine) {
        const std::string path = Absolute(iLine);
        // A song known to the reference database comes from there and does not enter the kept
        // copies.
        if (fReferenceDatabase && fReferenceDatabase->GetCapabilities().Contains(dcReverseLookup))
            if (TRef<IPlaylistItem> item = fReferenceDatabase->ReverseLookup(path)) return item;
        if (const auto known = fImported.find(path); known != fImported.end())
            return Supports<IPlaylistItem>(known->second->Clone());
        TRef<IPlaylistItem> item = fInstance->GetFactory()->CreatePlaylistItemFromFile(path, TFileImportTasks::All());
        // Drops the file that was read first, not the one used least recently. fImportOrder and
        // fImported hold the same paths, so each change to one needs its counterpart in the other.
        if (fImportOrder.size() == kKeptImports) {
            fImported.erase(fImportOrder.front());
            fImportOrder.pop_front();
        }
        // The copy is taken before the caller can change the item. A file whose import throws is
        // not kept, so a later row naming it tries again.
        fImported.emplace(path, Supports<IPlaylistItem>(item->Clone()));
        fImportOrder.push_back(path);
        return item;
    }

    // Relative names count from the folder of the playlist file: with the folder "/music/lists",
    // "../rock/a.mp3" gives "/music/rock/a.mp3". Normalizing also lets differently written names
    // share one entry in fImported.
    std::string Absolute(const std::string& iName) const {
        if (IsURL(iName)) return iName;
        std::filesystem::path path(iName);
        if (path.is_absolute()) return path.lexically_normal().string();
        return (std::filesystem::path(fFolder) / path).lexically_normal().string();
    }

    void Add(IPlaylist& iList, const TRef<IPlaylistItem>& iItem, TPending& ioPending) {
        if (ioPending.Color) {
            iItem->SetColored(true);
            iItem->SetColor(*ioPending.Color);
        }
        if (ioPending.ItemType != pitUnknown) iItem->SetItemType(ioPending.ItemType);
        // The fixed time is set before the item joins the list: set after, it
        // would reach the list as a message of its own, and the list would
        // recalculate all its start times for each such item once the load is
        // over. An item the list refuses keeps its own timing.
        const bool fixed = ioPending.FixTime >= 0;
        const TTiming timing = fixed ? iItem->GetTiming() : timNormal;
        const TDateTime fixTime = fixed ? iItem->GetFixTime() : 0;
        if (fixed) {
            iItem->SetTiming(timHard);
            iItem->SetFixTime(ioPending.FixTime);
        }
        try {
            iList.Add(iItem);
        } catch (...) {
            // Matters for an error item refused by a container: it joins the top list later and
            // must not carry a fixed time there.
            if (fixed) {
                iItem->SetTiming(timing);
                iItem->SetFixTime(fixTime);
            }
            throw;
        }
        // Cleared only once the list has taken the item, so that an item added in its place can
        // still use the values.
        ioPending = {};
    }

    // Content playlists take only cueable items; an error item they refuse
    // is kept for the top of the file.
    void AddOrKeep(IPlaylist& iList, const TRef<IPlaylistItem>& iItem, TPending& ioPending) {
        try {
            Add(iList, iItem, ioPending);
        } catch (...) {
            fUnplaced.push_back(iItem);
        }
    }

    TRef<IInstanceData> fInstance;
    std::string fFolder;
    TRef<IDatabase> fReferenceDatabase;
    std::vector<std::string_view> fLines;
    size_t fNext = 0;
    std::array<TKorvandiRegExpr, kDirectives.size()> fExpressions;
    TKorvandiRegExpr fRegionStart;
    // The expression of the directive the last line matched.
    TKorvandiRegExpr* fMatch = nullptr;
    std::vector<TRef<IPlaylistItem>> fUnplaced;
    static constexpr size_t kKeptImports = 4096;
    std::unordered_map<std::string, TRef<IPlaylistItem>> fImported;
    std::deque<std::string> fImportOrder;
};

void WriteItems(IPlaylist& iList, std::vector<std::string>& ioLines);

// The first interface that matches decides the line, so the order of the tests matters for an item
// that supports several. Colour, type and fixed time are not written, and an item of none of these
// kinds leaves no line.
void WriteItem(const TRef<IPlaylistItem>& iItem, std::vector<std::string>& ioLines) {
    if (auto file = Supports<IFilePlaylistItem>(iItem)) {
        ioLines.push_back(OneLine(file->GetFilename()));
    } else if (Supports<IBreakPlaylistItem>(iItem)) {
        ioLines.push_back(fmt::sprintf(kWriteBreak, OneLine(iItem->GetTitle())));
    } else if (Supports<IDummyPlaylistItem>(iItem)) {
        ioLines.push_back(
            fmt::sprintf(kWriteDummy, WholeSeconds(iItem->GetDuration()), OneLine(iItem->GetTitle())));
    } else if (auto command = Supports<ICommandPlaylistItem>(iItem)) {
        ioLines.push_back(
            fmt::sprintf(kWriteCommand, OneLine(iItem->GetTitle()), OneLine(command->GetCommand())));
    } else if (Supports<ISilencePlaylistItem>(iItem)) {
        ioLines.push_back(
            fmt::sprintf(kWriteSilence, WholeSeconds(iItem->GetDuration()), OneLine(iItem->GetTitle())));
    } else if (auto stream = Supports<IStreamPlaylistItem>(iItem)) {
        ioLines.push_back(fmt::sprintf(kWriteStream, WholeSeconds(iItem->GetDuration()),
                                       OneLine(iItem->GetTitle()), OneLine(stream->GetURL())));
    } else if (auto regions = Supports<IRegionContainerPlaylistItem>(iItem)) {
        ioLines.push_back(fmt::sprintf(kWriteRegionContainerStart, OneLine(iItem->GetTitle())));
        for (int region = 1; region <= 255; ++region) {
            // Regions without content are left out. Their numbers are written with the others, so
            // gaps survive a round trip.
            if (!regions->HasContent(static_cast<TRegion>(region))) continue;
            ioLines.push_back(fmt::sprintf(kWriteRegionStart, region));
            WriteItems(*regions->GetContent(static_cast<TRegion>(region)), ioLines);
            ioLines.push_back(kWriteRegionEnd);
        }
        ioLines.push_back(kWriteRegionContainerEnd);
    } else if (auto container = Supports<IContainerPlaylistItem>(iItem)) {
        ioLines.push_back(fmt::sprintf(kWriteContainerStart, OneLine(iItem->GetTitle())));
        WriteItems(*container->GetPlaylist(), ioLines);
        ioLines.push_back(kWriteContainerEnd);
    }
}

void WriteItems(IPlaylist& iList, std::vector<std::string>& ioLines) {
    for (int i = 0, count = iList.GetCount(); i < count; ++i)
        WriteItem(iList.GetItem(i), ioLines);
}

} // namespace

// Made as a dummy item, so that a failure stays visible in the playlist at the place of the line
// that caused it.
TRef<IPlaylistItem> CreateErrorItem(const TRef<IInstanceData>& iInstance, const std::string& iText) {
    auto item = CreateObject<TDummyPlaylistItem>(iInstance);
    item->SetTitle(iText);
    item->GetArtists()->Add(Translate(kErrorItemArtist));
    return item;
}

// --- import ------------------------------------------------------------------

const TClassInfo TM3UPlaylistImporter::ClassInfo =
    FileStorageClassInfo<TM3UPlaylistImporter>("TM3UPlaylistImporter", "M3UImport", "M3U Import", true);
const TFileStorageTraits TM3UPlaylistImporter::Storage = {{"M3U"}, {{kM3UFilter, "*.m3u"}}};

TRef<IPlaylist> TM3UPlaylistImporter::LoadPlaylist(const std::string& iFilename,
                                                   const TRef<IDatabase>& iReferenceDatabase,
                                                   const TRef<IProgressIndicator>&) {
    TRef<IPlaylist> result = GetInstance()->GetFactory()->CreatePlaylist();
    try {
        std::optional<std::string> bytes = ReadRegularFileIfExists(iFilename);
        // A playlist is text: NUL bytes would cut file names short where the system reads them.
        if (!bytes || bytes->find('\0') != std::string::npos) throw EMessage(kM3UErrorLoading + iFilename);
        // Has to stay alive as long as the reader, whose lines point into it. The raw bytes are no
        // longer needed and are freed before the items are built.
        const std::string text = TextFileBytesToUTF8(*bytes);
        bytes.reset();
        // Registered before any line is read, so that the file is already on the list when one of
        // its own lines includes it.
        TFileScope file(LoadedFileIdentity(iFilename));
        std::error_code error;
        // Made absolute so that entries do not depend on the current folder of the process.
        const std::string folder = std::filesystem::absolute(iFilename, error).parent_path().string();
        TM3UReader reader(GetInstance(), folder, iReferenceDatabase, text);
        TUpdateBracket bracket(*result);
        reader.Read(*result);
    } catch (...) {
        // The cause goes with it, unless it says no more than this.
        const std::string message = kM3UErrorLoading + iFilename;
        const std::string cause = FailureText();
        throw EMessage(cause.empty() || cause == message ? message : message + ": " + cause);
    }
    return result;
}

// --- export ------------------------------------------------------------------

const TClassInfo TM3UPlaylistExporter::ClassInfo =
    FileStorageClassInfo<TM3UPlaylistExporter>("TM3UPlaylistExporter", "M3UExport", "M3U Export", false);
const TFileStorageTraits TM3UPlaylistExporter::Storage = {{"M3U"}, {{kM3UFilter, "*.m3u"}}};

void TM3UPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist, const std::string& iFilename,
                                        const TRef<IProgressIndicator>&) {
    std::vector<std::string> lines;
    WriteItems(*iPlaylist, lines);
    // The whole text is put together first, so an item that fails while its line is made leaves
    // the file on disk untouched.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    WriteFileAtomic(iFilename, text);
}

} // namespace korvandi
