/*
 * Holds what handlers of audio file types share: cleaning of tag text, ReplayGain evaluation, and
 * a base class that links a handler to its item. A handler is bound with SetItem before it works,
 * then reaches the item through Item and the import settings through ImportOptions. The base
 * operations raise an error, so a derived handler overrides those it supports.
 */
#include "playlist/formats/file_type_handler.h"

#include <cmath>
#include <optional>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/text.h"
#include "core/base/value_conversions.h"
#include "core/object/factory.h"

namespace korvandi {

namespace {

bool IsTagWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// A ReplayGain value: the number before an optional "dB", either decimal separator.
bool ParseReplayGainValue(const std::string& iValue, double& oValue) {
    // Exec leaves its match in the expression for Match to read, so threads must not share one.
    // For "-6.50 dB" group 1 is "-6.50"; a text without a digit goes to the conversion whole and
    // fails there.
    thread_local TKorvandiRegExpr expression("(.*\\d)(\\s*dB)?");
    const std::string text = expression.Exec(iValue) ? expression.Match(1) : iValue;
    try {
        oValue = StrToFloatAnySeparator(text);
    } catch (const EConvertError&) {
        return false;
    }
    return std::isfinite(oValue);
}

} // namespace

std::string CleanTagText(TFileImportOptions iOptions, std::string_view iText) {
    if (!iOptions.Contains(fioStripWhitespace)) return std::string(iText);
    // All trailing white space goes, not just the last character: a tag padded
    // with blanks would otherwise keep all but one of them.
    size_t start = 0;
    size_t end = iText.size();
    while (start < end && IsTagWhiteSpace(iText[start]))
        ++start;
    // For a text of blanks alone, start has already reached end, so this loop does not run and the
    // result is empty.
    while (end > start && IsTagWhiteSpace(iText[end - 1]))
        --end;
    return std::string(iText.substr(start, end - start));
}

void ReadReplayGain(IPlaylistItem& iItem, TFileImportOptions iOptions, const TTagPairs& iPairs) {
    std::optional<double> trackGain, albumGain, trackPeak;
    for (const auto& [name, value] : iPairs) {
        std::optional<double>* target = nullptr;
        if (SameText(name, kReplayGainTrackGain))
            target = &trackGain;
        else if (SameText(name, kReplayGainAlbumGain))
            target = &albumGain;
        else if (SameText(name, kReplayGainTrackPeak))
            target = &trackPeak;
        if (!target) continue;
        double number;
        // An unreadable value clears an earlier one of the same name, so the last pair decides
        // even then.
        if (ParseReplayGainValue(value, number))
            *target = number;
        else
            target->reset();
    }
    // A peak of 0 or below is no peak: the limit would be infinite or undefined.
    if (trackPeak && *trackPeak <= 0) trackPeak.reset();

    // There is no fallback: with the album option set, a file that has just a track gain keeps its
    // amplification.
    const std::optional<double>& gain = iOptions.Contains(fioReplayGainAlbum) ? albumGain : trackGain;
    if (!gain) return;
    float result = static_cast<float>(*gain);
    if (iOptions.Contains(fioReplayGainPreventClipping) && trackPeak) {
        // The largest gain in dB that keeps the peak within full scale: a peak of 0.5 gives 6.02,
        // so a gain of 8 becomes 6.02; a peak of 1.25 gives -1.94.
        const float limit = static_cast<float>(20 * std::log10(1 / *trackPeak));
        result = std::min(result, limit);
    }
    iItem.SetAmplification(result);
}

const TClassInfo TBaseFileTypeHandler::ClassInfo =
    TClassInfo::Of<TBaseFileTypeHandler>("TBaseFileTypeHandler");

void TBaseFileTypeHandler::SetItem(const TRef<IFilePlaylistItem>& iItem) {
    // Release here pairs with acquire in Item, so a thread that sees the pointer also sees what
    // was written before the binding.
    fItem.store(iItem.Get(), std::memory_order_release);
}

void TBaseFileTypeHandler::ReadDuration() {
    throw Exception(kReadDurationNotSupported);
}
bool TBaseFileTypeHandler::ReadTags() {
    throw Exception(kReadTagsNotSupported);
}
void TBaseFileTypeHandler::WriteTags() {
    throw Exception(kWriteTagsNotSupported);
}
void TBaseFileTypeHandler::ReadNativeTags() {
    throw Exception(kReadNativeTagsNotSupported);
}
std::string TBaseFileTypeHandler::GetTagData(const std::string& iTag) {
    throw Exception(kGetTagDataNotSupported);
}

TRef<IFilePlaylistItem> TBaseFileTypeHandler::Item() {
    IFilePlaylistItem* item = fItem.load(std::memory_order_acquire);
    if (!item) throw Exception(kFileTypeHandlerNoItem);
    return TRef<IFilePlaylistItem>(item);
}

TFileImportOptions TBaseFileTypeHandler::ImportOptions() {
    IFactory* factory = GetInstance() ? GetInstance()->GetFactory() : nullptr;
    // Without an instance or a factory the default options apply.
    return factory ? factory->GetFileImportOptions() : kDefaultFileImportOptions;
}

} // namespace korvandi
