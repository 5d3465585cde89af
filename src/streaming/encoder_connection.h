#pragma once

// Encoder connections: the outlets of the streaming encoder. Each takes the
// encoder's mix through a tap of its mixer, reduces the channel pairs of the
// regions it carries to one stereo signal with a matrix in a downmix mixer of
// its own, runs its own effect plug-ins and pulls that signal in step with
// the platform clock on its own thread, handing every block to the kind's
// sink (a stream encoder, a file encoder). The list holds them in the
// encoder's configuration category and hands the encoder's mix to each.

#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/sound/sound_types.h"
#include "core/base/simple_thread.h"
#include "core/config/config_object_list.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/log_interface.h"
#include "streaming/streaming_types.h"

namespace korvandi {

class IBassDSPPluginList;
class TDSPInsert;
class TMixer;
class TMixerTap;
class TChannel;

// Change flags of a connection.
inline constexpr uint32_t cdECCountListeners = 0x1;
inline constexpr uint32_t cdECRestart = 0x4;
inline constexpr uint32_t cdECSplitDuration = 0x400;
inline constexpr uint32_t cdECCaption = 0x1000;
inline constexpr uint32_t cdECState = 0x2000;
inline constexpr uint32_t cdECServer = 0x4000;
inline constexpr uint32_t cdECMetadata = 0x8000;
inline constexpr uint32_t cdECListeners = 0x10000;

inline constexpr const char* kDownmixPullError = "Downmix pullthread: Error %d";

// Where a connection's pull thread hands the blocks of its downmix. Called
// on that thread only, without a lock; it must not wait on the network.
class IEncoderSink {
public:
    virtual ~IEncoderSink() = default;
    // Interleaved stereo float frames.
    virtual void Write(const float* iSamples, int iFrames) = 0;
};

class IEncoderConnection : public virtual IConfigObject {
public:
    static constexpr TGUID IID = GUID("{FA54A2F5-EB50-43D1-ABCE-91782E7DD920}");
    virtual std::shared_ptr<TMixer> GetEncoderStream() = 0;
    virtual void SetEncoderStream(const std::shared_ptr<TMixer>& iValue) = 0;
    virtual std::string GetCustomCaption() = 0;
    virtual void SetCustomCaption(const std::string& iValue) = 0;
    virtual TRegions GetRegions() = 0;
    virtual void SetRegions(const TRegions& iValue) = 0;
    virtual TRef<IBassDSPPluginList> GetDSPPlugins() = 0;
    virtual TEncoderConnectionState GetState() = 0;
    virtual int32_t GetListeners() = 0;
    virtual void SetStreamTitle(const std::string& iTitle, bool iImmediately) = 0;
    virtual void ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) = 0;
};

class IEncoderConnectionList : public virtual IConfigObjectList {
public:
    static constexpr TGUID IID = GUID("{61DA99D4-48CF-4F25-BF6A-8E632F637FD7}");
    virtual TRef<IEncoderConnection> GetItem(int iIndex) = 0;
    virtual std::shared_ptr<TMixer> GetEncoderStream() = 0;
    virtual void SetEncoderStream(const std::shared_ptr<TMixer>& iValue) = 0;
    virtual void SetStreamTitle(const std::string& iTitle, bool iImmediately) = 0;
    virtual void ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) = 0;
};

// The gains of a downmix, row by row (left output, right output), one column
// per input channel: the left and right channel of each carried region that
// exists go to the left and right output at unity gain.
std::vector<float> RegionMatrix(int iInputChannels, const TRegions& iRegions);

class TBaseEncoderConnection : public TConfigObject, public virtual IEncoderConnection {
public:
    ~TBaseEncoderConnection() override;

    std::shared_ptr<TMixer> GetEncoderStream() override;
    void SetEncoderStream(const std::shared_ptr<TMixer>& iValue) override;
    std::string GetCustomCaption() override { return GetLocked(fCustomCaption); }
    void SetCustomCaption(const std::string& iValue) override {
        SetChanged(fCustomCaption, iValue, cdECCaption);
    }
    TRegions GetRegions() override { return GetLocked(fRegions); }
    void SetRegions(const TRegions& iValue) override;
    TRef<IBassDSPPluginList> GetDSPPlugins() override;
    TEncoderConnectionState GetState() override { return GetLocked(fState); }
    int32_t GetListeners() override { return GetLocked(fListeners); }
    void SetStreamTitle(const std::string& iTitle, bool iImmediately) override {}
    void ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) override;
    std::string GetCaption() override;

    // Frames the pull thread handed to the sink so far.
    TFrames PulledFrames() const { return fPulled.load(std::memory_order_acquire); }
    // The downmix's sample rate; 0 without an encoder stream.
    int GetSamplerate();

protected:
    explicit TBaseEncoderConnection(const TCreateArgs& iArgs);
    void AfterConstruction() override;
    void BeforeDestruction() override;

    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoActivate() override;
    void DoDeactivate() override;

    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    virtual void UpdateTitleForItem(const TRef<IPlaylistItem>& iItem, TRegion iRegion) {}

    // Inside the connection's bracket: records cdECState alone.
    void SetState(TEncoderConnectionState iValue);
    void SetListeners(int32_t iValue);
    // The sink the pull thread writes to from its next block on (null: none).
    // Returns once the pull thread no longer uses the previous one.
    void SetSink(std::shared_ptr<IEncoderSink> iSink);

    // Replaces the sink with what iMake returns for the present one, while the
    // pull thread waits: no block falls between the two.
    void
    ReplaceSink(const std::function<std::shared_ptr<IEncoderSink>(std::shared_ptr<IEncoderSink>)>& iMake);

    // The pull thread: the encoder wakes it after each block it rendered.
    void WakePull();

    TEncoderConnectionState fState = ecsDisconnected;
    int32_t fListeners = 0;
    std::string fCustomCaption;
    TRegions fRegions{0};

private:
    // The pull loop; takes no object lock.
    void PullLoop();
    void FreeDownmix();
    void ApplyMatrix();

    std::shared_ptr<TMixer> fEncoderStream;
    std::shared_ptr<TMixerTap> fTap;
    std::shared_ptr<TChannel> fTapChannel;
    std::shared_ptr<TDSPInsert> fInsert;
    uint64_t fInsertDsp = 0;
    TRef<IBassDSPPluginList> fDSPPlugins;

    // What the pull thread reads: replaced under fPullMutex, which the pull
    // thread holds while it renders a block.
    std::mutex fPullMutex;
    std::shared_ptr<TMixer> fDownmix;
    std::shared_ptr<IEncoderSink> fSink;
    // Whether fSink is set: the encoder renders for this connection only then.
    std::atomic<bool> fHasSink{false};
    std::vector<float> fBlock;
    std::atomic<TFrames> fPulled{0};
    int fLastError = 0;
    std::unique_ptr<TSimpleThread> fPullThread;

    friend class TEncoderConnectionList;
};

class TEncoderConnectionList final : public TConfigObjectList, public virtual IEncoderConnectionList {
public:
    static const TClassInfo ClassInfo;
    explicit TEncoderConnectionList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return IEncoderConnection::IID; }
    TRef<IEncoderConnection> GetItem(int iIndex) override;
    std::shared_ptr<TMixer> GetEncoderStream() override;
    void SetEncoderStream(const std::shared_ptr<TMixer>& iValue) override;
    void SetStreamTitle(const std::string& iTitle, bool iImmediately) override;
    void ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) override;

    // Wakes every connection's pull thread; the encoder calls it after each
    // block it rendered. Takes only a leaf lock.
    void WakeConnections();
    // Whether a connection takes the mix now (it has a stream or a file to
    // write to); the encoder's pull thread sleeps while none does.
    bool AnyConsumer();
    // What a connection added while the list has no mix calls first, under
    // the list's lock: the encoder makes its mix then, which reaches the new
    // connection through SetEncoderStream.
    void SetOnNeedStream(std::function<void()> iNeed) { fOnNeedStream = std::move(iNeed); }

protected:
    void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override;

private:
    std::shared_ptr<TMixer> fEncoderStream;
    std::function<void()> fOnNeedStream;
    // The connections whose pull threads the encoder wakes; a leaf lock.
    std::mutex fWakeMutex;
    std::vector<TRef<TBaseEncoderConnection>> fWake;
};

} // namespace korvandi
