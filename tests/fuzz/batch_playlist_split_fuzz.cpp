// Feeds random item streams and split settings to the batch playlist import's
// split and checks what every rule must keep: each input item reaches exactly
// one output, in stream order, as a clone; the loaded playlists stay as they
// were; the output slots are whole hours after the first slot, rising; each
// output's base time is its slot; "Don't split" gives one output per input;
// the title rules begin every output after the first at a matching item.
//
// Bytes: the rule, the first hour, the duration (two bytes, seconds of a
// day), the split text's length and text; then items of four bytes each:
// title, minutes, timing (a set high bit closes the current input playlist)
// and fixed time (hour and a flag for a time off the hour).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../support/stub_file_item.h"
#include "core/base/date_time_format.h"
#include "core/base/errors.h"
#include "core/base/text.h"
#include "dbadmin/batch_playlist_split.h"
#include "fuzz_support.h"
#include "playlist/items/cueable_playlist_item.h"
#include "playlist/playlist.h"

using namespace korvandi;

namespace {

class TFuzzFileItem final : public korvandi::test::TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
const TClassInfo TFuzzFileItem::ClassInfo = PlaylistItemClassInfo<TFuzzFileItem>("TFuzzFileItem", "File", "File");

constexpr const char* kTitles[] = {"News", "news", "NEWS at noon", "The News", "song", "", "Jingle", "news "};
constexpr TTiming kTimings[] = {timNormal, timHard, timSoft, timBacktimed, timExcluded};

test::TFakeInstance& Instance() {
    return test::OneInstance([](test::TFakeInstance& iInstance) {
        iInstance.GetFactory()->RegisterClass(IPlaylistItem::IID, TFuzzFileItem::ClassInfo.GetFactoryClass(), 0);
    });
}

struct TReader {
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
    bool More() const { return Pos < Size; }
    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
};

struct TSeen {
    std::string Title;
    TTiming Timing;
    TDateTime FixTime;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    TReader in{iData, iSize};
    TSplitSettings settings;
    settings.Type = static_cast<TSplitType>(in.Byte() % kSplitTypeCount);
    settings.FirstSlot = *TryEncodeDateTime(2026, 12, 14) + (in.Byte() % 24) / 24.0;
    const int seconds = ((in.Byte() << 8) | in.Byte()) % 86400;
    settings.Duration = seconds / 86400.0;
    for (int length = in.Byte() % 8; length > 0; --length) settings.Text += static_cast<char>(in.Byte());

    test::TFakeInstance& instance = Instance();
    std::vector<TRef<IPlaylist>> inputs{CreateObject<TPlaylist>(TRef<IInstanceData>(&instance))};
    std::vector<TSeen> stream;
    while (in.More()) {
        const uint8_t title = in.Byte(), minutes = in.Byte(), timing = in.Byte(), fixed = in.Byte();
        const TRef<TFuzzFileItem> item = CreateObject<TFuzzFileItem>(TRef<IInstanceData>(&instance));
        item->SetTitle(kTitles[title % std::size(kTitles)]);
        item->SetDuration(minutes % 90 * 60.0);
        item->SetTiming(kTimings[(timing & 0x7F) % std::size(kTimings)]);
        item->SetFixTime(((fixed % 24) * 60 + (fixed & 0x80 ? 30 : 0)) / 1440.0);
        inputs.back()->Add(TRef<IInterface>(static_cast<IPlaylistItem*>(item.Get())));
        stream.push_back({item->GetTitle(), item->GetTiming(), item->GetFixTime()});
        if (timing & 0x80) inputs.push_back(CreateObject<TPlaylist>(TRef<IInstanceData>(&instance)));
    }

    std::vector<TOutputPlaylistInfo> outputs;
    try {
        outputs = SplitPlaylists(instance, inputs, settings);
    } catch (const EMessage&) {
        const bool titleRule = settings.Type == TSplitType::stTitle || settings.Type == TSplitType::stExactTitle;
        if (!titleRule || !settings.Text.empty()) test::Fail("refused settings", settings.Text);
        return 0;
    }

    // The loaded playlists are untouched.
    size_t index = 0;
    for (const TRef<IPlaylist>& input : inputs)
        for (int i = 0; i < input->GetCount(); ++i, ++index) {
            const TRef<IPlaylistItem> item = input->GetItem(i);
            if (item->GetTiming() != stream[index].Timing || item->GetFixTime() != stream[index].FixTime)
                test::Fail("an input item changed", stream[index].Title);
        }

    if (settings.Type == TSplitType::stNone && outputs.size() != inputs.size())
        test::Fail("unsplit output count", std::to_string(outputs.size()));
    index = 0;
    double lastHour = -1;
    for (size_t o = 0; o < outputs.size(); ++o) {
        const TOutputPlaylistInfo& output = outputs[o];
        const double hours = (output.Slot - settings.FirstSlot) * 24;
        if (std::abs(hours - std::round(hours)) > 1e-6 || std::round(hours) <= lastHour)
            test::Fail("slot not a later whole hour", DateTimeToISOStr(output.Slot));
        lastHour = std::round(hours);
        if (output.Playlist->GetBaseTime() != output.Slot) test::Fail("base time", DateTimeToISOStr(output.Slot));
        for (int i = 0; i < output.Playlist->GetCount(); ++i, ++index) {
            const TRef<IPlaylistItem> item = output.Playlist->GetItem(i);
            if (index >= stream.size() || item->GetTitle() != stream[index].Title)
                test::Fail("item lost, doubled or moved", item->GetTitle());
            if (o > 0 && i == 0 && settings.Type == TSplitType::stTitle &&
                LowerCase(item->GetTitle()).find(LowerCase(settings.Text)) == std::string::npos)
                test::Fail("title split without a match", item->GetTitle());
            if (o > 0 && i == 0 && settings.Type == TSplitType::stExactTitle && item->GetTitle() != settings.Text)
                test::Fail("exact title split without a match", item->GetTitle());
            for (const TRef<IPlaylist>& input : inputs)
                if (input->IndexOf(TRef<IInterface>(item)) >= 0) test::Fail("an input item was moved", item->GetTitle());
        }
    }
    if (index != stream.size()) test::Fail("items lost", std::to_string(stream.size() - index));
    return 0;
}
