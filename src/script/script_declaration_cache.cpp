/*
 * Keeps the syntax tree of each declaration text it has parsed, so that a repeated text costs one
 * lookup under a shared lock. The four entry points differ in the parser method they pass, and
 * each has a cache of its own: the key is the text alone, so one shared map could hand back a tree
 * made by another grammar.
 */
#include "script/script_declaration_cache.h"

#include <shared_mutex>
#include <unordered_map>

#include "script/script_parser.h"
#include "script/script_preprocessor.h"

namespace korvandi {

namespace {

class TDeclarationCache {
public:
    // A text that does not parse throws before anything is stored, so it is parsed and refused
    // again at the next call.
    std::shared_ptr<const TAst> Get(const std::string& iText, TAstPtr (TParser::*iParse)())
    {
        {
            std::shared_lock lock(fLock);
            auto found = fTrees.find(iText);
            if (found != fTrees.end())
                return found->second;
        }
        // Parsed outside the lock; when two threads parse the same text, the first stored tree wins.
        TPreprocessor preprocessor(nullptr);
        TParser parser(preprocessor.Run("declaration", iText));
        std::shared_ptr<const TAst> tree = (parser.*iParse)();
        std::unique_lock lock(fLock);
        return fTrees.emplace(iText, std::move(tree)).first->second;
    }

private:
    std::shared_mutex fLock;
    std::unordered_map<std::string, std::shared_ptr<const TAst>> fTrees;
};

} // namespace

std::shared_ptr<const TAst> ParsedRoutineHeader(const std::string& iText)
{
    static TDeclarationCache cache;
    return cache.Get(iText, &TParser::ParseRoutineHeader);
}

std::shared_ptr<const TAst> ParsedTypeText(const std::string& iText)
{
    static TDeclarationCache cache;
    return cache.Get(iText, &TParser::ParseTypeText);
}

std::shared_ptr<const TAst> ParsedConstantText(const std::string& iText)
{
    static TDeclarationCache cache;
    return cache.Get(iText, &TParser::ParseConstantText);
}

std::shared_ptr<const TAst> ParsedPropertyText(const std::string& iText)
{
    static TDeclarationCache cache;
    return cache.Get(iText, &TParser::ParsePropertyText);
}

} // namespace korvandi
