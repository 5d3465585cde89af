/*
 * Resolves file names through a thread-local pointer to the running script's folder, which nested
 * scopes set and put back in reverse order.
 */
#include "script/script_folder.h"

#include <filesystem>

namespace korvandi {

namespace {

thread_local const std::string* tScriptFolder = nullptr;

} // namespace

std::string ScriptPath(const std::string& iName)
{
    // Only a leading slash counts as absolute. With folder /a/b, "../c.txt" becomes /a/c.txt, by
    // text alone.
    if (!tScriptFolder || iName.empty() || iName.front() == '/')
        return iName;
    return (std::filesystem::path(*tScriptFolder) / iName).lexically_normal().string();
}

std::string ScriptFolder() { return tScriptFolder ? *tScriptFolder : std::string(); }

std::string ScriptFolderOf(const std::string& iFile)
{
    std::filesystem::path folder = std::filesystem::path(iFile).parent_path();
    if (folder.empty())
        return {};
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    return error ? folder.string() : absolute.lexically_normal().string();
}

TScriptFolderScope::TScriptFolderScope(const std::string& iFolder) : fOuter(tScriptFolder), fSet(!iFolder.empty())
{
    // Keeps the address, not a copy: iFolder must outlive the scope.
    if (fSet)
        tScriptFolder = &iFolder;
}

TScriptFolderScope::~TScriptFolderScope()
{
    if (fSet)
        tScriptFolder = fOuter;
}

} // namespace korvandi
