#pragma once

// A file item over a WAVE file whose every sample holds one value: a signal a
// test can find again in a mix.

#include <filesystem>
#include <string>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "core/object/class_info.h"
#include "playlist/items/file_playlist_item.h"

namespace korvandi::test {

// A float WAVE file iPath of iSeconds in iFormat, every sample iValue, written
// once: items naming the same path share it. The item is titled iTitle.
inline TRef<IPlaylistItem> ConstantWaveItem(const TRef<IInstanceData>& iInstance, const std::string& iPath,
                                            const std::string& iTitle, TTimeValue iSeconds, float iValue,
                                            const TAudioFormat& iFormat) {
    if (!std::filesystem::exists(iPath)) {
        const auto frames = static_cast<TFrames>(iSeconds * iFormat.SampleRate);
        TWaveWriter writer(iPath, iFormat, TWaveSampleFormat::Float32);
        std::vector<float> samples(static_cast<size_t>(frames) * iFormat.Channels, iValue);
        writer.Write(samples.data(), static_cast<int>(frames));
        writer.Close();
    }
    TRef<TFilePlaylistItem> item = CreateObject<TFilePlaylistItem>(iInstance);
    item->SetFilename(iPath);
    item->SetTitle(iTitle);
    item->SetDuration(iSeconds);
    return TRef<IPlaylistItem>(item);
}

} // namespace korvandi::test
