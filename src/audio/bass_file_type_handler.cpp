/*
 * Reads the duration and native tags of an audio file and carries them into a playlist item.
 * SetItem opens and measures the file, sniffs its tag format from its bytes and stores the outcome
 * under fLock; GetCapabilities answers from that state. Tag lines are read later, by the first
 * GetTagData or ReadNativeTags, and kept as name=value texts until SetItem or WriteTags drops
 * them. ApplyNativeTags turns them into title, artists, cues and attributes. ReadTags and
 * WriteTags go through the WAVE tag functions instead and throw unless the file is an opened local
 * WAVE file.
 */
#include "audio/bass_file_type_handler.h"

#include <taglib/mp4file.h>
#include <taglib/tpropertymap.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <span>

#include "audio/sound/decoder.h"
#include "core/base/strings_adapter.h"
#include "core/base/text.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "playlist/formats/wav_tags.h"

namespace korvandi {

const TClassInfo TBassFileTypeHandler::ClassInfo =
    TClassInfo::Of<TBassFileTypeHandler>("TBassFileTypeHandler");

namespace {

// Returns fewer bytes than asked at the end of the file, and none from a stream that did not open,
// so callers test the size rather than the stream. The buffer is allocated in full before reading,
// so a count taken from a file needs a bound: 65025 for an Ogg page, 24 bits for a FLAC block,
// kMaxTextChunk for WAVE text.
std::string ReadBytes(std::istream& ioStream, size_t iCount) {
    std::string bytes(iCount, '\0');
    ioStream.read(bytes.data(), static_cast<std::streamsize>(iCount));
    bytes.resize(static_cast<size_t>(ioStream.gcount()));
    return bytes;
}

// The caller must make sure that four bytes exist from iAt on. Bytes 10 01 00 00 (hex) give 0x110,
// which is 272. Without the cast, bytes from 0x80 up could be sign-extended and spoil the higher
// bits.
uint32_t LittleEndian32(const std::string& iBytes, size_t iAt) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<uint8_t>(iBytes[iAt + static_cast<size_t>(i)]);
    return value;
}

// The identification packets of Vorbis and of FLAC in Ogg.
constexpr std::string_view kOggVorbis = "\x01vorbis";
// Split in two because a hex escape takes in all hex digits that follow it: in one piece, the F of
// FLAC would become part of the escape.
constexpr std::string_view kOggFlac = "\x7F"
                                      "FLAC";

// Up to the first zero byte.
std::string ZeroTerminated(const std::string& iBytes) {
    // Text that fills its field has no zero byte; find then gives npos and substr returns the
    // whole text.
    return iBytes.substr(0, iBytes.find('\0'));
}

// FLAC files may start with an ID3v2 tag: the four bytes after it, the
// stream left behind them.
std::string FlacMagic(std::istream& ioFile) {
    std::string head = ReadBytes(ioFile, 10);
    if (head.size() == 10 && head.compare(0, 3, "ID3") == 0) {
        // The tag's size is held in four bytes of seven bits each and does not count the ten-byte
        // tag header. 00 00 02 01 is 2 * 128 + 1 = 257, so the stream is placed at byte 267.
        uint32_t size = 0;
        for (int i = 6; i < 10; ++i)
            size = size << 7 | (static_cast<uint8_t>(head[static_cast<size_t>(i)]) & 0x7F);
        ioFile.clear();
        ioFile.seekg(10 + size);
    } else {
        // A file shorter than ten bytes has set the fail bit, and seekg does nothing until it is
        // cleared. Position 4 is just behind the magic, where ReadVorbisLines expects the first
        // metadata block.
        ioFile.clear();
        ioFile.seekg(4);
    }
    return head.compare(0, 3, "ID3") == 0 ? ReadBytes(ioFile, 4) : head.substr(0, 4);
}

// Decides by content alone; the file's extension plays no part. Each test checks the size first,
// because compare throws when its start lies beyond the end of the string. A file that cannot be
// opened gives an empty head and ends as tfNone.
TBassFileTypeHandler::TTagFormat SniffFormatOf(const std::string& iFilename) {
    std::ifstream file(iFilename, std::ios::binary);
    std::string head = ReadBytes(file, 64);
    if (head.size() >= 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "WAVE") == 0)
        return TBassFileTypeHandler::tfWAV;
    if (head.size() >= 8 && head.compare(4, 4, "ftyp") == 0) return TBassFileTypeHandler::tfMP4;
    // The first Ogg page carries the codec's identification packet at byte 28.
    if (head.size() >= 36 && head.compare(0, 4, "OggS") == 0 &&
        (head.compare(28, kOggVorbis.size(), kOggVorbis) == 0 ||
         head.compare(28, kOggFlac.size(), kOggFlac) == 0))
        return TBassFileTypeHandler::tfVorbis;
    // Reading 64 bytes from a shorter file leaves the stream failed, so it must be cleared before
    // going back to the start.
    file.clear();
    file.seekg(0);
    head = FlacMagic(file);
    if (head.size() >= 4 && head.compare(0, 4, "fLaC") == 0) return TBassFileTypeHandler::tfVorbis;
    return TBassFileTypeHandler::tfNone;
}

// The argument true asks TagLib for UTF-8; its default would give Latin-1 and lose other
// characters.
std::string UTF8(const TagLib::String& iText) {
    return iText.to8Bit(true);
}

// Comment packets hold pictures too; a larger one is taken for damage.
constexpr size_t kMaxCommentBytes = 64u << 20;

// The comments of a Vorbis comment structure (vendor string, count, then
// length-prefixed "NAME=value" texts in UTF-8), as they stand in the file.
std::vector<std::string> ParseVorbisComment(std::string_view iData) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Reads the next length or count and moves past it. The position never exceeds the size, so
    // the subtraction cannot wrap.
    auto take = [&](uint32_t& oValue) {
        if (iData.size() - at < 4) return false;
        oValue = LittleEndian32(std::string(iData.substr(at, 4)), 0);
        at += 4;
        return true;
    };
    uint32_t length = 0, count = 0;
    if (!take(length) || length > iData.size() - at) return lines;
    at += length;
    if (!take(count)) return lines;
    // The count from the file is only an upper limit: nothing is allocated for it, and the first
    // length that does not fit ends the loop. Lines read before the damage are kept.
    for (uint32_t i = 0; i < count && take(length) && length <= iData.size() - at; ++i) {
        lines.emplace_back(iData.substr(at, length));
        at += length;
    }
    return lines;
}

// The first packets of the file's first Ogg stream, up to iCount of them.
std::vector<std::string> OggPackets(std::istream& ioFile, size_t iCount) {
    // A packet may run over several pages, so it lives outside the page loop and is cleared only
    // once complete. An unfinished packet at the end of the file is not returned.
    std::vector<std::string> packets;
    std::string packet;
    std::optional<uint32_t> serial;
    while (packets.size() < iCount) {
        const std::string header = ReadBytes(ioFile, 27);
        if (header.size() < 27 || header.compare(0, 4, "OggS") != 0) break;
        // Byte 26 of the page header is the number of segments, and the lacing table holds one
        // length byte for each. The page's body is as long as their sum, at most 255 * 255 = 65025
        // bytes.
        const std::string lacing = ReadBytes(ioFile, static_cast<uint8_t>(header[26]));
        if (lacing.size() != static_cast<uint8_t>(header[26])) break;
        const uint32_t pageSerial = LittleEndian32(header, 14);
        size_t body = 0;
        for (char segment : lacing)
            body += static_cast<uint8_t>(segment);
        // The body is read even for a page of another stream, since that leaves the file at the
        // next page header.
        const std::string data = ReadBytes(ioFile, body);
        if (data.size() != body) break;
        if (serial && *serial != pageSerial) continue; // another stream's page
        serial = pageSerial;
        size_t at = 0;
        for (char segment : lacing) {
            // Lengths 255, 255, 10 make one packet of 520 bytes. A packet of exactly 255 bytes
            // needs a closing segment of length 0, which appends nothing but ends it.
            const auto size = static_cast<uint8_t>(segment);
            packet.append(data, at, size);
            at += size;
            if (packet.size() > kMaxCommentBytes) return packets;
            // A segment shorter than 255 bytes ends its packet.
            if (size < 255) {
                packets.push_back(std::move(packet));
                packet.clear();
                if (packets.size() == iCount) break;
            }
        }
    }
    return packets;
}

// Handles Vorbis in Ogg, FLAC in Ogg and plain FLAC, which share one comment structure and differ
// only in what comes before it. Returns no lines when no comments are found.
std::vector<std::string> ReadVorbisLines(const std::string& iFilename) {
    std::ifstream file(iFilename, std::ios::binary);
    std::string head = ReadBytes(file, 4);
    if (head == "OggS") {
        file.seekg(0);
        // Two packets are enough: the first identifies the codec and the second holds the
        // comments.
        const std::vector<std::string> packets = OggPackets(file, 2);
        if (packets.size() < 2) return {};
        const std::string& comments = packets[1];
        // Vorbis: "\x03vorbis" before the comments; FLAC in Ogg: a metadata block header.
        if (comments.compare(0, 7, "\x03vorbis") == 0)
            return ParseVorbisComment(std::string_view(comments).substr(7));
        // The low seven bits of a metadata block header are the block type, and 4 is the comment
        // block. The header's four bytes are cut off before parsing.
        if (comments.size() >= 4 && (comments[0] & 0x7F) == 4)
            return ParseVorbisComment(std::string_view(comments).substr(4));
        return {};
    }
    // FLAC: metadata blocks after "fLaC".
    file.clear();
    file.seekg(0);
    head = FlacMagic(file);
    if (head != "fLaC") return {};
    for (bool last = false; !last;) {
        const std::string block = ReadBytes(file, 4);
        if (block.size() < 4) break;
        // The top bit of the first byte marks the last metadata block; audio follows it, so the
        // search must stop there.
        last = block[0] & 0x80;
        // FLAC block lengths are big-endian, unlike the lengths inside the comment block: 00 01 10
        // (hex) is 272.
        const uint32_t length = static_cast<uint8_t>(block[1]) << 16 | static_cast<uint8_t>(block[2]) << 8 |
                                static_cast<uint8_t>(block[3]);
        if ((block[0] & 0x7F) == 4) return ParseVorbisComment(ReadBytes(file, length));
        // A damaged length may lead past the end of the file; the next read then returns fewer
        // than four bytes and the loop ends.
        file.seekg(length, std::ios::cur);
    }
    return {};
}

std::vector<std::string> ReadMP4Lines(const std::string& iFilename) {
    std::vector<std::string> lines;
    // The argument false tells TagLib to leave out the audio properties; the duration comes from
    // the decoder in SetItem.
    TagLib::MP4::File file(iFilename.c_str(), false);
    if (!file.isValid() || !file.tag()) return lines;
    for (const auto& [name, values] : file.tag()->properties()) {
        // TagLib calls the field TRACKNUMBER, while kMP4Attributes and callers of GetTagData look
        // for TRACK. A field with several values gives one line for each, so several artists
        // survive.
        const std::string key = name == "TRACKNUMBER" ? "TRACK" : UTF8(name);
        for (const TagLib::String& value : values)
            lines.push_back(key + "=" + UTF8(value));
    }
    return lines;
}

// The INFO list as name=value lines, and the text of the bext and DISP chunks.
template <class TChunks>
std::vector<std::string> ReadWaveChunks(const std::string& iFilename, TChunks& oChunks) {
    std::vector<std::string> lines;
    std::ifstream file(iFilename, std::ios::binary);
    const std::string header = ReadBytes(file, 12);
    if (header.size() < 12 || header.compare(0, 4, "RIFF") != 0 || header.compare(8, 4, "WAVE") != 0)
        return lines;
    file.seekg(0, std::ios::end);
    const uint64_t fileSize = static_cast<uint64_t>(file.tellg());
    // Chunks start behind the twelve bytes of RIFF, size and WAVE. The size in the RIFF header is
    // not used; the real file size limits the walk.
    uint64_t at = 12;
    // Text chunks are small; a huge one is taken for damage, not read.
    constexpr uint32_t kMaxTextChunk = 1 << 20;
    while (at + 8 <= fileSize) {
        file.clear();
        file.seekg(static_cast<std::streamoff>(at));
        const std::string chunk = ReadBytes(file, 8);
        if (chunk.size() < 8) break;
        const std::string id = chunk.substr(0, 4);
        const uint32_t size = LittleEndian32(chunk, 4);
        // Chunks are padded to even length, and the padding is not part of the size: a chunk of 5
        // bytes at 12 is followed by one at 12 + 8 + 5 + 1 = 26. The sum is made in 64 bits so
        // that a size near 4 GB cannot wrap.
        const uint64_t next = at + 8 + size + (size & 1);
        // A chunk that does not fit is only stepped over, so large audio data does not stop the
        // search for tags behind it.
        const bool fits = at + 8 + size <= fileSize && size <= kMaxTextChunk;
        if (fits && id == "LIST") {
            const std::string body = ReadBytes(file, size);
            if (body.size() >= 4 && body.compare(0, 4, "INFO") == 0)
                for (size_t p = 4; p + 8 <= body.size();) {
                    const uint32_t length = LittleEndian32(body, p + 4);
                    // Tested before the text is cut out. An entry that claims more than the list
                    // holds ends this list, but the walk over the chunks goes on.
                    if (length > body.size() - p - 8) break;
                    lines.push_back(body.substr(p, 4) + "=" + ZeroTerminated(body.substr(p + 8, length)));
                    p += 8 + length + (length & 1);
                }
        } else if (fits && id == "bext") {
            const std::string body = ReadBytes(file, size);
            // The description takes the first 256 bytes of the chunk and the originator the next
            // 32. A shorter chunk still gives whatever part it has.
            oChunks.BextDescription = ZeroTerminated(body.substr(0, 256));
            if (body.size() > 256) oChunks.BextOriginator = ZeroTerminated(body.substr(256, 32));
        } else if (fits && id == "DISP") {
            const std::string body = ReadBytes(file, size);
            // Only a text entry (CF_TEXT) is a display title.
            if (body.size() > 4 && LittleEndian32(body, 0) == 1)
                oChunks.DisplayText = ZeroTerminated(body.substr(4));
        }
        if (next <= at) break;
        at = next;
    }
    return lines;
}

// The integer in the text, 0 when the text is not one.
int64_t IntegerOr0(std::string_view iText) {
    // Spaces at both ends are dropped because from_chars does not skip them. The whole remaining
    // text must be the number: " 1500 " gives 1500, while "12.5", "+5" and a value too large for
    // 64 bits give 0.
    while (!iText.empty() && iText.front() == ' ')
        iText.remove_prefix(1);
    while (!iText.empty() && iText.back() == ' ')
        iText.remove_suffix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(iText.data(), iText.data() + iText.size(), value);
    return error == std::errc() && end == iText.data() + iText.size() ? value : 0;
}

std::string UpperCase(std::string iText) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    for (char& c : iText)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return iText;
}

// An empty value adds nothing, so callers may pass on the result of a failed lookup unchecked.
void SetAttribute(IPlaylistItem& iItem, const std::string& iName, const std::string& iValue) {
    if (!iValue.empty()) iItem.GetAttributes()->Add(iName + "=" + iValue);
}

// A whole year goes to Year; a date with a year in it to Year and Date; anything else to Date.
void SetYear(IPlaylistItem& iItem, const std::string& iValue) {
    // "1998" sets Year only; "12.05.1998" sets Year to 1998 and Date to the full text; "May" sets
    // Date only. The search takes the first four digits in a row. Both patterns are static so that
    // they are compiled once.
    static const std::regex kYearOnly("^(\\d\\d\\d\\d)$");
    static const std::regex kYearWithin("(\\d\\d\\d\\d)");
    std::smatch match;
    if (std::regex_match(iValue, kYearOnly)) {
        SetAttribute(iItem, "Year", iValue);
    } else if (std::regex_search(iValue, match, kYearWithin)) {
        SetAttribute(iItem, "Year", match[1].str());
        SetAttribute(iItem, "Date", iValue);
    } else {
        SetAttribute(iItem, "Date", iValue);
    }
}

void SetOnlyArtist(IPlaylistItem& iItem, const std::string& iArtist) {
    TRef<IStrings> artists = iItem.GetArtists();
    artists->Clear();
    artists->Add(iArtist);
}

// Splits at the first equals sign, so a value may contain more of them: "URL=a=b" gives "URL" and
// "a=b". A line without one is all name, with an empty value.
std::pair<std::string, std::string> SplitLine(const std::string& iLine) {
    const size_t equals = iLine.find('=');
    if (equals == std::string::npos) return {iLine, {}};
    return {iLine.substr(0, equals), iLine.substr(equals + 1)};
}

TTagPairs Pairs(const std::vector<std::string>& iLines) {
    TTagPairs pairs;
    for (const std::string& line : iLines)
        pairs.push_back(SplitLine(line));
    return pairs;
}

struct TTagAttribute {
    const char* Tag;
    const char* Attribute;
};

// Tags here and in kMP4Attributes must be in upper case: ApplyNativeTags converts the name from
// the file before AttributeOf compares it exactly.
constexpr TTagAttribute kVorbisAttributes[] = {
    {"ALBUM", "Album"},         {"TRACKNUMBER", "Track"}, {"PERFORMER", "Performer"},
    {"COPYRIGHT", "Copyright"}, {"LICENSE", "License"},   {"ORGANIZATION", "Organization"},
    {"GENRE", "Genre"},         {"LOCATION", "Location"}, {"CONTACT", "Contact"},
    {"ISRC", "ISRC"},
};

constexpr TTagAttribute kMP4Attributes[] = {
    {"ALBUM", "Album"}, {"TRACK", "Track"}, {"GENRE", "Genre"}, {"COPYRIGHT", "Copyright"}};

// Not searched through AttributeOf: ApplyNativeTags walks this table and looks up each tag among
// the lines, so attributes are added in table order and only the first line with a tag counts.
constexpr TTagAttribute kWaveAttributes[] = {
    {"IALB", "Album"},  {"IBPM", "BPM"},       {"ICOM", "Composer"},  {"IENG", "Engineer"},
    {"IGRE", "Genre"},  {"IPUB", "Publisher"}, {"ISRC", "ISRC"},      {"ITCH", "Technician"},
    {"ITRK", "Track"},  {"IYER", "Year"},      {"BCPR", "Copyright"}, {"BERG", "Energy"},
    {"BKEY", "Key"},    {"BTPO", "Tempo"},     {"BTXR", "Texture"},   {"ICOP", "Copy"},
    {"INAM", "OutCue"}, {"ISFT", "Account"},   {"IURL", "URL"},
};

const char* AttributeOf(std::span<const TTagAttribute> iTable, const std::string& iTag) {
    for (const TTagAttribute& entry : iTable)
        if (iTag == entry.Tag) return entry.Attribute;
    return nullptr;
}

} // namespace

// The file is opened and measured before the lock is taken, so readers do not wait for a decode.
// The new state then goes in under one write lock, together with the reset of the cached tags,
// which belong to the previous file. A null item has an empty filename and leaves the handler
// without capabilities.
void TBassFileTypeHandler::SetItem(const TRef<IFilePlaylistItem>& iItem) {
    TBaseFileTypeHandler::SetItem(iItem);
    const std::string filename = iItem ? iItem->GetFilename() : std::string();
    bool opened = false;
    double duration = 0;
    TTagFormat format = tfNone;
    if (!filename.empty()) {
        try {
            std::unique_ptr<TDecoder> decoder = TDecoder::OpenFile(filename);
            opened = true;
            TFrames length = decoder->Length();
            if (length == kNoFrame) {
                // The container does not tell: count the frames.
                std::vector<float> block(static_cast<size_t>(4096) * decoder->Format().Channels);
                while (decoder->Read(block.data(), 4096) > 0) {
                }
                length = decoder->Position();
            }
            duration = FramesToSeconds(length, decoder->Format().SampleRate);
            format = SniffTagFormat(filename);
        } catch (const std::exception&) {
            // A file that cannot be opened leaves the handler without capabilities.
        }
    }
    std::string extension = std::filesystem::path(filename).extension().string();
    const bool local = iItem && iItem->GetLocationType() == fltLocal;
    TWriteLock lock(*fLock);
    fLocal = local;
    fFilename = filename;
    fOpened = opened;
    fDuration = duration;
    fFormat = format;
    fIsWAV = UpperCase(extension) == ".WAV";
    fTagsLoaded = false;
    fTagList.clear();
    fChunks = {};
}

// Native tags are offered for a recognised format or for the extension .WAV alone; reading and
// writing the program's own tags needs both the extension and the WAVE header. The last condition
// must stay in step with WAVTagsWritable, which guards ReadTags and WriteTags.
TFileTypeHandlerCapabilities TBassFileTypeHandler::GetCapabilities() {
    TReadLock lock(*fLock);
    if (!fOpened) return {};
    TFileTypeHandlerCapabilities result{fthcReadDuration};
    if (fFormat != tfNone || fIsWAV) result.Include(fthcReadNativeTags).Include(fthcGetTagData);
    // A local WAVE file carries the program's tags in its ID3v2 chunk.
    if (fLocal && fIsWAV && fFormat == tfWAV) result.Include(fthcReadTags).Include(fthcWriteTags);
    return result;
}

bool TBassFileTypeHandler::WAVTagsWritable() {
    TReadLock lock(*fLock);
    return fOpened && fLocal && fIsWAV && fFormat == tfWAV;
}

bool TBassFileTypeHandler::ReadTags() {
    if (!WAVTagsWritable()) throw Exception(kReadTagsNotSupported);
    TRef<IFilePlaylistItem> item = Item();
    // Encloses all changes that ReadWAVItemTags makes to the item.
    TUpdateBracket bracket(*item);
    std::string filename;
    {
        TReadLock lock(*fLock);
        filename = fFilename;
    }
    return ReadWAVItemTags(*item, filename);
}

void TBassFileTypeHandler::WriteTags() {
    if (!WAVTagsWritable()) throw Exception(kWriteTagsNotSupported);
    TRef<IFilePlaylistItem> item = Item();
    TUpdateBracket bracket(*item);
    std::string filename;
    {
        TReadLock lock(*fLock);
        filename = fFilename;
    }
    WriteWAVItemTags(*item, filename);
    // The tag lines read before are those of the file as it was.
    TWriteLock lock(*fLock);
    fTagsLoaded = false;
    fTagList.clear();
    fChunks = {};
}

void TBassFileTypeHandler::ReadDuration() {
    TRef<IFilePlaylistItem> item = Item();
    double duration;
    {
        TReadLock lock(*fLock);
        if (!fOpened) throw Exception(kReadDurationNotSupported);
        // Copied out so that the item is changed after the lock is released.
        duration = fDuration;
    }
    item->SetDuration(duration);
}

void TBassFileTypeHandler::LoadTags() {
    // A write lock from the start, because the cache is checked and filled in one step; two
    // callers at once cannot both read the file. The flag is set before reading, so a file without
    // tags is not read again for every request.
    TWriteLock lock(*fLock);
    if (fTagsLoaded) return;
    fTagsLoaded = true;
    fTagList = ReadNativeTagLines(fFilename, fFormat, fIsWAV, fChunks);
}

// Returns the value of the first matching line. A missing tag and an empty one look the same to
// the caller. The bext and DISP texts are kept in fChunks and cannot be found here.
std::string TBassFileTypeHandler::TagValue(const std::string& iName) {
    TReadLock lock(*fLock);
    for (const std::string& line : fTagList) {
        auto [name, value] = SplitLine(line);
        if (SameText(name, iName)) return value;
    }
    return {};
}

std::string TBassFileTypeHandler::GetTagData(const std::string& iTag) {
    // LoadTags has released its write lock by the time TagValue takes a read lock; neither may be
    // called with fLock held.
    LoadTags();
    return TagValue(iTag);
}

void TBassFileTypeHandler::ReadNativeTags() {
    TRef<IFilePlaylistItem> item = Item();
    LoadTags();
    std::vector<std::string> lines;
    TTagFormat format;
    bool isWAV;
    TWaveTextChunks chunks;
    double duration;
    {
        TReadLock lock(*fLock);
        lines = fTagList;
        format = fFormat;
        isWAV = fIsWAV;
        chunks = fChunks;
        duration = fDuration;
    }
    ApplyNativeTags(*item, lines, format, isWAV, chunks, duration, ImportOptions());
}

TBassFileTypeHandler::TTagFormat SniffTagFormat(const std::string& iFilename) {
    return SniffFormatOf(iFilename);
}

std::vector<std::string> ReadNativeTagLines(const std::string& iFilename, TBassFileTypeHandler::TTagFormat iFormat,
                                            bool iIsWAV, TWaveTextChunks& oChunks) {
    using enum TBassFileTypeHandler::TTagFormat;
    try {
        // The sniffed format goes before the extension: a file named .wav that holds Vorbis or
        // FLAC is read for its comments. The extension counts only when no other format was found,
        // and ReadWaveChunks still requires a RIFF header.
        switch (iFormat) {
        case tfVorbis:
            return ReadVorbisLines(iFilename);
        case tfMP4:
            return ReadMP4Lines(iFilename);
        default:
            if (iFormat == tfWAV || iIsWAV) return ReadWaveChunks(iFilename, oChunks);
        }
    } catch (const std::exception&) {
        // Tags that cannot be read are no tags.
    }
    return {};
}

void ApplyNativeTags(IFilePlaylistItem& ioItem, const std::vector<std::string>& iLines,
                     TBassFileTypeHandler::TTagFormat iFormat, bool iIsWAV, const TWaveTextChunks& iChunks,
                     double iDuration, const TFileImportOptions& iOptions) {
    using TTagFormat = TBassFileTypeHandler::TTagFormat;
    using enum TBassFileTypeHandler::TTagFormat;
    const TFileImportOptions& options = iOptions;
    const std::vector<std::string>& lines = iLines;
    const TTagFormat format = iFormat;
    const bool isWAV = iIsWAV;
    const TWaveTextChunks& chunks = iChunks;
    const double duration = iDuration;
    IFilePlaylistItem* item = &ioItem;
    TUpdateBracket bracket(ioItem);

    // Vorbis comments and MP4 metadata: the same fields under partly other names.
    if (format == tfVorbis || format == tfMP4) {
        const bool vorbis = format == tfVorbis;
        // Cleared once before the loop, since each ARTIST line adds an artist. The item's former
        // artists go even when the file names none.
        item->GetArtists()->Clear();
        for (const std::string& line : lines) {
            auto [name, value] = SplitLine(line);
            const std::string tag = UpperCase(name);
            if (tag == "TITLE") {
                item->SetTitle(value);
            } else if (tag == "ARTIST") {
                item->GetArtists()->Add(value);
            } else if (tag == (vorbis ? "DESCRIPTION" : "COMMENT")) {
                // With the import option off, a Vorbis description is kept as an attribute under
                // its own name, while an MP4 comment is dropped.
                if (options.Contains(fioImportComment))
                    item->SetComment(value);
                else if (vorbis)
                    SetAttribute(*item, name, value);
            } else if (tag == "DATE" || (!vorbis && tag == "YEAR")) {
                // MP4 dates go through SetYear in any case; Vorbis dates do so only with the
                // option, and otherwise stay whole in Date.
                if (!vorbis || options.Contains(fioVorbisDateAsYear))
                    SetYear(*item, value);
                else
                    SetAttribute(*item, "Date", value);
            } else if (const char* attribute = AttributeOf(
                           vorbis ? std::span<const TTagAttribute>(kVorbisAttributes) : kMP4Attributes,
                           tag)) {
                SetAttribute(*item, attribute, value);
            } else if (vorbis) {
                // Unknown Vorbis comments keep their own name; unknown MP4 fields are dropped.
                SetAttribute(*item, name, value);
            }
        }
        if (options.Contains(fioImportReplayGain)) ReadReplayGain(*item, options, Pairs(lines));
        return;
    }
    if (format != tfWAV && !isWAV) return;

    // Later sources win: the DISP text replaces the bext description as title, and IART further
    // down replaces the bext originator as artist. Empty texts leave the item as it was.
    if (!chunks.BextDescription.empty()) item->SetTitle(chunks.BextDescription);
    if (!chunks.BextOriginator.empty()) SetOnlyArtist(*item, chunks.BextOriginator);
    if (!chunks.DisplayText.empty()) item->SetTitle(chunks.DisplayText);
    auto value = [&](const char* iName) {
        for (const std::string& line : lines) {
            auto [name, text] = SplitLine(line);
            if (SameText(name, iName)) return text;
        }
        return std::string();
    };
    // Cue texts are whole milliseconds: "1500" gives 1.5 seconds. Text that is not an integer
    // gives 0, so the cue is set to the start.
    auto seconds = [&](const std::string& iText) { return static_cast<double>(IntegerOr0(iText)) / 1000; };
    if (const std::string v = value("IART"); !v.empty()) SetOnlyArtist(*item, v);
    if (const std::string v = value("ICMT"); !v.empty()) item->SetComment(v);
    if (const std::string v = value("BEND"); !v.empty()) item->SetEndType(v);
    if (const std::string v = value("ISRF"); !v.empty()) item->SetCuePosition(ptRamp1, seconds(v));
    if (const std::string v = value("IMED"); !v.empty()) {
        // Milliseconds before the end.
        const double end = duration > 0 ? duration : item->GetDuration();
        item->SetCuePosition(value("BFAD") == "-1" ? ptStartNext : ptFadeOut, end - seconds(v));
    }
    if (const std::string v = value("HKST"); !v.empty()) item->SetCuePosition(ptHookIn, seconds(v));
    if (const std::string v = value("HKEN"); !v.empty()) item->SetCuePosition(ptHookFade, seconds(v));
    if (options.Contains(fioImportTags))
        for (const TTagAttribute& entry : kWaveAttributes)
            SetAttribute(*item, entry.Attribute, value(entry.Tag));
}

void RegisterBassFileTypeHandler(IFactory& iFactory) {
    iFactory.RegisterClass(IFileTypeHandler::IID, TFileTypeHandlerAdapter::Of<TBassFileTypeHandler>(), 0);
}

} // namespace korvandi
