#pragma once

// The settings a folder has per station in folder_config: the jingles the
// playlist generator puts before and after the items it takes from the
// folder ("Opener" and "Closer", item ids as text), and whatever other
// name/value pairs the folder carries, which are kept as they are.

#include <string>
#include <utility>
#include <vector>

namespace korvandi {

class IKorvandiDB;

inline constexpr const char* kFolderOpenerName = "Opener";
inline constexpr const char* kFolderCloserName = "Closer";

struct TDBFolderConfig {
    std::string Opener;
    std::string Closer;
    // Every other pair, in name order.
    std::vector<std::pair<std::string, std::string>> Others;
};

// The settings of a folder for the connection's station, read in the
// connection's read bracket.
TDBFolderConfig LoadFolderConfig(IKorvandiDB& iDB, int iFolder);
// Replaces the settings of a folder for the connection's station in one
// transaction (rolled back and raised again when it fails); an empty opener
// or closer is left out.
void SaveFolderConfig(IKorvandiDB& iDB, int iFolder, const TDBFolderConfig& iConfig);

} // namespace korvandi
