#pragma once

// The preprocessor: turns the main script and the files it includes into one
// stream of tokens, each keeping the file, row and column it came from.
// {$I name} and {$INCLUDE name} read a file through the include reader;
// {$DEFINE}, {$UNDEF}, {$IFDEF}, {$IFNDEF}, {$ELSE} and {$ENDIF} select text.
// Other directives are ignored. Includes deeper than the limit, a file that
// includes itself (directly or through others) and sources larger than the
// limit are compile errors.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "script/script_lexer.h"

namespace korvandi {

struct TIncludedFile {
    std::string File; // the resolved file name, as messages show it
    std::string Text;
};

// Finds and reads an included file; false when it cannot be read.
using TIncludeReader = std::function<bool(const std::string& iName, TIncludedFile& oFile)>;

struct TPreprocessorLimits {
    int MaxIncludeDepth = 16;
    size_t MaxSourceBytes = 16 * 1024 * 1024; // the main script and every include together
};

// The include reader of a script stored as a file: a name beginning with
// "$rootfolder\" (exact case) is the root folder plus the rest, any other
// relative name is relative to the folder of the main script, never to the
// process's current directory. Backslashes are taken as path separators.
TIncludeReader FileIncludeReader(std::string iRootFolder, std::string iMainScriptFile);

// The include's full file name under the rule of FileIncludeReader.
std::string ResolveIncludeName(const std::string& iName, const std::string& iRootFolder,
                               const std::string& iMainScriptFile);

class TPreprocessor {
public:
    TPreprocessor(TIncludeReader iReader, TPreprocessorLimits iLimits = {})
        : fReader(std::move(iReader)), fLimits(iLimits)
    {
    }

    void Define(const std::string& iName);

    // The tokens of the whole program, ending with one End token. Raises
    // TScriptSyntaxError at the first error.
    std::vector<TToken> Run(const std::string& iFile, const std::string& iText);

private:
    struct TCondition {
        bool Active;      // this branch's text is taken
        bool ParentActive;
        bool ElseSeen;
        TScriptPos Pos;
    };

    void ProcessFile(const std::string& iFile, const std::string& iText, int iDepth);
    void Directive(const TToken& iToken, int iDepth);
    void Include(const TToken& iToken, const std::string& iName, int iDepth);
    bool Active() const { return fConditions.empty() || fConditions.back().Active; }

    TIncludeReader fReader;
    TPreprocessorLimits fLimits;
    std::set<std::string> fDefines; // lower case
    std::vector<TCondition> fConditions;
    std::vector<std::string> fOpenFiles; // the include chain, for cycles
    std::vector<TToken> fTokens;
    size_t fSourceBytes = 0;
};

} // namespace korvandi
