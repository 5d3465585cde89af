/*
 * Carries the encoder's mix to each connection's sink and keeps the connections in the list on the
 * same mix. Given a mixer, a connection builds a chain of tap, region matrix, plug-in insert and
 * stereo downmix; its pull loop then drains the tap through that chain and writes the blocks to
 * the sink. The object's bracket covers the settings and the building of the chain, while
 * fPullMutex covers the pointers the loop reads, so the loop needs no object lock. The list wakes
 * the loops and looks for a present sink under a mutex of its own.
 */
#include "streaming/encoder_connection.h"

#include <fmt/printf.h>

#include <algorithm>

#include "audio/sound/channel.h"
#include "audio/sound/mixer.h"
#include "audio/tools/dsp_plugin.h"
#include "core/base/system_log.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"

namespace korvandi {

namespace {

constexpr const char* kCustomCaptionKey = "CustomCaption";
constexpr const char* kRegionsKey = "Regions";
// The most frames one step of a pull thread renders.
constexpr int kPullBlock = 4096;

} // namespace

// With 4 input channels and only region 1 carried, pair 1 sets gains[2] and gains[4 + 2 + 1 = 7],
// so the rows are 0 0 1 0 and 0 0 0 1. Regions beyond the input's pairs add nothing, an odd last
// channel stays silent, and a count of zero or less gives an empty matrix.
std::vector<float> RegionMatrix(int iInputChannels, const TRegions& iRegions) {
    const size_t columns = static_cast<size_t>(std::max(iInputChannels, 0));
    std::vector<float> gains(2 * columns, 0.0f);
    for (size_t pair = 0; pair < columns / 2; ++pair) {
        if (!iRegions.contains(static_cast<TRegion>(pair))) continue;
        gains[2 * pair] = 1.0f;
        gains[columns + 2 * pair + 1] = 1.0f;
    }
    return gains;
}

// ---- TBaseEncoderConnection ------------------------------------------------

TBaseEncoderConnection::TBaseEncoderConnection(const TCreateArgs& iArgs)
    : TConfigObject(iArgs), fBlock(static_cast<size_t>(kPullBlock) * 2) {}

// Defined here, where the types that the header only declares are complete.
TBaseEncoderConnection::~TBaseEncoderConnection() = default;

void TBaseEncoderConnection::AfterConstruction() {
    TConfigObject::AfterConstruction();
    fDSPPlugins = CreateObject<TBassDSPPluginList>(GetInstance());
    // The loop reads fPullThread itself, so the pointer must be set before the thread runs; hence
    // the separate Start.
    fPullThread = std::make_unique<TSimpleThread>(
        true, [this] { PullLoop(); }, "EncoderConnectionPullThread", GetObjectClassID());
    fPullThread->Start();
}

// The pull thread ends first, so nothing renders while the chain is taken apart. The plug-in list
// goes last because FreeDownmix still detaches it.
void TBaseEncoderConnection::BeforeDestruction() {
    if (fPullThread) fPullThread->TerminateAndWait();
    {
        TUpdateBracket bracket(*this);
        FreeDownmix();
        fEncoderStream.reset();
    }
    TConfigObject::BeforeDestruction();
    SetSink(nullptr);
    fDSPPlugins.Reset();
}

std::shared_ptr<TMixer> TBaseEncoderConnection::GetEncoderStream() {
    return GetLocked(fEncoderStream);
}

TRef<IBassDSPPluginList> TBaseEncoderConnection::GetDSPPlugins() {
    TReadLock lock(*GetLock());
    return fDSPPlugins;
}

int TBaseEncoderConnection::GetSamplerate() {
    TReadLock lock(*GetLock());
    return fEncoderStream ? fEncoderStream->Format().SampleRate : 0;
}

void TBaseEncoderConnection::FreeDownmix() {
    if (!fTap) return;
    if (fDSPPlugins) fDSPPlugins->Detach();
    // Keeps the mixer alive past the lock, so that it is released at the end of the function and
    // not while the pull thread is held up.
    std::shared_ptr<TMixer> downmix;
    {
        std::lock_guard lock(fPullMutex);
        downmix = std::move(fDownmix);
        fTap.reset();
    }
    fTapChannel.reset();
    fInsert.reset();
}

// Builds the new chain completely before the pull thread can see it. The same mixer again changes
// nothing; null leaves the connection without a chain and with a sample rate of 0.
void TBaseEncoderConnection::SetEncoderStream(const std::shared_ptr<TMixer>& iValue) {
    TUpdateBracket bracket(*this);
    if (iValue == fEncoderStream) return;
    FreeDownmix();
    fEncoderStream = iValue;
    if (!iValue) return;
    const int rate = iValue->Format().SampleRate;
    std::shared_ptr<TMixer> downmix = TMixer::Create(TAudioFormat{rate, 2});
    // A second of the mix may wait for this connection's thread.
    std::shared_ptr<TMixerTap> tap = iValue->AddTap(rate);
    fTapChannel = downmix->AddChannel(tap);
    fTapChannel->SetMatrix(RegionMatrix(iValue->Format().Channels, fRegions));
    fTapChannel->Play();
    fInsert = std::make_shared<TDSPInsert>(TAudioFormat{rate, 2});
    // The callback holds its own reference to the insert, which therefore outlives the reset of
    // fInsert for as long as the downmix may call it.
    downmix->AddDsp([insert = fInsert](float* ioSamples, int iFrames, int iChannels) {
        insert->Process(ioSamples, iFrames, iChannels);
    });
    {
        // Both pointers change under one lock, so the loop never pairs a new downmix with an old
        // tap.
        std::lock_guard lock(fPullMutex);
        fDownmix = std::move(downmix);
        fTap = std::move(tap);
    }
    fDSPPlugins->Attach(fInsert);
}

void TBaseEncoderConnection::ApplyMatrix() {
    // Without a stream there is nothing to set: SetEncoderStream applies the stored regions when
    // one arrives.
    if (fTapChannel && fEncoderStream)
        fTapChannel->SetMatrix(RegionMatrix(fEncoderStream->Format().Channels, fRegions));
}

void TBaseEncoderConnection::SetRegions(const TRegions& iValue) {
    TUpdateBracket bracket(*this);
    if (iValue == fRegions) return;
    fRegions = iValue;
    ApplyMatrix();
    AddChangeFlags(cdECCaption);
}

void TBaseEncoderConnection::SetState(TEncoderConnectionState iValue) {
    TUpdateBracket bracket(*this);
    if (fState == iValue) return;
    fState = iValue;
    AddChangeFlags(cdECState);
}

void TBaseEncoderConnection::SetListeners(int32_t iValue) {
    SetChanged(fListeners, iValue, cdECListeners);
}

void TBaseEncoderConnection::SetSink(std::shared_ptr<IEncoderSink> iSink) {
    // Moving out of the captured argument is sound because ReplaceSink calls the function exactly
    // once, before it returns.
    ReplaceSink([&](const std::shared_ptr<IEncoderSink>&) { return std::move(iSink); });
}

// iMake runs with fPullMutex held, so it must not call SetSink or ReplaceSink, which would lock
// the same mutex again.
void TBaseEncoderConnection::ReplaceSink(
    const std::function<std::shared_ptr<IEncoderSink>(std::shared_ptr<IEncoderSink>)>& iMake) {
    // Holds the previous sink until after the unlock, so its destructor, if this is the last
    // reference, does not run under fPullMutex.
    std::shared_ptr<IEncoderSink> old;
    std::shared_ptr<TMixer> mix;
    {
        std::lock_guard lock(fPullMutex);
        old = fSink;
        fSink = iMake(old);
        fHasSink.store(fSink != nullptr);
        if (fSink && fTap) mix = fTap->Mixer();
    }
    // The encoder's pull thread sleeps while nobody takes its mix.
    if (mix) mix->WakeRenderer();
}

void TBaseEncoderConnection::WakePull() {
    if (fPullThread) fPullThread->WakeUp();
}

void TBaseEncoderConnection::PullLoop() {
    while (!fPullThread->Terminated()) {
        {
            std::lock_guard lock(fPullMutex);
            if (fDownmix && fTap) {
                // Exactly what the encoder rendered and the tap holds: the
                // encoder paces the mix by the clock and wakes us after each
                // of its blocks.
                TFrames queued = fTap->Queued();
                // Works off the count read above in blocks that fit fBlock: 10000 queued frames
                // become 4096, 4096 and 1808. Frames that arrive meanwhile wait for the next pass.
                // Without a sink the blocks are still rendered and counted, then discarded.
                while (queued > 0) {
                    const int frames = static_cast<int>(std::min<TFrames>(queued, kPullBlock));
                    fDownmix->Render(fBlock.data(), frames);
                    if (fSink) fSink->Write(fBlock.data(), frames);
                    fPulled.fetch_add(frames, std::memory_order_acq_rel);
                    queued -= frames;
                }
                const uint64_t underruns = fDownmix->Underruns();
                const int code = underruns > 0 ? 1 : 0;
                // The code is only ever 0 or 1 and fLastError is not reset, so a connection logs
                // underruns once at most.
                if (code != 0 && code != fLastError) {
                    fLastError = code;
                    SystemLogError(fmt::sprintf(kDownmixPullError, code));
                }
            }
        }
        // Sleeps outside the mutex, so that sinks and chains can be replaced meanwhile; WakePull
        // cuts the wait short.
        fPullThread->Sleep(1000);
    }
}

void TBaseEncoderConnection::ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) {
    TUpdateBracket bracket(*this);
    if (fRegions.contains(iRegion)) UpdateTitleForItem(iItem, iRegion);
}

std::string TBaseEncoderConnection::GetCaption() {
    const std::string custom = GetCustomCaption();
    return custom.empty() ? TConfigObject::GetCaption() : custom;
}

void TBaseEncoderConnection::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    // Goes through the setters, so that loaded values also reach the matrix and raise the change
    // flags.
    SetCustomCaption(config.ReadString(iCategory, iSection, kCustomCaptionKey, ""));
    SetRegions(ReadRegionsText(config.ReadString(iCategory, iSection, kRegionsKey, "0")));
    fDSPPlugins->LoadConfig(iCategory, iSection);
}

void TBaseEncoderConnection::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, kCustomCaptionKey, fCustomCaption);
    // The default regions are stored as no key at all, which also removes an earlier value;
    // loading reads a missing key as "0".
    if (fRegions == TRegions{0})
        config.DeleteKey(iCategory, iSection, kRegionsKey);
    else
        config.WriteString(iCategory, iSection, kRegionsKey, RegionsText(fRegions));
    fDSPPlugins->SaveConfig(iCategory, iSection);
}

void TBaseEncoderConnection::DoActivate() {
    if (fState != ecsDisconnected) return;
    // The state is set before DoConnect, so a state that an override sets there is not overwritten
    // afterwards.
    SetState(ecsConnecting);
    DoConnect();
}

void TBaseEncoderConnection::DoDeactivate() {
    if (fState == ecsDisconnected) return;
    // An override still sees the old state while it disconnects; state and listener count are
    // cleared after it.
    DoDisconnect();
    SetState(ecsDisconnected);
    SetListeners(0);
}

// ---- TEncoderConnectionList --------------------------------------------------

const TClassInfo TEncoderConnectionList::ClassInfo =
    ListClassInfo<TEncoderConnectionList>("TEncoderConnectionList");

TRef<IEncoderConnection> TEncoderConnectionList::GetItem(int iIndex) {
    return Supports<IEncoderConnection>(GetListItem(iIndex));
}

std::shared_ptr<TMixer> TEncoderConnectionList::GetEncoderStream() {
    return GetLocked(fEncoderStream);
}

void TEncoderConnectionList::SetEncoderStream(const std::shared_ptr<TMixer>& iValue) {
    TUpdateBracket bracket(*this);
    if (iValue == fEncoderStream) return;
    fEncoderStream = iValue;
    for (int i = 0; i < GetCount(); ++i)
        if (TRef<IEncoderConnection> item = GetItem(i)) item->SetEncoderStream(iValue);
}

void TEncoderConnectionList::SetStreamTitle(const std::string& iTitle, bool iImmediately) {
    TReadBracket lock(*this);
    for (int i = 0; i < GetCount(); ++i)
        if (TRef<IEncoderConnection> item = GetItem(i)) item->SetStreamTitle(iTitle, iImmediately);
}

void TEncoderConnectionList::ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) {
    TReadBracket lock(*this);
    for (int i = 0; i < GetCount(); ++i)
        if (TRef<IEncoderConnection> item = GetItem(i)) item->ItemStarted(iItem, iRegion);
}

void TEncoderConnectionList::WakeConnections() {
    std::lock_guard lock(fWakeMutex);
    for (const TRef<TBaseEncoderConnection>& connection : fWake)
        connection->WakePull();
}

// Reads the atomic flag instead of fSink, because fPullMutex may be held while a whole backlog is
// rendered. An empty list gives false.
bool TEncoderConnectionList::AnyConsumer() {
    std::lock_guard lock(fWakeMutex);
    return std::any_of(fWake.begin(), fWake.end(), [](const TRef<TBaseEncoderConnection>& iConnection) {
        return iConnection->fHasSink.load();
    });
}

void TEncoderConnectionList::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                       int iIndex) {
    // The mix first, then the list's switch: a connection added while the
    // encoder runs starts with the mix in hand, not without a sample rate.
    TRef<IEncoderConnection> connection = Supports<IEncoderConnection>(iItem);
    if (connection && !fEncoderStream && fOnNeedStream) fOnNeedStream();
    // The new connection may not be in the list yet when the callback sets the mix, so it is
    // handed over here; if it already has that mixer, the call does nothing.
    if (connection) connection->SetEncoderStream(fEncoderStream);
    TConfigObjectList::ItemAdded(iItem, iMetadata, iIndex);
    if (!connection) return;
    // Other implementations of the interface get the mix but no wake-up, since WakePull belongs to
    // the base class.
    if (auto* base = dynamic_cast<TBaseEncoderConnection*>(connection.Get())) {
        {
            std::lock_guard lock(fWakeMutex);
            fWake.emplace_back(base);
        }
        // One that has its sink already takes the mix from now on.
        if (fEncoderStream) fEncoderStream->WakeRenderer();
    }
}

void TEncoderConnectionList::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata,
                                         int iIndex, bool iClearing) {
    TConfigObjectList::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
    TRef<IEncoderConnection> connection = Supports<IEncoderConnection>(iItem);
    // An item listed more than once keeps its wake entries until its last occurrence is gone.
    if (IndexOf(iItem) >= 0 || !connection) return;
    // Takes the removed references out of the lock, so that a connection destroyed by the last of
    // them does not wait for its pull thread under fWakeMutex.
    std::vector<TRef<TBaseEncoderConnection>> gone;
    {
        std::lock_guard lock(fWakeMutex);
        // Moves all entries of the connection to the end and keeps the others in order: removing A
        // from A, B, A leaves B and puts both A entries in gone.
        auto it =
            std::stable_partition(fWake.begin(), fWake.end(), [&](const TRef<TBaseEncoderConnection>& c) {
                return static_cast<IEncoderConnection*>(c.Get()) != connection.Get();
            });
        gone.assign(std::make_move_iterator(it), std::make_move_iterator(fWake.end()));
        fWake.erase(it, fWake.end());
    }
}

} // namespace korvandi
