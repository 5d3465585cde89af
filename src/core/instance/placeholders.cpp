/*
 * Expands percent placeholders in a text in one pass from left to right. ExpandVariables finds
 * each placeholder, copies the plain text before it and appends what ExpandVariable returns for
 * its letter. Date letters and the texts of the caller and the instance are answered there; the
 * remaining letters go to ItemField when an item is given, which passes the file letters on to
 * FileField. The search runs on the template alone, so a percent sign inside an inserted value
 * stays text.
 */
#include "core/instance/placeholders.h"

#include <fmt/format.h>

#include <cmath>

#include "core/base/date_time_stamp.h"
#include "core/base/enum_text.h"
#include "core/base/enums_item.h"
#include "core/base/strings_adapter.h"
#include "core/base/value_conversions.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/instance_data.h"
#include "platform/platform.h"

namespace korvandi {

namespace {

bool IsBlank(char iChar) {
    return iChar == ' ' || iChar == '\t' || iChar == '\n' || iChar == '\r' || iChar == '\f';
}

std::string TwoDigits(int iValue) {
    return fmt::format("{:02d}", iValue);
}

std::string_view FileNameOf(std::string_view iPath) {
    // Without a delimiter the whole path is the name; a path that ends in one gives an empty name.
    const size_t slash = iPath.rfind(PathDelim);
    return slash == std::string_view::npos ? iPath : iPath.substr(slash + 1);
}

// The first character (one UTF-8 sequence) of the text.
std::string_view FirstCharacter(std::string_view iText) {
    size_t length = iText.empty() ? 0 : 1;
    while (length < iText.size() && (static_cast<unsigned char>(iText[length]) & 0xC0) == 0x80)
        ++length;
    return iText.substr(0, length);
}

// An item that is not cueable and a name that matches no cue type both give the empty text.
std::string CuePosition(IPlaylistItem& iItem, const std::string& iName, const TFormatSettings& iSettings) {
    if (!iItem.IsCueable()) return {};
    const auto type = FindEnumByName<TCuePositionType>(iName);
    return type ? FloatToStr(iItem.GetCuePosition(*type), iSettings.DecimalSeparator) : std::string();
}

std::string FileField(IPlaylistItem& iItem, char iLetter, const std::string& iParameter) {
    TRef<IFilePlaylistItem> file = iItem.AsFile();
    if (!file) return {};
    // Of the file letters only this one uses the parameter, so it is answered before the file name
    // is read.
    if (iLetter == 'i') return file->GetFileTagData(iParameter);
    const std::string name = file->GetFilename();
    switch (iLetter) {
    case '1':
        return ExpandFileName(name);
    case '2':
        return std::string(FileNameOf(name));
    case '3':
        return ExtractFileNameNoExt(name);
    // Reached by '4' alone, since ItemField passes on no other letter.
    default:
        return std::string(FirstCharacter(FileNameOf(name)));
    }
}

// The letters that read the item, each only when there is one.
std::string ItemField(IPlaylistItem& iItem, char iLetter, TTimeValue iTimeValue,
                      const std::string& iParameter, const TFormatSettings& iSettings) {
    switch (iLetter) {
    case 'C':
        return iItem.GetComment();
    case 'U':
        return iItem.GetDatabaseID();
    case 'V':
        return iItem.GetExternalID();
    case 'a':
        return iItem.GetArtistsString();
    case 'b':
        return iItem.GetTitle();
    // A time value of 1.5 gives 15000000; the cast drops what is left after the point.
    case 'd':
        // Whole units of 100 ns.
        return std::to_string(static_cast<int64_t>(iTimeValue * 10'000'000.0));
    case 'e':
        return FloatToStr(iTimeValue, iSettings.DecimalSeparator);
    case 'c':
        return CuePosition(iItem, iParameter, iSettings);
    case 'E':
        return iItem.GetEndType();
    case 'I':
        return PlaylistItemTypeToStr(iItem.GetItemType());
    case 'J':
        return PlaylistItemTypeToDisplayName(iItem.GetItemType());
    case 'u':
        return iItem.GetAttributes()->GetValue(iParameter);
    case 'i':
    case '1':
    case '2':
    case '3':
    case '4':
        return FileField(iItem, iLetter, iParameter);
    default:
        return {};
    }
}

} // namespace

std::string ExpandVariable(IPlaylistItem* iItem, IInstanceData& iInstance, char iLetter,
                           const std::string& iExtra, TDateTime iDateTime, TTimeValue iTimeValue,
                           const std::string& iParameter, const TFormatSettings& iSettings) {
    switch (iLetter) {
    case 'Y':
        return fmt::format("{:04d}", DecodeDateTime(iDateTime).Year);
    case 'y':
        // 2005 gives "05".
        return TwoDigits(DecodeDateTime(iDateTime).Year % 100);
    case 'M':
        return TwoDigits(DecodeDateTime(iDateTime).Month);
    case 'D':
        return TwoDigits(DecodeDateTime(iDateTime).Day);
    case 'h':
        return TwoDigits(DecodeDateTime(iDateTime).Hour);
    case 'm':
        return TwoDigits(DecodeDateTime(iDateTime).Minute);
    case 's':
        return TwoDigits(DecodeDateTime(iDateTime).Second);
    case 'w':
        return std::to_string(ISOWeek(iDateTime));
    // The year the ISO week belongs to, which pairs with %w: 1 January 2021 lies in week 53 of
    // 2020, while %Y gives 2021.
    case 'W': {
        using namespace date_time_detail;
        return std::to_string(WeekDateOf(ToStamp(iDateTime).Days).Year);
    }
    case 'T':
        // Without a pattern: the short date and the long time.
        return FormatDateTime(iParameter.empty() ? "ddddd tt" : iParameter, iDateTime, iSettings);
    case 't':
        return "\t";
    case 'g':
        return iExtra;
    case 'R':
        return iInstance.GetRuntimeData(iParameter);
    // %d and %e show the caller's time value but still go through ItemField, so without an item
    // they are empty too.
    default:
        return iItem ? ItemField(*iItem, iLetter, iTimeValue, iParameter, iSettings) : std::string();
    }
}

std::string ExpandVariables(std::string_view iTemplate, IInstanceData& iInstance, IPlaylistItem* iItem,
                            TDateTime iDateTime, TTimeValue iTimeValue, const std::string& iExtra,
                            const TFormatSettings& iSettings) {
    std::string result;
    result.reserve(iTemplate.size());
    size_t rest = 0;
    // A percent sign taken as text leaves rest where it is, so it is copied later with its
    // surroundings: "5 % of %Y" first appends "5 % of ".
    for (size_t percent = iTemplate.find('%'); percent != std::string_view::npos;
         percent = iTemplate.find('%', percent + 1)) {
        // A "%" before a blank or at the very end is text.
        if (percent + 1 >= iTemplate.size() || IsBlank(iTemplate[percent + 1])) continue;
        result.append(iTemplate, rest, percent - rest);
        // A second percent sign counts as a letter, an unknown one, so "%%Y" gives "Y".
        const char letter = iTemplate[percent + 1];
        size_t next = percent + 2;
        // A letter beyond ASCII is one whole character; no such letter is known.
        if (static_cast<unsigned char>(letter) >= 0xC0)
            while (next < iTemplate.size() && (static_cast<unsigned char>(iTemplate[next]) & 0xC0) == 0x80)
                ++next;
        std::string parameter;
        if (next < iTemplate.size() && iTemplate[next] == '{') {
            // The parameter ends at the first "}"; without one the "{" is text.
            const size_t close = iTemplate.find('}', next + 1);
            // With no closing brace next stays on the "{": "%T{hh" expands %T without a parameter
            // and keeps "{hh".
            if (close != std::string_view::npos) {
                // For "%T{hh:nn}" next is 2 and close is 8, so five characters from index 3 are
                // taken.
                parameter = iTemplate.substr(next + 1, close - next - 1);
                next = close + 1;
            }
        }
        result +=
            ExpandVariable(iItem, iInstance, letter, iExtra, iDateTime, iTimeValue, parameter, iSettings);
        rest = next;
        // The loop searches from percent + 1, which is now next, so a percent sign inside the
        // parameter starts no placeholder.
        percent = next - 1;
    }
    // rest is at most the template's size, so a template that ends in a placeholder appends
    // nothing here.
    result.append(iTemplate, rest);
    return result;
}

} // namespace korvandi
