// The database routes over real HTTP on loopback, served by the database
// server: every route's document, the routes that stay unhandled, the errors,
// the file references of items, searches and hour playlists, and the file
// route's attachment.

#include <gtest/gtest.h>

#include "core/base/xml_document.h"
#include "database/net/db_rest_plugin.h"
#include "db_net_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// An element and its descendants on one line: "Name a=v b=w(child)(child)".
std::string Shape(const TRef<IXMLNode>& iNode) {
    // The text is built depth first: the name, then the attributes in the order the element
    // reports them, then the children in document order. Comparing two shapes therefore also
    // checks sorting, and an attribute with an empty value still shows, as in "Artists=".
    std::string text = iNode->GetNodeName();
    if (TRef<IXMLElement> element = Supports<IXMLElement>(iNode))
        for (const std::string& name : element->GetAttributeNames())
            text += " " + name + "=" + element->GetAttribute(name);
    // Children that are not elements are skipped, so line breaks and indentation between elements
    // cannot change the result. Text content is not shown either, so a test that depends on it
    // needs another check.
    for (const TRef<IXMLNode>& child : iNode->GetChildNodes())
        if (child->GetNodeType() == ELEMENT_NODE) text += "(" + Shape(child) + ")";
    return text;
}

// Parses the text and starts at the root element, which leaves the XML declaration out of the
// shape. The argument is wrapped as a node reference, so the call goes to the overload above and
// not back to this one.
std::string Shape(const std::string& iXML) {
    return Shape(TRef<IXMLNode>(LoadXMLFromString(iXML)->GetDocumentElement()));
}

class DBRESTRoutesTest : public DBNetFixture {
protected:
    // The rows are written before the server starts. An ASSERT that fails in FillLibrary only
    // leaves that method, so the server still starts and the test body runs on a partly filled
    // library; look at the first failure reported.
    DBRESTRoutesTest() {
        FillLibrary();
        StartServer();
    }
    // The form in which the server names a local file to its clients. The database id is part of
    // it even when the request path had none.
    std::string Reference(int iItem) {
        return fmt::format("dbserver:/database/{}/file/{}", kTestDatabaseID, iItem);
    }
    // Loads the answer the way a playlist is loaded and gives one text per item in list order. An
    // item that is not a file gives its title, so a stream that slips into a list shows up as
    // "Radio" and is not dropped.
    std::vector<std::string> Filenames(const std::string& iPlaylistXML) {
        TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
        list->LoadFromXML(TRef<IXMLNode>(LoadXMLFromString(iPlaylistXML)->GetDocumentElement()));
        std::vector<std::string> names;
        for (int i = 0; i < list->GetCount(); ++i) {
            TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(list->GetItem(i));
            names.push_back(file ? file->GetFilename() : list->GetItem(i)->GetTitle());
        }
        return names;
    }
};

// The expected texts follow from FillLibrary: the duration 180.5 comes back with three decimals,
// "Mood=calm" is split into a name and a value, and Classic is missing from the top folders
// because its parent is folder 1. A search key without matches gives an empty root element with
// status 200, not an error.
TEST_F(DBRESTRoutesTest, EachListRouteAnswersItsDocument) {
    const std::string song = "Item ID=1 Title=Song One Artists=Alpha Duration=180.500 Class=File Type=Music";
    const std::string other = "Item ID=2 Title=Another Artists=AC/DC Duration=180.500 Class=File Type=Jingle";
    const std::string radio = "Item ID=3 Title=Radio Artists= Duration=180.500 Class=Stream Type=Stream";
    const std::string id = kTestDatabaseID;
    const struct {
        std::string Path;
        std::string Expected;
    } kCases[] = {
        {"/database/artists", "Artists(Artist Name=AC/DC)(Artist Name=Alpha)"},
        {"/database/" + id + "/artists", "Artists(Artist Name=AC/DC)(Artist Name=Alpha)"},
        {"/database/attributes", "Attributes(Attribute Name=Mood)"},
        {"/database/attribute/Mood/values", "AttributeValues Name=Mood(AttributeValue Value=calm)"},
        {"/database/attribute/Mood/calm/items", "Items(" + song + ")"},
        {"/database/attribute/Mood/none/items", "Items"},
        {"/database/folders", "Folders(Folder ID=1 Name=Rock)(Folder ID=0 Name=Unsorted)"},
        {"/database/folder/1/subfolders", "Folders Parent=1(Folder ID=2 Name=Classic)"},
        {"/database/folder/12/subfolders", "Folders Parent=12"},
        {"/database/folder/1/items", "Items(" + song + ")"},
        // The items in no folder.
        {"/database/folder/0/items", "Items(" + other + ")(" + radio + ")"},
        // The last "/items" ends the artist, whose name may hold "/".
        {"/database/artist/AC/DC/items", "Items(" + other + ")"},
        {"/database/type/Music/items", "Items(" + song + ")"},
        {"/database/type/Jingle/items", "Items(" + other + ")"},
    };
    for (const auto& [path, expected] : kCases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Shape(Body(path)), expected);
    }
    // Asked for again without Body and Shape, since the first drops the headers and the second the
    // declaration. The rfind from position 0 tests that the body begins with the declaration.
    httplib::Result result = Get("/database/artists");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/xml");
    EXPECT_EQ(result->body.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0u);
}

// A request with a wrong signature would end in 401 before its route is looked at, so each encoded
// path comes with its decoded form to sign. The forms holding a NUL byte give their length, 17 and
// 26, because a plain literal would end at that byte.
TEST_F(DBRESTRoutesTest, HostileAndUnknownPathsFindNothing) {
    const std::string longPath = "/database/item/" + std::string(20000, '1');
    const struct {
        std::string Path;
        std::string Signed;
        int Status;
    } kCases[] = {
        // The list route is compared exactly.
        {"/database/list.xml", "", 404},
        // An id that no database has: the first database, no route.
        {"/database/FFFFFFFF/artists", "", 404},
        {"/database/nothing", "", 404},
        {"/database", "", 404},
        {"/other", "", 404},
        {"/database/item/..", "", 404},
        {"/database/item/%2E%2E", "/database/item/..", 404},
        {"/database/file/..%2F..%2Fetc%2Fpasswd", "/database/file/../../etc/passwd", 404},
        {"/database/file/1/../2", "", 404},
        {"/database/item/1%00", std::string("/database/item/1\0", 17), 404},
        {"/database/folder/-1/items", "", 404},
        // A text with a NUL byte is only a text that matches nothing.
        {"/database/artist/a%00b/items", std::string("/database/artist/a\0b/items", 26), 200},
    };
    for (const auto& [path, signedPath, status] : kCases) {
        SCOPED_TRACE(path);
        // An empty signed path makes Get sign the path as it is sent.
        httplib::Result result = Get(path, signedPath);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, status) << result->body;
        if (status == 404) { EXPECT_EQ(result->body, "404 - not found"); }
    }
    // A path longer than the server reads is refused before any route, and
    // the server goes on.
    httplib::Result tooLong = Get(longPath);
    // There must be an answer, not a dropped connection; any status from 400 to 499 will do.
    ASSERT_TRUE(tooLong);
    EXPECT_GE(tooLong->status, 400);
    EXPECT_LT(tooLong->status, 500);
    EXPECT_EQ(Shape(Body("/database/attributes")), "Attributes(Attribute Name=Mood)");
}

// These paths match a route, and the work behind it fails, so the answer is 500 with the bare
// message as its body and not 404. Item 3 is the stream, 30 February and hour 24 do not exist, and
// item 999 was never saved. The years 70000 and 99999999999, beyond 16 and 32 bits, give the range
// message instead of the date message.
TEST_F(DBRESTRoutesTest, FailuresAnswer500WithTheirMessage) {
    const struct {
        std::string Path;
        std::string Body;
    } kCases[] = {
        {"/database/file/3", "Item is not a file"},
        {"/database/playlist/2010/2/30/10", "Invalid argument to date encode"},
        {"/database/playlist/2010/2/3/24", "Invalid argument to date encode"},
        {"/database/playlist/70000/1/1/1", "Range check error"},
        {"/database/playlist/99999999999/1/1/1", "Range check error"},
        {"/database/item/999", "Invalid item ID: 999"},
    };
    for (const auto& [path, body] : kCases) {
        SCOPED_TRACE(path);
        httplib::Result result = Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500);
        EXPECT_EQ(result->body, body);
    }
}

TEST_F(DBRESTRoutesTest, TheListShowsOwnDatabasesAndAnUnservedOneIsNotConnected) {
    const std::string otherID = "FFEEDDCCBBAA99887766554433221100";
    TRef<TKorvandiDBLite> other = NewDatabase(CreateDatabaseFile("other.db", "18", otherID), otherID);
    // Not among the served connections.
    other->SetEnabled(false);
    fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(other.Get())));
    // The running server was started before the second database was added. StartServer makes a new
    // server and updates fPort, which the requests below use.
    fServer->Stop();
    StartServer();
    EXPECT_EQ(Shape(Body("/database/list")),
              "DatabaseList(Database ID=" + std::string(kTestDatabaseID) + " Name=" + fDatabase->GetCaption() +
                  " Type=Local Connected=true)(Database ID=" + otherID + " Name=" + other->GetCaption() +
                  " Type=Local Connected=false)");
    // A known database that is not served answers 500 on its routes, unlike an id no database has,
    // which gives 404 in the test above.
    for (const std::string route : {"/artists", "/item/1", "/search/x"}) {
        httplib::Result result = Get("/database/" + otherID + route);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 500);
        EXPECT_EQ(result->body, "Not connected");
        EXPECT_EQ(result->get_header_value("Content-Type"), "plain/text");
    }
    other->SetActive(false);
}

TEST_F(DBRESTRoutesTest, ItemsSearchesAndHourPlaylistsGiveLocalFilesAsReferences) {
    // The request names no database, yet the reference in the answer holds the id.
    TRef<IPlaylistItem> item = fInstance->GetFactory()->CreatePlaylistItemFromXMLString(Body("/database/item/1"));
    EXPECT_EQ(Supports<IFilePlaylistItem>(item)->GetFilename(), Reference(1));
    EXPECT_EQ(item->GetTitle(), "Song One");
    EXPECT_EQ(Filenames(Body("/database/search/Song")), std::vector<std::string>{Reference(1)});
    // Sent encoded but signed with blanks, as the server decodes it. A search without a match must
    // still give a document that loads as an empty playlist.
    httplib::Result none = Get("/database/search/nothing%20like%20it", "/database/search/nothing like it");
    ASSERT_TRUE(none);
    EXPECT_EQ(Filenames(none->body), std::vector<std::string>{});
    // The hour saved by FillLibrary has items 1 and 2 in category 0 and the stream in category 1;
    // "Radio" in the list would mean that the categories were mixed. Hour 11 was never saved and
    // gives an empty playlist.
    EXPECT_EQ(Filenames(Body("/database/" + std::string(kTestDatabaseID) + "/playlist/2026/12/12/10")),
              (std::vector<std::string>{Reference(1), Reference(2)}));
    // Category 0 only.
    EXPECT_EQ(Filenames(Body("/database/playlist/2026/12/12/11")), std::vector<std::string>{});
    // The database keeps its own file names.
    EXPECT_EQ(Supports<IFilePlaylistItem>(fDatabase->CreatePlaylistItem("1"))->GetFilename(),
              fData.Path() + "audio/song one.mp3");
}

// The attachment carries the bare file name, without the storage folder.
TEST_F(DBRESTRoutesTest, TheFileRouteSendsTheFileAsAnAttachment) {
    httplib::Result result = Get("/database/file/1");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Disposition"), "attachment; filename=\"song one.mp3\"");
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not 70000 bytes of binary
    // data.
    EXPECT_TRUE(result->body == fAudio) << result->body.size() << " bytes";
    // A file that is gone.
    result = Get("/database/file/2");
    // The fixture writes only "song one.mp3" to disk, so item 2 has a row but no file behind it.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 500);
}

// Looks for the plugin's class among those the factory lists for the interface, then creates the
// plugin directly: its own id must equal the registered class id, "DB".
TEST_F(DBRESTRoutesTest, TheOnAirRESTServerOffersTheRoutesAsPluginDB) {
    std::vector<std::string> ids;
    for (const TRef<IFactoryClass>& plugin : fInstance->GetFactory()->GetClasses(IRESTPlugin::IID))
        ids.push_back(plugin->GetClassID());
    EXPECT_NE(std::find(ids.begin(), ids.end(), "DB"), ids.end());
    TRef<IRESTPlugin> plugin = CreateObject<TDBRESTPlugin>(fInstance);
    EXPECT_EQ(plugin->GetID(), "DB");
}

} // namespace
