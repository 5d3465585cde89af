/*
 * Cuts loaded playlists into hour playlists, stores these, and writes stored hour playlists to
 * files. SplitPlaylists checks the settings and hands the inputs to a TSplitter, which walks the
 * items in input order and adds a clone of each to the newest output; SaveOutputPlaylists then
 * stores the outputs under their slots. For the export, CheckExportSettings comes before
 * ExportPlaylists, which raises no error of its own for a missing folder or an empty day range.
 * Both directions derive slots with SlotAt, as a start plus whole hours. The preview functions at
 * the end find playlists by the text of their slot.
 */
#include "dbadmin/batch_playlist_split.h"

#include <algorithm>
#include <cmath>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/placeholders.h"
#include "core/object/factory.h"
#include "platform/platform.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/playlist_item_metadata.h"

namespace korvandi {

namespace {

// The numeric value of TSplitType is the index into this table, so the rows must stand in the
// order of the enum. A missing row would compile and leave null texts at the end.
struct TSplitTypeText {
    const char* Caption;
    const char* Name;
};
constexpr TSplitTypeText kSplitTypes[kSplitTypeCount] = {
    {"Don't split", "None"},   {"Fixed time", "FixedTime"},   {"Duration", "Duration"},
    {"Title", "Title"},        {"Exact title", "ExactTitle"},
};

// Date-time values count days, so an hour is 1/24. This is the fallback for a stored duration that
// can't be read.
constexpr double kHour = 1.0 / 24;
constexpr const char* kSplitKey = "Split";
constexpr const char* kSplitTextKey = "SplitText";
constexpr const char* kSplitDurationKey = "SplitDuration";
constexpr const char* kDefaultSplitDuration = "01:00:00";
constexpr const char* kHoursKey = "Hours";
constexpr const char* kOutputFolderKey = "OutputFolder";
constexpr const char* kFilenameFormatKey = "FilenameFormat";
constexpr const char* kFileFormatKey = "FileFormat";

// Slots step in whole hours; counting them keeps a long run free of the
// rounding that adding 1/24 again and again would gather.
TDateTime SlotAt(TDateTime iFirst, int64_t iHours) {
    // For example, 25 hours after a first slot of 100.0 is 100 + 25/24, which is 01:00 on day 101.
    return iFirst + static_cast<double>(iHours) / 24;
}

// AppendFixedTimeItem compares this with the hour of an item's fixed time. Both come from
// DecodeDateTime, so they are rounded alike.
int HourOfSlot(TDateTime iSlot) {
    return DecodeDateTime(iSlot).Hour;
}

// The seconds of the value's time of day, to the millisecond.
double SecondsOfDay(TDateTime iValue) {
    // 01:30:00.500 gives 3600 + 1800 + 0 + 0.5 = 5400.5. Whole days are ignored.
    const TDateTimeParts parts = DecodeDateTime(iValue);
    return parts.Hour * 3600.0 + parts.Minute * 60.0 + parts.Second + parts.Millisecond / 1000.0;
}

TRef<IPlaylistItem> CloneItem(IPlaylistItem& iItem) {
    return Required<IPlaylistItem>(iItem.Clone());
}

std::string ExportSection(const std::string& iUniqueID) {
    return fmt::sprintf(kPlaylistExportSection, iUniqueID);
}

// Builds the outputs of one split run.
class TSplitter {
public:
    // The settings are kept by reference and must outlive the splitter.
    TSplitter(IInstanceData& iInstance, const TSplitSettings& iSettings)
        : fInstance(iInstance), fSettings(iSettings) {}

    // Moves fOutputs out at the end and doesn't set fNextHour back, so a splitter serves a single
    // run.
    std::vector<TOutputPlaylistInfo> Run(const std::vector<TRef<IPlaylist>>& iInputs) {
        if (fSettings.Type == TSplitType::stNone) {
            for (const TRef<IPlaylist>& input : iInputs) {
                // Without a rule each input gets an output of its own, even an empty one. Three
                // inputs with a first slot of 08:00 go to 08:00, 09:00 and 10:00.
                Open();
                for (int i = 0, count = input->GetCount(); i < count; ++i)
                    AppendWithMetadata(*input, i);
            }
            return std::move(fOutputs);
        }
        // A duration of whole days has no time of day and gives a limit of 0; then each item that
        // isn't of negative length ends its output.
        const double limit = SecondsOfDay(fSettings.Duration);
        const std::string lowerText = LowerCase(fSettings.Text);
        // Starts as true so that the first item opens an output. Like the running sum it lives
        // outside both loops, so one output can hold the end of one input and the start of the
        // next.
        bool splitDue = true;
        TTimeValue running = 0;
        for (const TRef<IPlaylist>& input : iInputs)
            for (int i = 0, count = input->GetCount(); i < count; ++i) {
                const TRef<IPlaylistItem> item = input->GetItem(i);
                switch (fSettings.Type) {
                case TSplitType::stDuration:
                    // A split is decided after one item but carried out before the next, so no
                    // empty output is left behind the last item.
                    if (splitDue) {
                        Open();
                        running = 0;
                    }
                    Last().Add(TRef<IInterface>(CloneItem(*item)));
                    // The output's duration as the playlist counts it: the
                    // last item ends where its sound ends.
                    splitDue = running + item->GetHearableDuration() >= limit;
                    // The sum takes the effective duration, while the check above takes the
                    // hearable one. With a limit of 3600, a sum of 3500 and an item of 110
                    // hearable and 95 effective seconds, 3610 calls for a split although the sum
                    // only reaches 3595.
                    running += item->GetEffectivePlaybackDuration();
                    break;
                case TSplitType::stFixedTime:
                    AppendFixedTimeItem(*input, i, *item);
                    break;
                case TSplitType::stTitle:
                case TSplitType::stExactTitle: {
                    const std::string title = item->GetTitle();
                    // The title rule looks for the text anywhere and ignores case, so "news"
                    // matches "Morning News". The exact rule wants the whole title with the same
                    // case.
                    const bool match = fSettings.Type == TSplitType::stTitle
                                           ? LowerCase(title).find(lowerText) != std::string::npos
                                           : title == fSettings.Text;
                    // Items ahead of the first match need an output too, so the first item opens
                    // one in either case. The matching item itself becomes the first of its
                    // output.
                    if (match || fOutputs.empty()) Open();
                    Last().Add(TRef<IInterface>(CloneItem(*item)));
                    break;
                }
                // Handled before the loop; the case only completes the switch.
                case TSplitType::stNone:
                    break;
                }
            }
        return std::move(fOutputs);
    }

private:
    // An output must have been opened before, since back() on an empty vector is undefined.
    IPlaylist& Last() { return *fOutputs.back().Playlist; }

    // A new output for the next slot; the next slot moves on by an hour.
    void Open() {
        TOutputPlaylistInfo output;
        output.Slot = SlotAt(fSettings.FirstSlot, fNextHour);
        output.Playlist = fInstance.GetFactory()->CreateTemporaryPlaylist();
        output.Playlist->SetBaseTime(output.Slot);
        fOutputs.push_back(std::move(output));
        // Each slot is used once, so the outputs of a run ascend and two of them never claim the
        // same hour.
        ++fNextHour;
    }

    void AppendWithMetadata(IPlaylist& iInput, int iIndex) {
        Last().AddWithMetadata(TRef<IInterface>(CloneItem(*iInput.GetItem(iIndex))),
                               TRef<IInterface>(iInput.GetMetadata(iIndex)));
    }

    void AppendFixedTimeItem(IPlaylist& iInput, int iIndex, IPlaylistItem& iItem) {
        const TTiming timing = iItem.GetTiming();
        const TDateTimeParts fixed = DecodeDateTime(iItem.GetFixTime());
        const TRef<IPlaylistItem> clone = CloneItem(iItem);
        // Only a hard or soft fixed time on the full hour starts an output: 10:00:00 does,
        // 10:30:00 and 10:00:05 don't, and such items keep their timing. Milliseconds aren't
        // looked at.
        if ((timing == timHard || timing == timSoft) && fixed.Minute == 0 && fixed.Second == 0) {
            // Runs on into the following day when the hour has passed today.
            while (HourOfSlot(SlotAt(fSettings.FirstSlot, fNextHour)) != fixed.Hour)
                ++fNextHour;
            Open();
            // The slot now sets the start, so the fixed time is taken off. This is done on the
            // clone, as the loaded item must stay unchanged.
            clone->SetTiming(timNormal);
            clone->SetFixTime(0);
        } else if (fOutputs.empty()) {
            // Items before the first full-hour item are collected in an output at the first slot.
            Open();
        }
        Last().AddWithMetadata(TRef<IInterface>(clone), TRef<IInterface>(iInput.GetMetadata(iIndex)));
    }

    IInstanceData& fInstance;
    const TSplitSettings& fSettings;
    // Hours from FirstSlot to the slot that the next call of Open takes.
    int64_t fNextHour = 0;
    std::vector<TOutputPlaylistInfo> fOutputs;
};

} // namespace

// There is no range check: the value must be one of the declared rules.
const char* SplitTypeCaption(TSplitType iType) {
    return kSplitTypes[static_cast<int>(iType)].Caption;
}

const char* SplitTypeName(TSplitType iType) {
    return kSplitTypes[static_cast<int>(iType)].Name;
}

std::optional<TSplitType> SplitTypeFromName(std::string_view iName) {
    // The row found is also the enum value, which again rests on the order of the table.
    for (int i = 0; i < kSplitTypeCount; ++i)
        if (iName == kSplitTypes[i].Name) return static_cast<TSplitType>(i);
    return std::nullopt;
}

std::vector<TOutputPlaylistInfo> SplitPlaylists(IInstanceData& iInstance,
                                                const std::vector<TRef<IPlaylist>>& iInputs,
                                                const TSplitSettings& iSettings) {
    // An empty text is found in every title, so the title rule would open a new output for each
    // item. The check runs before any playlist is created.
    if ((iSettings.Type == TSplitType::stTitle || iSettings.Type == TSplitType::stExactTitle) &&
        iSettings.Text.empty())
        throw EMessage(Translate(kEnterSplitText));
    return TSplitter(iInstance, iSettings).Run(iInputs);
}

int SaveOutputPlaylists(IKorvandiDB& iDatabase, int iCategory, const std::vector<TOutputPlaylistInfo>& iOutputs,
                        IProgressIndicator& iProgress) {
    int saved = 0;
    for (const TOutputPlaylistInfo& output : iOutputs) {
        if (iProgress.WasCanceled()) break;
        iDatabase.SavePlaylist(output.Slot, iCategory, output.Playlist);
        ++saved;
        iProgress.StepIt();
    }
    return saved;
}

// --- preferences --------------------------------------------------------------

TSplitSettings ReadSplitPreferences(IConfiguration& iConfig) {
    // FirstSlot isn't part of the preferences and stays 0, so it has to be set before splitting.
    TSplitSettings settings;
    settings.Type = SplitTypeFromName(iConfig.ReadString(kBatchPreferencesCategory, kPlaylistImportSection,
                                                         kSplitKey, SplitTypeName(TSplitType::stNone)))
                        .value_or(TSplitType::stNone);
    settings.Text = iConfig.ReadString(kBatchPreferencesCategory, kPlaylistImportSection, kSplitTextKey, "");
    const std::string duration = iConfig.ReadString(kBatchPreferencesCategory, kPlaylistImportSection,
                                                    kSplitDurationKey, kDefaultSplitDuration);
    try {
        const TDateTime value = StrToDateTime(duration);
        // Drops whole days, in case the text holds a date as well: 2.25 becomes 0.25, which is
        // 06:00.
        settings.Duration = value - std::floor(value);
    } catch (const Exception&) {
        settings.Duration = kHour;
    }
    return settings;
}

void WriteSplitPreferences(IConfiguration& iConfig, const TSplitSettings& iSettings) {
    iConfig.WriteString(kBatchPreferencesCategory, kPlaylistImportSection, kSplitKey, SplitTypeName(iSettings.Type));
    // Written in the locale's time format. If StrToDateTime can't read the text later,
    // ReadSplitPreferences falls back to one hour.
    iConfig.WriteString(kBatchPreferencesCategory, kPlaylistImportSection, kSplitDurationKey,
                        FormatDateTime(LocaleFormatSettings().LongTimeFormat, iSettings.Duration));
    iConfig.WriteString(kBatchPreferencesCategory, kPlaylistImportSection, kSplitTextKey, iSettings.Text);
}

// The days and the category aren't stored; they keep the values that ioSettings came with.
void ReadExportPreferences(IConfiguration& iConfig, const std::string& iUniqueID, int iFormatCount,
                           TBatchExportSettings& ioSettings) {
    const std::string section = ExportSection(iUniqueID);
    ioSettings.Hours.reset();
    try {
        StrToByteSet(iConfig.ReadString(kBatchPreferencesCategory, section, kHoursKey, "0-23"), ioSettings.Hours);
    } catch (const Exception&) {
        // Clears whatever the failed conversion left in the set before all 24 hours are chosen.
        ioSettings.Hours.reset();
        for (int hour = 0; hour < 24; ++hour) ioSettings.Hours.set(hour);
    }
    // Only hours are offered.
    for (size_t i = 24; i < ioSettings.Hours.size(); ++i) ioSettings.Hours.reset(i);
    ioSettings.OutputFolder = iConfig.ReadString(kBatchPreferencesCategory, section, kOutputFolderKey, "");
    ioSettings.FilenameFormat =
        iConfig.ReadString(kBatchPreferencesCategory, section, kFilenameFormatKey, kDefaultFilenameFormat);
    // The stored index may stem from a longer list: with 3 formats a stored 7 becomes 2. The inner
    // max keeps the upper bound at 0 for an empty list, as std::clamp needs bounds in order; the
    // resulting 0 then points to no entry.
    ioSettings.FileFormat = std::clamp(iConfig.ReadInteger(kBatchPreferencesCategory, section, kFileFormatKey, 0),
                                       0, std::max(0, iFormatCount - 1));
}

void WriteExportPreferences(IConfiguration& iConfig, const std::string& iUniqueID,
                            const TBatchExportSettings& iSettings) {
    const std::string section = ExportSection(iUniqueID);
    iConfig.WriteString(kBatchPreferencesCategory, section, kHoursKey, ByteSetToStr(iSettings.Hours));
    iConfig.WriteString(kBatchPreferencesCategory, section, kOutputFolderKey, iSettings.OutputFolder);
    iConfig.WriteString(kBatchPreferencesCategory, section, kFilenameFormatKey, iSettings.FilenameFormat);
    iConfig.WriteInteger(kBatchPreferencesCategory, section, kFileFormatKey, iSettings.FileFormat);
}

// --- export -------------------------------------------------------------------

std::string PatternExtension(const std::string& iPattern) {
    // Without a semicolon find gives npos, and substr takes the whole pattern.
    const std::string first = iPattern.substr(0, iPattern.find(';'));
    const size_t dot = first.rfind('.');
    if (dot == std::string::npos) return {};
    const std::string extension = first.substr(dot);
    // "*.*" leaves ".*", which can't end a file name and so counts as no extension.
    return extension.find_first_of("*?") == std::string::npos ? extension : std::string();
}

std::vector<TExportFileFormat> ExportFileFormats(IInstanceData& iInstance) {
    std::vector<TExportFileFormat> result;
    // An exporter class with several file filters gives one entry for each, all with the same
    // class; a class without IFileStorageClass or filters gives none. The preferences keep an
    // index into this list, so a changed order changes what a stored choice means.
    for (const TRef<IFactoryClass>& candidate : iInstance.GetFactory()->GetClasses(IPlaylistExporter::IID)) {
        const TRef<IFileStorageClass> storage = Supports<IFileStorageClass>(candidate);
        const TRef<IStrings> filters = storage ? storage->GetFileFilter() : nullptr;
        for (int i = 0; filters && i < filters->GetCount(); ++i)
            result.push_back({Translate(filters->GetName(i)), PatternExtension(filters->GetValueFromIndex(i)),
                              candidate});
    }
    return result;
}

std::string ExportFileName(IInstanceData& iInstance, const std::string& iFolder, const std::string& iFormat,
                           TDateTime iSlot, const std::string& iExtension) {
    // Within one export only the slot differs from call to call, so a format that doesn't use it
    // gives the same path for each hour.
    return IncludeTrailingPathDelimiter(iFolder) + ExpandVariables(iFormat, iInstance, nullptr, iSlot, 0, "") +
           iExtension;
}

void CheckExportSettings(const TBatchExportSettings& iSettings) {
    if (iSettings.OutputFolder.empty()) throw EMessage(Translate(kChooseOutputFolderText));
    if (iSettings.FilenameFormat.empty()) throw EMessage(Translate(kEnterFilenameFormatText));
    bool anyHour = false;
    // Only bits 0 to 23 count as a choice, though the set has room for more.
    for (int hour = 0; hour < 24; ++hour) anyHour = anyHour || iSettings.Hours.test(hour);
    if (!anyHour) throw EMessage(Translate(kSelectHourText));
    // Such a range holds no slot: saying so beats closing as if files were written.
    if (std::floor(iSettings.LastDay) < std::floor(iSettings.FirstDay))
        throw EMessage(Translate(kLastDayBeforeFirstText));
}

void ExportPlaylists(IInstanceData& iInstance, IKorvandiDB& iDatabase, IPlaylistExporter& iExporter,
                     const TBatchExportSettings& iSettings, const std::string& iExtension,
                     IProgressIndicator& iProgress) {
    const TDateTime first = std::floor(iSettings.FirstDay);
    // Both days are included: from day 100 to day 101 makes (101 - 100 + 1) * 24 = 48 hours. A
    // last day before the first gives 0 or less, and the loop doesn't run.
    const int64_t hours = (static_cast<int64_t>(std::floor(iSettings.LastDay)) - static_cast<int64_t>(first) + 1) * 24;
    for (int64_t hour = 0; hour < hours && !iProgress.WasCanceled(); ++hour) {
        // Steps before the hour is tested, so unselected hours count as well and the progress
        // range must span all hours of the days.
        iProgress.StepIt();
        const TDateTime slot = SlotAt(first, hour);
        // The count starts at midnight of the first day, so the remainder is the hour of the day:
        // hour 30 is 06:00 on the second day.
        if (!iSettings.Hours.test(static_cast<size_t>(hour % 24))) continue;
        const std::string file =
            ExportFileName(iInstance, iSettings.OutputFolder, iSettings.FilenameFormat, slot, iExtension);
        iProgress.SetCurrentItem(file);
        const TRef<IPlaylist> playlist = iDatabase.GetPlaylist(slot, iSettings.Category);
        iExporter.SavePlaylist(playlist, file, iProgress.CreateSubIndicator());
    }
}

// --- contents import ----------------------------------------------------------

std::string PreviewSlotText(TDateTime iSlot) {
    // This text serves as a key. PreviewSlotTexts and FindPreviewPlaylist must both form it here,
    // or a listed slot would no longer be found.
    return FormatDateTime("ddddd t", iSlot);
}

std::vector<std::string> PreviewSlotTexts(const std::vector<TRef<IPlaylist>>& iPlaylists) {
    std::vector<std::string> result;
    for (const TRef<IPlaylist>& playlist : iPlaylists) {
        std::string text = PreviewSlotText(playlist->GetBaseTime());
        // Playlists of the same slot with different tags share one text. The search through the
        // result keeps the order of first appearance, which a sorted set would lose.
        if (std::find(result.begin(), result.end(), text) == result.end()) result.push_back(std::move(text));
    }
    return result;
}

TRef<IPlaylist> FindPreviewPlaylist(const std::vector<TRef<IPlaylist>>& iPlaylists, const std::string& iSlotText,
                                    int iTag) {
    // If several playlists share slot text and tag, the first one is returned.
    for (const TRef<IPlaylist>& playlist : iPlaylists)
        if (playlist->GetTag() == iTag && PreviewSlotText(playlist->GetBaseTime()) == iSlotText) return playlist;
    return nullptr;
}

} // namespace korvandi
