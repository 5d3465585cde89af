/*
 * Tests how a file type handler fills a playlist item from audio files that are built byte by byte
 * or encoded on the spot. The free functions assemble RIFF chunks and rewrite FLAC metadata, so a
 * test controls the exact bytes the handler meets. In the fixture, a file name goes through Read,
 * which sets the import options, binds a handler to a fresh item and has it read the duration and
 * then the tags. The tests then look at that item through fItem, so expectations always concern
 * the file handled last.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <clocale>
#include <fstream>

#include "audio/bass_file_type_handler.h"
#include "audio/sound/decoder.h"
#include "audio_fixture.h"
#include "core/base/strings_adapter.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/object/factory.h"
#include "encode_fixture.h"
#include "playlist/items/file_playlist_item.h"
#include "support/message_catalogue.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Appends the low iBytes bytes of iValue, lowest first, as RIFF and Vorbis comments store numbers:
// 2000 (0x7D0) becomes D0 07 00 00. iBytes must not exceed 4, since a 32-bit value cannot be
// shifted by 32 or more.
void PutLE(std::string& ioData, uint32_t iValue, int iBytes = 4) {
    for (int i = 0; i < iBytes; ++i)
        ioData += static_cast<char>(iValue >> (8 * i) & 0xFF);
}

std::string Chunk(const std::string& iID, const std::string& iBody) {
    std::string chunk = iID;
    PutLE(chunk, static_cast<uint32_t>(iBody.size()));
    chunk += iBody;
    // RIFF chunks start at even offsets, but the size field leaves out the pad byte. "Cold" with
    // its closing zero is 5 bytes: the size says 5 and 6 bytes are written.
    if (iBody.size() % 2) chunk += '\0';
    return chunk;
}

// A 16-bit mono WAVE file of silence at 1000 Hz with the given INFO entries
// and extra chunks after the audio.
std::string WaveWithChunks(double iSeconds, const std::vector<std::pair<std::string, std::string>>& iInfo,
                           const std::string& iExtra = {}) {
    std::string format;
    PutLE(format, 1, 2);  // PCM
    PutLE(format, 1, 2);  // mono
    PutLE(format, 1000);  // frames per second
    PutLE(format, 2000);  // bytes per second
    PutLE(format, 2, 2);  // block
    PutLE(format, 16, 2); // bits
    // A LIST body begins with its four-letter type, followed by the entries as nested chunks, so
    // Chunk serves for both levels.
    std::string info = "INFO";
    for (const auto& [id, text] : iInfo)
        info += Chunk(id, text + '\0');
    const std::string body = "WAVE" + Chunk("fmt ", format) +
                             Chunk("data", std::string(static_cast<size_t>(iSeconds * 2000), '\0')) +
                             Chunk("LIST", info) + iExtra;
    std::string file = "RIFF";
    // The RIFF size counts everything after the size field itself, including the "WAVE" mark but
    // not the first 8 bytes.
    PutLE(file, static_cast<uint32_t>(body.size()));
    return file + body;
}

std::string Bext(const std::string& iDescription, const std::string& iOriginator) {
    std::string body = iDescription;
    // bext fields have fixed widths, so the description is filled with zeros, or cut, to 256
    // bytes. That places the originator at offset 256, where a reader looks for it.
    body.resize(256, '\0');
    body += iOriginator;
    // Fills the originator and the remaining fixed fields with zeros, for 602 bytes in all. An
    // originator over 32 bytes would run into the next field.
    body.resize(256 + 32 + 32 + 10 + 8 + 8 + 2 + 64 + 190, '\0');
    return Chunk("bext", body);
}

std::string Disp(const std::string& iText) {
    std::string body;
    PutLE(body, 1); // a text entry
    return Chunk("DISP", body + iText + '\0');
}

// The FLAC file with its Vorbis comments replaced by iComments, written as
// given (letter case and repeated names too).
std::string WithComments(const std::string& iFilename, const std::vector<std::string>& iComments) {
    std::ifstream in(iFilename, std::ios::binary);
    // The whole file is held in memory because the same name is truncated and rewritten below.
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string comment;
    PutLE(comment, 6);
    comment += "vendor";
    PutLE(comment, static_cast<uint32_t>(iComments.size()));
    for (const std::string& line : iComments) {
        PutLE(comment, static_cast<uint32_t>(line.size()));
        comment += line;
    }
    std::string blocks;
    // Metadata blocks start after the four bytes "fLaC".
    size_t at = 4;
    bool last = false;
    while (!last && at + 4 <= data.size()) {
        const auto type = static_cast<uint8_t>(data[at]);
        // Block lengths are 24 bits with the highest byte first, unlike the little-endian lengths
        // inside the comments.
        const uint32_t length = static_cast<uint8_t>(data[at + 1]) << 16 |
                                static_cast<uint8_t>(data[at + 2]) << 8 | static_cast<uint8_t>(data[at + 3]);
        last = type & 0x80;
        // Keeps each block except type 4, the Vorbis comments. The top bit, which marks the last
        // block, is cleared in the copies because the new comment block goes behind them. The 3 +
        // length bytes are the length field and the body.
        if ((type & 0x7F) != 4) blocks += static_cast<char>(type & 0x7F) + data.substr(at + 1, 3 + length);
        at += 4 + length;
    }
    const auto size = static_cast<uint32_t>(comment.size());
    blocks += static_cast<char>(0x84); // the last block: Vorbis comments
    blocks +=
        {static_cast<char>(size >> 16), static_cast<char>(size >> 8 & 0xFF), static_cast<char>(size & 0xFF)};
    // When the loop has met the last block, at stands on the first audio frame, so the sound is
    // carried over unchanged. The stream is a temporary, closed at the end of this statement, so
    // the file is complete when its name is returned.
    std::ofstream(iFilename, std::ios::binary | std::ios::trunc)
        << "fLaC" << blocks << comment << data.substr(at);
    return iFilename;
}

class FileTypeHandlerTest : public AudioTest {
protected:
    std::string Write(const std::string& iName, const std::string& iContent) {
        const std::string name = fFolder.Path() + iName;
        std::ofstream(name, std::ios::binary) << iContent;
        return name;
    }
    std::string Encoded(const std::string& iName,
                        const std::vector<std::pair<std::string, std::string>>& iTags) {
        const std::string name = fFolder.Path() + iName;
        // 44100 / 5 * 2 is 17640 samples, or 8820 stereo frames: 0.2 seconds of silence.
        EncodeFile(name, 44100, 2, std::vector<float>(44100 / 5 * 2, 0.0f), iTags);
        return name;
    }
    // A handler bound to a new item of the file.
    TRef<TBassFileTypeHandler> Handler(const std::string& iFilename) {
        // Each call replaces fItem, so nothing read from an earlier file can satisfy a later
        // expectation.
        fItem = CreateObject<TFilePlaylistItem>(Instance());
        fItem->SetFilename(iFilename);
        TRef<TBassFileTypeHandler> handler = CreateObject<TBassFileTypeHandler>(Instance());
        handler->SetItem(TRef<IFilePlaylistItem>(fItem));
        return handler;
    }
    TRef<TBassFileTypeHandler> Read(const std::string& iFilename, TFileImportOptions iOptions) {
        fInstance->GetFactory()->SetFileImportOptions(iOptions);
        TRef<TBassFileTypeHandler> handler = Handler(iFilename);
        // The duration is read first so that the item has its length before tags that count back
        // from the end, such as IMED, are applied.
        handler->ReadDuration();
        handler->ReadNativeTags();
        return handler;
    }
    std::vector<std::string> Attributes() {
        TRef<IStrings> list = fItem->GetAttributes();
        std::vector<std::string> lines;
        // Leaves out the comment our encoder adds to every fixture.
        for (int i = 0; i < list->GetCount(); ++i)
            if (!StartsTextIgnoreCase(list->GetItem(i), "ENCODER=")) lines.push_back(list->GetItem(i));
        return lines;
    }
    std::string Artists() { return fItem->GetArtistsString(); }

    TTempFolder fFolder;
    TRef<TFilePlaylistItem> fItem;
};

TEST_F(FileTypeHandlerTest, WaveChunksGiveTitleArtistCommentCuePointsAndAttributes) {
    // The entries mix valid numbers, a negative one, text and an empty value, and give artist and
    // title candidates in more than one chunk to show which one is used.
    const std::string file =
        Write("spot.wav", WaveWithChunks(180,
                                         {{"IART", "Info Artist"},
                                          {"ICMT", "A comment"},
                                          {"BEND", "Cold"},
                                          {"ISRF", "1500"},
                                          {"IMED", "5000"},
                                          {"BFAD", "-1"},
                                          {"HKST", "not a number"},
                                          {"HKEN", ""},
                                          {"IALB", "The Album"},
                                          {"IYER", "1999"},
                                          {"INAM", "and that was it"}},
                                         Bext("Bext title", "Bext originator") + Disp("Display title")));
    TRef<TBassFileTypeHandler> handler = Read(file, {fioImportTags});
    // A local WAVE file also carries the program's own tags.
    EXPECT_EQ(handler->GetCapabilities(), (TFileTypeHandlerCapabilities{fthcReadDuration, fthcReadTags, fthcWriteTags,
                                                                        fthcReadNativeTags, fthcGetTagData}));
    EXPECT_FALSE(handler->ReadTags()); // none written yet
    EXPECT_DOUBLE_EQ(fItem->GetDuration(), 180);
    EXPECT_EQ(fItem->GetTitle(), "Display title"); // DISP wins over bext
    EXPECT_EQ(Artists(), "Info Artist");           // INFO wins over bext
    EXPECT_EQ(fItem->GetComment(), "A comment");
    EXPECT_EQ(fItem->GetEndType(), "Cold");
    // ISRF is in milliseconds from the start: 1500 gives 1.5 seconds.
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptRamp1), 1.5);
    // IMED counts milliseconds back from the end: 180 - 5 = 175. With BFAD at -1 it marks the
    // start of the next item and leaves the fade-out at 0.
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptStartNext), 175);
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptFadeOut), 0);
    // Neither the text in HKST nor the empty HKEN yields a position.
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptHookIn), 0);
    // Comparing the whole list also shows that entries already used for the artist, comment, end
    // type and cue points don't come back as attributes.
    EXPECT_EQ(Attributes(),
              (std::vector<std::string>{"Album=The Album", "Year=1999", "OutCue=and that was it"}));
    // Tag names are matched without regard to case, and the text comes back as stored; a tag the
    // file lacks gives an empty string.
    EXPECT_EQ(handler->GetTagData("imed"), "5000");
    EXPECT_EQ(handler->GetTagData("IGRE"), "");

    // Without the option no attributes; without BFAD the end offset is a fade-out.
    const std::string plain = Write(
        "plain.wav", WaveWithChunks(10, {{"IMED", "2500"}, {"IALB", "x"}}, Bext("Only bext", "Originator")));
    Read(plain, {});
    EXPECT_TRUE(Attributes().empty());
    // 10 - 2.5 = 7.5 seconds.
    EXPECT_DOUBLE_EQ(fItem->GetCuePosition(ptFadeOut), 7.5);
    EXPECT_EQ(fItem->GetTitle(), "Only bext");
    EXPECT_EQ(Artists(), "Originator");
}

TEST_F(FileTypeHandlerTest, VorbisCommentsFillTitleArtistsAndAttributes) {
    const std::string flac = WithComments(
        Encoded("song.flac", {}), {"artist=First", "ARTIST=Second", "title=Song", "Album=Record", "mood=calm",
                                   "description=Liner notes", "REPLAYGAIN_TRACK_GAIN=-6.5 dB"});
    Read(flac, {fioImportComment, fioImportReplayGain});
    EXPECT_EQ(fItem->GetTitle(), "Song");
    // Both spellings of the name count as the same field, and repeated values are joined with a
    // slash in file order.
    EXPECT_EQ(Artists(), "First/Second");
    EXPECT_EQ(fItem->GetComment(), "Liner notes");
    // The number is taken from the text and the unit after it is ignored.
    EXPECT_FLOAT_EQ(fItem->GetAmplification(), -6.5f);
    const std::vector<std::string> attributes = Attributes();
    EXPECT_NE(std::find(attributes.begin(), attributes.end(), "Album=Record"), attributes.end());
    EXPECT_NE(std::find(attributes.begin(), attributes.end(), "mood=calm"), attributes.end()); // as spelled
    EXPECT_NEAR(fItem->GetDuration(), 0.2, 0.01);

    const std::string ogg = Encoded("song.ogg", {{"title", "Ogg Song"}, {"date", "2004-05-01"}});
    Read(ogg, {fioVorbisDateAsYear});
    EXPECT_EQ(fItem->GetTitle(), "Ogg Song");
    // With the option, the leading year of the date becomes an extra attribute, and the full date
    // stays. The second read below uses a new item and shows the date alone.
    EXPECT_EQ(Attributes(), (std::vector<std::string>{"Year=2004", "Date=2004-05-01"}));
    Read(ogg, {});
    EXPECT_EQ(Attributes(), (std::vector<std::string>{"Date=2004-05-01"}));
}

TEST_F(FileTypeHandlerTest, MP4MetadataFillsKnownFieldsOnly) {
    const std::string m4a = Encoded(
        "song.m4a",
        {{"title", "Song"}, {"artist", "Band"}, {"album", "Record"}, {"date", "1987"}, {"comment", "Notes"}});
    Read(m4a, {});
    EXPECT_EQ(fItem->GetTitle(), "Song");
    EXPECT_EQ(Artists(), "Band");
    EXPECT_EQ(fItem->GetComment(), ""); // comments only with the import option
    const std::vector<std::string> attributes = Attributes();
    EXPECT_NE(std::find(attributes.begin(), attributes.end(), "Album=Record"), attributes.end());
    EXPECT_NE(std::find(attributes.begin(), attributes.end(), "Year=1987"), attributes.end());
    // Title, artist and the skipped comment must not turn up here as attributes either.
    for (const std::string& line : attributes)
        EXPECT_TRUE(line.rfind("Album=", 0) == 0 || line.rfind("Year=", 0) == 0) << line;
}

// An MP3 lasts what the decoder plays of it, to the frame: without the
// encoder's delay and padding, at the file's rate and at a mixer's.
TEST_F(FileTypeHandlerTest, AnMP3LastsExactlyWhatTheDecoderPlays) {
    const std::string name = fFolder.Path() + "spot.mp3";
    // 88521 frames, about 2.007 seconds. This is no multiple of the 1152 frames in an MPEG-1 Layer
    // III frame, so the encoder has to pad the end, and a duration counted in whole MP3 frames
    // would be too long.
    constexpr TFrames kFrames = 44100 * 2 + 321;
    EncodeWithLame(name, 44100, 2, std::vector<float>(2 * kFrames, 0.25f));
    TRef<TBassFileTypeHandler> handler = Read(name, {});
    EXPECT_EQ(handler->GetCapabilities(), TFileTypeHandlerCapabilities{fthcReadDuration});
    EXPECT_DOUBLE_EQ(fItem->GetDuration(), static_cast<double>(kFrames) / 44100);
    for (int rate : {44100, 48000}) {
        auto decoder = TDecoder::OpenFile(name, {rate, 2});
        std::vector<float> block(2 * 4096);
        TFrames played = 0;
        // Read returns the frames delivered and 0 at the end. The block holds 4096 stereo frames,
        // hence twice as many floats.
        while (const int got = decoder->Read(block.data(), 4096))
            played += got;
        // At 44100 Hz this is 88521 frames; at 48000 Hz it is 88521 * 48000 / 44100 = 96349.39,
        // rounded to 96349.
        EXPECT_EQ(played, std::llround(fItem->GetDuration() * rate)) << rate << " Hz";
    }
}

TEST_F(FileTypeHandlerTest, FilesThatCannotBeDecodedLeaveTheHandlerWithoutCapabilities) {
    // ru_maxrss is the peak memory of the process, in kilobytes on Linux. It never falls, so even
    // an allocation that was freed again would show in the difference, which must stay below 64
    // MB.
    const auto peakKilobytes = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    const long before = peakKilobytes();
    std::string truncated = Write("cut.wav", WaveWithChunks(1, {{"IART", "x"}}));
    // 20 bytes end just after the header of the "fmt " chunk, so both the format and the audio are
    // missing.
    std::filesystem::resize_file(truncated, 20);
    // The explicit length 21 in the last entry is needed because the literal contains zero bytes
    // and would otherwise stop at the first. Its INAM size bytes 00 00 f0 7f read as 0x7FF00000,
    // with a single byte of text behind them.
    for (const std::string& name :
         {Write("empty.wav", ""), Write("noise.ogg", "OggS but nothing else"),
          Write("text.mp3", "just some text"), truncated, fFolder.Path() + "missing.flac",
          // An INFO text claiming 2 GB after the audio, which the demuxer
          // would allocate and clear: refused before it does.
          Write("claims.wav", WaveWithChunks(1, {}, std::string("LIST\xf0\xff\xff\x7fINFOINAM\x00\x00\xf0\x7fx", 21)))}) {
        TRef<TBassFileTypeHandler> handler = Handler(name);
        EXPECT_TRUE(handler->GetCapabilities().Empty()) << name;
    }
    EXPECT_LT(peakKilobytes() - before, 64 * 1024);
    // Content decides, not the extension: a WAVE file named .mp3 still gives its chunks.
    Read(Write("lying.mp3", WaveWithChunks(2, {{"IART", "Real Artist"}})), {});
    EXPECT_EQ(Artists(), "Real Artist");
    EXPECT_EQ(TBassFileTypeHandler::SupportsItem(TRef<IFilePlaylistItem>(fItem)), 1);
}

TEST_F(FileTypeHandlerTest, AttributeNamesStayEnglishWhateverTheLanguage) {
    const std::string flac = Encoded("song.flac", {{"album", "Record"}, {"date", "2004-05-01"}});
    const std::filesystem::path folder = fFolder.Path() + "locale";
    // gettext looks for catalogues under language/LC_MESSAGES/domain.mo, so the folders must have
    // this shape.
    WriteCatalogue(folder / "de" / "LC_MESSAGES" / "Korvandi.mo",
                   {{"Year", "Jahr"}, {"Date", "Datum"}, {"Album", "Tontraeger"}});
    {
        TScopedEnv all("LC_ALL", "C.UTF-8");
        TScopedEnv language("LANGUAGE", "de");
        SelectTranslationDomain(folder.string());
        // Proves that German is really in effect; without it the test would pass even if no
        // catalogue had been loaded.
        ASSERT_EQ(Translate("Year"), "Jahr");
        Read(flac, {fioVorbisDateAsYear});
    }
    // The locale belongs to the whole process, not to the block above, so it is set back for the
    // tests that follow.
    std::setlocale(LC_MESSAGES, "C");
    EXPECT_EQ(Attributes(), (std::vector<std::string>{"Album=Record", "Year=2004", "Date=2004-05-01"}));
}

} // namespace
