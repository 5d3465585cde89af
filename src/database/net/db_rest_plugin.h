#pragma once

// TDBRESTPlugin ("DB"): the read-only routes of the own music databases under
// "/database/": the list of databases, artists, attributes, folders, the
// items of a folder, an artist, a type or an attribute value, search, one
// item, an item's audio file and the hour playlists, each answered as an XML
// document. It serves the REST remote (when "DB" is among its enabled
// plug-ins) and the database server, whose only plug-in it is.
//
// A database is named by its database id after "/database/"; a path without
// one goes to the first own music database of the instance's list. Local
// audio files of the served database are given out as file references
// "dbserver:/database/<id>/file/<item>", which a client resolves against the
// file route.
//
// Requests come on the server's connection threads, several at once. The
// database list is read-locked only while the database is chosen; the
// chosen database is held in its update bracket while the answer is built
// (its one SQL connection serves one statement at a time), except while a
// search runs, whose thread loads the hits inside that bracket.

#include <string>

#include "remote/rest/rest_plugin.h"

namespace korvandi {

class IDatabase;
class IPlaylist;
class IPlaylistItem;

// Shown translated.
inline constexpr const char* kDBRESTPluginDescription = "KorvandiDB REST Server";
inline constexpr const char* kItemIsNotAFile = "Item is not a file";
// Raised for a day or an hour that does not exist.
inline constexpr const char* kInvalidDateEncoding = "Invalid argument to date encode";
inline constexpr const char* kDBNotConnectedText = "Not connected";
// The content type of the "Not connected" answer, as clients know it.
inline constexpr const char* kDBNotConnectedContentType = "plain/text";
inline constexpr const char* kDatabaseListPath = "/database/list";
inline constexpr const char* kDatabasePathPrefix = "/database";
// Filled with the database id and the item's id in that database.
inline constexpr const char* kDBServerFileReference = "dbserver:/database/%s/file/%s";

class TDBRESTPlugin final : public TBaseRESTPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TDBRESTPlugin(const TCreateArgs& iArgs) : TBaseRESTPlugin(iArgs) {}

protected:
    void DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override;

private:
    void AnswerDatabaseList(TRESTResponse& ioResponse);
    void AnswerRoute(IDatabase& iDatabase, const std::string& iSubPath, TRESTResponse& ioResponse);
};

// Gives the local files of iDatabase among the item (and the items of its
// containers and regions) the file reference of the file route.
void RewriteDBFileReferences(IDatabase& iDatabase, const std::string& iDatabaseID, IPlaylistItem& iItem);
void RewriteDBFileReferences(IDatabase& iDatabase, const std::string& iDatabaseID, IPlaylist& iPlaylist);

} // namespace korvandi
