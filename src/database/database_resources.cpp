/*
 * Looks up compiled-in texts by a linear, case-blind search; the first match wins and an unknown
 * name gives nullopt.
 */
#include "database/database_resources.h"

#include <algorithm>
#include <cctype>

namespace korvandi {

std::optional<std::string_view> FindDatabaseResource(std::string_view iName) {
    const auto same = [&](std::string_view iOther) {
        // The sizes are compared first because std::equal would otherwise read past a shorter
        // iName.
        return iOther.size() == iName.size() &&
               std::equal(iOther.begin(), iOther.end(), iName.begin(), [](char a, char b) {
                   return std::toupper(static_cast<unsigned char>(a)) ==
                          std::toupper(static_cast<unsigned char>(b));
               });
    };
    for (const TDatabaseResource& resource : DatabaseResources())
        if (same(resource.Name)) return resource.Text;
    return std::nullopt;
}

} // namespace korvandi
