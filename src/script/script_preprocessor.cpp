/*
 * Expands a main script and its includes into one token list, recursing wherever an include is
 * met. Run resets the per-run state and calls ProcessFile, which keeps ordinary tokens while
 * Active() holds and hands directives to Directive; Include then re-enters ProcessFile one level
 * deeper. The condition stack, the chain of open files and the byte count are shared by all
 * levels. Included text comes only through fReader, and FileIncludeReader supplies one for files
 * on disk.
 */
#include "script/script_preprocessor.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "core/base/regular_file.h"
#include "core/base/text.h"

namespace korvandi {

namespace {

constexpr std::string_view kRootFolderPrefix = "$rootfolder\\";

std::string Trim(std::string_view iText)
{
    size_t start = iText.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    size_t end = iText.find_last_not_of(" \t\r\n");
    return std::string(iText.substr(start, end - start + 1));
}

std::string Unquote(std::string iName)
{
    if (iName.size() >= 2 && ((iName.front() == '\'' && iName.back() == '\'') || (iName.front() == '"' && iName.back() == '"')))
        return iName.substr(1, iName.size() - 2);
    return iName;
}

std::string SlashesForward(std::string iPath)
{
    std::replace(iPath.begin(), iPath.end(), '\\', '/');
    return iPath;
}

// The key under which a file counts as open, so that a cycle is found whatever the spelling.
std::string CycleKey(const std::string& iFile)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(iFile, error);
    // Only the text of the path is normalised: /s/x/../a.pas and /s/a.pas give one key, while a
    // symbolic link keeps a key of its own.
    return error ? iFile : path.lexically_normal().string();
}

// The name as a message shows it: control characters (a NUL would end the text) as "?".
std::string Printable(std::string iName)
{
    // The cast matters where char is signed: UTF-8 bytes from 128 up would be negative there and
    // turn into "?" too.
    for (char& c : iName)
        if (uint8_t(c) < 32)
            c = '?';
    return iName;
}

} // namespace

std::string ResolveIncludeName(const std::string& iName, const std::string& iRootFolder, const std::string& iMainScriptFile)
{
    namespace fs = std::filesystem;
    if (iName.compare(0, kRootFolderPrefix.size(), kRootFolderPrefix) == 0)
        return (fs::path(iRootFolder) / SlashesForward(iName.substr(kRootFolderPrefix.size()))).lexically_normal().string();
    fs::path name = SlashesForward(iName);
    if (name.is_absolute())
        return name.lexically_normal().string();
    fs::path base = fs::path(iMainScriptFile).parent_path();
    std::error_code error;
    // With main script scripts/main.pas and current directory /work the base is /work/scripts, so
    // inc\a.pas becomes /work/scripts/inc/a.pas.
    if (base.is_relative())
        if (fs::path absolute = fs::absolute(base, error); !error)
            base = absolute;
    return (base / name).lexically_normal().string();
}

TIncludeReader FileIncludeReader(std::string iRootFolder, std::string iMainScriptFile)
{
    return [root = std::move(iRootFolder), main = std::move(iMainScriptFile)](const std::string& iName, TIncludedFile& oFile) {
        // No file has a NUL byte in its name.
        if (iName.find('\0') != std::string::npos)
            return false;
        oFile.File = ResolveIncludeName(iName, root, main);
        // Only a regular file is read: a pipe or a device would block the compiler.
        std::optional<std::string> bytes;
        try {
            bytes = ReadRegularFileIfExists(oFile.File);
        } catch (const std::exception&) {
            return false;
        }
        if (!bytes)
            return false;
        oFile.Text = TextFileBytesToUTF8(*bytes);
        return true;
    };
}

void TPreprocessor::Define(const std::string& iName)
{
    fDefines.insert(LowerCase(iName));
}

std::vector<TToken> TPreprocessor::Run(const std::string& iFile, const std::string& iText)
{
    // A run that threw leaves conditions and open files behind, so they are cleared here. fDefines
    // is kept: names given through Define before the run count, and a script's own {$DEFINE} lasts
    // into a later Run.
    fTokens.clear();
    fConditions.clear();
    fOpenFiles.clear();
    fSourceBytes = 0;
    ProcessFile(iFile, iText, 0);
    TToken end;
    end.Pos = fTokens.empty() ? TScriptPos{iFile, 1, 1} : fTokens.back().Pos;
    fTokens.push_back(end);
    return std::move(fTokens);
}

void TPreprocessor::ProcessFile(const std::string& iFile, const std::string& iText, int iDepth)
{
    fSourceBytes += iText.size();
    if (fSourceBytes > fLimits.MaxSourceBytes)
        throw TScriptSyntaxError{{iFile, 1, 1}, "Source too large (more than " + std::to_string(fLimits.MaxSourceBytes) + " bytes)"};
    fOpenFiles.push_back(CycleKey(iFile));
    size_t conditionsAtStart = fConditions.size();
    TLexer lexer(iText, iFile);
    for (TToken token = lexer.Next(); token.Kind != TTokenKind::End; token = lexer.Next()) {
        // Directives are handled in skipped text too, or a nested {$IFDEF} there would not be
        // matched with its {$ENDIF}.
        if (token.Kind == TTokenKind::Directive)
            Directive(token, iDepth);
        else if (Active())
            fTokens.push_back(std::move(token));
    }
    if (fConditions.size() > conditionsAtStart)
        throw TScriptSyntaxError{fConditions.back().Pos, "Missing {$ENDIF}"};
    fOpenFiles.pop_back();
}

void TPreprocessor::Directive(const TToken& iToken, int iDepth)
{
    std::string body = Trim(iToken.Text);
    size_t nameEnd = std::min(body.size(), body.find_first_of(" \t\r\n"));
    std::string name = LowerCase(body.substr(0, nameEnd));
    std::string argument = Trim(std::string_view(body).substr(nameEnd));
    if (name == "ifdef" || name == "ifndef") {
        bool defined = fDefines.count(LowerCase(argument)) > 0;
        bool parent = Active();
        // For {$IFNDEF X} with X undefined the comparison is false == false, so the branch is
        // taken, provided the surrounding text is.
        fConditions.push_back({parent && (defined == (name == "ifdef")), parent, false, iToken.Pos});
    } else if (name == "else") {
        if (fConditions.empty() || fConditions.back().ElseSeen)
            throw TScriptSyntaxError{iToken.Pos, "{$ELSE} without {$IFDEF}"};
        TCondition& condition = fConditions.back();
        // Inside a skipped outer branch Active is false on both sides; without ParentActive the
        // negation would switch the {$ELSE} text on.
        condition.Active = condition.ParentActive && !condition.Active;
        condition.ElseSeen = true;
    } else if (name == "endif") {
        if (fConditions.empty())
            throw TScriptSyntaxError{iToken.Pos, "{$ENDIF} without {$IFDEF}"};
        fConditions.pop_back();
    } else if (!Active()) {
        // The conditionals above have to run in skipped text; the directives below must not, so a
        // skipped {$DEFINE} or {$I} does nothing.
        return;
    } else if (name == "define") {
        fDefines.insert(LowerCase(argument));
    } else if (name == "undef") {
        fDefines.erase(LowerCase(argument));
    } else if (name == "i" || name == "include") {
        // A switch such as {$I+} has the name "i+" and does not come here.
        Include(iToken, Unquote(argument), iDepth);
    }
}

void TPreprocessor::Include(const TToken& iToken, const std::string& iName, int iDepth)
{
    if (iName.empty())
        throw TScriptSyntaxError{iToken.Pos, "File name expected"};
    // The main script has depth 0, so with a limit of 16 a file at depth 16 may not include
    // another.
    if (iDepth + 1 > fLimits.MaxIncludeDepth)
        throw TScriptSyntaxError{iToken.Pos, "Includes nested too deep (more than " + std::to_string(fLimits.MaxIncludeDepth) + ")"};
    TIncludedFile file;
    if (!fReader || !fReader(iName, file))
        throw TScriptSyntaxError{iToken.Pos, "Unable to read include file '" + Printable(iName) + "'"};
    // Only files still open are compared, so including one file twice in a row is allowed.
    if (std::find(fOpenFiles.begin(), fOpenFiles.end(), CycleKey(file.File)) != fOpenFiles.end())
        throw TScriptSyntaxError{iToken.Pos, "Include cycle: '" + file.File + "' includes itself"};
    ProcessFile(file.File, file.Text, iDepth + 1);
}

} // namespace korvandi
