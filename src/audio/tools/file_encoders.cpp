/*
 * Encodes interleaved float samples into MP3, Ogg Vorbis or WAV files. A common base counts frames
 * against an optional limit, refuses writes after the stop and finishes an abandoned file, while
 * each format supplies DoWrite and DoStop. The MP3 and Ogg encoders map the options of the lame
 * and oggenc command lines onto library calls, first trying the caller's settings with the options
 * and then, if the library refuses, without them. Only after that is the output file created, and
 * samples flow from Write through DoWrite to the file until Stop flushes the rest and closes it.
 * Options that had to be dropped are collected and reported in one warning once the encoder has
 * started.
 */
#include "audio/tools/file_encoders.h"

#include <fmt/format.h>
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <tuple>

#include "audio/sound/sound_error.h"
#include "audio/sound/wave_writer.h"
#include "audio/tools/encoder_options.h"
#include "core/base/regular_file.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

// A text for a tag: Latin-1 when every character has a place there (iLatin1
// true), otherwise UTF-16 with its byte-order mark, zero-terminated.
bool TagText(const std::string& iText, std::string& oLatin1, std::u16string& oUTF16) {
    // Always filled, even when the text fits Latin-1, because SetTag may still write it as UTF-16.
    // In that case it has no byte-order mark yet.
    oUTF16 = UTF8ToUTF16(iText);
    oLatin1.clear();
    for (char16_t c : oUTF16) {
        // A character outside the basic plane arrives as two surrogates, both above 0xFF, so it
        // ends up here too. For example "é" (0x00E9) becomes the single byte 0xE9, while "Ж"
        // (0x0416) makes the whole text UTF-16.
        if (c > 0xFF) {
            // Inserting invalidates the loop's iterators, which is harmless only because the
            // function returns at once. oLatin1 then holds just the characters before this one and
            // must not be used.
            oUTF16.insert(oUTF16.begin(), u'\uFEFF');
            return false;
        }
        oLatin1 += static_cast<char>(c);
    }
    return true;
}

// Readable as well: LAME reads its first frame back to fill in the info tag.
std::FILE* CreateFile(const std::string& iFileName) {
    // "w" empties an existing file, so callers get here only after the settings are accepted. The
    // "e" is glibc's close-on-exec flag, which keeps the file from being inherited by programs
    // started later.
    std::FILE* file = std::fopen(iFileName.c_str(), "w+be");
    if (!file) throw ESoundError(std::strerror(errno), secCreate);
    return file;
}

// Counts the frames against the limit and leaves encoding to the format.
class TBaseFileEncoder : public TFileEncoder {
public:
    // A frame limit of zero means no limit, which is why fLimited is worked out once here and not
    // from the remaining count later.
    explicit TBaseFileEncoder(const TEncoderSetup& iSetup)
        : fFileName(iSetup.FileName), fChannels(iSetup.Stream.Channels), fFramesLeft(iSetup.FrameLimit),
          fLimited(iSetup.FrameLimit > 0), fByteLimit(iSetup.ByteLimit) {}

    // iSamples holds iFrames times fChannels interleaved values. Frames past the limit are dropped
    // without an error: with a limit of 100, two writes of 64 encode 64 and then 36 frames, and a
    // third encodes none.
    void Write(const float* iSamples, int iFrames) final {
        if (fStopped) throw Exception("Cannot write \"" + fFileName + "\": the encoder has stopped");
        if (fLimited) {
            // The minimum is taken as TFrames and never exceeds iFrames, so the conversion back to
            // int loses nothing.
            iFrames = static_cast<int>(std::min<TFrames>(iFrames, fFramesLeft));
            fFramesLeft -= iFrames;
        }
        // A count of zero must not go further: vorbis_analysis_wrote takes zero as the end of the
        // stream, so an exhausted limit would otherwise finish the Ogg file early.
        if (iFrames > 0) DoWrite(iSamples, iFrames);
    }
    void Stop() final {
        if (fStopped) return;
        // Set before DoStop so that a failure there is not followed by a second flush from the
        // destructor. Later calls return without an error even if the first one threw.
        fStopped = true;
        DoStop();
    }
    // The limit is only handed back to the caller; no encoder here cuts its output at it.
    uint64_t GetByteLimit() const final { return fByteLimit; }
    const std::string& GetFileName() const final { return fFileName; }
    // The extra options the encoder does without, as written.
    const std::vector<std::string>& IgnoredOptions() const { return fIgnored; }

protected:
    // Gets at least one frame, already cut to the limit, and is not called after Stop.
    virtual void DoWrite(const float* iSamples, int iFrames) = 0;
    // Called at most once. It writes what the codec still holds and closes the file, and reports a
    // failure by throwing.
    virtual void DoStop() = 0;
    // For destructors: a file that was not stopped is still completed.
    void StopQuietly() {
        try {
            Stop();
        } catch (const std::exception&) {
        }
    }
    // A short write, such as on a full disk, throws with the system's message. Buffered data may
    // still fail later, so DoStop also checks the result of fclose.
    void Put(std::FILE* iFile, const void* iData, size_t iBytes) {
        if (iBytes > 0 && std::fwrite(iData, 1, iBytes, iFile) != iBytes)
            throw Exception("Cannot write \"" + fFileName + "\": " + std::strerror(errno));
    }

    std::string fFileName;
    int fChannels;
    // Filled by Configure with the options that ApplyEncoderOptions hands back, or with the
    // complete list when the encoder had to start without options. It stays empty for WAV.
    std::vector<std::string> fIgnored;

private:
    TFrames fFramesLeft;
    // Kept apart from fFramesLeft, since zero frames left means "write nothing more" and not "no
    // limit".
    bool fLimited;
    uint64_t fByteLimit;
    bool fStopped = false;
};

// ---- MP3 -----------------------------------------------------------------

class TMP3Encoder final : public TBaseFileEncoder {
public:
    // A constructor that throws does not run its own destructor, so the catch block below has to
    // free the LAME handle itself.
    explicit TMP3Encoder(const TEncoderSetup& iSetup) : TBaseFileEncoder(iSetup) {
        if (fChannels > 2) throw ESoundError("MP3 takes one or two channels", secFormat);
        fLame = lame_init();
        if (!fLame) throw std::bad_alloc();
        try {
            // Options the encoder does not take together are dropped as a
            // whole: the settings of their own still start it.
            if (!Configure(iSetup, true)) {
                fIgnored = iSetup.Options;
                // The refused options have already changed this handle, so the second attempt
                // needs a fresh one to begin from the library's defaults.
                lame_close(fLame);
                fLame = lame_init();
                if (!fLame) throw std::bad_alloc();
                if (!Configure(iSetup, false))
                    throw ESoundError("the MP3 encoder does not take these settings", secIllegalParam);
            }
            // Created last, so that refused settings neither leave an empty file behind nor wipe
            // an existing one.
            fFile = CreateFile(fFileName);
        } catch (...) {
            // The handle is null here when the second lame_init failed.
            if (fLame) lame_close(fLame);
            throw;
        }
    }
    ~TMP3Encoder() override {
        // Flushing needs the handle and the open file, so this comes before both are released.
        StopQuietly();
        // DoStop sets fFile to null before it closes the file. It is still open here only when the
        // flush or its write failed.
        if (fFile) std::fclose(fFile);
        lame_close(fLame);
    }

private:
    // False when the encoder refuses the whole.
    bool Configure(const TEncoderSetup& iSetup, bool iWithOptions) {
        // Both fields may have been set by options of a refused first attempt; the second attempt
        // must not inherit them.
        fPick = -1;
        fSwap = false;
        lame_set_in_samplerate(fLame, iSetup.Stream.SampleRate);
        lame_set_num_channels(fLame, fChannels);
        // As lame's "-b": the bit rate, and the least one of a variable rate.
        lame_set_brate(fLame, iSetup.Bitrate);
        // Counts only when a variable rate is switched on, for example by "-V"; at a constant rate
        // the value above decides.
        lame_set_VBR_min_bitrate_kbps(fLame, iSetup.Bitrate);
        switch (iSetup.Mode) {
        case esmMono:
            lame_set_mode(fLame, MONO); // stereo input is mixed down
            break;
        case esmLRStereo: // forced mid/side
            lame_set_mode(fLame, JOINT_STEREO);
            lame_set_force_ms(fLame, 1);
            break;
        case esmMSStereo: // left/right
            lame_set_mode(fLame, STEREO);
            break;
        case esmDualMono:
            lame_set_mode(fLame, DUAL_CHANNEL);
            break;
        default:
            lame_set_mode(fLame, JOINT_STEREO);
            break;
        }
        // Options come after the caller's own settings and before lame_init_params, so that they
        // override the former and are checked by the latter.
        if (iWithOptions) {
            // Without options no tag is set at all, so the tag data is prepared only in this
            // branch.
            id3tag_init(fLame);
            fIgnored = ApplyEncoderOptions(iSetup.Options, Options());
        }
        // LAME checks the combination of settings here and works out its internal ones. A negative
        // result sends the constructor to its second attempt.
        return lame_init_params(fLame) >= 0;
    }

    // lame's options, each on the library's setting of the same meaning.
    std::vector<TEncoderOption> Options() {
        // The actions below keep this pointer, so a table belongs to one handle only. Configure
        // builds a new table in each attempt that uses options and drops it right after applying
        // them.
        lame_global_flags* l = fLame;
        using O = TEncoderOption;
        // Helpers that build table entries: this one is for switches, which take no value and
        // cannot be refused.
        auto flag = [](std::string_view iName, std::function<void()> iApply) {
            return O{iName, O::okFlag, [apply = std::move(iApply)](TOptionValue&) {
                         apply();
                         return true;
                     }};
        };
        // An action returns false when the value cannot be used, and in that case leaves LAME
        // untouched.
        auto integer = [](std::string_view iName, long iMin, long iMax, std::function<void(long)> iApply) {
            return O{iName, O::okValue, [=](TOptionValue& v) {
                         long value = 0;
                         if (!ReadOptionInteger(v.Text(), iMin, iMax, value)) return false;
                         iApply(value);
                         return true;
                     }};
        };
        auto number = [](std::string_view iName, double iMin, double iMax,
                         std::function<void(double)> iApply) {
            return O{iName, O::okValue, [=](TOptionValue& v) {
                         double value = 0;
                         if (!ReadOptionNumber(v.Text(), iMin, iMax, value)) return false;
                         iApply(value);
                         return true;
                     }};
        };
        // Frequencies in kHz, or in Hz from 50 on; -1 switches a filter off.
        auto frequency = [number](std::string_view iName, std::function<void(int)> iApply) {
            return number(iName, -1, 50000, [iApply](double v) {
                // Exactly 50 still counts as kHz and gives 50000 Hz, whereas 51 is taken as 51 Hz.
                // So "16" and "16000" both give 16000, and a negative value such as -0.5 becomes
                // -1.
                iApply(v < 0 ? -1 : static_cast<int>(std::lround(v <= 50 ? v * 1000 : v)));
            });
        };
        // iLatin1 stores the text through LAME's plain call and returns 0 on success. iFrame names
        // the ID3v2 frame used when the text has to go in as UTF-16.
        auto tag = [this](std::string_view iName, const char* iFrame,
                          std::function<int(const char*)> iLatin1) {
            return O{iName, O::okValue,
                     [=, this](TOptionValue& v) { return SetTag(iFrame, v.Text(), iLatin1); }};
        };
        // Packs a gain in quarter steps into a six-bit field of LAME's tuning word, starting at
        // bit iShift.
        auto ns = [number, l](std::string_view iName, int iShift) {
            return number(iName, -8, 7.75, [l, iShift](double v) {
                // The range -8 to 7.75 gives -32 to 31, which just fits six bits in two's
                // complement. For example -1.5 becomes -6 and then 58, and with "--ns-bass" 58 <<
                // 2 adds 232 to the word.
                int k = static_cast<int>(v * 4);
                if (k < 0) k += 64;
                lame_set_exp_nspsytune(l, lame_get_exp_nspsytune(l) | k << iShift);
            });
        };
        // Both helpers make entries without an action. This one also sets the last field, marking
        // options whose absence makes no difference to the result; entries from the next helper
        // leave that mark unset.
        auto noEffect = [](std::string_view iName, O::TKind iKind) { return O{iName, iKind, nullptr, true}; };
        auto none = [](std::string_view iName, O::TKind iKind) { return O{iName, iKind, nullptr}; };
        // Several options write the same LAME setting, and of those the one applied last wins.
        // "--scale" and "--gain" are such a pair: a gain is in decibels and is turned into a
        // factor, so 6 gives about 1.995 and -20 gives 0.1.
        return {
            // Stereo mode and channels.
            O{"-m", O::okValue, [this](TOptionValue& v) { return SetMode(v.Text()); }},
            flag("-a", [this] { SetMode("m"); }),
            flag("--swap-channel", [this] { fSwap = true; }),
            // Quality and bit rate.
            integer("-q", 0, 9, [l](long v) { lame_set_quality(l, static_cast<int>(v)); }),
            flag("-h", [l] { lame_set_quality(l, 2); }),
            flag("-f", [l] { lame_set_quality(l, 7); }),
            integer("-b", 8, 640,
                    [l](long v) {
                        lame_set_brate(l, static_cast<int>(v));
                        // Kept equal to the bit rate as in Configure, so that "-b" also sets the
                        // floor when a variable rate is used.
                        lame_set_VBR_min_bitrate_kbps(l, static_cast<int>(v));
                    }),
            integer("-B", 8, 640, [l](long v) { lame_set_VBR_max_bitrate_kbps(l, static_cast<int>(v)); }),
            flag("-F", [l] { lame_set_VBR_hard_min(l, 1); }),
            flag("--cbr", [l] { lame_set_VBR(l, vbr_off); }),
            flag("-v", [l] { lame_set_VBR(l, vbr_default); }),
            flag("--vbr-old", [l] { lame_set_VBR(l, vbr_rh); }),
            flag("--vbr-new", [l] { lame_set_VBR(l, vbr_mtrh); }),
            number("-V", 0, 9.999,
                   [l](double v) {
                       // A quality only matters at a variable rate, so one is switched on if none
                       // is. A method chosen before by "--vbr-old" or "--vbr-new", or an average
                       // rate, is kept.
                       if (lame_get_VBR(l) == vbr_off) lame_set_VBR(l, vbr_default);
                       lame_set_VBR_quality(l, static_cast<float>(v));
                   }),
            integer("--abr", 8, 320000,
                    [l](long v) {
                        lame_set_VBR(l, vbr_abr);
                        // Values from 8000 on are taken as bits per second: 128000 and 128 both
                        // give 128 kbit/s.
                        lame_set_VBR_mean_bitrate_kbps(l, static_cast<int>(v >= 8000 ? v / 1000 : v));
                    }),
            O{"--preset", O::okValue, [l](TOptionValue& v) { return SetPreset(l, v); }},
            number("--comp", 1, 1000,
                   [l](double v) { lame_set_compression_ratio(l, static_cast<float>(v)); }),
            flag("--freeformat", [l] { lame_set_free_format(l, 1); }),
            // Sample rate, filters and level.
            O{"--resample", O::okValue,
              [l](TOptionValue& v) {
                  // Zero stands for a rate LAME cannot produce. The option is then refused and the
                  // output rate is left to LAME.
                  const int rate = ResampleRate(v.Text());
                  if (rate > 0) lame_set_out_samplerate(l, rate);
                  return rate > 0;
              }},
            frequency("--lowpass", [l](int v) { lame_set_lowpassfreq(l, v); }),
            frequency("--lowpass-width", [l](int v) { lame_set_lowpasswidth(l, v); }),
            frequency("--highpass", [l](int v) { lame_set_highpassfreq(l, v); }),
            frequency("--highpass-width", [l](int v) { lame_set_highpasswidth(l, v); }),
            flag("-k",
                 [l] {
                     lame_set_lowpassfreq(l, -1);
                     lame_set_highpassfreq(l, -1);
                 }),
            number("--scale", 0, 1000, [l](double v) { lame_set_scale(l, static_cast<float>(v)); }),
            number("--scale-l", 0, 1000, [l](double v) { lame_set_scale_left(l, static_cast<float>(v)); }),
            number("--scale-r", 0, 1000, [l](double v) { lame_set_scale_right(l, static_cast<float>(v)); }),
            number("--gain", -20, 12,
                   [l](double v) { lame_set_scale(l, static_cast<float>(std::pow(10.0, v / 20))); }),
            flag("--replaygain-fast", [l] { lame_set_findReplayGain(l, 1); }),
            flag("--replaygain-accurate",
                 [l] {
                     lame_set_findReplayGain(l, 1);
                     // The accurate value is measured on the decoded result, so LAME has to decode
                     // its own output while encoding.
                     lame_set_decode_on_the_fly(l, 1);
                 }),
            flag("--noreplaygain", [l] { lame_set_findReplayGain(l, 0); }),
            flag("--clipdetect",
                 [l] {
                     lame_set_findReplayGain(l, 1);
                     lame_set_decode_on_the_fly(l, 1);
                 }),
            // Frame header bits and bit stream.
            flag("-p", [l] { lame_set_error_protection(l, 1); }),
            flag("-c", [l] { lame_set_copyright(l, 1); }),
            flag("-o", [l] { lame_set_original(l, 0); }),
            O{"-e", O::okValue,
              [l](TOptionValue& v) {
                  const std::string& e = v.Text();
                  if (e != "n" && e != "5" && e != "c") return false;
                  // These are the two-bit values of the MPEG frame header: "n" for none, "5" for
                  // 50/15 microseconds and "c" for CCITT J.17. The value 2 is reserved, hence the
                  // jump from 1 to 3.
                  lame_set_emphasis(l, e == "n" ? 0 : e == "5" ? 1 : 3);
                  return true;
              }},
            flag("-t", [l] { lame_set_bWriteVbrTag(l, 0); }),
            flag("--nores", [l] { lame_set_disable_reservoir(l, 1); }),
            flag("--strictly-enforce-ISO", [l] { lame_set_strict_ISO(l, 1); }),
            // The psychoacoustic model.
            flag("--athonly", [l] { lame_set_ATHonly(l, 1); }),
            flag("--athshort", [l] { lame_set_ATHshort(l, 1); }),
            flag("--noath", [l] { lame_set_noATH(l, 1); }),
            integer("--athtype", 0, 5, [l](long v) { lame_set_ATHtype(l, static_cast<int>(v)); }),
            number("--athlower", -1000, 1000, [l](double v) { lame_set_ATHlower(l, static_cast<float>(v)); }),
            integer("--athaa-type", 0, 3, [l](long v) { lame_set_athaa_type(l, static_cast<int>(v)); }),
            number("--athaa-sensitivity", -1000, 1000,
                   [l](double v) { lame_set_athaa_sensitivity(l, static_cast<float>(v)); }),
            flag("--short", [l] { lame_set_no_short_blocks(l, 0); }),
            flag("--noshort", [l] { lame_set_no_short_blocks(l, 1); }),
            flag("--allshort", [l] { lame_set_force_short_blocks(l, 1); }),
            flag("--notemp", [l] { lame_set_useTemporal(l, 0); }),
            integer("--temporal-masking", 0, 1,
                    [l](long v) { lame_set_useTemporal(l, static_cast<int>(v)); }),
            number("--interch", 0, 1, [l](double v) { lame_set_interChRatio(l, static_cast<float>(v)); }),
            flag("--nssafejoint", [l] { lame_set_exp_nspsytune(l, lame_get_exp_nspsytune(l) | 2); }),
            number("--nsmsfix", 0, 10, [l](double v) { lame_set_msfix(l, v); }),
            ns("--ns-bass", 2),
            ns("--ns-alto", 8),
            ns("--ns-treble", 14),
            ns("--ns-sfb21", 20),
            O{"-X", O::okValue,
              [l](TOptionValue& v) {
                  // Either one number for both block types or two separated by a comma: "3" sets 3
                  // and 3, while "3,5" sets 3 for long and 5 for short blocks. Both are read
                  // before either is applied, so a bad second number changes nothing.
                  const size_t comma = v.Text().find(',');
                  long plain = 0, shortBlocks = 0;
                  // Without a comma the position is npos and substr returns the whole text.
                  if (!ReadOptionInteger(v.Text().substr(0, comma), 0, 9, plain)) return false;
                  if (comma != std::string::npos &&
                      !ReadOptionInteger(v.Text().substr(comma + 1), 0, 9, shortBlocks))
                      return false;
                  lame_set_quant_comp(l, static_cast<int>(plain));
                  lame_set_quant_comp_short(
                      l, static_cast<int>(comma != std::string::npos ? shortBlocks : plain));
                  return true;
              }},
            flag("-Y", [l] { lame_set_experimentalY(l, 1); }),
            flag("-Z", [l] { lame_set_experimentalZ(l, 1); }),
            O{"--noasm", O::okValue,
              [l](TOptionValue& v) {
                  const std::string& kind = v.Text();
                  const int optimization = kind == "mmx"     ? MMX
                                           : kind == "3dnow" ? AMD_3DNOW
                                           : kind == "sse"   ? SSE
                                                             : 0;
                  // The three constants are non-zero, so 0 can stand for an unknown name, which is
                  // refused.
                  if (optimization) lame_set_asm_optimizations(l, optimization, 0);
                  return optimization != 0;
              }},
            // ID3 tags.
            tag("--tt", "TIT2", [l](const char* t) { return (id3tag_set_title(l, t), 0); }),
            tag("--ta", "TPE1", [l](const char* t) { return (id3tag_set_artist(l, t), 0); }),
            tag("--tl", "TALB", [l](const char* t) { return (id3tag_set_album(l, t), 0); }),
            tag("--ty", "TYER", [l](const char* t) { return (id3tag_set_year(l, t), 0); }),
            tag("--tc", "COMM", [l](const char* t) { return (id3tag_set_comment(l, t), 0); }),
            // A track number beyond ID3v1's range, or a genre it does not
            // know, still goes into ID3v2.
            tag("--tn", "TRCK",
                [l](const char* t) {
                    // Only -1 is turned into success; another non-zero result still refuses the
                    // option.
                    const int result = id3tag_set_track(l, t);
                    return result == -1 ? 0 : result;
                }),
            tag("--tg", "TCON",
                [l](const char* t) {
                    const int result = id3tag_set_genre(l, t);
                    return result == -2 ? 0 : result;
                }),
            tag("--tv", nullptr, [l](const char* t) { return id3tag_set_fieldvalue(l, t); }),
            O{"--ti", O::okValue, [l](TOptionValue& v) { return SetAlbumArt(l, v.Text()); }},
            flag("--add-id3v2", [l] { id3tag_add_v2(l); }),
            flag("--id3v1-only", [l] { id3tag_v1_only(l); }),
            flag("--id3v2-only", [l] { id3tag_v2_only(l); }),
            flag("--space-id3v1", [l] { id3tag_space_v1(l); }),
            flag("--pad-id3v2", [l] { id3tag_pad_v2(l); }),
            integer("--pad-id3v2-size", 0, 1 << 20,
                    [l](long v) { id3tag_set_pad(l, static_cast<size_t>(v)); }),
            flag("--id3v2-utf16", [this] { fUTF16Tags = true; }),
            flag("--id3v2-ucs2", [this] { fUTF16Tags = true; }),
            flag("--id3v2-latin1", [this] { fUTF16Tags = false; }),
            // Tags are set as far as they go; none stops the encoder.
            noEffect("--ignore-tag-errors", O::okFlag),
            // Console output, and the input's rate, which the stream tells.
            noEffect("--quiet", O::okFlag),
            noEffect("-S", O::okFlag),
            noEffect("--silent", O::okFlag),
            noEffect("--verbose", O::okFlag),
            noEffect("--brief", O::okFlag),
            noEffect("--nohist", O::okFlag),
            noEffect("--flush", O::okFlag),
            noEffect("--disptime", O::okValue),
            noEffect("-s", O::okValue),
            // Input formats, decoding, other files, the process, help texts.
            none("-r", O::okFlag),
            none("-x", O::okFlag),
            none("--swap-bytes", O::okFlag),
            none("--bitwidth", O::okValue),
            none("--signed", O::okFlag),
            none("--unsigned", O::okFlag),
            none("--little-endian", O::okFlag),
            none("--big-endian", O::okFlag),
            none("--mp1input", O::okFlag),
            none("--mp2input", O::okFlag),
            none("--mp3input", O::okFlag),
            none("--nogap", O::okFlag),
            none("--nogapout", O::okValue),
            none("--nogaptags", O::okFlag),
            none("--out-dir", O::okValue),
            none("--decode", O::okFlag),
            none("--decode-mp3delay", O::okValue),
            none("--priority", O::okValue),
            none("--genre-list", O::okFlag),
            none("--substep", O::okValue),
            none("--sfscale", O::okFlag),
            none("--cwlimit", O::okValue),
            none("--help", O::okFlag),
            none("--longhelp", O::okFlag),
            none("-?", O::okFlag),
            none("--usage", O::okFlag),
            none("--version", O::okFlag),
            none("--license", O::okFlag),
        };
    }

    // lame's "-m" letters; "l" and "r" encode one channel of the input.
    bool SetMode(const std::string& iMode) {
        static const std::pair<const char*, MPEG_mode> kModes[] = {
            {"s", STEREO}, {"j", JOINT_STEREO}, {"f", JOINT_STEREO}, {"d", DUAL_CHANNEL},
            {"m", MONO},   {"l", MONO},         {"r", MONO},         {"a", JOINT_STEREO}};
        for (const auto& [letter, mode] : kModes) {
            if (iMode != letter) continue;
            lame_set_mode(fLame, mode);
            // Both "j" and "f" are joint stereo for LAME; "f" additionally forces mid/side in each
            // frame.
            if (iMode == "f") lame_set_force_ms(fLame, 1);
            // Picking a side makes sense only with two input channels. With one channel, "l" and
            // "r" are plain mono and fPick stays -1.
            fPick = fChannels == 2 && iMode == "l" ? 0 : fChannels == 2 && iMode == "r" ? 1 : -1;
            // A picked side reaches LAME as one channel, and DoWrite has to extract it
            // accordingly. For "m" both channels are still passed and LAME mixes them. Setting the
            // count each time also undoes an earlier "l" or "r".
            lame_set_num_channels(fLame, fPick >= 0 ? 1 : fChannels);
            return true;
        }
        return false;
    }

    // "--preset" with a name ("fast" before one), a bit rate or "cbr" and a bit rate.
    static bool SetPreset(lame_global_flags* iLame, TOptionValue& ioValue) {
        std::string name = ioValue.Text();
        const bool fast = name == "fast";
        if (fast && !ioValue.TakeNext(name)) return false;
        static const std::tuple<const char*, int, int> kNamed[] = {{"medium", MEDIUM, MEDIUM_FAST},
                                                                   {"standard", STANDARD, STANDARD_FAST},
                                                                   {"extreme", EXTREME, EXTREME_FAST},
                                                                   {"insane", INSANE, INSANE}};
        for (const auto& [text, preset, fastPreset] : kNamed)
            if (name == text) {
                // "insane" has no faster variant, so its table entry holds the same preset twice.
                lame_set_preset(iLame, fast ? fastPreset : preset);
                return true;
            }
        const bool cbr = name == "cbr";
        if (cbr && !ioValue.TakeNext(name)) return false;
        long bitrate = 0;
        // "fast" goes only with a named preset, so "fast 192" is refused although 192 alone is
        // accepted.
        if (fast || !ReadOptionInteger(name, 8, 320, bitrate)) return false;
        // A number as preset selects an average bit rate with matching tuning. For "cbr" the
        // variable rate is therefore switched off again below, and that has to happen after this
        // call.
        lame_set_preset(iLame, static_cast<int>(bitrate));
        if (cbr) {
            lame_set_VBR(iLame, vbr_off);
            lame_set_brate(iLame, static_cast<int>(bitrate));
        }
        return true;
    }

    // lame's output rates, in kHz or Hz; 0 for another.
    static int ResampleRate(const std::string& iText) {
        double value = 0;
        if (!ReadOptionNumber(iText, 1, 100000, value)) return 0;
        // Brings both spellings to kHz, so that "44100" and "44.1" are each 44.1 here.
        if (value >= 1000) value /= 1000;
        static const std::pair<int, int> kRates[] = {{8, 8000},   {11, 11025}, {12, 12000},
                                                     {16, 16000}, {22, 22050}, {24, 24000},
                                                     {32, 32000}, {44, 44100}, {48, 48000}};
        for (const auto& [kHz, rate] : kRates)
            if (static_cast<int>(value) == kHz) return rate;
        // The comparison above drops the decimals, so 44.1 finds 44 and yields 44100, while 11.025
        // finds 11. A value such as 96 matches no entry and ends here.
        return 0;
    }

    // A text frame: in ID3v1 and v2 when it fits Latin-1, else in v2 as UTF-16.
    bool SetTag(const char* iFrame, const std::string& iText,
                const std::function<int(const char*)>& iLatin1) {
        // Returns true when the library accepted the text. The form is chosen from the text and
        // from fUTF16Tags as it is at this moment, so "--id3v2-utf16" and "--id3v2-latin1" affect
        // only tags applied after them.
        std::string latin1;
        std::u16string utf16;
        // TagText has to come first in the condition because it also fills utf16 for the lines
        // below.
        if (TagText(iText, latin1, utf16) && !fUTF16Tags) return iLatin1(latin1.c_str()) == 0;
        // Text that would fit Latin-1 but is forced to UTF-16 comes back from TagText without a
        // byte-order mark, and it gets one here.
        if (fUTF16Tags && utf16.front() != u'\uFEFF') utf16.insert(utf16.begin(), u'\uFEFF');
        const auto* text = reinterpret_cast<const unsigned short*>(utf16.c_str());
        // Only "--tv" has no frame: its text names the frame itself, in the form "TIT2=Some
        // title".
        if (!iFrame) return id3tag_set_fieldvalue_utf16(fLame, text) == 0;
        // A comment frame carries a language and a description besides its text, so it has a call
        // of its own. The description is left empty and consists of just the byte-order mark.
        if (std::string_view(iFrame) == "COMM") {
            static const unsigned short kNoDescription[] = {0xFEFF, 0};
            return id3tag_set_comment_utf16(fLame, nullptr, kNoDescription, text) == 0;
        }
        return id3tag_set_textinfo_utf16(fLame, iFrame, text) == 0;
    }

    // The picture of an image file (JPEG, PNG or GIF).
    static bool SetAlbumArt(lame_global_flags* iLame, const std::string& iFileName) {
        // Only a regular file: a named pipe or a device would hold the encoder's start.
        std::optional<std::string> image;
        try {
            // A file that cannot be read only makes this one option fail; the exception must not
            // end the encoder's construction.
            image = ReadRegularFile(iFileName);
        } catch (const std::exception&) {
            return false;
        }
        // An empty file is refused before LAME sees it, and LAME itself refuses data whose image
        // type it does not recognise.
        return !image->empty() && id3tag_set_albumart(iLame, image->data(), image->size()) == 0;
    }

    // Works on a copy, since the caller's samples are const. The buffers are members so that their
    // memory is reused from one call to the next.
    void DoWrite(const float* iSamples, int iFrames) override {
        const size_t count = static_cast<size_t>(iFrames) * fChannels;
        // What reaches the encoder is clipped as 16-bit samples would be.
        fClipped.resize(count);
        std::transform(iSamples, iSamples + count, fClipped.begin(),
                       [](float x) { return std::clamp(x, -1.0f, 1.0f); });
        // Runs before a channel is picked, so "--swap-channel" together with "-m l" encodes the
        // input's right channel.
        if (fSwap && fChannels == 2)
            for (size_t i = 0; i < count; i += 2)
                std::swap(fClipped[i], fClipped[i + 1]);
        if (fPick >= 0) {
            // One channel only.
            for (int i = 0; i < iFrames; ++i)
                fClipped[static_cast<size_t>(i)] = fClipped[static_cast<size_t>(i) * 2 + fPick];
            fClipped.resize(static_cast<size_t>(iFrames));
        }
        // LAME's worst case for one call, 1.25 bytes per sample plus 7200. For 1152 frames that is
        // 1440 + 7200 = 8640 bytes.
        fOut.resize(static_cast<size_t>(iFrames) * 5 / 4 + 7200);
        // Interleaved input is used only for two channels that both go in. Otherwise LAME has been
        // told of one channel and reads just the first pointer, so the same buffer can be given
        // twice.
        const int bytes =
            fChannels == 2 && fPick < 0
                ? lame_encode_buffer_interleaved_ieee_float(fLame, fClipped.data(), iFrames, fOut.data(),
                                                            static_cast<int>(fOut.size()))
                : lame_encode_buffer_ieee_float(fLame, fClipped.data(), fClipped.data(), iFrames, fOut.data(),
                                                static_cast<int>(fOut.size()));
        // Zero is a normal result: LAME collects samples until a frame is full and may return
        // nothing for a short write.
        if (bytes < 0) throw Exception("Cannot encode \"" + fFileName + "\"");
        Put(fFile, fOut.data(), static_cast<size_t>(bytes));
    }

    void DoStop() override {
        // Room for the last frames, which LAME pads and returns in one go.
        fOut.resize(7200);
        const int bytes = lame_encode_flush(fLame, fOut.data(), static_cast<int>(fOut.size()));
        if (bytes > 0) Put(fFile, fOut.data(), static_cast<size_t>(bytes));
        // The info frame at the start tells players the exact length.
        lame_mp3_tags_fid(fLame, fFile);
        // fclose releases the file even when it fails, so the member is cleared first to keep the
        // destructor from closing it again.
        std::FILE* file = fFile;
        fFile = nullptr;
        // Data still in the stdio buffer is written here, so a full disk may show up only at this
        // point.
        if (std::fclose(file) != 0)
            throw Exception("Cannot write \"" + fFileName + "\": " + std::strerror(errno));
    }

    // Owned by this object and valid from the end of the constructor until the destructor.
    lame_global_flags* fLame = nullptr;
    std::FILE* fFile = nullptr;
    // The input channel encoded alone ("-m l", "-m r"); -1 for all.
    int fPick = -1;
    bool fSwap = false;
    // Set by the tag options and read by SetTag for each text.
    bool fUTF16Tags = false;
    std::vector<float> fClipped;
    std::vector<unsigned char> fOut;
};

// ---- Ogg Vorbis ----------------------------------------------------------

class TOggVorbisEncoder final : public TBaseFileEncoder {
public:
    // Setting up happens in two stages with separate clean-up: the first catch frees only the info
    // and the comments, the second everything, because the destructor does not run when a
    // constructor throws.
    explicit TOggVorbisEncoder(const TEncoderSetup& iSetup) : TBaseFileEncoder(iSetup) {
        vorbis_info_init(&fInfo);
        vorbis_comment_init(&fComment);
        try {
            // Options the encoder does not take together are dropped as a
            // whole: the settings of their own still start it.
            if (!Configure(iSetup, true)) {
                fIgnored = iSetup.Options;
                // The comments are cleared along with the settings, since a refused attempt may
                // already have added tags that the second one must not carry.
                vorbis_info_clear(&fInfo);
                vorbis_comment_clear(&fComment);
                vorbis_info_init(&fInfo);
                vorbis_comment_init(&fComment);
                if (!Configure(iSetup, false))
                    throw ESoundError("the Ogg Vorbis encoder does not take these settings", secIllegalParam);
            }
        } catch (...) {
            vorbis_comment_clear(&fComment);
            vorbis_info_clear(&fInfo);
            throw;
        }
        // The analysis state is built from the finished settings in fInfo and keeps pointing to
        // it, so Configure must have succeeded. The stream needs the serial number chosen there.
        vorbis_analysis_init(&fState, &fInfo);
        vorbis_block_init(&fState, &fBlock);
        ogg_stream_init(&fStream, fSerial);
        try {
            fFile = CreateFile(fFileName);
            ogg_packet header, comments, codebooks;
            // Tags are written into the second header here, so a comment added to fComment later
            // would not reach the file. Decoders expect the three headers in exactly this order.
            vorbis_analysis_headerout(&fState, &fComment, &header, &comments, &codebooks);
            ogg_stream_packetin(&fStream, &header);
            ogg_stream_packetin(&fStream, &comments);
            ogg_stream_packetin(&fStream, &codebooks);
            // The headers stand in pages of their own before any audio.
            ogg_page page;
            // Flushing puts out pages that are not full yet, whereas Drain waits for full ones.
            // Without it the first audio packet could share a page with the headers.
            while (ogg_stream_flush(&fStream, &page) != 0)
                WritePage(page);
        } catch (...) {
            Clear();
            throw;
        }
    }
    ~TOggVorbisEncoder() override {
        // Must precede Clear, which frees the codec state needed to encode the remaining samples.
        StopQuietly();
        Clear();
    }

private:
    // What oggenc's options choose.
    struct TChoice {
        bool Downmix = false;
        float Scale = 1;
        // On oggenc's scale from -1 to 10. When it is unset, the bit rate decides.
        std::optional<double> Quality;
        // In kbit/s; -1 means that no limit was given.
        long Nominal = 0, Minimum = -1, Maximum = -1;
        bool Managed = false;
        std::optional<int> Serial;
        // Settings of the encoder's set-up stage, after the mode is chosen.
        std::vector<std::function<bool(vorbis_info*)>> Advanced;
    };

    // False when the encoder refuses the whole.
    bool Configure(const TEncoderSetup& iSetup, bool iWithOptions) {
        // Starts anew in each attempt, so nothing chosen by refused options survives into the
        // second one.
        TChoice choice;
        choice.Downmix = iSetup.Mode == esmMono;
        choice.Nominal = iSetup.Bitrate;
        // The option actions hold a pointer to the local choice, which works because the table is
        // used up within this statement.
        if (iWithOptions) fIgnored = ApplyEncoderOptions(iSetup.Options, Options(choice));
        // One input channel needs no mixing, so DoWrite can then take its plain path.
        fDownmix = choice.Downmix && fChannels > 1;
        fScale = choice.Scale;
        // The serial number tells apart logical streams in one Ogg file, so a random one is drawn
        // unless given. The mask keeps it within 31 bits and non-negative; a given 0 or negative
        // number is used as it is.
        fSerial = choice.Serial ? *choice.Serial : static_cast<int>(std::random_device()() & 0x7fffffff);
        const int channels = fDownmix ? 1 : fChannels;
        const long rate = iSetup.Stream.SampleRate;
        // A quality is encoded at a variable rate unless bit rate limits ask for management.
        const bool managed = choice.Managed || choice.Minimum > 0 || choice.Maximum > 0;
        // The library takes quality from -0.1 to 1 and rates in bits per second, so quality 5
        // becomes 0.5 and a nominal 128 becomes 128000. A missing limit is passed as -1.
        int result =
            choice.Quality && !managed
                ? vorbis_encode_setup_vbr(&fInfo, channels, rate, static_cast<float>(*choice.Quality / 10))
                : vorbis_encode_setup_managed(
                      &fInfo, channels, rate, choice.Maximum > 0 ? choice.Maximum * 1000 : -1,
                      choice.Nominal * 1000, choice.Minimum > 0 ? choice.Minimum * 1000 : -1);
        // A bit rate without limits is an average to aim at: the encoder runs
        // at the quality that gives it, without the costly bit rate manager.
        if (result == 0 && !choice.Quality && !managed)
            result = vorbis_encode_ctl(&fInfo, OV_ECTL_RATEMANAGE2_SET, nullptr);
        // These have to run between choosing the mode and vorbis_encode_setup_init, which fixes
        // the settings. After a first failure the rest are skipped and the whole set-up counts as
        // refused.
        for (const auto& advanced : choice.Advanced)
            if (result == 0 && !advanced(&fInfo)) result = -1;
        return result == 0 && vorbis_encode_setup_init(&fInfo) == 0;
    }

    // oggenc's options, each on the library's setting of the same meaning.
    std::vector<TEncoderOption> Options(TChoice& ioChoice) {
        using O = TEncoderOption;
        // The actions write through these pointers, so the table must not outlive the TChoice it
        // was made for.
        TChoice* c = &ioChoice;
        vorbis_comment* comment = &fComment;
        // Makes a short and a long spelling with the same behaviour. A null action stands for an
        // option this encoder does not carry out.
        auto both = [](std::string_view iShort, std::string_view iLong, O::TKind iKind,
                       std::function<bool(TOptionValue&)> iApply, bool iNoEffect = false) {
            return std::vector<O>{{iShort, iKind, iApply, iNoEffect}, {iLong, iKind, iApply, iNoEffect}};
        };
        // Writes straight into the given field of TChoice; conversion to bits per second is left
        // to Configure.
        auto kbps = [](long& oField) {
            return [&oField](TOptionValue& v) { return ReadOptionInteger(v.Text(), 1, 10000, oField); };
        };
        // Adds a comment and does not replace one, so giving "--artist" twice stores two ARTIST
        // entries, which Vorbis comments allow.
        auto text = [comment](const char* iTag) {
            return [comment, iTag](TOptionValue& v) {
                vorbis_comment_add_tag(comment, iTag, v.Text().c_str());
                return true;
            };
        };
        // Grouped because some entries come in pairs and others alone; the groups are joined into
        // one list below. In the switches, "return c->Managed = true" both sets the field and
        // accepts the option.
        std::vector<std::vector<O>> groups = {
            both("-b", "--bitrate", O::okValue, kbps(c->Nominal)),
            both("-m", "--min-bitrate", O::okValue, kbps(c->Minimum)),
            both("-M", "--max-bitrate", O::okValue, kbps(c->Maximum)),
            {{"--managed", O::okFlag, [c](TOptionValue&) { return c->Managed = true; }}},
            both("-q", "--quality", O::okValue,
                 [c](TOptionValue& v) {
                     double quality = 0;
                     if (!ReadOptionNumber(v.Text(), -1, 10, quality)) return false;
                     c->Quality = quality;
                     return true;
                 }),
            {{"--downmix", O::okFlag, [c](TOptionValue&) { return c->Downmix = true; }}},
            {{"--scale", O::okValue,
              [c](TOptionValue& v) {
                  double scale = 0;
                  if (!ReadOptionNumber(v.Text(), 0, 1000, scale)) return false;
                  c->Scale = static_cast<float>(scale);
                  return true;
              }}},
            both("-s", "--serial", O::okValue,
                 [c](TOptionValue& v) {
                     long serial = 0;
                     // Where long is wider than int, these bounds keep the conversion below from
                     // cutting off bits.
                     if (!ReadOptionInteger(v.Text(), std::numeric_limits<int>::min(),
                                            std::numeric_limits<int>::max(), serial))
                         return false;
                     c->Serial = static_cast<int>(serial);
                     return true;
                 }),
            {{"--advanced-encode-option", O::okValue,
              [c](TOptionValue& v) { return Advanced(*c, v.Text()); }}},
            // Comments.
            both("-a", "--artist", O::okValue, text("ARTIST")),
            both("-t", "--title", O::okValue, text("TITLE")),
            both("-l", "--album", O::okValue, text("ALBUM")),
            both("-N", "--tracknum", O::okValue, text("TRACKNUMBER")),
            both("-G", "--genre", O::okValue, text("GENRE")),
            both("-d", "--date", O::okValue, text("DATE")),
            both("-c", "--comment", O::okValue,
                 [comment](TOptionValue& v) {
                     const size_t equals = v.Text().find('=');
                     // A comment needs a name before the "=". Only the first "=" separates, so
                     // "MOOD=calm=quiet" gives the name MOOD and the value "calm=quiet", and an
                     // empty value is allowed.
                     if (equals == std::string::npos || equals == 0) return false;
                     vorbis_comment_add_tag(comment, v.Text().substr(0, equals).c_str(),
                                            v.Text().substr(equals + 1).c_str());
                     return true;
                 }),
            // Console output; texts are UTF-8 and the data has no length or
            // comments of its own; the file is named by the caller.
            both("-Q", "--quiet", O::okFlag, nullptr, true),
            {{"--utf8", O::okFlag, nullptr, true},
             {"--ignorelength", O::okFlag, nullptr, true},
             {"--discard-comments", O::okFlag, nullptr, true}},
            both("-n", "--names", O::okValue, nullptr, true),
            both("-X", "--name-remove", O::okValue, nullptr, true),
            both("-P", "--name-replace", O::okValue, nullptr, true),
            // Input formats, resampling, other streams and files, help texts.
            both("-r", "--raw", O::okFlag, nullptr),
            both("-B", "--raw-bits", O::okValue, nullptr),
            both("-C", "--raw-chan", O::okValue, nullptr),
            both("-R", "--raw-rate", O::okValue, nullptr),
            {{"--raw-endianness", O::okValue, nullptr}, {"--resample", O::okValue, nullptr}},
            both("-k", "--skeleton", O::okFlag, nullptr),
            both("-L", "--lyrics", O::okValue, nullptr),
            both("-Y", "--lyrics-language", O::okValue, nullptr),
            both("-o", "--output", O::okValue, nullptr),
            both("-h", "--help", O::okFlag, nullptr),
            both("-V", "--version", O::okFlag, nullptr),
        };
        std::vector<O> options;
        for (std::vector<O>& group : groups)
            for (O& option : group)
                options.push_back(std::move(option));
        return options;
    }

    // oggenc's "--advanced-encode-option name=value".
    static bool Advanced(TChoice& ioChoice, const std::string& iText) {
        const size_t equals = iText.find('=');
        const std::string name = iText.substr(0, equals);
        const std::string text = equals == std::string::npos ? std::string() : iText.substr(equals + 1);
        double value = 0;
        // Handled before the number is read, as this setting needs no value; one that is given is
        // ignored.
        if (name == "disable_coupling") {
            ioChoice.Advanced.push_back([](vorbis_info* i) {
                int coupling = 0;
                return vorbis_encode_ctl(i, OV_ECTL_COUPLING_SET, &coupling) == 0;
            });
            return true;
        }
        if (!ReadOptionNumber(text, -1e9, 1e9, value)) return false;
        if (name == "lowpass_frequency" || name == "impulse_noisetune") {
            const int request = name == "lowpass_frequency" ? OV_ECTL_LOWPASS_SET : OV_ECTL_IBLOCK_SET;
            // The library takes the address of a non-const double, so the lambda is mutable and
            // hands over its own copy. Both requests expect a double.
            ioChoice.Advanced.push_back([request, value](vorbis_info* i) mutable {
                return vorbis_encode_ctl(i, request, &value) == 0;
            });
            return true;
        }
        // The bit rate manager's settings; giving one switches it on.
        static const std::pair<const char*, void (*)(ovectl_ratemanage2_arg&, double)> kManager[] = {
            {"bitrate_hard_min",
             [](ovectl_ratemanage2_arg& a, double v) { a.bitrate_limit_min_kbps = std::lround(v); }},
            {"bitrate_hard_max",
             [](ovectl_ratemanage2_arg& a, double v) { a.bitrate_limit_max_kbps = std::lround(v); }},
            {"bit_reservoir_bits",
             [](ovectl_ratemanage2_arg& a, double v) { a.bitrate_limit_reservoir_bits = std::lround(v); }},
            {"bit_reservoir_bias",
             [](ovectl_ratemanage2_arg& a, double v) { a.bitrate_limit_reservoir_bias = v; }},
            {"bitrate_average",
             [](ovectl_ratemanage2_arg& a, double v) { a.bitrate_average_kbps = std::lround(v); }},
            {"bitrate_average_damping",
             [](ovectl_ratemanage2_arg& a, double v) { a.bitrate_average_damping = v; }},
        };
        for (const auto& [key, set] : kManager) {
            if (name != key) continue;
            // The function pointer and the number are copied into the action, which runs later
            // from Configure.
            ioChoice.Advanced.push_back([set = set, value](vorbis_info* i) {
                ovectl_ratemanage2_arg manager{};
                // Reads the current settings first, so that only one field changes and several of
                // these options add up instead of resetting each other.
                if (vorbis_encode_ctl(i, OV_ECTL_RATEMANAGE2_GET, &manager) != 0) return false;
                set(manager, value);
                // Configure may have switched the manager off just before for a plain bit rate.
                // Since the queued actions run after that, it ends up active here.
                manager.management_active = 1;
                return vorbis_encode_ctl(i, OV_ECTL_RATEMANAGE2_SET, &manager) == 0;
            });
            return true;
        }
        return false;
    }

    // Shared by the destructor and the constructor's second catch block, where fFile may still be
    // null because creating it failed. The info goes last because the analysis state refers to it
    // while being cleared.
    void Clear() {
        if (fFile) std::fclose(fFile);
        fFile = nullptr;
        ogg_stream_clear(&fStream);
        vorbis_block_clear(&fBlock);
        vorbis_dsp_clear(&fState);
        vorbis_comment_clear(&fComment);
        vorbis_info_clear(&fInfo);
    }

    // An Ogg page is a header and a body in separate memory, and they must follow each other
    // directly in the file.
    void WritePage(const ogg_page& iPage) {
        Put(fFile, iPage.header, static_cast<size_t>(iPage.header_len));
        Put(fFile, iPage.body, static_cast<size_t>(iPage.body_len));
    }

    void DoWrite(const float* iSamples, int iFrames) override {
        // The library provides one array per encoded channel, with room for iFrames values each,
        // so interleaved input has to be spread out.
        float** buffer = vorbis_analysis_buffer(&fState, iFrames);
        if (fDownmix) {
            // Mixing takes the average of the channels, with the scale folded in: stereo samples
            // 1.0 and 0.5 at scale 1 give 1.5 * 0.5 = 0.75.
            const float scale = fScale / static_cast<float>(fChannels);
            for (int f = 0; f < iFrames; ++f) {
                float sum = 0;
                for (int c = 0; c < fChannels; ++c)
                    sum += iSamples[static_cast<size_t>(f) * fChannels + c];
                buffer[0][f] = std::clamp(sum * scale, -1.0f, 1.0f);
            }
        } else {
            for (int f = 0; f < iFrames; ++f)
                for (int c = 0; c < fChannels; ++c)
                    buffer[c][f] =
                        std::clamp(iSamples[static_cast<size_t>(f) * fChannels + c] * fScale, -1.0f, 1.0f);
        }
        // Tells the library how many of the values in the buffer are valid; only then can Drain
        // turn them into blocks.
        vorbis_analysis_wrote(&fState, iFrames);
        Drain();
    }

    // Moves data as far as it will go: samples to blocks, blocks to packets, packets to pages.
    // Whatever does not fill a block or a page stays in the library for the next call or for
    // DoStop.
    void Drain() {
        ogg_packet packet;
        ogg_page page;
        while (vorbis_analysis_blockout(&fState, &fBlock) == 1) {
            vorbis_analysis(&fBlock, nullptr);
            // Packets pass through the bitrate stage whether or not management is active, and it
            // may hold one back, hence the inner loop.
            vorbis_bitrate_addblock(&fBlock);
            while (vorbis_bitrate_flushpacket(&fState, &packet) == 1) {
                ogg_stream_packetin(&fStream, &packet);
                while (ogg_stream_pageout(&fStream, &page) != 0)
                    WritePage(page);
            }
        }
    }

    void DoStop() override {
        // Zero marks the end of the input. The library then pads the last block and flags the
        // final packet as the end of the stream.
        vorbis_analysis_wrote(&fState, 0);
        Drain();
        ogg_page page;
        // Drain writes only full pages, so the last, partly filled one has to be forced out before
        // the file is closed.
        while (ogg_stream_flush(&fStream, &page) != 0)
            WritePage(page);
        std::FILE* file = fFile;
        // Cleared before fclose so that Clear does not close the file a second time, even if
        // closing fails.
        fFile = nullptr;
        if (std::fclose(file) != 0)
            throw Exception("Cannot write \"" + fFileName + "\": " + std::strerror(errno));
    }

    bool fDownmix = false;
    // A linear factor, applied before clipping to the range -1 to 1.
    float fScale = 1;
    int fSerial = 0;
    vorbis_info fInfo{};
    vorbis_comment fComment{};
    vorbis_dsp_state fState{};
    vorbis_block fBlock{};
    ogg_stream_state fStream{};
    std::FILE* fFile = nullptr;
};

// ---- WAV -----------------------------------------------------------------

class TWaveEncoder final : public TBaseFileEncoder {
public:
    // WAV takes no options; stored ones from another format are ignored.
    TWaveEncoder(const TEncoderSetup& iSetup, int iBits)
        : TBaseFileEncoder(iSetup),
          fWriter(iSetup.FileName, iSetup.Stream,
                  iBits == 16 ? TWaveSampleFormat::Int16 : TWaveSampleFormat::Int32, true) {}
    // The writer member is destroyed only after this body has run, so DoStop can still close it.
    ~TWaveEncoder() override { StopQuietly(); }

private:
    // Samples go on as they came, without the clipping done by the other two encoders; the
    // conversion to integers belongs to the writer.
    void DoWrite(const float* iSamples, int iFrames) override { fWriter.Write(iSamples, iFrames); }
    void DoStop() override { fWriter.Close(); }

    TWaveWriter fWriter;
};

// An encoder that started, with one warning for the options it does without.
template <class TEncoder> std::unique_ptr<TFileEncoder> Started(std::unique_ptr<TEncoder> iEncoder) {
    // Runs only after the constructor has succeeded, so an encoder that fails to start raises its
    // exception without this warning.
    if (const std::vector<std::string>& ignored = iEncoder->IgnoredOptions(); !ignored.empty()) {
        std::string list;
        for (const std::string& option : ignored)
            list += (list.empty() ? "" : " ") + option;
        // The pattern is translated and so known only at run time; fmt::runtime tells fmt not to
        // check it during compilation.
        SystemLog(lcWarning,
                  fmt::format(fmt::runtime(Translate(kOptionsIgnored)), iEncoder->GetFileName(), list));
    }
    return iEncoder;
}

} // namespace

// Throws when the file cannot be created or the settings are refused even without the options.
std::unique_ptr<TFileEncoder> CreateMP3Encoder(const TEncoderSetup& iSetup) {
    return Started(std::make_unique<TMP3Encoder>(iSetup));
}

std::unique_ptr<TFileEncoder> CreateOggVorbisEncoder(const TEncoderSetup& iSetup) {
    return Started(std::make_unique<TOggVorbisEncoder>(iSetup));
}

// 16 bits select Int16, any other value Int32. Started is not needed, since this encoder never
// fills the list of ignored options.
std::unique_ptr<TFileEncoder> CreateWaveEncoder(const TEncoderSetup& iSetup, int iBits) {
    return std::make_unique<TWaveEncoder>(iSetup, iBits);
}

} // namespace korvandi
