/*
 * Moves playlist items to and from the tags of MPEG audio and WAV files with the help of TagLib. A
 * whole item travels as XML in a TXXX frame, written by FillItemFrames and restored by
 * LoadItemDataFrames, for WAV and MP3 alike. ReadNativeTags instead gathers the ordinary ID3v1 and
 * ID3v2 fields as the import options allow, and the MP2 handler lays cue points from MusiFile
 * markers over them. SetItem must come first, because the reading and writing methods open the
 * file by the name it stored. They open the file anew on each call, and writing goes through a
 * copy of it.
 */
#include "playlist/formats/mp3_file_type_handler.h"

#include <fmt/format.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegproperties.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unknownframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>
#include <taglib/infotag.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "core/base/text_file.h"

#include "core/base/korvandi_reg_expr.h"
#include "core/base/regular_file.h"
#include "core/base/strings_adapter.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/base/xml_document.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "platform/platform.h"
#include "playlist/formats/musifile_header.h"
#include "playlist/formats/wav_tags.h"
#include "playlist/items/inline_data.h"

namespace korvandi {

namespace {

// Two numbers or dashes around a slash, of which ReadNativeTags uses the second: "3/15" sets
// ptRamp1 to 15, while "3/-" sets nothing.
constexpr const char* kRampCommentPattern = "^(-|\\d+)/(-|\\d+)$";
// The first group is greedy, so the split is at the last comma: "TXXX,Mood" gives "TXXX" and
// "Mood", but "TXXX,a,b" gives the id "TXXX,a", which GetTagData turns down for its length.
constexpr const char* kTagDataPattern = "^(.*),(.*)$";
constexpr const char* kLineBreak = "\r\n";
// 100-nanosecond units per second, the unit of the older cue text.
constexpr double kCueTextUnitsPerSecond = 10000000.0;
constexpr const char* kCoverPNG = "coverfront.png";
constexpr const char* kCoverJPEG = "coverfront.jpg";

// Attribute names, shown translated.
constexpr const char* kAlbumAttribute = "Album";
constexpr const char* kBPMAttribute = "BPM";
constexpr const char* kComposerAttribute = "Composer";
constexpr const char* kCopyrightAttribute = "Copyright";
constexpr const char* kLanguageAttribute = "Language";
constexpr const char* kPublisherAttribute = "Publisher";
constexpr const char* kYearAttribute = "Year";
constexpr const char* kTrackAttribute = "Track";
constexpr const char* kGenreAttribute = "Genre";

// The argument true asks TagLib for UTF-8; without it the result is Latin-1 and other characters
// are lost.
std::string UTF8(const TagLib::String& iText) {
    return iText.to8Bit(true);
}
// The encoding must be named, because TagLib takes a plain std::string for Latin-1 and would
// garble non-ASCII text.
TagLib::String TagString(const std::string& iText) {
    return TagLib::String(iText, TagLib::String::UTF8);
}

// The extension of the name's last part with its dot, upper-cased.
std::string UpperExtension(const std::string& iFilename) {
    const size_t dot = iFilename.rfind('.');
    const size_t slash = iFilename.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "a.b/song" has no extension, while
    // "a.b/song.mp3" gives ".MP3".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string result = iFilename.substr(dot);
    // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 characters stay
    // intact.
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

// Returns a file that TagLib accepts or throws, so callers need no check for null. The file owns
// its tags and frames, which must not be used after it is gone.
std::unique_ptr<TagLib::MPEG::File> OpenMPEG(const std::string& iFilename, bool iProperties) {
    auto fail = [&] {
        throw Exception(fmt::format(fmt::runtime(kCannotReadFile), HideURLCredentials(iFilename)));
    };
    // A missing file fails the same without TagLib setting up its reader:
    // playlists naming files that are gone are read line by line.
    if (!FileExists(iFilename)) fail();
    // TagLib opens the name itself, with an open that would wait on a named pipe.
    try {
        // Whatever this check reports is replaced by the same read error as for a missing file, so
        // callers see one message for both.
        CheckRegularFileIfExists(iFilename);
    } catch (const std::exception&) {
        fail();
    }
    // With iProperties false TagLib skips the scan of the audio data, and audioProperties() is
    // then null.
    auto file = std::make_unique<TagLib::MPEG::File>(iFilename.c_str(), iProperties,
                                                     TagLib::AudioProperties::Average);
    if (!file->isValid()) fail();
    return file;
}

// Returns the tag's own list and not a copy, so it holds only while the tag lives, and the list
// changes when frames with this id are added or removed. An id the tag lacks gives a shared empty
// list, so callers can loop without a check.
const TagLib::ID3v2::FrameList& Frames(TagLib::ID3v2::Tag& iTag, const char* iID) {
    static const TagLib::ID3v2::FrameList kNone;
    const auto& map = iTag.frameListMap();
    auto found = map.find(iID);
    return found == map.end() ? kNone : found->second;
}

// A text frame can carry several values and each becomes an entry. Other kinds of frame give one
// entry, their text as TagLib renders it.
std::vector<std::string> TextValues(const TagLib::ID3v2::Frame& iFrame) {
    std::vector<std::string> result;
    if (auto text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(&iFrame))
        for (const TagLib::String& value : text->fieldList())
            result.push_back(UTF8(value));
    else
        result.push_back(UTF8(iFrame.toString()));
    return result;
}

// The values of the first frame with the id; none when the tag has none.
std::vector<std::string> FrameValues(TagLib::ID3v2::Tag& iTag, const char* iID) {
    const auto& frames = Frames(iTag, iID);
    return frames.isEmpty() ? std::vector<std::string>() : TextValues(*frames.front());
}

// Takes the first value of the first frame. A missing frame and an empty value both give an empty
// string, so callers cannot tell them apart.
std::string FrameText(TagLib::ID3v2::Tag& iTag, const char* iID) {
    std::vector<std::string> values = FrameValues(iTag, iID);
    return values.empty() ? std::string() : values.front();
}

// A user-defined text frame's value (the fields after its description).
std::string UserTextValue(const TagLib::ID3v2::UserTextIdentificationFrame& iFrame) {
    const TagLib::StringList fields = iFrame.fieldList();
    std::string result;
    // Field 0 is the description, so the value starts at 1: the fields "Mood", "calm", "slow" give
    // "calm" and "slow" on two lines.
    for (unsigned i = 1; i < fields.size(); ++i) {
        if (i > 1) result += kLineBreak;
        result += UTF8(fields[i]);
    }
    return result;
}

// Numeric genre references ("17", from "(17)" too) become their names.
std::string GenreName(const std::string& iValue) {
    int32_t index;
    // "17" becomes "Rock" from the ID3v1 genre table. A number outside the table has an empty name
    // there and falls through to be returned as it stands.
    if (!iValue.empty() && TryStrToInt(iValue, index) && index >= 0) {
        const TagLib::String name = TagLib::ID3v1::genre(index);
        if (!name.isEmpty()) return UTF8(name);
    }
    if (iValue == "RX") return "Remix";
    if (iValue == "CR") return "Cover";
    return iValue;
}

// Takes the digits at the start, so "2004-05-01" gives 2004 and "128.5" gives 128; text without a
// leading digit gives 0. Stopping at nine digits keeps std::stoi from overflowing, as 999999999
// still fits an int.
int LeadingNumber(const std::string& iText) {
    size_t end = 0;
    while (end < iText.size() && end < 9 && iText[end] >= '0' && iText[end] <= '9')
        ++end;
    return end == 0 ? 0 : std::stoi(iText.substr(0, end));
}

// Three-letter identifiers of old tags, as far as users name them.
const char* FourLetterID(const std::string& iID) {
    // The comparison is exact, so lower-case ids do not match. The year goes to "TDRC", the id
    // under which TagLib presents it.
    static const std::pair<const char*, const char*> kMap[] = {
        {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TCO", "TCON"}, {"TYE", "TDRC"},
        {"TRK", "TRCK"}, {"COM", "COMM"}, {"TXX", "TXXX"}, {"WXX", "WXXX"}, {"CNT", "PCNT"},
        {"ULT", "USLT"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCR", "TCOP"}, {"TLA", "TLAN"},
        {"TPB", "TPUB"}, {"TT1", "TIT1"}, {"TT3", "TIT3"}, {"TP2", "TPE2"}, {"PIC", "APIC"}};
    for (const auto& [three, four] : kMap)
        if (iID == three) return four;
    return nullptr;
}

// Names the kind of frame for GetTagData's message about frames it cannot turn into text.
std::string FrameKindName(const TagLib::ID3v2::Frame& iFrame) {
    if (dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(&iFrame)) return "Picture";
    if (dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(&iFrame)) return "Unknown";
    return "Binary";
}

// Text of an encoded field: encoding byte, then the text.
std::string EncodedText(const TagLib::ByteVector& iData, size_t iSkip) {
    // iSkip counts the bytes between the encoding byte and the text. With 3, for a language code,
    // the text starts at byte 4, so data of four bytes or fewer hold no text.
    if (iData.size() <= iSkip + 1) return {};
    // The mask keeps the value within the four encodings of ID3v2, 0 to 3, which TagLib's
    // enumeration numbers the same way, even when the byte is damaged.
    const auto encoding = static_cast<TagLib::String::Type>(static_cast<uint8_t>(iData[0]) & 3);
    return UTF8(TagLib::String(iData.mid(static_cast<unsigned>(iSkip + 1)), encoding));
}

// Loads the item from the tag's item data frames; false when there is none.
bool LoadItemDataFrames(TagLib::ID3v2::Tag& iTag, IFilePlaylistItem& iItem) {
    TagLib::ID3v2::Tag* tag = &iTag;
    IFilePlaylistItem* item = &iItem;
    bool result = false;
    // With several matching frames each is loaded in turn, so a later one is applied over an
    // earlier one.
    for (TagLib::ID3v2::Frame* frame : Frames(*tag, "TXXX")) {
        auto userText = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (!userText || !SameText(UTF8(userText->description()), kItemDataFrameDescription)) continue;
        std::string value = UserTextValue(*userText);
        // The value is UTF-8 by now, whatever encoding an XML declaration names, so the
        // declaration is cut off before parsing. One without its closing "?>" leaves the value
        // empty.
        if (value.rfind("<?", 0) == 0) {
            const size_t end = value.find("?>");
            value.erase(0, end == std::string::npos ? value.size() : end + 2);
        }
        // The XML may bring a file name of its own. The item must go on naming the file being
        // read, so the name is put back after loading, and also when loading fails halfway.
        const std::string kept = item->GetFilename();
        try {
            TRef<IXMLDocument> document = LoadXMLFromString(value);
            // A frame without an element (blank, a comment) holds no item data.
            const TRef<IXMLElement> root = document->GetDocumentElement();
            if (!root) continue;
            item->LoadFromXML(root);
        } catch (...) {
            item->SetFilename(kept);
            throw;
        }
        item->SetFilename(kept);
        result = true;
    }
    return result;
}

// Puts the item's title, artists and complete item data into the tag.
void FillItemFrames(TagLib::ID3v2::Tag& iTag, IFilePlaylistItem& iItem) {
    TagLib::ID3v2::Tag* tag = &iTag;
    IFilePlaylistItem* item = &iItem;
    // Every frame ReadTags would load goes, whoever wrote it and in whatever
    // letter case: one left beside ours would be loaded again at the next import.
    std::vector<TagLib::ID3v2::Frame*> stale;
    for (TagLib::ID3v2::Frame* frame : Frames(*tag, "TXXX")) {
        auto userText = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        if (userText && SameText(UTF8(userText->description()), kItemDataFrameDescription))
            stale.push_back(frame);
    }
    // Removal waits until the search is over, because removeFrame changes the very list that
    // Frames returned. The argument true makes TagLib delete the frame as well.
    for (TagLib::ID3v2::Frame* frame : stale)
        tag->removeFrame(frame, true);

    tag->setTitle(TagString(item->GetTitle()));
    TagLib::StringList artists;
    {
        TRef<IStrings> list = item->GetArtists();
        // The read bracket does not close itself, so the catch ends it before passing the error
        // on. WriteWAVItemTags does the same.
        list->BeginRead();
        try {
            for (int i = 0; i < list->GetCount(); ++i)
                artists.append(TagString(list->GetItem(i)));
        } catch (...) {
            list->EndRead();
            throw;
        }
        list->EndRead();
    }
    // All artists go into one frame with several values, since FrameValues reads just the first
    // TPE1 frame. An item without artists leaves the tag without TPE1, so no old artist stays
    // behind.
    tag->removeFrames("TPE1");
    if (!artists.isEmpty()) {
        auto frame = new TagLib::ID3v2::TextIdentificationFrame("TPE1", TagLib::String::UTF8);
        frame->setText(artists);
        // The tag takes ownership of the frame and deletes it later, hence the plain new without a
        // delete.
        tag->addFrame(frame);
    }
    // A tag travels with its file when that is copied or renamed, so the file name and the
    // database link stay out of the XML.
    tag->addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(
        TagString(kItemDataFrameDescription), TagString(item->GetFilteredXML({pidFilename, pidDatabaseLink})),
        TagLib::String::UTF8));
}

} // namespace

// ---- WAV ------------------------------------------------------------------------

bool ReadWAVItemTags(IFilePlaylistItem& iItem, const std::string& iFilename) {
    if (!FileExists(iFilename))
        throw Exception(fmt::format(fmt::runtime(kCannotReadFile), HideURLCredentials(iFilename)));
    // The argument false skips the audio properties, which are not needed for tags.
    TagLib::RIFF::WAV::File file(iFilename.c_str(), false);
    // A file the tag library cannot take (RF64, an odd chunk) carries none of
    // our tags; the decoder may still play it and its native tags be read.
    if (!file.isValid()) return false;
    // TagLib hands out an ID3v2 tag object for WAV files even when the file has none, so
    // hasID3v2Tag must be asked first.
    return file.hasID3v2Tag() && LoadItemDataFrames(*file.ID3v2Tag(), iItem);
}

void WriteWAVItemTags(IFilePlaylistItem& iItem, const std::string& iFilename) {
    if (!FileExists(iFilename))
        throw Exception(fmt::format(fmt::runtime(kCannotReadFile), HideURLCredentials(iFilename)));
    // As for MP3 files: the tags go into a copy that then replaces the file.
    EditFileCopyAtomic(iFilename, [&](const std::string& iCopy) {
        // The file object ends with the lambda, so the copy is closed before it takes the place of
        // the original. The errors thrown here name iFilename, the file the user knows, and not
        // the copy.
        TagLib::RIFF::WAV::File file(iCopy.c_str(), false);
        if (!file.isValid())
            throw Exception(fmt::format(fmt::runtime(kCannotWriteFile), HideURLCredentials(iFilename)));
        FillItemFrames(*file.ID3v2Tag(), iItem);
        // The INFO list says the same to programs that read only that: artist and comment.
        TagLib::RIFF::Info::Tag& info = *file.InfoTag();
        std::string artists;
        {
            TRef<IStrings> list = iItem.GetArtists();
            list->BeginRead();
            try {
                // INFO fields hold a single text, so the artists are joined: "A" and "B" become
                // "A; B".
                for (int i = 0; i < list->GetCount(); ++i)
                    artists += (i > 0 ? "; " : "") + list->GetItem(i);
            } catch (...) {
                list->EndRead();
                throw;
            }
            list->EndRead();
        }
        info.setFieldText("IART", TagString(artists));
        info.setFieldText("ICMT", TagString(iItem.GetComment()));
        // AllTags saves the ID3v2 tag and the INFO list together. The ID3v2 tag is written as
        // version 2.4 here whatever it was before, unlike in WriteTagsTo.
        if (!file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, TagLib::ID3v2::v4))
            throw Exception(fmt::format(fmt::runtime(kCannotWriteFile), HideURLCredentials(iFilename)));
    });
}

// ---- MP3 ------------------------------------------------------------------------

const TClassInfo TMP3FileTypeHandler::ClassInfo = TClassInfo::Of<TMP3FileTypeHandler>("TMP3FileTypeHandler");

// Goes by location type and extension and does not open the file: a local "song.Mp3" gives 2, the
// same name at another location type gives 0.
int TMP3FileTypeHandler::SupportsItem(const TRef<IFilePlaylistItem>& iItem) {
    return iItem->GetLocationType() == fltLocal && UpperExtension(iItem->GetFilename()) == ".MP3" ? 2 : 0;
}

void TMP3FileTypeHandler::SetItem(const TRef<IFilePlaylistItem>& iItem) {
    // The item unbinds its handler under its own lock: no wait for ours then.
    if (!iItem) return TBaseFileTypeHandler::SetItem(nullptr);
    // The name is fetched before our lock is taken, so this call into the item does not run while
    // we hold it.
    std::string name = iItem->GetFilename();
    // The item and its file name change under one write lock, so Filename() cannot see the name
    // half replaced. Unbinding returns earlier and leaves the last name in place.
    TWriteLock lock(*fLock);
    TBaseFileTypeHandler::SetItem(iItem);
    fFilename = std::move(name);
}

// Returns a copy, so the lock is released before the caller starts any slow work on the file.
std::string TMP3FileTypeHandler::Filename() {
    TReadLock lock(*fLock);
    return fFilename;
}

void TMP3FileTypeHandler::ReadDuration() {
    TRef<IFilePlaylistItem> item = Item();
    TUpdateBracket bracket(*item);
    const std::string filename = Filename();
    // The duration needs the audio scan, so true is passed here, where the methods that only
    // handle tags pass false.
    auto file = OpenMPEG(filename, true);
    const TagLib::AudioProperties* properties = file->audioProperties();
    if (!properties)
        throw Exception(fmt::format(fmt::runtime(kCannotReadFile), HideURLCredentials(filename)));
    // TagLib counts whole seconds here, so a file of 2.9 seconds gives 2.
    item->SetDuration(properties->lengthInSeconds());
}

bool TMP3FileTypeHandler::ReadTags() {
    TRef<IFilePlaylistItem> item = Item();
    TUpdateBracket bracket(*item);
    auto file = OpenMPEG(Filename(), false);
    // The argument false keeps TagLib from creating a tag, so null means the file has none.
    // ReadTags then returns false without touching the item, while a file that cannot be opened
    // throws.
    TagLib::ID3v2::Tag* tag = file->ID3v2Tag(false);
    return tag && LoadItemDataFrames(*tag, *item);
}

void TMP3FileTypeHandler::WriteTags() {
    TRef<IFilePlaylistItem> item = Item();
    TUpdateBracket bracket(*item);
    const std::string filename = Filename();
    if (!FileExists(filename))
        throw Exception(fmt::format(fmt::runtime(kCannotReadFile), HideURLCredentials(filename)));
    // The tags go into a copy that then replaces the file: a player that has
    // the file open goes on reading it as it was.
    EditFileCopyAtomic(filename, [&](const std::string& iCopy) { WriteTagsTo(*item, iCopy, filename); });
}

// iPath is the copy to change. iFilename is the original's name and serves the message when saving
// fails.
void TMP3FileTypeHandler::WriteTagsTo(IFilePlaylistItem& iItem, const std::string& iPath,
                                      const std::string& iFilename) {
    auto file = OpenMPEG(iPath, false);
    // The argument true creates an empty tag when the file has none, so the pointer can be used
    // without a check.
    TagLib::ID3v2::Tag* tag = file->ID3v2Tag(true);

    FillItemFrames(*tag, iItem);

    // The tag keeps its version; the ID3v1 tag stays as it is.
    const auto version = tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
    // Naming ID3v2 alone with StripNone leaves other tags in the file, and DoNotDuplicate stops
    // TagLib from copying values between the ID3v1 and ID3v2 tags. Only major version 3 is kept
    // apart, so a 2.2 tag comes out as 2.4.
    if (!file->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, version,
                    TagLib::File::DoNotDuplicate))
        throw Exception(fmt::format(fmt::runtime(kCannotWriteFile), HideURLCredentials(iFilename)));
}

// The ID3v1 tag is read first and ID3v2 over it, so the longer ID3v2 texts win where both exist
// and ID3v1 fills the gaps. Fields that are empty or missing in both leave the item's title and
// artists as they were. Genres are collected on the way and added at the end, because a TCON frame
// may still replace the one from ID3v1.
void TMP3FileTypeHandler::ReadNativeTags() {
    TRef<IFilePlaylistItem> item = Item();
    TUpdateBracket bracket(*item);
    const TFileImportOptions options = ImportOptions();
    auto clean = [&](const std::string& iText) { return CleanTagText(options, iText); };
    auto file = OpenMPEG(Filename(), false);

    std::vector<std::string> genres;
    TKorvandiRegExpr expression;

    if (TagLib::ID3v1::Tag* v1 = file->ID3v1Tag(false)) {
        const std::string artist = UTF8(v1->artist());
        if (!artist.empty()) {
            // The old artists are cleared only once a new one is known; clearing earlier would
            // empty the item for a tag without an artist.
            item->GetArtists()->Clear();
            item->GetArtists()->Add(clean(artist));
        }
        const std::string title = UTF8(v1->title());
        if (!title.empty()) item->SetTitle(clean(title));
        const std::string comment = UTF8(v1->comment());
        if (options.Contains(fioImportComment) && !comment.empty()) {
            // A comment of this form is cue data, so it does not become the item's comment, not
            // even when its second part is "-".
            if (MatchRegExpr(expression, kRampCommentPattern, comment)) {
                if (expression.Match(2) != "-")
                    item->SetCuePosition(ptRamp1, StrToIntSafe(expression.Match(2), 0));
            } else {
                item->SetComment(clean(comment));
            }
        }
        const std::string genre = UTF8(v1->genre());
        if (!genre.empty()) genres.push_back(genre);
    }

    TagLib::ID3v2::Tag* tag = file->ID3v2Tag(false);
    if (tag) {
        std::vector<std::string> artists = FrameValues(*tag, "TPE1");
        if (!artists.empty()) {
            item->GetArtists()->Clear();
            for (const std::string& artist : artists)
                item->GetArtists()->Add(clean(artist));
        }
        const std::string title = FrameText(*tag, "TIT2");
        if (!title.empty()) item->SetTitle(clean(title));

        if (options.Contains(fioImportComment)) {
            for (TagLib::ID3v2::Frame* frame : Frames(*tag, "COMM")) {
                auto comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame);
                // A description marks a comment as meant for some special use, so only those
                // without one count as the plain comment. With several of them in different
                // languages the last one wins.
                if (!comment || !comment->description().isEmpty()) continue;
                const std::string text = UTF8(comment->text());
                // The pattern's first four groups are positions and the fifth is the end type.
                // Text that matches is not stored as a comment, and an item that is not cueable
                // still gets its end type.
                if (MatchRegExpr(expression, kOldCueTextPattern, text)) {
                    if (item->IsCueable()) {
                        // The order must follow the groups of the pattern, as entry i takes group
                        // i + 1. A group of 150000000 units gives 15 seconds.
                        const TCuePositionType types[] = {ptCueIn, ptRamp1, ptOutro, ptFadeOut};
                        for (int i = 0; i < 4; ++i)
                            item->SetCuePosition(types[i], StrToInt64Safe(expression.Match(i + 1)) /
                                                               kCueTextUnitsPerSecond);
                    }
                    item->SetEndType(expression.Match(5));
                } else {
                    item->SetComment(clean(text));
                }
            }
        }

        if (options.Contains(fioImportTags)) {
            // Attributes are lines of the form name=value. The name is translated at import, so
            // the stored text depends on the language in use then.
            auto add = [&](const char* iName, const std::string& iValue) {
                item->GetAttributes()->Add(_(iName) + "=" + clean(iValue));
            };
            auto addSingle = [&](const char* iName, const char* iID) {
                const std::string value = FrameText(*tag, iID);
                if (!value.empty()) add(iName, value);
            };
            // Each value gets an attribute of its own, so two composers give two "Composer" lines,
            // where addSingle would keep the first alone.
            auto addList = [&](const char* iName, const char* iID) {
                for (const std::string& value : FrameValues(*tag, iID))
                    add(iName, value);
            };
            // Zero and text without a leading number are left out, so a BPM of "0" adds nothing,
            // while a date of "2004-05-01" adds the year 2004.
            auto addNumber = [&](const char* iName, const std::string& iText) {
                const int value = LeadingNumber(iText);
                if (value > 0) add(iName, std::to_string(value));
            };
            addSingle(kAlbumAttribute, "TALB");
            addNumber(kBPMAttribute, FrameText(*tag, "TBPM"));
            addList(kComposerAttribute, "TCOM");
            addSingle(kCopyrightAttribute, "TCOP");
            addList(kLanguageAttribute, "TLAN");
            addSingle(kPublisherAttribute, "TPUB");
            // Tags of version 2.3 keep the year in "TYER"; the library reads it as "TDRC".
            const std::string year = FrameText(*tag, "TYER");
            addNumber(kYearAttribute, year.empty() ? FrameText(*tag, "TDRC") : year);
            addSingle(kTrackAttribute, "TRCK");
            std::vector<std::string> contentTypes = FrameValues(*tag, "TCON");
            if (!contentTypes.empty()) {
                // ID3v1 usually names the same genre again, so its entry goes: "Rock" there and
                // "17" in TCON would otherwise give "Rock" twice. Without fioImportTags this step
                // is not reached and the ID3v1 genre stays.
                genres.clear();
                for (const std::string& value : contentTypes)
                    genres.push_back(GenreName(value));
            }
        }

        if (options.Contains(fioImportArtwork)) {
            for (TagLib::ID3v2::Frame* frame : Frames(*tag, "APIC")) {
                auto picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
                // Only a front cover is taken, and below only one marked exactly as PNG or JPEG.
                // The loop goes on past unsuitable pictures and stops at the first that fits.
                if (!picture || picture->type() != TagLib::ID3v2::AttachedPictureFrame::FrontCover) continue;
                const std::string mime = UTF8(picture->mimeType());
                const char* name = mime == "image/png"    ? kCoverPNG
                                   : mime == "image/jpeg" ? kCoverJPEG
                                                          : nullptr;
                if (!name) continue;
                // The bytes need a variable of their own, because the string view below only
                // points into them.
                const TagLib::ByteVector bytes = picture->picture();
                item->GetIconData()->SetBase64String(
                    EncodeBase64(std::string_view(bytes.data(), bytes.size())));
                // The picture itself is stored in the item as Base64. The fixed name tells its
                // format by the extension, as no such file is written here.
                item->SetIconFilename(name);
                break;
            }
        }

        if (options.Contains(fioImportReplayGain)) {
            // Every user text frame is handed over as a pair of description and value, and
            // ReadReplayGain picks what it needs by itself.
            TTagPairs pairs;
            for (TagLib::ID3v2::Frame* frame : Frames(*tag, "TXXX"))
                if (auto userText = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame))
                    pairs.emplace_back(UTF8(userText->description()), UserTextValue(*userText));
            ReadReplayGain(*item, options, pairs);
        }
    }

    // This stands outside the ID3v2 block so that a file with only an ID3v1 tag gets its genre
    // too.
    for (const std::string& genre : genres)
        item->GetAttributes()->Add(_(kGenreAttribute) + "=" + genre);
}

// iTag is a frame id, optionally followed by a comma and a description: "TPE1", the old "TP1", or
// "TXXX,Mood". An unknown id, a missing tag or a missing frame gives an empty string, while a file
// that cannot be opened throws.
std::string TMP3FileTypeHandler::GetTagData(const std::string& iTag) {
    TRef<IFilePlaylistItem> item = Item();
    TUpdateBracket bracket(*item);
    TKorvandiRegExpr expression;
    // Without a comma the description stays empty, so plain "COMM" finds the comment that has no
    // description.
    std::string id = iTag, description;
    if (MatchRegExpr(expression, kTagDataPattern, iTag)) {
        id = expression.Match(1);
        description = expression.Match(2);
    }
    if (id.size() == 3) {
        const char* four = FourLetterID(id);
        if (!four) return {};
        id = four;
    }
    if (id.size() != 4) return {};

    auto file = OpenMPEG(Filename(), false);
    TagLib::ID3v2::Tag* tag = file->ID3v2Tag(false);
    if (!tag) return {};
    std::string result;
    auto join = [](const std::vector<std::string>& iValues) {
        std::string text;
        for (size_t i = 0; i < iValues.size(); ++i)
            text += (i ? kLineBreak : "") + iValues[i];
        return text;
    };
    // The loop does not stop at a hit, so of several fitting frames the last one decides the
    // result.
    for (TagLib::ID3v2::Frame* frame : Frames(*tag, id.c_str())) {
        // The user text frame must be tested before the general text frame it derives from, or the
        // description would never be compared and would end up in the result.
        if (auto userText = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            if (UTF8(userText->description()) == description) result = UserTextValue(*userText);
        } else if (auto text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            result = join(TextValues(*text));
        } else if (auto comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
            if (UTF8(comment->description()) == description) result = UTF8(comment->text());
        } else if (auto lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            if (UTF8(lyrics->description()) == description) result = UTF8(lyrics->text());
        } else if (auto url = dynamic_cast<TagLib::ID3v2::UrlLinkFrame*>(frame)) {
            result = UTF8(url->url());
        } else if (auto unknown = dynamic_cast<TagLib::ID3v2::UnknownFrame*>(frame);
                   unknown && id == "PCNT") {
            // The play counter is stored with its highest byte first and may be longer than four
            // bytes: 00 00 01 02 gives 258. At most eight bytes are read, as many as the 64-bit
            // counter holds.
            const TagLib::ByteVector data = unknown->data();
            uint64_t counter = 0;
            for (unsigned i = 0; i < data.size() && i < 8; ++i)
                counter = (counter << 8) | static_cast<uint8_t>(data[i]);
            result = std::to_string(counter);
        } else if (unknown && id == "USER") {
            // Encoding, three letters of language, then the text.
            result = EncodedText(unknown->data(), 3);
        } else {
            // The message is returned as the tag's text and not thrown; an attached picture, for
            // example, is reported as "Picture".
            result = fmt::format(fmt::runtime(kUnsupportedID3v2FrameType), id, FrameKindName(*frame));
        }
    }
    return result;
}

// ---- MP2 ------------------------------------------------------------------------

const TClassInfo TMP2FileTypeHandler::ClassInfo = TClassInfo::Of<TMP2FileTypeHandler>("TMP2FileTypeHandler");

int TMP2FileTypeHandler::SupportsItem(const TRef<IFilePlaylistItem>& iItem) {
    // The entries must be upper-case to match what UpperExtension returns: "show.02" gives ".02"
    // and "show.mp2" gives ".MP2".
    static const char* const kExtensions[] = {".MP2", ".MUS", ".MPG", ".00", ".01", ".02", ".03"};
    const std::string extension = UpperExtension(iItem->GetFilename());
    for (const char* candidate : kExtensions)
        if (extension == candidate) return 2;
    return 0;
}

void TMP2FileTypeHandler::ReadNativeTags() {
    TRef<IFilePlaylistItem> item = Item();
    TUpdateBracket bracket(*item);
    // The ordinary tags come first, so a marker read below replaces a cue position that came from
    // a comment. The inherited method opens an update bracket of its own inside the one above.
    TMP3FileTypeHandler::ReadNativeTags();
    const std::string name = Filename();
    std::ifstream stream(name, std::ios::binary);
    if (!stream) return;
    const TByteReader read = [&](int64_t iOffset, void* oBuffer, size_t iSize) {
        // A read past the end leaves the stream in a failed state, in which later seeks and reads
        // would fail too, so it is cleared first.
        stream.clear();
        stream.seekg(iOffset);
        stream.read(static_cast<char*>(oBuffer), static_cast<std::streamsize>(iSize));
        // Only a complete read counts as success; near the end of the file the buffer may be
        // filled in part.
        return stream.gcount() == static_cast<std::streamsize>(iSize);
    };
    const std::vector<TMusiFileMarker> markers = ReadMusiFileMarkers(read);
    // Checked before the audio is scanned, so files without markers are spared the cost.
    if (markers.empty()) return;

    std::optional<TMPEGAudioHeader> header;
    {
        auto file = OpenMPEG(name, true);
        if (const TagLib::MPEG::Properties* properties = file->audioProperties()) {
            // The version is passed as a whole number, with 25 for whatever is neither version 1
            // nor 2, which covers MPEG 2.5.
            const int version = properties->version() == TagLib::MPEG::Header::Version1   ? 1
                                : properties->version() == TagLib::MPEG::Header::Version2 ? 2
                                                                                          : 25;
            header = MakeMPEGAudioHeader(version, properties->layer(), properties->bitrate(),
                                         properties->sampleRate());
        }
    }
    if (!header) header = FindMPEGAudioHeader(read);
    // Markers count frames, and the length of a frame depends on the header: 1152 samples at 48
    // kHz last 24 ms, but longer at 44.1 kHz. Without a header the markers are left out and the
    // tags read above remain.
    if (!header) return;

    const bool outroAsFadeOut = ImportOptions().Contains(fioMP2OutroAsFadeOut);
    for (const TMusiFileMarker& marker : markers) {
        TCuePositionType type;
        switch (marker.Type) {
        case kMusiFileRamp1:
            type = ptRamp1;
            break;
        case kMusiFileRamp2:
            type = ptRamp2;
            break;
        case kMusiFileRamp3:
            type = ptRamp3;
            break;
        case kMusiFileOutro:
            type = outroAsFadeOut ? ptFadeOut : ptOutro;
            break;
        default:
            // Skips to the next marker, so the call below is not reached with type unset.
            continue;
        }
        item->SetCuePosition(type, MPEGFramesToSeconds(marker.Frame, *header));
    }
}

// Both handlers are registered for the same interface. Their extension lists do not overlap, so at
// most one of the two claims a given item.
void RegisterAudioFileTypeHandlers(IFactory& iFactory) {
    iFactory.RegisterClass(IFileTypeHandler::IID, TFileTypeHandlerAdapter::Of<TMP3FileTypeHandler>(), 0);
    iFactory.RegisterClass(IFileTypeHandler::IID, TFileTypeHandlerAdapter::Of<TMP2FileTypeHandler>(), 0);
}

// ---- module ----------------------------------------------------------------------

const TClassInfo TAudioFileTypesModule::ClassInfo =
    TClassInfo::Of<TAudioFileTypesModule>("TAudioFileTypesModule");

std::string TAudioFileTypesModule::GetDescription() {
    return Translate(kAudioFileTypesModuleDescription);
}

void TAudioFileTypesModule::Initialize() {
    TBaseModule::Initialize();
    // The handlers go into the factory of the module's own instance, so another instance does not
    // get them from this call.
    RegisterAudioFileTypeHandlers(*GetInstance()->GetFactory());
}

} // namespace korvandi
