#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/date_time_format.h"
#include "core/base/strings_adapter.h"
#include "core/config/configuration.h"
#include "playlist/formats/custom_text_playlist_exporter.h"
#include "playlist/formats/html_playlist_exporter.h"
#include "playlist/item_helpers.h"
#include "storage_fixture.h"
#include "support/error_text.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class PlaylistStorageTest : public StorageFixture {
protected:
    std::string Path(const std::string& iName) const { return fFolder.File(iName); }
    TRef<IPlaylistItem> Dummy(const std::string& iTitle, TTimeValue iDuration = 0,
                              const std::string& iArtist = {}) {
        auto item = CreateObject<TDummyPlaylistItem>(fInstance);
        item->SetTitle(iTitle);
        item->SetDuration(iDuration);
        if (!iArtist.empty()) item->GetArtists()->Add(iArtist);
        return item;
    }
    static std::vector<std::string> Titles(IPlaylist& iList) {
        std::vector<std::string> result;
        for (int i = 0; i < iList.GetCount(); ++i)
            result.push_back(iList.GetItem(i)->GetTitle());
        return result;
    }
    std::vector<std::string> ClassIDs(const TGUID& iIID) {
        std::vector<std::string> result;
        for (const TRef<IFactoryClass>& entry : fInstance->GetFactory()->GetClasses(iIID))
            result.push_back(entry->GetClassID());
        return result;
    }
};

TEST_F(PlaylistStorageTest, FiltersAreRegisteredInOrderWithTheirDialogFilters) {
    EXPECT_EQ(ClassIDs(IPlaylistImporter::IID),
              (std::vector<std::string>{"KVPImport", "KVDImport", "M3UImport"}));
    EXPECT_EQ(ClassIDs(IPlaylistExporter::IID),
              (std::vector<std::string>{"KVPExport", "M3UExport", "HTMLExport", "CustomText"}));
    EXPECT_EQ(GetPlaylistFilterString(*fInstance),
              "All supported files|*.kvp;*.kvd;*.kvt;*.m3u|Korvandi single playlist (*.kvp)|*.kvp|"
              "Korvandi desktop (*.kvd)|*.kvd|Korvandi desktop template (*.kvt)|*.kvt|"
              "M3U playlist (*.m3u)|*.m3u|All files|*.*");
    auto desktop =
        Supports<IFileStorageClass>(fInstance->GetFactory()->GetClasses(IPlaylistImporter::IID)[1]);
    EXPECT_TRUE(desktop->SupportsExtension("kvt"));
    EXPECT_FALSE(desktop->SupportsExtension("kvp"));
    EXPECT_EQ(desktop->GetClassTypeDescription(), "Playlist import filter");
}

// A named pipe without a writer would block the read for good, a device
// never ends: both are refused before they are read, and the list stays.
TEST_F(PlaylistStorageTest, PipesAndDevicesAreRefusedWithoutWaiting) {
    auto list = NewList();
    list->Add(Dummy("kept"));
    for (const char* extension : {"kvp", "kvd", "m3u"}) {
        const std::string pipe = Path(std::string("pipe.") + extension);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const std::string zero = Path(std::string("zero.") + extension);
        std::filesystem::create_symlink("/dev/zero", zero);
        for (const std::string& file : {pipe, zero}) {
            const std::string error = ErrorText([&] { list->LoadFromFile(file); });
            EXPECT_TRUE(error.starts_with("Error loading playlist: ")) << error;
            EXPECT_NE(error.find("Cannot open file \"" + file + "\". Not a regular file"), std::string::npos)
                << error;
            EXPECT_EQ(Titles(*list), std::vector<std::string>{"kept"}) << file;
        }
    }
}

TEST_F(PlaylistStorageTest, SinglePlaylistDocumentsKeepNoItemMetadata) {
    auto list = NewList();
    list->SetTitle("Show");
    list->Add(Dummy("one"));
    list->Add(Dummy("two"));
    for (const std::string name : {"SHOW.KVP", "show.kvp"}) {
        list->SaveToFile(Path(name));
        const std::string text = ReadWholeFile(Path(name));
        EXPECT_EQ(text.find(" ID="), std::string::npos) << text;
        auto loaded = Load(Path(name));
        EXPECT_EQ(Titles(*loaded), (std::vector<std::string>{"one", "two"}));
        EXPECT_EQ(loaded->GetTitle(), "Show");
        EXPECT_NE(loaded->GetMetadata(0)->GetUniqueID(), list->GetMetadata(0)->GetUniqueID());
    }
    fFolder.WriteFile("noise.kvp", std::string("\x00\x01garbage<<", 11));
    EXPECT_EQ(ErrorText([&] { Load(Path("noise.kvp")); }), "Error loading playlist: Not a valid XML file.");
}

TEST_F(PlaylistStorageTest, DesktopsGiveTheirFirstOnAirPlaylist) {
    const std::string desktop = "<Korvandi><PlaybackControl><Playlist Title=\"first\">"
                                "<PlaylistItem Class=\"Dummy\"><Title>one</Title></PlaylistItem></Playlist>"
                                "</PlaybackControl><PlaybackControl><Playlist>"
                                "<PlaylistItem Class=\"Dummy\"><Title>two</Title></PlaylistItem></Playlist>"
                                "</PlaybackControl></Korvandi>";
    for (const std::string name : {"day.kvd", "day.KVT"}) {
        auto loaded = Load(fFolder.WriteFile(name, desktop));
        EXPECT_EQ(Titles(*loaded), std::vector<std::string>{"one"});
        EXPECT_EQ(loaded->GetTitle(), "first");
    }
    for (const std::string text : {"<Other><PlaybackControl><Playlist/></PlaybackControl></Other>",
                                   "<Korvandi><Playlist/></Korvandi>"})
        EXPECT_EQ(ErrorText([&] { Load(fFolder.WriteFile("bad.kvd", text)); }),
                  "Error loading playlist: Cannot find playlist in desktop file.");
}

TEST_F(PlaylistStorageTest, TextNotesBecomeDummyItems) {
    fFolder.WriteFile("notes.txt", "#TITLE Weather\n#ARTIST Studio\n#DURATION 1:30\nSunny\n");
    auto list = Load(fFolder.WriteFile("list.m3u", "notes.txt\nmissing.txt\n"));
    ASSERT_EQ(list->GetCount(), 2);
    TRef<IPlaylistItem> note = list->GetItem(0);
    EXPECT_TRUE(Supports<IDummyPlaylistItem>(note));
    EXPECT_EQ(note->GetTitle(), "Weather");
    EXPECT_EQ(note->GetArtistsString(), "Studio");
    EXPECT_EQ(note->GetDuration(), 90);
    EXPECT_EQ(note->GetComment(), "Sunny\r\n");
    EXPECT_EQ(list->GetItem(1)->GetTitle(), "M3U IMPORT ERROR: missing.txt");
}

TEST(HTMLEscape, ReplacesEachCharacterOnce) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Tom & Jerry <live>", "Tom &amp; Jerry &lt;live&gt;"},
        {"Caf\xC3\xA9", "Caf&eacute;"},
        {"&amp;", "&amp;amp;"},
        {"\"^`~", "&quot;&circ;&grave;&tilde;"},
        // Outside the table: the multiplication sign, Greek, a stray byte.
        {"\xC3\xBF\xC3\x97\xCE\xA9\xFF", "&yuml;\xC3\x97\xCE\xA9\xFF"},
    };
    for (const auto& [text, escaped] : cases)
        EXPECT_EQ(HTMLEscape(text), escaped) << text;
}

TEST_F(PlaylistStorageTest, HTMLPagesListEveryItem) {
    auto list = NewList();
    list->SetTitle("Tom & Jerry <live>");
    list->Add(Dummy("Caf\xC3\xA9", 185, "Ann & Bob"));
    list->GetItem(0)->SetEndType("<Fade> & \"Cut\"");
    list->SaveToFile(Path("page.html"));
    const std::string page = ReadWholeFile(Path("page.html"));

    std::string header = LoadResourceText(kPlaylistExportHeader, kPlaylistExportTemplateType);
    for (size_t pos; (pos = header.find(kPlaylistTitlePlaceholder)) != std::string::npos;)
        header.replace(pos, std::string(kPlaylistTitlePlaceholder).size(), "Tom &amp; Jerry &lt;live&gt;");
    EXPECT_EQ(page, header + "\r\n"
                             "<tr class=\"item\">\r\n"
                             "<td class=\"itemposition\">1</td>\r\n"
                             "<td>\r\n"
                             "<span class=\"itemtitle\">Caf&eacute;</span><br />\r\n"
                             "<span class=\"itemartist\">Ann &amp; Bob</span><br />\r\n"
                             "</td>\r\n"
                             "<td class=\"itemduration\">0:03:05</td>\r\n"
                             "<td class=\"itemramp\"></td>\r\n"
                             "<td class=\"itemending\">&lt;Fade&gt; &amp; &quot;Cut&quot;</td>\r\n"
                             "</tr>\r\n"
                             "</table>\r\n"
                             "</body>\r\n"
                             "</html>\r\n");
    EXPECT_NE(header.find("<title>Tom &amp; Jerry &lt;live&gt;</title>"), std::string::npos);
    EXPECT_NE(header.find("<h1>Tom &amp; Jerry &lt;live&gt;</h1>"), std::string::npos);

    // Without a title the page is named after the base time, else "Untitled".
    auto untitled = NewList();
    untitled->SaveToFile(Path("untitled.html"));
    EXPECT_NE(ReadWholeFile(Path("untitled.html")).find("<title>Untitled</title>"), std::string::npos);
    untitled->SetBaseTime(46368.75);
    untitled->SaveToFile(Path("dated.html"));
    EXPECT_NE(
        ReadWholeFile(Path("dated.html")).find("<title>" + HTMLEscape(FormatDateTime("ddddd t", 46368.75))),
        std::string::npos);
}

TEST_F(PlaylistStorageTest, TextExportsExpandTheTemplatePerItem) {
    auto list = NewList();
    list->SetBaseTime(46368.0 + 10.0 / 24);
    list->Add(Dummy("One", 60, "Ann"));
    list->Add(Dummy("Two", 30));
    list->SaveToFile(Path("empty.txt"));
    EXPECT_EQ(ReadWholeFile(Path("empty.txt")), "\r\n\r\n");

    fInstance->GetConfig()->WriteString(ccMain, kCustomTextExportSection, kCustomTextExportFormatKey,
                                        "%h:%m:%s %a - %b (%e)");
    list->SaveToFile(Path("list.txt"));
    EXPECT_EQ(ReadWholeFile(Path("list.txt")), "10:00:00 Ann - One (60)\r\n10:01:00  - Two (30)\r\n");
}

} // namespace
