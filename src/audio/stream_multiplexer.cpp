/*
 * Plays several playlist items as one stream: items of the wanted regions become channels of one
 * mixer, placed on a common container time by their offsets. Create opens the sources, Recalculate
 * finds the start and end of the whole, and Seek lays the channels out anew, together with a
 * silent channel that marks the end. Syncs arrive on the relay thread and are merely posted as
 * messages; HandleMessage turns them into item start, item stop and end notices. Seek raises a
 * layout number that each sync carries, so notices from an earlier layout are dropped.
 */
#include "audio/stream_multiplexer.h"

#include <fmt/printf.h>

#include <algorithm>

#include "audio/bass_audio.h"
#include "audio/silence_stream.h"
#include "audio/sound/channel.h"
#include "audio/sound/decoder.h"
#include "audio/sound/decoder_source.h"
#include "audio/sound/decoding_stream.h"
#include "audio/sound/memory_source.h"
#include "audio/sound/mixer.h"
#include "audio/sound/sound_error.h"
#include "audio/stream_byte_reader.h"
#include "core/base/guid.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/instance/file_manager.h"
#include "core/instance/placeholders.h"
#include "core/object/base_list.h"
#include "core/object/message_dispatcher.h"
#include "playlist/items/envelope.h"

namespace korvandi {

const TClassInfo TBassStreamMultiplexer::ClassInfo =
    TClassInfo::Of<TBassStreamMultiplexer>("TBassStreamMultiplexer").Queue(TQueueKind::qkDefault);

namespace {

constexpr const char* kAddChannelError = "BASS_Mixer_StreamAddChannelEx: %s";

// A cue-out counts only when it lies after the cue-in: with CueIn 2 and Duration 180, CueOut 30
// gives 30 and CueOut 0 gives 180.
TTimeValue EndPositionOf(const TMultiplexerItemInfo& iInfo) {
    return iInfo.CueOut > iInfo.CueIn ? iInfo.CueOut : iInfo.Duration;
}

// Duration must be set before this runs, because the end position may fall back to it.
void ReadCuePoints(TMultiplexerItemInfo& ioInfo) {
    ioInfo.CueIn = ioInfo.Item->GetCuePosition(ptCueIn);
    ioInfo.FadeOut = ioInfo.Item->GetCuePosition(ptFadeOut);
    ioInfo.CueOut = ioInfo.Item->GetCuePosition(ptCueOut);
    ioInfo.EndPosition = EndPositionOf(ioInfo);
}

} // namespace

// Takes a snapshot under one read lock, so offsets and regions belong to the same state of the
// list. An item without metadata gets offset 0 and region 0; a null list gives no entries, which
// Open refuses.
TMultiEntries ReadMultiEntries(const TRef<IMultiPlaylist>& iItems) {
    TMultiEntries entries;
    if (!iItems) return entries;
    TReadBracket lock(*iItems);
    const int count = iItems->GetCount();
    entries.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        TRef<IMultiPlaylistItemMetadata> metadata = iItems->GetMetadata(i);
        entries.push_back({iItems->GetItem(i), metadata ? metadata->GetOffset() : 0.0,
                           metadata ? metadata->GetRegion() : TRegion(0)});
    }
    return entries;
}

TBassStreamMultiplexer::TBassStreamMultiplexer(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {
    SetChangeMessageType({});
}

TRef<TBassStreamMultiplexer>
TBassStreamMultiplexer::Create(const TRef<IInstanceData>& iInstance, std::shared_ptr<TMixer> iMixer,
                               const TMultiEntries& iItems, const TRegions& iRegions, bool iRegionRouting,
                               bool iFailsafe, TRef<IMutex> iLock, bool iDecodeOnRender) {
    TRef<TBassStreamMultiplexer> result = iLock
                                              ? CreateObjectWithLock<TBassStreamMultiplexer>(iInstance, iLock)
                                              : CreateObject<TBassStreamMultiplexer>(iInstance);
    result->fTargetMixer = std::move(iMixer);
    // Decoders are opened at the mixer's rate, and conversions between seconds and frames use it
    // too, so positions need no resampling factor.
    result->fMixerChannels = result->fTargetMixer->Format().Channels;
    result->fSampleRate = result->fTargetMixer->Format().SampleRate;
    result->fRegions = iRegions;
    result->fRegionRouting = iRegionRouting;
    // When an item fails, the ones before it may already have channels in the mixer. Close takes
    // them out before the exception goes on.
    try {
        result->Open(iItems, iFailsafe, iDecodeOnRender);
    } catch (...) {
        result->Close();
        throw;
    }
    return result;
}

void TBassStreamMultiplexer::Open(const TMultiEntries& iItems, bool iFailsafe, bool iDecodeOnRender) {
    if (iItems.empty()) throw Exception(kPlaylistMustNotBeEmpty);
    TUpdateBracket bracket(*this);
    fItems.reserve(iItems.size());
    // Kept parallel to fItems. A slot stays null for an item that is not opened or whose source is
    // not a TDecodingStream.
    fDecoders.resize(iItems.size());
    for (const TMultiEntry& entry : iItems) {
        TMultiplexerItemInfo info;
        info.Item = entry.Item;
        info.Offset = entry.Offset;
        info.Region = entry.Region;
        const int index = static_cast<int>(fItems.size());
        // An item of another region gets no channel but keeps its place in the list, so indexes
        // still match the entries and its times still count towards the start and end of the
        // whole.
        if (!fRegions.contains(entry.Region)) {
            info.Duration = entry.Item->GetDuration();
            fItems.push_back(std::move(info));
            continue;
        }
        try {
            std::shared_ptr<ISampleSource> source = OpenItem(info, iFailsafe, iDecodeOnRender);
            if (auto decoding = std::dynamic_pointer_cast<TDecodingStream>(source))
                fDecoders[index] = decoding;
            info.Channels = source->Format().Channels;
            // The source is already at the mixer's rate: 441000 frames at 44100 Hz are 10 seconds.
            // A source that cannot tell its length leaves the item's own duration in force.
            const TFrames length = source->Length();
            info.Duration =
                length == kNoFrame ? entry.Item->GetDuration() : FramesToSeconds(length, fSampleRate);
            // Stored in the item as well, since SetupEnvelope reads the duration from there.
            entry.Item->SetDuration(info.Duration);
            try {
                info.Channel = fTargetMixer->AddChannel(std::move(source));
            } catch (const ESoundError& e) {
                throw EBassAudio(fmt::sprintf(kAddChannelError, BassErrorText(e, secFormat)),
                                 BassErrorCode(e, secFormat));
            }
        } catch (const std::exception& e) {
            // Whatever went wrong with the item, the caller gets one exception type that names the
            // item and the cause.
            throw Exception(fmt::sprintf(Translate(kCannotHandleItem), entry.Item->GetSummary(), e.what()));
        }
        fItems.push_back(std::move(info));
    }
    try {
        // The end has a channel of its own because the last item to finish may have none, being in
        // another region, or may stop early at its fade end.
        fEnd = fTargetMixer->AddChannel(std::make_shared<TSilentSource>(fTargetMixer->Format()));
    } catch (const ESoundError& e) {
        throw EBassAudio(fmt::sprintf(kAddChannelError, e.what()));
    }
    // The order matters: Recalculate needs the durations found above, and Seek needs the fMinCueIn
    // it computes. Starting there skips a leading gap: items that begin at 5 and 8 seconds play at
    // once and after 3 seconds.
    Recalculate(iItems);
    Seek(fMinCueIn);
}

// Picks the way to the item's samples: a file through the file manager if there is one, else
// directly by name, and silence for a silence item or, when failsafe, for a file that fails to
// open. The lambdas build on each other: openSilence uses openStream, which uses open.
std::shared_ptr<ISampleSource> TBassStreamMultiplexer::OpenItem(TMultiplexerItemInfo& ioInfo, bool iFailsafe,
                                                                bool iDecodeOnRender) {
    const TRef<IPlaylistItem>& item = ioInfo.Item;
    // iOpen may be called twice, so it has to be repeatable and start from the beginning each
    // time.
    auto open = [&](const std::function<std::unique_ptr<TDecoder>(TDecoderOptions)>& iOpen) {
        // Mono and stereo keep their channels (routing treats them apart); more go down to stereo.
        std::unique_ptr<TDecoder> decoder = iOpen({fSampleRate, 0});
        if (decoder->Format().Channels > 2) decoder = iOpen({fSampleRate, 2});
        // Prebuffer can wait only for the TDecodingStream kind; Open finds those by their type.
        if (iDecodeOnRender)
            return std::shared_ptr<ISampleSource>(std::make_shared<TDecoderSource>(std::move(decoder)));
        return std::shared_ptr<ISampleSource>(std::make_shared<TDecodingStream>(std::move(decoder)));
    };
    auto openStream = [&](const TRef<IKorvandiStream>& iStream) {
        // Kept in the item until Close. Replacement silence overwrites the stream of a file that
        // could not be decoded.
        ioInfo.Stream = iStream;
        return open([&](TDecoderOptions iOptions) {
            // A second opening (down to stereo) reads the stream from its start again.
            iStream->Lock();
            iStream->Seek(0, soBeginning);
            iStream->Unlock();
            return TDecoder::OpenReader(std::make_shared<TStreamByteReader>(iStream), item->GetSummary(),
                                        iOptions);
        });
    };
    auto openSilence = [&] {
        try {
            // The silence is as long as the item says it is, so a replaced file leaves the timing
            // of the others alone.
            return openStream(TSilenceStream::Create(GetInstance(), item->GetDuration()));
        } catch (const std::exception& e) {
            throw EBassAudio(fmt::sprintf(kStreamCreateFileError, BassOpenErrorText(e, secFileOpen)),
                             BassErrorCode(e, secFileOpen));
        }
    };

    if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(item)) {
        std::string name = file->GetFilename();
        if (item->GetOptions().Contains(pioExpandVariables))
            name = ExpandVariables(name, *GetInstance(), item.Get(), GetInstance()->FakeNow(), 0, {});
        // Covers both steps, getting the stream and decoding it, so a file that exists but cannot
        // be decoded is also replaced by silence when failsafe.
        try {
            TRef<IFileManager> files = GetInstance()->GetFileManager();
            if (files) return openStream(files->AutoCreateFileStream(name));
            return open([&](TDecoderOptions iOptions) { return TDecoder::OpenFile(name, iOptions); });
        } catch (const std::exception& e) {
            if (!iFailsafe)
                throw EBassAudio(fmt::sprintf(kStreamCreateFileError, BassOpenErrorText(e, secFileOpen)),
                                 BassErrorCode(e, secFileOpen));
            SystemLog(lcWarning, fmt::sprintf(Translate(kErrorOpeningItem), item->GetSummary(),
                                              BassOpenErrorText(e, secFileOpen)));
            return openSilence();
        }
    }
    if (Supports<ISilencePlaylistItem>(item)) return openSilence();
    throw Exception(Translate(kCannotMixItemType));
}

// Refreshes offsets and cue points and from them the range of the whole. The channels keep their
// present layout until the next Seek.
void TBassStreamMultiplexer::Recalculate(const TMultiEntries& iItems) {
    TUpdateBracket bracket(*this);
    // -1 stands for no item seen yet.
    fMinCueIn = -1;
    fEndTime = 0;
    for (TMultiplexerItemInfo& info : fItems) {
        // Matched by object, not by index; an item without an entry keeps its offset.
        for (const TMultiEntry& entry : iItems)
            if (entry.Item.Get() == info.Item.Get()) {
                info.Offset = entry.Offset;
                break;
            }
        ReadCuePoints(info);
        // With Offset 10, CueIn 2 and EndPosition 32 the item fills container time 12 to 42.
        const TTimeValue start = info.Offset + info.CueIn;
        if (fMinCueIn == -1 || fMinCueIn > start) fMinCueIn = start;
        fEndTime = std::max(fEndTime, info.Offset + info.EndPosition);
    }
}

void TBassStreamMultiplexer::Seek(TTimeValue iStartPosition) {
    TUpdateBracket bracket(*this);
    fStartPosition = iStartPosition;
    fEndSent = false;
    // Raised before new syncs are set, so messages of the old layout still waiting in the queue no
    // longer match.
    ++fLayout;
    // All channels stop before the first is placed again, so old and new layout do not sound
    // together.
    for (TMultiplexerItemInfo& info : fItems)
        if (info.Channel) info.Channel->Stop();
    for (int i = 0; i < static_cast<int>(fItems.size()); ++i)
        AddChannel(i);
    PlaceEnd();
    // Resume after a seek therefore restarts nothing by itself; starts come from the new syncs.
    fPaused = false;
}

void TBassStreamMultiplexer::PlaceEnd() {
    if (!fEnd) return;
    fEnd->Stop();
    if (fEndSync) fEnd->RemoveSync(fEndSync);
    fEndSync = 0;
    // Its position is container time; the stream ends where it does.
    const TFrames start = SecondsToFrames(fStartPosition, fSampleRate);
    // A seek to 5 with fEndTime 42 at 48000 Hz runs the silence from frame 240000 to 2016000, that
    // is 37 seconds.
    const TFrames end = SecondsToFrames(fEndTime, fSampleRate);
    // From the end onwards there is nothing to play: the channel stays stopped and without a sync.
    if (end <= start) return;
    fEnd->SetPosition(start);
    fEnd->SetEndAt(end);
    // Captured as a copy, since fLayout itself moves on with the next Seek.
    const uint64_t layout = fLayout;
    fEndSync = fEnd->SetSync(TSyncKind::End, 0, [this, layout](const TSyncEvent& e) {
        Post(kMsgMultiplexerEOF, -1, e.Position, layout);
    });
    fEnd->Play();
}

void TBassStreamMultiplexer::RemoveSyncs(TMultiplexerItemInfo& ioInfo) {
    if (!ioInfo.Channel) return;
    if (ioInfo.StartSync) ioInfo.Channel->RemoveSync(ioInfo.StartSync);
    if (ioInfo.StopSync) ioInfo.Channel->RemoveSync(ioInfo.StopSync);
    // Zero means no sync, so a repeated call does nothing.
    ioInfo.StartSync = ioInfo.StopSync = 0;
}

// Places one item relative to fStartPosition. For an item filling container time 12 to 42 (Offset
// 10, CueIn 2, EndPosition 32), a seek to 5 plays it from 2 after a delay of 7 seconds, a seek to
// 20 plays it from 10 at once, and a seek to 42 leaves it out.
void TBassStreamMultiplexer::AddChannel(int iIndex) {
    TMultiplexerItemInfo& info = fItems[static_cast<size_t>(iIndex)];
    if (!info.Channel) return;
    RemoveSyncs(info);
    TTimeValue from;
    TFrames delay = 0;
    if (info.Offset + info.CueIn > fStartPosition) {
        from = info.CueIn;
        delay = SecondsToFrames(info.Offset + info.CueIn - fStartPosition, fSampleRate);
    } else if (info.Offset + info.EndPosition > fStartPosition) {
        from = fStartPosition - info.Offset;
    } else {
        return; // over before the seek point
    }
    // The fade ends the sub-item where it comes before the cue-out.
    TTimeValue end = info.EndPosition;
    // A fade end at or before the starting point is ignored, since ending there would leave
    // nothing to play.
    const TTimeValue fadeEnd = info.Item->GetFadeEnd();
    if (fadeEnd > from && fadeEnd < end) end = fadeEnd;

    TChannel& channel = *info.Channel;
    channel.SetPosition(SecondsToFrames(from, fSampleRate));
    channel.SetEndAt(SecondsToFrames(end, fSampleRate));
    // Gains and routing are set before Play, so they apply from the first frame.
    SetupEnvelope(iIndex);
    SetupMatrix(iIndex);
    // The channel's position travels along, so the played time is exact;
    // the layout's number lets the handler drop what an older layout sent.
    const uint64_t layout = fLayout;
    // The sync sits on the starting frame itself, so the start is reported when the item is
    // reached, not when it is laid out.
    info.StartSync = channel.SetSync(TSyncKind::Position, SecondsToFrames(from, fSampleRate),
                                     [this, iIndex, layout](const TSyncEvent& e) {
                                         Post(kMsgMultiplexerStartSync, iIndex, e.Position, layout);
                                     });
    info.StopSync = channel.SetSync(TSyncKind::End, 0, [this, iIndex, layout](const TSyncEvent& e) {
        Post(kMsgMultiplexerStopSync, iIndex, e.Position, layout);
    });
    channel.Play(delay);
}

// Merges the item's volume envelope with its fade-out and hands the result to the channel,
// converted from seconds and dB to frames and linear gains.
void TBassStreamMultiplexer::SetupEnvelope(int iIndex) {
    TMultiplexerItemInfo& info = fItems[static_cast<size_t>(iIndex)];
    const TRef<IPlaylistItem>& item = info.Item;
    TTimeValueArray positions;
    TSingleArray values;
    TTimeValue duration;
    {
        TReadBracket lock(*item);
        duration = item->GetDuration();
        TRef<IEnvelope> fade = CreateObject<TEnvelope>(GetInstance());
        const TTimeValue fadeOut = item->GetCuePosition(ptFadeOut);
        // A fade-out at 170 that ends at 175 in a file of 180 seconds gives 0 dB at 170 and -999
        // dB, practically silence, at 175 and 180. The last point keeps the level down to the
        // file's end.
        if (fadeOut > 0) {
            fade->AddPoint(fadeOut, 0, {});
            fade->AddPoint(item->GetFadeEnd(), -999, {});
            fade->AddPoint(duration, -999, {});
        }
        TRef<IEnvelope> own = item->GetVolumeEnvelope();
        TRef<IEnvelope> merged = own ? own->Merge(fade, duration) : fade;
        merged->GetSortedPoints(positions, values);
    }
    if (positions.empty()) {
        // Set even when empty, so that no envelope of an earlier layout remains.
        info.Channel->SetEnvelope({});
        return;
    }
    // Full level before the first point and at the end of the file, unless a point sits there.
    std::vector<TEnvelopeGain> nodes{{0, 1.0f}};
    for (size_t k = 0; k < positions.size(); ++k)
        nodes.push_back({SecondsToFrames(positions[k], fSampleRate), DBToLinear(values[k])});
    nodes.push_back({SecondsToFrames(duration, fSampleRate), 1.0f});
    // nodes holds the leading full-level node at 0, the points at 1 to n and the closing node at n
    // + 1. Each outer node is left out when a point has the same frame: for points at 170, 175 and
    // 180 of 180 seconds the closing node goes, or the level would jump back to full at the end.
    const size_t n = positions.size();
    const size_t first = nodes[1].Frame == 0 ? 1 : 0;
    const size_t last = nodes[n].Frame == nodes[n + 1].Frame ? n : n + 1;
    info.Channel->SetEnvelope(
        std::vector<TEnvelopeGain>(nodes.begin() + static_cast<std::ptrdiff_t>(first),
                                   nodes.begin() + static_cast<std::ptrdiff_t>(last) + 1));
}

// Sends the item to the output pair of its region, 2 * region and the channel after it. Region 0,
// or routing turned off, sets no matrix.
void TBassStreamMultiplexer::SetupMatrix(int iIndex) {
    TMultiplexerItemInfo& info = fItems[static_cast<size_t>(iIndex)];
    if (!fRegionRouting || info.Region == 0) return;
    // One row per output channel, one column per input channel.
    std::vector<float> matrix(static_cast<size_t>(fMixerChannels) * info.Channels, 0.0f);
    const int left = 2 * info.Region, right = left + 1;
    // Entries lie row by row, at output * inputs + input. Region 1 with a stereo item sets entries
    // 2 * 2 + 0 = 4 and 3 * 2 + 1 = 7; a mono item sets 2 and 3 and so feeds both sides. A region
    // without an output pair, such as 3 on six channels, keeps the matrix at zero and is silent.
    if (info.Region < fMixerChannels / 2) {
        if (info.Channels == 2) {
            matrix[static_cast<size_t>(left * info.Channels + 0)] = 1.0f;
            matrix[static_cast<size_t>(right * info.Channels + 1)] = 1.0f;
        } else if (info.Channels == 1) {
            matrix[static_cast<size_t>(left)] = 1.0f;
            matrix[static_cast<size_t>(right)] = 1.0f;
        }
    }
    try {
        info.Channel->SetMatrix(std::move(matrix));
    } catch (const ESoundError& e) {
        throw BassError(e, secIllegalParam);
    }
}

// The values travel in the order HandleMessage reads them: index, position, layout. Without a
// dispatcher the notice is dropped.
void TBassStreamMultiplexer::Post(const char* iType, int iIndex, int64_t iPosition, uint64_t iLayout) {
    // On the relay thread: only post. Close removes the syncs before the
    // multiplexer goes, so a sync never outlives it.
    if (IMessageDispatcher* dispatcher = GetInstance()->GetMessageDispatcher())
        dispatcher->PostMessage(GetMessageHandle(),
                                TBaseMessage::CreateWithData(
                                    iType, {TVariant(iIndex), TVariant(iPosition), TVariant(iLayout)}, 0));
}

void TBassStreamMultiplexer::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    // Removing a sync does not recall messages already posted, so some may arrive after Close.
    if (fClosed) return;
    const std::string type = iMessage->GetMessageType();
    if (iMessage->GetDataCount() < 3) return;
    const int64_t index = iMessage->GetData(0).AsInteger();
    const int64_t position = iMessage->GetData(1).AsInteger();
    // A sync of a layout that a seek or a stop has replaced meanwhile.
    if (static_cast<uint64_t>(iMessage->GetData(2).AsInteger()) != fLayout) return;
    // Handled before the index check, because the end belongs to no item and carries index -1.
    if (type == kMsgMultiplexerEOF) {
        if (!fEndSent) {
            // Observers hear of the end once per layout; Seek clears the flag.
            fEndSent = true;
            SendToObservers(TBaseMessage::Create(kMsgStreamMultiplexerEOF, GetObjectID()));
        }
        return;
    }
    if (index < 0 || index >= static_cast<int64_t>(fItems.size())) return;
    if (type == kMsgMultiplexerStartSync)
        NotifyItemStart(static_cast<int>(index), position);
    else if (type == kMsgMultiplexerStopSync)
        NotifyItemStop(static_cast<int>(index), position);
}

// The Started flag pairs the notices: a second start without a stop between is ignored, as is a
// stop without a start. Each start gets a fresh LogID, which the matching stop passes on.
void TBassStreamMultiplexer::NotifyItemStart(int iIndex, int64_t iPosition) {
    TMultiplexerItemInfo& info = fItems[static_cast<size_t>(iIndex)];
    if (info.Started) return;
    info.Started = true;
    info.LogID = CreateGUIDString();
    // A negative position means that the caller has none, so the channel is asked; without a
    // channel it is 0.
    info.StartFramePosition = iPosition >= 0 ? iPosition : info.Channel ? info.Channel->Position() : 0;
    if (fOnItemStart) fOnItemStart(*this, info.Item, info.LogID, info.Region);
}

void TBassStreamMultiplexer::NotifyItemStop(int iIndex, int64_t iPosition) {
    TMultiplexerItemInfo& info = fItems[static_cast<size_t>(iIndex)];
    if (!info.Started) return;
    info.Started = false;
    const TFrames position = iPosition >= 0 ? iPosition : info.Channel ? info.Channel->Position() : 0;
    // Start frame 96000 and stop frame 336000 at 48000 Hz make 240000 frames, 5 seconds. A
    // position behind the start counts as 0.
    const TFrames played = info.Channel ? std::max<TFrames>(position - info.StartFramePosition, 0) : 0;
    if (fOnItemStop)
        fOnItemStop(*this, info.Item, FramesToSeconds(played, fSampleRate), info.LogID, info.Region);
}

// Ends the items' play reports; the channels themselves are not touched here.
void TBassStreamMultiplexer::Pause() {
    TUpdateBracket bracket(*this);
    for (int i = 0; i < static_cast<int>(fItems.size()); ++i) {
        // Saved first, because NotifyItemStop clears Started.
        fItems[static_cast<size_t>(i)].WasStarted = fItems[static_cast<size_t>(i)].Started;
        NotifyItemStop(i);
    }
    fPaused = true;
}

void TBassStreamMultiplexer::Resume() {
    TUpdateBracket bracket(*this);
    if (fPaused)
        for (int i = 0; i < static_cast<int>(fItems.size()); ++i)
            if (fItems[static_cast<size_t>(i)].WasStarted) NotifyItemStart(i);
    fPaused = false;
}

// Waits until the decoders are ready. The list is copied under the lock and waited on without it,
// so others can use the object meanwhile, and the copied references keep the decoders alive if
// Close runs.
void TBassStreamMultiplexer::Prebuffer() {
    std::vector<std::shared_ptr<TDecodingStream>> decoders;
    {
        TReadLock lock(*fLock);
        decoders = fDecoders;
    }
    // The seeks of the layout wait in the mixer's queue while it is not played.
    fTargetMixer->ApplyCommands();
    for (const auto& decoder : decoders)
        if (decoder) decoder->WaitReady();
}

int TBassStreamMultiplexer::GetItemCount() {
    TReadLock lock(*fLock);
    return static_cast<int>(fItems.size());
}

TMultiplexerItemInfo TBassStreamMultiplexer::GetItemInfo(int iIndex) {
    TReadLock lock(*fLock);
    if (iIndex < 0 || iIndex >= static_cast<int>(fItems.size()))
        throw Exception(fmt::sprintf("List index out of bounds (%d)", iIndex));
    // Returns a copy, so the caller needs no lock to read it; its references keep the channel and
    // stream alive as long as it exists.
    return fItems[static_cast<size_t>(iIndex)];
}

void TBassStreamMultiplexer::SetOnItemStart(TItemStartEvent iValue) {
    TUpdateBracket bracket(*this);
    fOnItemStart = std::move(iValue);
}

void TBassStreamMultiplexer::SetOnItemStop(TItemStopEvent iValue) {
    TUpdateBracket bracket(*this);
    fOnItemStop = std::move(iValue);
}

void TBassStreamMultiplexer::Close() {
    TUpdateBracket bracket(*this);
    if (fClosed) return;
    // Stops are reported first, while the channels can still tell their positions and the
    // callbacks are still set.
    for (int i = 0; i < static_cast<int>(fItems.size()); ++i)
        NotifyItemStop(i);
    fClosed = true;
    if (fEnd && fEndSync) fEnd->RemoveSync(fEndSync);
    fEndSync = 0;
    fEnd.reset();
    for (TMultiplexerItemInfo& info : fItems) {
        // Done while the channel still exists, as RemoveSyncs needs it.
        RemoveSyncs(info);
        // Leaves the mixer at once; its syncs are forgotten with it.
        info.Channel.reset();
        info.Stream.Reset();
    }
    // This list shares ownership of the decoding streams, so they could not go while it held them.
    fDecoders.clear();
    fOnItemStart = nullptr;
    fOnItemStop = nullptr;
}

void TBassStreamMultiplexer::BeforeDestruction() {
    MarkDestroying();
    // The syncs captured a plain this pointer, so they have to be gone while the object is still
    // whole.
    Close();
    TUpdateObject::BeforeDestruction();
}

} // namespace korvandi
