/*
 * Declares the settings interfaces of the server connections and the classes behind them. A setter
 * hands SetChanged the new value with change flags, and cdECRestart among them marks the settings
 * a running stream cannot simply take over. The shared base class owns the settings, the running
 * stream and both threads, while the Shoutcast and Icecast classes fill in what differs through
 * virtual methods: the listener fetch for both, and for Icecast also the command line, addresses,
 * mount and audio format. A title is queued together with the stream it was meant for, which ties
 * it to that stream and not to a later one.
 */
#pragma once

// Shoutcast and Icecast source connections. A connect thread per connection
// starts the encoder program and the stream, watches it, reconnects after a
// loss and reads the server's listener count; item starts of the carried
// regions become stream titles, sent at once or after a delay through the
// servers' admin metadata requests on a title thread of their own, in order.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/enums_item.h"
#include "core/base/simple_thread.h"
#include "streaming/encoder_connection.h"

namespace korvandi {

// Names are enough for these two: the header takes IFactory by reference and holds TCastStream
// through shared_ptr, and neither needs the full type.
class IFactory;
class TCastStream;

// The values run 0, 1, 2 in this order and turn into integers without a cast, so a reorder would
// change the meaning of a number stored from them.
enum TAudioMode : uint8_t { amMono, amStereo, amJointStereo };

inline constexpr const char* kMsgTitleUpdate = "TITLEUPDATE";
// These are printf-style texts, so the arguments must match the placeholders in number, type and
// order. kLostEncoderConnection, for one, takes the error code first and the seconds second, both
// integers, while kErrorStartingEncodingProcess takes two strings.
inline constexpr const char* kEncoderConnecting = "Encoder connecting to %s";
inline constexpr const char* kEncoderEstablished = "Encoder established connection to %s";
inline constexpr const char* kEncoderDisconnected = "Encoder disconnected from %s";
inline constexpr const char* kErrorStartingEncodingProcess = "Error starting encoding process \"%s\": %s";
inline constexpr const char* kErrorConnectingToServer = "Error connecting to streaming server %s: %s";
inline constexpr const char* kConnectionDropped =
    "Connection dropped by streaming server %s, other source active? (%s)";
inline constexpr const char* kErrorStreamSamplerate =
    "Error determining stream samplerate for encoder %s: %s";
inline constexpr const char* kLostEncoderConnection =
    "Lost encoder connection: error code %d. Reconnect in %d seconds.";
inline constexpr const char* kErrorFetchingListeners = "Error fetching listener data for %s: %s";
inline constexpr const char* kNoCurrentListeners = "Cannot find CURRENTLISTENERS node in XML: %s";
inline constexpr const char* kNoListeners = "Cannot find Listeners node in XML: %s";
// Why the server refused the source's login, as far as it can be told.
inline constexpr const char* kLoginFailed = "Login failed";
inline constexpr const char* kLoginFailedPassword = "Login failed: wrong user or password";
inline constexpr const char* kLoginFailedMountInUse = "Login failed: the mount point is in use by another source";
inline constexpr const char* kErrorSendingTitle = "Error sending stream title to %s: %s";

// The listener count on a server's admin page: the digits between the first
// pair of iTag tags (any case) that holds nothing else. None when there is no
// such pair or the number does not fit an int32_t.
std::optional<int32_t> ParseListenerCount(std::string_view iPage, std::string_view iTag);

// Every item type except weather.
inline constexpr TPlaylistItemTypes kDefaultTitleItemTypes = TPlaylistItemTypes::FromMask(0x1FFFFFEF);

// The settings both server kinds share. It is inherited virtually throughout because a final class
// reaches it twice, through the base class and through its own interface. With two copies, the
// base class's getters and setters would implement just one of them and the final class would stay
// abstract.
class IBaseShoutcastEncoderConnection : public virtual IEncoderConnection {
public:
    // The interface's identity in queries. Each interface below needs a value of its own, or a
    // query could not tell the kinds apart.
    static constexpr TGUID IID = GUID("{BBF70F7E-308E-4480-ADA8-3F9EF34382DA}");
    virtual std::string GetHostname() = 0;
    virtual void SetHostname(const std::string& iValue) = 0;
    virtual int32_t GetPort() = 0;
    virtual void SetPort(int32_t iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual std::string GetURL() = 0;
    virtual void SetURL(const std::string& iValue) = 0;
    virtual std::string GetGenre() = 0;
    virtual void SetGenre(const std::string& iValue) = 0;
    virtual std::string GetIRC() = 0;
    virtual void SetIRC(const std::string& iValue) = 0;
    virtual std::string GetICQ() = 0;
    virtual void SetICQ(const std::string& iValue) = 0;
    virtual std::string GetAIM() = 0;
    virtual void SetAIM(const std::string& iValue) = 0;
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(const std::string& iValue) = 0;
    virtual std::string GetLogFormat() = 0;
    virtual void SetLogFormat(const std::string& iValue) = 0;
    virtual int32_t GetTitleUpdateDelay() = 0;
    virtual void SetTitleUpdateDelay(int32_t iValue) = 0;
    virtual TPlaylistItemTypes GetIncludeItemTypes() = 0;
    virtual void SetIncludeItemTypes(TPlaylistItemTypes iValue) = 0;
    virtual int32_t GetBitrate() = 0;
    virtual void SetBitrate(int32_t iValue) = 0;
    virtual TAudioMode GetMode() = 0;
    virtual void SetMode(TAudioMode iValue) = 0;
    virtual std::string GetEncoderOptions() = 0;
    virtual void SetEncoderOptions(const std::string& iValue) = 0;
    virtual bool GetPublic() = 0;
    virtual void SetPublic(bool iValue) = 0;
    virtual bool GetCountListeners() = 0;
    virtual void SetCountListeners(bool iValue) = 0;
    virtual bool GetNoStreaming() = 0;
    virtual void SetNoStreaming(bool iValue) = 0;
    virtual int32_t GetConnectDelay() = 0;
    virtual void SetConnectDelay(int32_t iValue) = 0;
    virtual int32_t GetReconnectDelay() = 0;
    virtual void SetReconnectDelay(int32_t iValue) = 0;
};

// Adds no method: its separate IID is what lets a caller ask for the Shoutcast kind in particular.
class IShoutcastEncoderConnection : public virtual IBaseShoutcastEncoderConnection {
public:
    static constexpr TGUID IID = GUID("{1CF51524-B20E-41D1-9FC9-E2870E470311}");
};

// Adds the two settings that Shoutcast connections do not have, the mount and the audio format.
class IIcecastEncoderConnection : public virtual IBaseShoutcastEncoderConnection {
public:
    static constexpr TGUID IID = GUID("{6DE960F5-9A89-448C-88CE-47C2A2BDA1F7}");
    virtual std::string GetMount() = 0;
    virtual void SetMount(const std::string& iValue) = 0;
    virtual TBassStreamingFormat GetAudioFormat() = 0;
    virtual void SetAudioFormat(TBassStreamingFormat iValue) = 0;
};

// Implements the shared settings and the connect and title work once for both kinds. It stays
// abstract, since FetchListeners has no body here.
class TBaseShoutcastEncoderConnection : public TBaseEncoderConnection,
                                        public virtual IBaseShoutcastEncoderConnection {
public:
    ~TBaseShoutcastEncoderConnection() override;

    // The string getters return by value, so a caller keeps its own copy even when another thread
    // sets the field right after.
    std::string GetHostname() override { return GetLocked(fHostname); }
    // The address, login and encoding settings go with kServerFlags, which include cdECRestart:
    // the encoder program and the stream were started with the old values.
    void SetHostname(const std::string& iValue) override { SetChanged(fHostname, iValue, kServerFlags); }
    int32_t GetPort() override { return GetLocked(fPort); }
    void SetPort(int32_t iValue) override { SetChanged(fPort, iValue, kServerFlags); }
    std::string GetPassword() override { return GetLocked(fPassword); }
    void SetPassword(const std::string& iValue) override { SetChanged(fPassword, iValue, kServerFlags); }
    std::string GetTitle() override { return GetLocked(fTitle); }
    // The station's descriptive fields, from the title to the description, also ask for a restart,
    // but with cdECMetadata in place of cdECServer.
    void SetTitle(const std::string& iValue) override { SetChanged(fTitle, iValue, kMetaFlags); }
    std::string GetURL() override { return GetLocked(fURL); }
    void SetURL(const std::string& iValue) override { SetChanged(fURL, iValue, kMetaFlags); }
    std::string GetGenre() override { return GetLocked(fGenre); }
    void SetGenre(const std::string& iValue) override { SetChanged(fGenre, iValue, kMetaFlags); }
    std::string GetIRC() override { return GetLocked(fIRC); }
    void SetIRC(const std::string& iValue) override { SetChanged(fIRC, iValue, kMetaFlags); }
    std::string GetICQ() override { return GetLocked(fICQ); }
    void SetICQ(const std::string& iValue) override { SetChanged(fICQ, iValue, kMetaFlags); }
    std::string GetAIM() override { return GetLocked(fAIM); }
    void SetAIM(const std::string& iValue) override { SetChanged(fAIM, iValue, kMetaFlags); }
    std::string GetDescription() override { return GetLocked(fDescription); }
    void SetDescription(const std::string& iValue) override { SetChanged(fDescription, iValue, kMetaFlags); }
    std::string GetLogFormat() override { return GetLocked(fLogFormat); }
    // Raises cdECCaption without cdECRestart, as the title delay and the item types below do: they
    // concern the titles still to come, so the stream can run on.
    void SetLogFormat(const std::string& iValue) override { SetChanged(fLogFormat, iValue, cdECCaption); }
    int32_t GetTitleUpdateDelay() override { return GetLocked(fTitleUpdateDelay); }
    void SetTitleUpdateDelay(int32_t iValue) override { SetChanged(fTitleUpdateDelay, iValue, cdECCaption); }
    TPlaylistItemTypes GetIncludeItemTypes() override { return GetLocked(fIncludeItemTypes); }
    void SetIncludeItemTypes(TPlaylistItemTypes iValue) override {
        SetChanged(fIncludeItemTypes, iValue, cdECCaption);
    }
    int32_t GetBitrate() override { return GetLocked(fBitrate); }
    void SetBitrate(int32_t iValue) override { SetChanged(fBitrate, iValue, kServerFlags); }
    TAudioMode GetMode() override { return GetLocked(fMode); }
    void SetMode(TAudioMode iValue) override { SetChanged(fMode, iValue, kServerFlags); }
    std::string GetEncoderOptions() override { return GetLocked(fEncoderOptions); }
    void SetEncoderOptions(const std::string& iValue) override {
        SetChanged(fEncoderOptions, iValue, kServerFlags);
    }
    bool GetPublic() override { return GetLocked(fPublic); }
    void SetPublic(bool iValue) override { SetChanged(fPublic, iValue, kServerFlags); }
    bool GetCountListeners() override { return GetLocked(fCountListeners); }
    // Has a flag of its own without cdECRestart, so that switching the listener count on or off
    // does not ask for a new stream.
    void SetCountListeners(bool iValue) override { SetChanged(fCountListeners, iValue, cdECCountListeners); }
    bool GetNoStreaming() override { return GetLocked(fNoStreaming); }
    void SetNoStreaming(bool iValue) override { SetChanged(fNoStreaming, iValue, kServerFlags); }
    int32_t GetConnectDelay() override { return GetLocked(fConnectDelay); }
    // Both delays count as server settings, so a new value raises the restart flag too, even
    // though the address and the encoding stay the same.
    void SetConnectDelay(int32_t iValue) override { SetChanged(fConnectDelay, iValue, kServerFlags); }
    int32_t GetReconnectDelay() override { return GetLocked(fReconnectDelay); }
    void SetReconnectDelay(int32_t iValue) override { SetChanged(fReconnectDelay, iValue, kServerFlags); }

    void SetStreamTitle(const std::string& iTitle, bool iImmediately) override;

    // The encoder program's words, built from the command line of the kind.
    virtual std::string GetEncoderCommandLine(int iSampleRate);
    // The MIME type for MP3, the format Icecast connections also start with. Icecast overrides
    // this because it can carry Ogg Vorbis as well.
    virtual std::string GetContentType() { return "audio/mpeg"; }
    virtual std::string GetServerAddress();
    // The title request's URL for a title (the servers' admin metadata page).
    virtual std::string GetTitleURL(const std::string& iTitle);
    // The running stream, for the tests' look at its program and counters.
    std::shared_ptr<TCastStream> GetCastStream();
    // The title of the last item start that passed the filters.
    std::string GetCurrentTitle() { return GetLocked(fCurrentTitle); }
    // The titles the servers accepted, in order.
    uint64_t SentTitles() const { return fSentTitles.load(); }

    // Both sets hold cdECRestart and differ in the other flag, so an observer can still tell a
    // server change from a metadata change.
    static constexpr uint32_t kServerFlags = cdECServer | cdECRestart;
    static constexpr uint32_t kMetaFlags = cdECMetadata | cdECRestart;

protected:
    // Protected, as just the concrete kinds are to be created; their public constructors pass the
    // creation arguments through.
    explicit TBaseShoutcastEncoderConnection(const TCreateArgs& iArgs) : TBaseEncoderConnection(iArgs) {}
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string DoGetCaption() override;
    void DoConnect() override;
    void DoDisconnect() override;
    void UpdateTitleForItem(const TRef<IPlaylistItem>& iItem, TRegion iRegion) override;

    // Hooks by which the shared code learns which kind it serves. The defaults describe Shoutcast,
    // which overrides none of the three: no Icecast protocol, no Ogg and an empty mount path.
    virtual bool IsIcecast() { return false; }
    virtual bool IsOgg() { return false; }
    virtual std::string GetMountPath() { return {}; }
    // Without a default because the servers' admin pages differ: one names its count
    // CURRENTLISTENERS, the other Listeners, as the error texts show.
    virtual int32_t FetchListeners() = 0;
    // The text for a login the server refused; asks the server when it can
    // tell why. Runs outside the connection's lock.
    virtual std::string WhyLoginFailed();

    // The settings from here to fNoStreaming are shared between threads, so the public accessors
    // go through GetLocked and SetChanged. The initial values below hold from construction on.
    std::string fHostname;
    int32_t fPort = 8000;
    std::string fPassword;
    std::string fTitle;
    std::string fURL;
    std::string fGenre;
    std::string fIRC;
    std::string fICQ;
    std::string fAIM;
    std::string fDescription;
    std::string fLogFormat = "%a - %b";
    int32_t fTitleUpdateDelay = 0;
    // The default mask 0x1FFFFFEF has bits 0 to 28 set except bit 4 (0x10). A type that was given
    // bit 29 or higher would therefore stay out of the titles until the mask grows.
    TPlaylistItemTypes fIncludeItemTypes = kDefaultTitleItemTypes;
    int32_t fBitrate = 128;
    TAudioMode fMode = amStereo;
    std::string fEncoderOptions;
    bool fPublic = true;
    int32_t fConnectDelay = 5;
    // In seconds, the unit in which kLostEncoderConnection announces the wait.
    int32_t fReconnectDelay = 10;
    bool fCountListeners = true;
    bool fNoStreaming = false;

private:
    void ConnectLoop();
    // One connect attempt, entered and left inside the connection's bracket.
    void ConnectStep();
    void StopCast();
    void QueueTitle(const std::string& iTitle);
    void TitleLoop();

    // Shared, since GetCastStream and waiting title requests hold it too: a stream object can
    // outlive the moment this connection lets it go.
    std::shared_ptr<TCastStream> fCast;
    std::string fCurrentTitle;
    // Counts deactivations: a connect step that began before one ends
    // without keeping its stream.
    std::atomic<uint64_t> fGeneration{0};
    // ConnectLoop works on this object's members, so its thread must have ended before they are
    // destroyed.
    std::unique_ptr<TSimpleThread> fConnectThread;

    // A title's request, for the stream that was running when it was given:
    // it waits until that stream's server has the stream, and goes when the
    // stream ended before.
    struct TTitleRequest {
        // The URL and the address are kept as text from the moment of queuing, so a setting
        // changed later does not alter a request that still waits.
        std::string URL;
        std::string Address;
        // Keeps the stream object alive while the request waits, so its state can still be asked
        // after the connection has moved on to another stream.
        std::shared_ptr<TCastStream> Cast;
    };
    std::mutex fTitleMutex;
    // A queue and not a single slot: titles that arrive while an earlier one waits are kept, and
    // leave in the order they came.
    std::deque<TTitleRequest> fTitles;
    std::string fTitleUser;
    std::unique_ptr<TSimpleThread> fTitleThread;
    // Atomic, so SentTitles can read the count from another thread without taking a lock.
    std::atomic<uint64_t> fSentTitles{0};
};

// Takes everything but the listener fetch from the base class, whose defaults already describe
// this kind.
class TShoutcastEncoderConnection final : public TBaseShoutcastEncoderConnection,
                                          public virtual IShoutcastEncoderConnection {
public:
    // What the factory needs to create this kind by class; RegisterEncoderConnectionClasses is
    // what enters it there.
    static const TClassInfo ClassInfo;
    explicit TShoutcastEncoderConnection(const TCreateArgs& iArgs) : TBaseShoutcastEncoderConnection(iArgs) {}

protected:
    int32_t FetchListeners() override;
};

class TIcecastEncoderConnection final : public TBaseShoutcastEncoderConnection,
                                        public virtual IIcecastEncoderConnection {
public:
    static const TClassInfo ClassInfo;
    explicit TIcecastEncoderConnection(const TCreateArgs& iArgs) : TBaseShoutcastEncoderConnection(iArgs) {}

    std::string GetMount() override { return GetLocked(fMount); }
    // The mount is part of where the source logs in, so a change asks for a restart just like a
    // new host or port.
    void SetMount(const std::string& iValue) override { SetChanged(fMount, iValue, kServerFlags); }
    TBassStreamingFormat GetAudioFormat() override { return GetLocked(fFormat); }
    void SetAudioFormat(TBassStreamingFormat iValue) override { SetChanged(fFormat, iValue, kServerFlags); }

    std::string GetEncoderCommandLine(int iSampleRate) override;
    std::string GetContentType() override;
    std::string GetServerAddress() override;
    std::string GetTitleURL(const std::string& iTitle) override;

protected:
    // Load and save are overridden as a pair because of fMount and fFormat, which the base class
    // does not know. A setting added to this class has to join both.
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    bool IsIcecast() override { return true; }
    // Depends on the format chosen: the initial sfMP3 gives false, sfOggVorbis gives true.
    bool IsOgg() override { return fFormat == sfOggVorbis; }
    std::string GetMountPath() override;
    int32_t FetchListeners() override;
    // Just this kind has a mount, so the text about a mount in use by another source can apply
    // here and not to Shoutcast.
    std::string WhyLoginFailed() override;

private:
    std::string fMount;
    TBassStreamingFormat fFormat = sfMP3;
};

// Enters the connection kinds (Shoutcast, Icecast, aircheck) into the factory
// under IEncoderConnection, once per factory.
void RegisterEncoderConnectionClasses(IFactory& iFactory);

} // namespace korvandi
