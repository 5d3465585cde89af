/*
 * Checks the MP3 and MP2 file type handlers against files on disk: how they claim an item, read
 * and write its tags, and turn marker data into cue positions. The tag tests write a short tone,
 * put chosen ID3 frames into it, make an item for the path and call that item's own handler, which
 * changes the item the test then looks at. Import options decide what is taken over, so a test
 * that depends on them sets them before reading. The last part builds marker headers byte by byte
 * and reads them first from memory, then through an MP2 item.
 */
#include <gtest/gtest.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/textidentificationframe.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/base/strings_adapter.h"
#include "file_item_fixture.h"
#include "playlist/formats/musifile_header.h"
#include "playlist/items/inline_data.h"
#include "support/error_text.h"

using namespace korvandi;
using namespace korvandi::test;
using namespace TagLib;

namespace {

// The tag takes ownership of a frame passed to addFrame, so the frames made by these helpers must
// come from new and must not be deleted here.
void AddText(ID3v2::Tag& ioTag, const char* iID, const StringList& iValues) {
    auto frame = new ID3v2::TextIdentificationFrame(iID, String::UTF8);
    frame->setText(iValues);
    ioTag.addFrame(frame);
}

// The description tells comment frames apart: the one with an empty description is imported as the
// item's comment, while one described as "Notes" is not.
void AddComment(ID3v2::Tag& ioTag, const std::string& iDescription, const std::string& iText) {
    auto frame = new ID3v2::CommentsFrame(String::UTF8);
    frame->setDescription(U(iDescription));
    frame->setText(U(iText));
    ioTag.addFrame(frame);
}

// The description acts as the key of a TXXX frame. Replay gain and the stored item data both
// travel this way under different descriptions.
void AddUserText(ID3v2::Tag& ioTag, const std::string& iDescription, const std::string& iValue) {
    ioTag.addFrame(
        new ID3v2::UserTextIdentificationFrame(U(iDescription), StringList(U(iValue)), String::UTF8));
}

void AddCover(ID3v2::Tag& ioTag, const char* iMime) {
    auto frame = new ID3v2::AttachedPictureFrame();
    frame->setMimeType(iMime);
    frame->setType(ID3v2::AttachedPictureFrame::FrontCover);
    // The length 7 leaves out the terminating zero; the import test expects exactly these 7 bytes
    // in the icon data.
    frame->setPicture(ByteVector("PICTURE", 7));
    ioTag.addFrame(frame);
}

// Copies the list in its order, so a single comparison checks the number, order and text of the
// lines.
std::vector<std::string> Lines(const TRef<IStrings>& iList) {
    std::vector<std::string> result;
    for (int i = 0; i < iList->GetCount(); ++i)
        result.push_back(iList->GetItem(i));
    return result;
}

class MP3HandlerTest : public FileItemTest {
protected:
    // A tagged two-second tone and its item.
    TRef<TFilePlaylistItem> Tagged(const std::string& iName,
                                   const std::function<void(ID3v2::Tag&, ID3v1::Tag&)>& iEdit) {
        // The order matters: the audio must exist before its tags can be edited, and the item is
        // made last, for a finished file.
        const std::string path = Path(iName);
        WriteAudio(path);
        EditTags(path, iEdit);
        return MakeItem(path);
    }
};

TEST_F(MP3HandlerTest, ScoresByExtensionAndLocation) {
    struct {
        const char* Name;
        int MP3, MP2;
    } cases[] = {{"/a/song.MP3", 2, 0},         {"http://host/song.mp3", 0, 0}, {"/a/old.mus", 0, 2},
                 {"http://host/old.MP2", 0, 2}, {"/a/take.02", 0, 2},           {"/a.mp3/song.wav", 0, 0}};
    // The extension is matched without regard to case and only at the end of the name, so the
    // folder "/a.mp3/" does not count. A web address scores 0 for MP3 but still 2 for MP2, and a
    // numeric extension such as ".02" counts as MP2.
    for (const auto& c : cases) {
        TRef<TFilePlaylistItem> item = MakeItem(c.Name);
        EXPECT_EQ(TMP3FileTypeHandler::SupportsItem(item), c.MP3) << c.Name;
        EXPECT_EQ(TMP2FileTypeHandler::SupportsItem(item), c.MP2) << c.Name;
    }
    EXPECT_NE(dynamic_cast<TMP3FileTypeHandler*>(MakeItem("/a/song.mp3")->GetFileTypeHandler().Get()),
              nullptr);
    EXPECT_NE(dynamic_cast<TMP2FileTypeHandler*>(MakeItem("/a/song.mpg")->GetFileTypeHandler().Get()),
              nullptr);
}

TEST_F(MP3HandlerTest, ReadNativeTagsTakesEveryKindOfTag) {
    SetOptions({fioImportComment, fioImportTags, fioImportArtwork, fioStripWhitespace, fioImportReplayGain});
    TRef<TFilePlaylistItem> item = Tagged("song.mp3", [](ID3v2::Tag& v2, ID3v1::Tag& v1) {
        v1.setArtist("V1 Artist");
        v1.setTitle("V1 Title");
        // The ID3v1 comment carries cue data here: the second number, 25, becomes the ramp
        // position, even though the comment text itself comes from the ID3v2 frame.
        v1.setComment("10/25");
        v1.setGenre("Jazz");
        // The ID3v2 values win over the ID3v1 artist and title set above. The stray blanks in
        // these frames are there for fioStripWhitespace to remove: "B " must arrive as "B".
        AddText(v2, "TPE1", StringList(U("A")).append(U("B ")));
        AddText(v2, "TIT2", U("  Song   "));
        AddComment(v2, "", "Hello ");
        AddComment(v2, "Notes", "Not the comment");
        AddText(v2, "TALB", U("Album"));
        AddText(v2, "TBPM", U("120"));
        AddText(v2, "TCOM", StringList(U("C1")).append(U("C2")));
        AddText(v2, "TDRC", U("1999-05-01"));
        AddText(v2, "TRCK", U("3/12"));
        // A number in TCON refers to the ID3v1 genre list, where 17 is Rock, while other text is
        // kept as it is. The ID3v1 genre Jazz is not added, because the ID3v2 tag has genres of
        // its own.
        AddText(v2, "TCON", StringList(U("17")).append(U("Dub Step")));
        AddUserText(v2, "REPLAYGAIN_TRACK_GAIN", "-6.00 dB");
        AddCover(v2, "image/png");
    });
    item->GetFileTypeHandler()->ReadNativeTags();
    EXPECT_EQ(Lines(item->GetArtists()), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(item->GetTitle(), "Song");
    EXPECT_EQ(item->GetComment(), "Hello");
    EXPECT_EQ(item->GetCuePosition(ptRamp1), 25);
    // A frame with several values gives one line for each, the date is cut to its year, and the
    // track keeps its total.
    EXPECT_EQ(Lines(item->GetAttributes()),
              (std::vector<std::string>{"Album=Album", "BPM=120", "Composer=C1", "Composer=C2", "Year=1999",
                                        "Track=3/12", "Genre=Rock", "Genre=Dub Step"}));
    EXPECT_FLOAT_EQ(item->GetAmplification(), -6.0f);
    EXPECT_EQ(item->GetIconFilename(), "coverfront.png");
    EXPECT_EQ(item->GetIconData()->GetSize(), 7);
}

TEST_F(MP3HandlerTest, OptionsOffStillGiveTheGenreAndNothingElse) {
    SetOptions({});
    TRef<TFilePlaylistItem> item = Tagged("song.mp3", [](ID3v2::Tag& v2, ID3v1::Tag& v1) {
        // With no TCON frame in the ID3v2 tag, the genre falls back to ID3v1. It is the one value
        // here that needs no import option.
        v1.setGenre("Rock");
        v1.setComment("10/-");
        AddText(v2, "TALB", U("Album"));
        AddComment(v2, "", "Hello");
        AddUserText(v2, "REPLAYGAIN_TRACK_GAIN", "-6.00 dB");
        AddCover(v2, "image/jpeg");
    });
    item->GetFileTypeHandler()->ReadNativeTags();
    EXPECT_EQ(Lines(item->GetAttributes()), (std::vector<std::string>{"Genre=Rock"}));
    EXPECT_EQ(item->GetComment(), "");
    EXPECT_FLOAT_EQ(item->GetAmplification(), 0);
    EXPECT_EQ(item->GetIconFilename(), "");
    EXPECT_EQ(item->GetCuePosition(ptRamp1), 0);
}

TEST_F(MP3HandlerTest, OlderCueTextSetsPositionsAndEndTypeAndOnlyPNGOrJPEGCoversCount) {
    SetOptions({fioImportComment, fioImportArtwork});
    TRef<TFilePlaylistItem> item = Tagged("song.mp3", [](ID3v2::Tag& v2, ID3v1::Tag&) {
        // The numbers count units of 100 ns, ten million to the second: 150000000 is 15 s and
        // 1800000000 is 180 s. The text is used up as cue data, so the item's comment stays empty
        // although fioImportComment is set.
        AddComment(v2, "",
                   "Korvandi cue=50000000,ramp=150000000,outro=1800000000,fadeout=1950000000,endtype=F");
        AddCover(v2, "image/gif");
    });
    item->GetFileTypeHandler()->ReadNativeTags();
    EXPECT_EQ(item->GetCuePosition(ptCueIn), 5);
    EXPECT_EQ(item->GetCuePosition(ptRamp1), 15);
    EXPECT_EQ(item->GetCuePosition(ptOutro), 180);
    EXPECT_EQ(item->GetCuePosition(ptFadeOut), 195);
    EXPECT_EQ(item->GetEndType(), "F");
    EXPECT_EQ(item->GetComment(), "");
    EXPECT_EQ(item->GetIconFilename(), "");
}

TEST_F(MP3HandlerTest, ItemDataRoundTripsThroughTheTag) {
    TRef<TFilePlaylistItem> stored = MakeItem("/elsewhere.mp3");
    stored->SetTitle("Stored");
    stored->SetItemType(pitJingle);
    stored->SetTiming(timHard);
    stored->SetFixTime(TimeValueToDateTime(14 * 3600));
    // Written by another program: lower-case description, a declaration and a file name.
    const std::string xml = stored->GetFilteredXML({});
    // The case is only worth something if the XML starts with a declaration, which the handler has
    // to cope with inside a tag.
    ASSERT_EQ(xml.rfind("<?", 0), 0u);
    TRef<TFilePlaylistItem> item = Tagged("song.mp3", [&](ID3v2::Tag& v2, ID3v1::Tag& v1) {
        v1.setTitle("V1");
        AddUserText(v2, "korvandi", xml);
    });
    const std::string path = item->GetFilename();
    TRef<IFileTypeHandler> handler = item->GetFileTypeHandler();
    // True reports that item data was found. Its title then beats the ID3v1 title "V1".
    EXPECT_TRUE(handler->ReadTags());
    EXPECT_EQ(item->GetTitle(), "Stored");
    EXPECT_EQ(item->GetItemType(), pitJingle);
    EXPECT_EQ(item->GetTiming(), timHard);
    // The stored data came from an item for "/elsewhere.mp3". Taking over that name would make the
    // WriteTags below aim at another file.
    EXPECT_EQ(item->GetFilename(), path);

    // The frame another program wrote is replaced, so the fixed time removed
    // here does not come back from it at the next import.
    item->SetTitle("New");
    item->SetTiming(timNormal);
    item->GetArtists()->Add("X");
    item->GetArtists()->Add("Y");
    item->GetFileTypeHandler()->WriteTags();
    MPEG::File file(path.c_str(), false);
    const ID3v2::FrameList userTexts = file.ID3v2Tag()->frameListMap()["TXXX"];
    // A single frame, now described as "Korvandi", shows that the old "korvandi" frame was matched
    // without regard to case. The assertion also guards the front() call that follows.
    ASSERT_EQ(userTexts.size(), 1u);
    EXPECT_EQ(dynamic_cast<ID3v2::UserTextIdentificationFrame*>(userTexts.front())->description(),
              "Korvandi");
    EXPECT_EQ(file.ID3v2Tag()->title(), "New");
    // TagLib's toString puts a space between the values of a text frame, so the two artists read
    // "X Y".
    EXPECT_EQ(file.ID3v2Tag()->frameListMap()["TPE1"].front()->toString(), "X Y");
    // Writing goes to the ID3v2 tag; the ID3v1 title keeps its earlier text.
    EXPECT_EQ(file.ID3v1Tag()->title(), "V1");

    // A fresh item holds nothing from the calls above, so what it shows must come from the file.
    TRef<TFilePlaylistItem> reread = MakeItem(path);
    EXPECT_TRUE(reread->GetFileTypeHandler()->ReadTags());
    EXPECT_EQ(reread->GetTitle(), "New");
    EXPECT_EQ(reread->GetTiming(), timNormal);
    EXPECT_FALSE(MakeItem(path)->GetFilteredXML({}).empty());
}

// A file playing elsewhere is read as it was while its tags are written: the
// tags go into a copy, with the file's mode, renamed over the file.
TEST_F(MP3HandlerTest, WritingTagsReplacesTheFileAndLeavesAnOpenReaderTheOldBytes) {
    TRef<TFilePlaylistItem> item = Tagged("playing.mp3", [](ID3v2::Tag& v2, ID3v1::Tag&) { v2.setTitle("Old"); });
    const std::string path = item->GetFilename();
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // The reader has to be open before WriteTags, as it then keeps the old file alive after the
    // rename. It is read only afterwards, and its size is compared with the one taken before.
    std::ifstream reader(path, std::ios::binary);
    item->SetTitle("New");
    item->GetFileTypeHandler()->WriteTags();

    const std::string old(std::istreambuf_iterator<char>(reader), {});
    EXPECT_EQ(static_cast<off_t>(old.size()), before.st_size);
    EXPECT_NE(old.find("Old"), std::string::npos);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // The open reader still holds the old inode, so its number cannot be reused and a different
    // one proves that the file was replaced, not rewritten in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(MPEG::File(path.c_str(), false).ID3v2Tag()->title(), "New");
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()), {}), 1);
}

// An item data frame that holds no element (blank, a comment only, or text
// the tag reader could not decode) gives no item data; the item stays as it was.
TEST_F(MP3HandlerTest, AnItemDataFrameWithoutAnElementLeavesTheItem) {
    for (const char* value : {"", "  \n", "<!-- none -->", "<?xml version=\"1.0\"?>"}) {
        TRef<TFilePlaylistItem> item = Tagged("empty-data.mp3", [&](ID3v2::Tag& v2, ID3v1::Tag&) {
            AddUserText(v2, "Korvandi", value);
        });
        // Set after the item is made, so a ReadTags that cleared or overwrote the title would
        // show.
        item->SetTitle("Kept");
        EXPECT_FALSE(item->GetFileTypeHandler()->ReadTags()) << value;
        EXPECT_EQ(item->GetTitle(), "Kept");
    }
}

TEST_F(MP3HandlerTest, TagDataByFrameAndDescription) {
    TRef<TFilePlaylistItem> item = Tagged("song.mp3", [](ID3v2::Tag& v2, ID3v1::Tag&) {
        AddText(v2, "TIT2", U("Title"));
        AddComment(v2, "", "Plain");
        AddComment(v2, "Notes", "Noted");
        AddUserText(v2, "REPLAYGAIN_TRACK_GAIN", "-6.00 dB");
        AddText(v2, "TCOM", StringList(U("C1")).append(U("C2")));
        AddCover(v2, "image/png");
    });
    // A key is a frame ID, optionally followed by a comma and a description. The three-letter
    // ID3v2.2 name TT2 finds TIT2, plain COMM takes the comment without a description, and several
    // values are joined by CR LF. A picture gives a message instead of data; an absent frame or
    // malformed ID gives an empty text.
    struct {
        const char* Tag;
        const char* Expected;
    } cases[] = {{"TIT2", "Title"},
                 {"TT2", "Title"},
                 {"COMM,Notes", "Noted"},
                 {"COMM", "Plain"},
                 {"TXXX,REPLAYGAIN_TRACK_GAIN", "-6.00 dB"},
                 {"TCOM", "C1\r\nC2"},
                 {"APIC", "Unsupported ID3v2 frame type: APIC, Picture"},
                 {"TALB", ""},
                 {"NOPE!", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(item->GetFileTagData(c.Tag), c.Expected) << c.Tag;
}

TEST_F(MP3HandlerTest, DurationInWholeSeconds) {
    TRef<TFilePlaylistItem> item =
        Tagged("song.mp3", [](ID3v2::Tag& v2, ID3v1::Tag&) { AddText(v2, "TIT2", U("T")); });
    // MP3 audio comes in whole frames, which need not add up to exactly two seconds, so the exact
    // comparison rests on the duration being given in whole seconds.
    item->GetFileTypeHandler()->ReadDuration();
    EXPECT_EQ(item->GetDuration(), 2);
}

TEST_F(MP3HandlerTest, DamagedFilesRaiseOrGiveWhatIsThereWithoutCrashing) {
    WriteAudio(Path("good.mp3"));
    EditTags(Path("good.mp3"), [](ID3v2::Tag& v2, ID3v1::Tag&) { AddText(v2, "TIT2", U("Intact")); });
    const std::string good = ReadFileText(Path("good.mp3"));
    // The ID3v2 header keeps the tag size in bytes 6 to 9 with seven bits each, so 0x7F in the
    // first of them claims at least 127 * 2^21, about 266 million bytes.
    std::string broken = good;
    // An ID3v2 tag that claims to be far larger than the file.
    broken[6] = 0x7F;
    // The tag header takes 10 bytes and the frame ID 4 more, so byte 14 is the highest byte of the
    // first frame's size.
    std::string frameSize = good;
    // The first frame claims more bytes than its tag holds.
    frameSize[14] = 0x7F;
    const std::pair<const char*, std::string> files[] = {{"text.mp3", "not audio at all"},
                                                         {"empty.mp3", ""},
                                                         {"truncated.mp3", good.substr(0, 300)},
                                                         {"oversized.mp3", broken},
                                                         {"frame.mp3", frameSize}};
    for (const auto& [name, content] : files) {
        WriteFileText(Path(name), content);
        TRef<TFilePlaylistItem> item = MakeItem(Path(name));
        TRef<IFileTypeHandler> handler = item->GetFileTypeHandler();
        // Each call has its own try block, so an error in one does not keep the others from
        // running on the same handler. Only Exception is accepted; anything else thrown fails the
        // test.
        for (const auto& call : std::vector<std::function<void()>>{
                 [&] { handler->ReadTags(); }, [&] { handler->ReadNativeTags(); },
                 [&] { handler->ReadDuration(); }, [&] { handler->GetTagData("TIT2"); }}) {
            try {
                call();
            } catch (const Exception&) {
            }
        }
    }
    EXPECT_NE(ErrorText([&] { MakeItem(Path("missing.mp3"))->GetFileTypeHandler()->ReadNativeTags(); }),
              "no error");
    // A named pipe nobody writes is refused before TagLib's open could wait on it.
    const std::string pipe = Path("pipe.mp3");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(ErrorText([&] { MakeItem(pipe)->GetFileTypeHandler()->ReadNativeTags(); }),
              "Cannot read the file " + pipe);
}

// ---- MusiFile markers ----------------------------------------------------------

void Put16(std::string& ioData, size_t iAt, uint16_t iValue) {
    // Low byte first: 520 would be stored as 08 02.
    ioData[iAt] = static_cast<char>(iValue & 0xFF);
    ioData[iAt + 1] = static_cast<char>(iValue >> 8);
}
void Put32(std::string& ioData, size_t iAt, int32_t iValue) {
    // The cast to unsigned keeps the shifts well defined for negative values; -5 becomes FB FF FF
    // FF.
    for (int i = 0; i < 4; ++i)
        ioData[iAt + i] = static_cast<char>((uint32_t(iValue) >> (8 * i)) & 0xFF);
}

// A MusiFile head of 1024 bytes with the markers (frame, type).
std::string MusiFileHead(const std::vector<std::pair<int32_t, uint16_t>>& iMarkers,
                         const char* iVersion = kMusiFileMarkerVersion) {
    // Whatever is not set below stays zero, including the word at the directory's start, which
    // must not be 7.
    std::string data(1024, '\0');
    std::memcpy(data.data(), "MusiFile", 8);
    std::memcpy(data.data() + 36, iVersion, std::strlen(iVersion));
    Put16(data, 52, 1);
    // Offsets lead from one block to the next: the value at 54 points to the directory at 100, and
    // the value at 100 + 58 points to the marker block at 200.
    Put32(data, 54, 100);
    Put32(data, 100 + 58, 200);
    Put16(data, 200, 2); // two skipped words follow
    // The block starts with a count of words to skip, here 2 words or 4 bytes, followed by fixed
    // fields. That puts the marker count at 734 and the first record at 736.
    size_t at = 200 + 2 + 4 + 520 + 2 + 4 + 2;
    Put16(data, at, static_cast<uint16_t>(iMarkers.size()));
    at += 2;
    // A record is 44 bytes long, with the frame at 0 and the type at 6. The 1024 bytes have room
    // for six records, as 736 + 6 * 44 = 1000; a seventh would write past the end of the string.
    for (const auto& [frame, type] : iMarkers) {
        Put32(data, at, frame);
        Put16(data, at + 6, type);
        at += 44;
    }
    return data;
}

std::vector<TMusiFileMarker> Markers(const std::string& iData) {
    return ReadMusiFileMarkers([&](int64_t iOffset, void* oBuffer, size_t iSize) {
        // A read that does not fit completely is refused and copies nothing, as at the end of a
        // short file.
        if (iOffset < 0 || size_t(iOffset) + iSize > iData.size()) return false;
        std::memcpy(oBuffer, iData.data() + iOffset, iSize);
        return true;
    });
}

TEST(MusiFileMarkers, ReadInOrderUntilAnythingDoesNotMatch) {
    const std::string good = MusiFileHead({{38, 1}, {76, 4}, {90, 9}});
    ASSERT_EQ(Markers(good).size(), 3u);
    EXPECT_EQ(Markers(good)[1].Frame, 76);
    EXPECT_EQ(Markers(good)[1].Type, 4);

    // Another version text, or one with a character added, gives no markers rather than an error.
    EXPECT_TRUE(Markers(MusiFileHead({{38, 1}}, "Digas Ver  1.01")).empty());
    EXPECT_TRUE(Markers(MusiFileHead({{38, 1}}, "Digas Ver  1.00x")).empty());
    std::string noFlag = good;
    Put16(noFlag, 52, 0);
    EXPECT_TRUE(Markers(noFlag).empty());
    std::string badDirectory = good;
    Put16(badDirectory, 100, 7);
    EXPECT_TRUE(Markers(badDirectory).empty());
    std::string notMusiFile = good;
    notMusiFile[0] = 'm';
    EXPECT_TRUE(Markers(notMusiFile).empty());
    // A file that ends inside the second record keeps the first.
    EXPECT_EQ(Markers(good.substr(0, 200 + 536 + 2 + 44 + 10)).size(), 1u);

    // Negative numbers are treated differently from a mismatch: a negative offset or marker frame
    // raises ERangeError instead of giving an empty list.
    std::string negativeDirectory = good;
    Put32(negativeDirectory, 54, -5);
    EXPECT_THROW(Markers(negativeDirectory), ERangeError);
    EXPECT_THROW(Markers(MusiFileHead({{-1, 1}})), ERangeError);
}

TEST_F(MP3HandlerTest, MP2FilesGetTheirHeaderMarkers) {
    WriteAudio(Path("tone.mp2"));
    const std::string audio = ReadFileText(Path("tone.mp2"));
    // Type 1 occurs twice, and the later marker at frame 50 sets the ramp instead of the one at
    // 38. The type 7 marker changes none of the positions checked below.
    WriteFileText(Path("take.mp2"), MusiFileHead({{38, 1}, {50, 1}, {76, 4}, {80, 7}}) + audio);
    WriteFileText(Path("other.mp2"), MusiFileHead({{38, 1}}, "Digas Ver  1.01") + audio);
    // Marker frames become seconds through the audio header: layer 2 at 192 kbit/s and 44100 Hz
    // has 144 * 192000 / 44100 = 626 whole bytes in a frame, and 24000 bytes pass each second.
    const TMPEGAudioHeader header = MakeMPEGAudioHeader(1, 2, 192, 44100);

    for (bool asFadeOut : {false, true}) {
        SetOptions(asFadeOut ? TFileImportOptions{fioMP2OutroAsFadeOut} : TFileImportOptions{});
        TRef<TFilePlaylistItem> item = MakeItem(Path("take.mp2"));
        item->GetFileTypeHandler()->ReadNativeTags();
        EXPECT_DOUBLE_EQ(item->GetCuePosition(ptRamp1), MPEGFramesToSeconds(50, header));
        // Frame 76 is 76 * 626 / 24000, about 1.98 s. The option only decides which position
        // receives it; the other stays 0.
        EXPECT_DOUBLE_EQ(item->GetCuePosition(asFadeOut ? ptFadeOut : ptOutro), 76 * 626 / 24000.0);
        EXPECT_EQ(item->GetCuePosition(asFadeOut ? ptOutro : ptFadeOut), 0);
    }
    TRef<TFilePlaylistItem> other = MakeItem(Path("other.mp2"));
    other->GetFileTypeHandler()->ReadNativeTags();
    EXPECT_EQ(other->GetCuePosition(ptRamp1), 0);
}

} // namespace
