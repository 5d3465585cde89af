/*
 * Generates the header of macros that tells which native interface and adapter class answer each
 * script interface of a declaration file. The declarations, a scan of the C++ headers under the
 * source folder and a hand-written map are read first; each interface is then assigned to a place,
 * those answered beside others are added, and the native classes are checked for interfaces that
 * scripts would lose. Problems found in the map and in these steps are collected rather than
 * raised one by one, and the text is written only when there are none. The steps share the members
 * of one object and depend on running in that order.
 */
#include "script/bindgen/script_answers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "script/script_parser.h"
#include "script/script_preprocessor.h"

namespace korvandi {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string iText)
{
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // have.
    for (char& c : iText)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return iText;
}

std::string BaseName(const std::string& iPath)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // returned.
    return iPath.substr(iPath.find_last_of('/') + 1);
}

// An interface a declaration file declares (not a forward declaration).
struct TDeclared {
    std::string Name;
    std::string Ancestor; // in lower case, as the parser gives it
    int Line = 0;
};

// The interfaces of a declaration file in file order, each once (a forward
// declaration gives way to its completion).
std::vector<TDeclared> DeclaredInterfaces(const std::string& iFile, const std::string& iText)
{
    TPreprocessor preprocessor(nullptr);
    TParser parser(preprocessor.Run(iFile, iText));
    TAstPtr file = parser.ParseDeclarationFile();
    std::vector<TDeclared> result;
    for (const auto& decl : file->Kids) {
        // Only declarations whose first child is a type can be interfaces; routines and constants
        // are passed over, as is anything without children, which would make Kids[0] invalid.
        if (decl->Kind == TAstKind::Routine || decl->Kind == TAstKind::ConstDecl || decl->Kids.empty())
            continue;
        const TAst& type = *decl->Kids[0];
        if (type.Kind == TAstKind::InterfaceType && type.Flag != 0)
            result.push_back({decl->OrigName, type.Name, decl->Pos.Row});
    }
    return result;
}

// The native interfaces defined in the headers under the folder: name -> the
// header, relative to the folder. The first definition found counts: the
// files of a folder before its sub-folders, each in name order. Beside them,
// every class of the headers that has bases, with its bases, so that which
// native interfaces an object of the class has is known.
class TNatives {
public:
    // What is known of one class that has bases. Classes without bases are not recorded, since
    // they derive from nothing that could be looked up.
    struct TClass {
        std::string Header; // relative to the folder
        int Line = 0;
        std::vector<std::string> Bases; // their names without qualification or template arguments
    };

    explicit TNatives(const std::string& iSource) : fSource(iSource)
    {
        // A source that is not a folder leaves both maps empty; the lookups then fail and are
        // reported as missing native interfaces.
        if (fs::is_directory(iSource))
            Walk(iSource);
    }

    const std::string* Find(const std::string& iName) const
    {
        auto found = fHeaders.find(iName);
        return found == fHeaders.end() ? nullptr : &found->second;
    }

    const std::map<std::string, TClass>& Classes() const { return fClasses; }

    // Whether the class is, or derives from, the native interface.
    bool Has(const std::string& iClass, const std::string& iNative) const
    {
        // Follows the bases with a list of open names instead of recursion. The set of seen names
        // makes a base reached by several paths count once and ends the walk even if equal names
        // from different namespaces form a circle. The name is compared before it is looked up, so
        // an interface that has no bases itself, and so no entry in fClasses, is still found.
        std::set<std::string> seen;
        std::vector<std::string> open{iClass};
        while (!open.empty()) {
            const std::string name = open.back();
            open.pop_back();
            if (name == iNative)
                return true;
            if (!seen.insert(name).second)
                continue;
            if (auto found = fClasses.find(name); found != fClasses.end())
                open.insert(open.end(), found->second.Bases.begin(), found->second.Bases.end());
        }
        return false;
    }

private:
    void Walk(const fs::path& iFolder)
    {
        std::vector<fs::path> files, folders;
        for (const fs::directory_entry& entry : fs::directory_iterator(iFolder))
            (entry.is_directory() ? folders : files).push_back(entry.path());
        // The directory iterator gives no fixed order. Sorting makes the same definition win on
        // each machine, because both maps keep the first entry for a name.
        std::sort(files.begin(), files.end());
        std::sort(folders.begin(), folders.end());
        for (const fs::path& file : files)
            if (file.extension() == ".h")
                Read(file);
        for (const fs::path& folder : folders)
            Walk(folder);
    }

    void Read(const fs::path& iHeader)
    {
        // A definition, not a forward declaration: no ';' before the '{'.
        static const std::regex kDefinition(R"(^\s*(?:class|struct)\s+(I\w+)\b)");
        std::ifstream file(iHeader);
        std::string line;
        std::smatch match;
        while (std::getline(file, line)) {
            // A cheap test that spares most lines the regular expression.
            if (line.find("class") == std::string::npos && line.find("struct") == std::string::npos)
                continue;
            if (!std::regex_search(line, match, kDefinition))
                continue;
            // Looks at what follows the name on the same line. "class IFoo;" meets the semicolon
            // first and is skipped; "class IFoo {" counts, and so does "class IFoo : public IBar"
            // with its brace on a later line, where nothing is found.
            const size_t end = line.find_first_of(";{", size_t(match.position(0) + match.length(0)));
            if (end != std::string::npos && line[end] == ';')
                continue;
            // emplace does nothing when the name is already there, which keeps the first
            // definition. The path is stored with forward slashes, because the places' folders are
            // compared with it as text.
            fHeaders.emplace(match[1].str(), fs::relative(iHeader, fSource).generic_string());
        }
        ReadClasses(iHeader);
    }

    // The text without its comments, each replaced by blanks (its line breaks kept).
    static std::string WithoutComments(const std::string& iText)
    {
        std::string text = iText;
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '/' && text[i + 1] == '/') {
                for (; i < text.size() && text[i] != '\n'; ++i)
                    text[i] = ' ';
            } else if (text[i] == '/' && text[i + 1] == '*') {
                // For a comment that is never closed, find gives npos, the minimum becomes size -
                // 2, and end is the size of the text: the rest is blanked.
                const size_t end = std::min(text.find("*/", i + 2), text.size() - 2) + 2;
                for (; i < end; ++i)
                    if (text[i] != '\n')
                        text[i] = ' ';
                // The inner loop stopped one past the comment and the outer loop adds one again;
                // without this step back a comment following directly would lose its first slash.
                --i;
            }
        }
        return text;
    }

    // Every "class|struct <name> [final] : <bases> {", the bases over any number of lines.
    void ReadClasses(const fs::path& iHeader)
    {
        std::ifstream file(iHeader);
        std::stringstream read;
        read << file.rdbuf();
        // Comments go first so that words in them are not taken for classes or bases. As line
        // breaks stay, the line numbers counted below are those of the header.
        const std::string text = WithoutComments(read.str());
        auto word = [&](size_t i) { return i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_'); };
        auto skipSpace = [&](size_t i) {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
                ++i;
            return i;
        };
        // Moves the caller's position past the word it returns; the result is empty when no word
        // starts there.
        auto identifier = [&](size_t& i) {
            const size_t start = i;
            while (word(i))
                ++i;
            return text.substr(start, i - start);
        };
        // Goes from word to word. The line number is brought up to date only at a class or struct
        // keyword, by counting the breaks since the last one, so the text is counted through once.
        for (size_t at = 0, line = 1, counted = 0; at < text.size(); ++at) {
            if (!word(at) || (at > 0 && word(at - 1)))
                continue;
            size_t i = at;
            const std::string keyword = identifier(i);
            if (keyword != "class" && keyword != "struct") {
                at = i - 1;
                continue;
            }
            line += size_t(std::count(text.begin() + counted, text.begin() + at, '\n'));
            counted = at;
            // The scan resumes right after the keyword, whatever the rest of this round finds, so
            // classes nested in this one are met too.
            at = i - 1;
            i = skipSpace(i);
            std::string name = identifier(i);
            i = skipSpace(i);
            // An unnamed struct has nothing to record, and a name already known keeps its first
            // definition, as with the interfaces.
            if (name.empty() || fClasses.count(name))
                continue;
            size_t after = i;
            // Tried on a copy of the position: if the word is not "final", i stays where it was.
            if (identifier(after) == "final")
                i = skipSpace(after);
            // Only a single colon starts a list of bases. A double one belongs to a qualified
            // name, and anything else is a class without bases, a forward declaration or a
            // template parameter such as "<class T>".
            if (i + 1 >= text.size() || text[i] != ':' || text[i + 1] == ':')
                continue;
            // The list of bases must run up to the opening brace; a semicolon or parenthesis
            // before it means that this is no class definition.
            const size_t end = text.find_first_of("{;()", i);
            if (end == std::string::npos || text[end] != '{')
                continue;
            TClass found{fs::relative(iHeader, fSource).generic_string(), int(line), {}};
            // The bases, split at the commas outside template arguments; the last word
            // outside them names the base.
            int depth = 0;
            std::string last;
            // Runs up to and including the brace, which ends the last base as a comma ends the
            // others. For "public virtual a::IFoo<X, Y>, TBar {" the words public, virtual, a and
            // IFoo replace each other in last; the comma inside the angle brackets is at depth 1
            // and splits nothing, so the bases are IFoo and TBar.
            for (size_t j = i + 1; j <= end; ++j) {
                const char c = text[j];
                if (c == '<') {
                    ++depth;
                } else if (c == '>') {
                    --depth;
                } else if (depth == 0 && (c == ',' || c == '{')) {
                    if (!last.empty())
                        found.Bases.push_back(last);
                    last.clear();
                } else if (depth == 0 && word(j) && !word(j - 1)) {
                    size_t k = j;
                    last = identifier(k);
                    j = k - 1;
                }
            }
            fClasses.emplace(name, found);
        }
    }

    fs::path fSource;
    std::map<std::string, std::string> fHeaders;
    std::map<std::string, TClass> fClasses;
};

// One entry of the generated lists: the namespace of the bindings, the interface as scripts
// declare it, the native interface an object is tested for ("void" for no test) and the adapter
// class.
struct TRow {
    std::string Bindings, Declared, Native, Adapter;
};

// Holds everything one run reads and works out. It keeps a reference to the input, which must
// therefore outlive it.
class TAnswers {
public:
    explicit TAnswers(const TScriptAnswersInput& iInput)
        : fIn(iInput), fDeclName(BaseName(iInput.File)), fMapName(BaseName(iInput.MapFile)), fNatives(iInput.Source)
    {
        for (const TDeclared& declared : DeclaredInterfaces(iInput.File, iInput.Text)) {
            fDeclared[declared.Name] = declared;
            // The parser gives ancestors in lower case, so Lineage needs this way back to the
            // declared spelling.
            fByLower[Lower(declared.Name)] = declared.Name;
        }
        for (const TScriptBindingImport& import : iInput.Imports)
            for (const TDeclared& declared : DeclaredInterfaces(import.File, import.Text))
                fImported.emplace(declared.Name, import.Name);
    }

    std::string Run()
    {
        ReadMap();
        CheckEntries();
        std::map<std::string, std::vector<TRow>> rows; // by place
        // Gives each place an entry, even one that will get no interface: Header reads them with
        // at(), which would throw for a missing one.
        for (const auto& [place, folders] : fPlaces)
            rows[place];
        Place(rows);
        Also(rows);
        CheckObjects(rows);
        if (!fErrors.empty()) {
            // false sorts before true, so errors in the map come before those in the declarations,
            // each group by line and then by text. Sorting also brings equal errors together,
            // which unique needs to remove them.
            std::sort(fErrors.begin(), fErrors.end());
            fErrors.erase(std::unique(fErrors.begin(), fErrors.end()), fErrors.end());
            std::string text;
            for (const auto& [inDeclarations, line, message] : fErrors)
                text += (text.empty() ? "" : "\n") + message;
            // One exception carries all messages, one to a line, so that a single run shows
            // everything there is to correct.
            throw EScriptAnswers(text);
        }
        return Header(rows);
    }

private:
    // What an adapter entry says of an interface: the class, the place it belongs to and the map
    // line, kept for error messages.
    struct TAdapter {
        std::string Class, Place;
        int Line;
    };
    // One "also" entry: further interfaces that the adapter class answers besides those that pick
    // it.
    struct TAlso {
        std::string Class;
        std::vector<std::string> Names;
        int Line;
    };

    void Error(bool iInDeclarations, int iLine, const std::string& iText)
    {
        const std::string& file = iInDeclarations ? fIn.File : fIn.MapFile;
        fErrors.emplace_back(iInDeclarations, iLine, file + ":" + std::to_string(iLine) + ": error: " + iText);
    }

    void ReadMap()
    {
        std::istringstream text(fIn.MapText);
        std::string line;
        for (int number = 1; std::getline(text, line); ++number) {
            // A "#" starts a comment that runs to the end of the line; without one, find gives
            // npos and the whole line is taken. Reading by words also drops the carriage return of
            // a file with Windows line ends.
            std::istringstream words(line.substr(0, line.find('#')));
            std::string kind;
            std::vector<std::string> args;
            words >> kind;
            if (kind.empty())
                continue;
            for (std::string word; words >> word;)
                args.push_back(word);
            if (kind == "place" && args.size() >= 2) {
                std::vector<std::string> folders;
                // Brings each folder to exactly one closing slash, so "remote" and "remote//" both
                // become "remote/". The prefix tests later rely on it: "remote/" does not match a
                // header in "remote_x/".
                for (size_t i = 1; i < args.size(); ++i)
                    folders.push_back(args[i].substr(0, args[i].find_last_not_of('/') + 1) + "/");
                // The order of the place lines has meaning: Place treats an earlier one as lower
                // and looks for the first that fits.
                fPlaceOrder.push_back(args[0]);
                fPlaces[args[0]] = folders;
            } else if (kind == "adapter" && args.size() == 3) {
                // Here and in the entries below that are kept by name, a later line for the same
                // name replaces the earlier one.
                fAdapters[args[0]] = {args[1], args[2], number};
            } else if (kind == "native" && args.size() == 2) {
                fRenamed[args[0]] = {args[1], number};
            } else if (kind == "in" && args.size() >= 2) {
                for (size_t i = 1; i < args.size(); ++i)
                    fPlaced[args[i]] = {args[0], number};
            } else if (kind == "none" && !args.empty()) {
                for (const std::string& name : args)
                    fNone[name] = number;
            } else if (kind == "table" && args.size() == 1) {
                fTables[args[0]] = number;
            } else if (kind == "also" && args.size() >= 2) {
                fAlso.push_back({args[0], {args.begin() + 1, args.end()}, number});
            } else {
                // Reached for an unknown word and for a known one with the wrong number of
                // arguments. The entry is trimmed for the message only.
                std::string entry = line.substr(0, line.find('#'));
                entry.erase(0, entry.find_first_not_of(" \t"));
                entry.erase(entry.find_last_not_of(" \t\r") + 1);
                Error(false, number, "not an entry: " + entry);
            }
        }
    }

    bool Named(const std::string& iName, int iLine, const std::string& iWhat, bool iImported = false)
    {
        // A false result has already been reported. Callers put this test first and go on only
        // when it holds, so an unknown name does not cause a second message about the same entry.
        if (fDeclared.count(iName) || (iImported && fImported.count(iName)))
            return true;
        Error(false, iLine, iWhat + " " + iName + ", which " + fDeclName + " does not declare" +
                                (iImported ? " nor any of its imports" : ""));
        return false;
    }

    void CheckEntries()
    {
        // Checks the names in the map against the declarations, the headers and the place lines
        // before they are used. This has to follow the complete reading of the map, since an entry
        // may name a place whose line comes later. The later steps pass silently over what is
        // reported here.
        for (const auto& [name, adapter] : fAdapters)
            if (Named(name, adapter.Line, "an adapter for") && !fPlaces.count(adapter.Place))
                Error(false, adapter.Line, "the adapter " + adapter.Class + " of " + name + " is of the place " + adapter.Place +
                                               ", which no place line names");
        for (const auto& [name, renamed] : fRenamed)
            if (Named(name, renamed.second, "a native name for", true) && renamed.first != "void" && !fNatives.Find(renamed.first))
                Error(false, renamed.second, name + " is answered by " + renamed.first + ", which no header under " + fIn.Source + " defines");
        for (const auto& [name, placed] : fPlaced)
            if (Named(name, placed.second, "a place for") && !fPlaces.count(placed.first))
                Error(false, placed.second, name + " is placed in " + placed.first + ", which no place line names");
        for (const auto& [name, line] : fNone)
            Named(name, line, "no native object for");
        for (const auto& [place, line] : fTables)
            if (!fPlaces.count(place))
                Error(false, line, "a table of the place " + place + ", which no place line names");
    }

    // The interface and its ancestors that this file declares, nearest first.
    std::vector<std::string> Lineage(const std::string& iName) const
    {
        std::vector<std::string> result;
        for (auto name = fDeclared.find(iName); name != fDeclared.end();) {
            // Stops when a name comes up again, so declarations that name each other as ancestors
            // cannot make this endless.
            if (std::find(result.begin(), result.end(), name->first) != result.end())
                break;
            result.push_back(name->first);
            // An ancestor that this file does not declare, such as one from an import, ends the
            // line. For IC derived from IB derived from IA, all declared here, the result is IC,
            // IB, IA.
            auto ancestor = fByLower.find(name->second.Ancestor);
            if (ancestor == fByLower.end())
                break;
            name = fDeclared.find(ancestor->second);
        }
        return result;
    }

    // The entry of the interface or of its nearest ancestor that has one.
    template <class TEntries>
    const typename TEntries::mapped_type* Nearest(const std::string& iName, const TEntries& iEntries) const
    {
        // Lineage begins with the interface itself, so its own entry comes before an inherited
        // one. The pointer leads into the map passed in, and is null when no ancestor has an entry
        // either.
        for (const std::string& name : Lineage(iName))
            if (auto found = iEntries.find(name); found != iEntries.end())
                return &found->second;
        return nullptr;
    }

    std::string Native(const std::string& iName) const
    {
        // A native name is not inherited: only the interface's own entry counts, and without one
        // the native interface has the script's name.
        auto renamed = fRenamed.find(iName);
        return renamed == fRenamed.end() ? iName : renamed->second.first;
    }

    void Place(std::map<std::string, std::vector<TRow>>& oRows)
    {
        std::vector<std::string> order;
        for (const auto& [name, declared] : fDeclared)
            order.push_back(name);
        std::map<std::string, size_t> depth;
        for (const std::string& name : order)
            depth[name] = Lineage(name).size();
        // The longest lineage comes first, and equal ones keep the order of the file. With IC : IB
        // : IA the depths are 3, 2 and 1, so IC is placed before its bases. CheckObjects takes the
        // first row an object matches, which must not be a base while a derived interface also
        // fits.
        std::sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
            return std::make_pair(-int(depth[a]), fDeclared.at(a).Line) < std::make_pair(-int(depth[b]), fDeclared.at(b).Line);
        });
        const std::string bindings = "::korvandi::bindings::" + fIn.Name;
        for (const std::string& name : order) {
            if (fNone.count(name))
                continue;
            const int line = fDeclared.at(name).Line;
            const std::string native = Native(name);
            const std::string* header = native == "void" ? nullptr : fNatives.Find(native);
            if (!header && native != "void") {
                // A renamed interface whose native name is not found was already reported by
                // CheckEntries.
                if (!fRenamed.count(name))
                    Error(true, line, name + " has no native interface of its name under " + fIn.Source + " and no entry in " + fMapName +
                                          ": name its native interface (native) or say that none answers it (none)");
                continue;
            }
            // Both are looked up through the ancestors, so an entry for a base also serves the
            // interfaces derived from it that have none of their own.
            const TAdapter* adapter = Nearest(name, fAdapters);
            const auto* placed = Nearest(name, fPlaced);
            // The first place that may include the native interface and is below neither its
            // adapter's place nor the place the map puts it in.
            size_t lowest = 0;
            for (const std::string* p : {adapter ? &adapter->Place : nullptr, placed ? &placed->first : nullptr})
                if (p && fPlaces.count(*p))
                    lowest = std::max(lowest, size_t(std::find(fPlaceOrder.begin(), fPlaceOrder.end(), *p) - fPlaceOrder.begin()));
            std::string place;
            for (size_t i = lowest; i < fPlaceOrder.size() && place.empty(); ++i) {
                // Without a native interface there is no header to include, so the lowest place
                // allowed will do.
                if (!header) {
                    place = fPlaceOrder[i];
                    break;
                }
                for (const std::string& folder : fPlaces[fPlaceOrder[i]])
                    if (header->starts_with(folder))
                        place = fPlaceOrder[i];
            }
            if (place.empty()) {
                Error(true, line,
                      header ? "the native interface " + native + " of " + name + " lies in " + *header + ", which no place of " + fMapName +
                                   " may include: say that none answers it here (none)"
                             : name + " is answered with no native check, but " + fMapName + " names no place");
                continue;
            }
            // An interface without any adapter entry gets the general adapter. Rows with no native
            // check go to fBeside: they would match every object, so they must not take part in
            // picking an adapter.
            TRow row{bindings, name, native, adapter ? adapter->Class : "TScriptCoreObject"};
            (header ? oRows[place] : fBeside[place]).push_back(row);
        }
    }

    // The interfaces answered beside others: those of 'also', and those of
    // this file answered with no native check.
    void Also(std::map<std::string, std::vector<TRow>>& ioRows)
    {
        for (const auto& [place, rows] : fBeside)
            for (const TRow& row : rows)
                fBesideOf[place][row.Adapter].push_back(row);
        for (const TAlso& also : fAlso) {
            // The places in which this adapter already answers an interface of its own; the
            // further ones are added in each of them, and an adapter found in none is an error.
            std::vector<std::string> places;
            for (const std::string& place : fPlaceOrder)
                for (const TRow& row : ioRows[place])
                    if (row.Adapter == also.Class && std::find(places.begin(), places.end(), place) == places.end())
                        places.push_back(place);
            if (places.empty())
                Error(false, also.Line, "the adapter " + also.Class + " answers none of the interfaces of " + fDeclName + " here");
            for (const std::string& name : also.Names) {
                if (!Named(name, also.Line, "an interface beside others,", true))
                    continue;
                const std::string native = Native(name);
                if (native != "void" && !fNatives.Find(native)) {
                    Error(false, also.Line, name + " has no native interface of its name under " + fIn.Source +
                                                ": name its native interface (native)");
                    continue;
                }
                // A name this file declares takes its own bindings even when an import has it too.
                // The at() cannot fail, because Named has accepted the name from one of the two.
                auto own = fDeclared.count(name);
                const std::string bindings = "::korvandi::bindings::" + (own ? fIn.Name : fImported.at(name));
                for (const std::string& place : places)
                    fBesideOf[place][also.Class].push_back({bindings, name, native, also.Class});
            }
        }
    }

    // An object is answered, in a place that is not a table, through the
    // adapter of the first interface of the place's list that it has, with the
    // interfaces of that adapter's list (and their ancestors of this file). A
    // class of the headers the place may include that has interfaces of the
    // place which that adapter does not answer would lose them in scripts:
    // that stops the build, naming the interface lost.
    void CheckObjects(std::map<std::string, std::vector<TRow>>& ioRows)
    {
        for (const std::string& place : fPlaceOrder) {
            const std::vector<TRow>& rows = ioRows[place];
            if (fTables.count(place) || rows.empty())
                continue;
            // Every interface that can be answered in this place, by whichever adapter; what an
            // object has of these is compared with what its own adapter answers.
            std::vector<TRow> all = rows;
            for (const auto& [adapter, beside] : fBesideOf[place])
                all.insert(all.end(), beside.begin(), beside.end());
            for (const auto& [name, object] : fNatives.Classes()) {
                if (!std::any_of(fPlaces[place].begin(), fPlaces[place].end(),
                                 [&](const std::string& folder) { return object.Header.starts_with(folder); }))
                    continue;
                auto has = [&](const TRow& iRow) { return iRow.Native == "void" || fNatives.Has(name, iRow.Native); };
                // The rows are in order of derivation, so this is the most derived interface the
                // object matches first, and its adapter is the one picked.
                auto first = std::find_if(rows.begin(), rows.end(), has);
                if (first == rows.end())
                    continue;
                std::set<std::string> answered;
                std::vector<TRow> list = fBesideOf[place][first->Adapter];
                for (const TRow& row : rows)
                    if (row.Adapter == first->Adapter)
                        list.push_back(row);
                // Collects what the picked adapter answers for this object. Ancestors count as
                // answered with the interface derived from them, but they are known only for
                // interfaces this file declares, not for imported ones.
                for (const TRow& row : list)
                    if (has(row)) {
                        answered.insert(row.Declared);
                        if (fDeclared.count(row.Declared))
                            for (const std::string& ancestor : Lineage(row.Declared))
                                answered.insert(ancestor);
                    }
                // Suppose a class has the unrelated IA and IB, with the adapters X and Y, and IA
                // comes first. X is picked, and unless an "also" entry gives IB to X, IB is not in
                // answered and is reported.
                for (const TRow& row : all) {
                    if (row.Native == "void" || !has(row) || answered.count(row.Declared))
                        continue;
                    const auto own = fDeclared.find(row.Declared);
                    const std::string text = name + " (" + object.Header + ":" + std::to_string(object.Line) + ") has " + row.Native +
                                             ", but the adapter " + first->Adapter + " that its " + first->Declared +
                                             " picks does not answer " + row.Declared + ": give them one adapter, or name " +
                                             row.Declared + " beside the adapter's own (also)";
                    // An interface of this file is reported at its declaration. An imported one
                    // has no line there and got into the rows through an "also" entry, so that
                    // entry's line is given.
                    if (own != fDeclared.end())
                        Error(true, own->second.Line, text);
                    else
                        Error(false, AlsoLine(row), text);
                    // The interface may stand in the list again under another adapter; one message
                    // for each object is enough.
                    answered.insert(row.Declared);
                }
            }
        }
    }

    int AlsoLine(const TRow& iRow) const
    {
        for (const TAlso& also : fAlso)
            if (also.Class == iRow.Adapter && std::find(also.Names.begin(), also.Names.end(), iRow.Declared) != also.Names.end())
                return also.Line;
        return 0;
    }

    std::string Header(const std::map<std::string, std::vector<TRow>>& iRows)
    {
        std::ostringstream out;
        out << "// Generated by korvandi_bindgen from " << fDeclName << " and " << fMapName << ". Edit those, not this one.\n"
            << "#pragma once\n\n";
        // Writes a list macro that applies X to each row. The backslash goes before a row, not
        // after it, so the last row ends the macro without a special case, and an empty list
        // expands to nothing.
        auto macro = [&](const std::string& iName, const std::vector<TRow>& iList) {
            out << "#define " << iName << "(X)";
            for (const TRow& row : iList)
                out << " \\\n    X(" << row.Bindings << ", " << row.Declared << ", " << row.Native << ", " << row.Adapter << ")";
            out << "\n\n";
        };
        for (const std::string& place : fPlaceOrder) {
            // The place's name becomes part of the macro names: "core" gives
            // KORVANDI_CORE_ANSWERS. It therefore has to consist of characters an identifier may
            // have.
            std::string upper = place;
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            const std::vector<TRow>& rows = iRows.at(place);
            out << "// The interfaces of the place " << place << ", derived before base: X(bindings, declared, native, adapter).\n";
            macro("KORVANDI_" + upper + "_ANSWERS", rows);
            // Each adapter once, in the order in which the rows first name it, so that it gets
            // exactly one list macro.
            std::vector<std::string> adapters;
            for (const TRow& row : rows)
                if (std::find(adapters.begin(), adapters.end(), row.Adapter) == adapters.end())
                    adapters.push_back(row.Adapter);
            out << "// The adapter each of them picks, with the list of what it answers: X(native, adapter, answers).\n"
                << "#define KORVANDI_" << upper << "_ADAPTERS(X)";
            for (const TRow& row : rows)
                out << " \\\n    X(" << row.Native << ", " << row.Adapter << ", KORVANDI_" << upper << "_ANSWERS_OF_" << row.Adapter << ")";
            out << "\n\n";
            // The list of an adapter starts with its own rows, still derived before base, followed
            // by the interfaces it answers beside them. The names must match those written into
            // the _ADAPTERS macro above.
            for (const std::string& adapter : adapters) {
                std::vector<TRow> list;
                for (const TRow& row : rows)
                    if (row.Adapter == adapter)
                        list.push_back(row);
                for (const TRow& row : fBesideOf[place][adapter])
                    list.push_back(row);
                macro("KORVANDI_" + upper + "_ANSWERS_OF_" + adapter, list);
            }
        }
        std::string text = out.str();
        // Leaves exactly one line break at the end, whichever macro came last.
        text.erase(text.find_last_not_of('\n') + 1);
        return text + "\n";
    }

    const TScriptAnswersInput& fIn;
    std::string fDeclName, fMapName;
    TNatives fNatives;
    std::map<std::string, TDeclared> fDeclared;
    std::map<std::string, std::string> fByLower;  // lower case -> the name as declared
    std::map<std::string, std::string> fImported; // an interface of an import -> the import's name
    std::vector<std::string> fPlaceOrder;
    std::map<std::string, std::vector<std::string>> fPlaces;
    std::map<std::string, TAdapter> fAdapters;
    std::map<std::string, std::pair<std::string, int>> fRenamed, fPlaced;
    std::map<std::string, int> fNone;
    std::map<std::string, int> fTables; // the places that are tables: every interface the object has answers
    std::vector<TAlso> fAlso;
    std::map<std::string, std::vector<TRow>> fBeside;                              // by place
    std::map<std::string, std::map<std::string, std::vector<TRow>>> fBesideOf;     // by place and adapter
    // The order of the tuple's fields is the order in which Run sorts the messages.
    std::vector<std::tuple<bool, int, std::string>> fErrors; // the map's first, then by line
};

} // namespace

// The bindings made here are thrown away; the call is made for the errors it raises. The object
// then lives only for this one Run, during which the caller's input stays valid.
std::string GenerateScriptAnswers(const TScriptAnswersInput& iInput)
{
    // The declarations are read as the bindings read them: what does not bind stops here too.
    GenerateScriptBindings(iInput.File, iInput.Text, iInput.Name, iInput.Imports);
    return TAnswers(iInput).Run();
}

} // namespace korvandi
