#pragma once

// The remote of SAS mixing consoles. TBaseSASRemote keeps the console's fader
// table (which source sits on which fader, with the status, level and input
// gain last reported), binds players of the on-air playlists to console
// sources (the source's on-air GPI starts and stops the player, prelisten and
// the player's PFL follow each other), runs a command for each of the 64 GPIs
// going on and off, and sends the console commands of the SAS actions and
// scripts. Its transports (sas_transports.h) move the bytes.
//
// Locks: the remote's lock guards every table; nothing is sent and no player
// or command is called while it is held, so a transport's socket lock may be
// taken before it (the link's status handler resets the console under it).

#include <array>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/enum_set.h"
#include "core/base/string_list.h"
#include "core/base/strings_adapter.h"
#include "playout/player_control.h"
#include "remote/base_remote.h"
#include "remote/consoles/sas_protocol.h"

namespace korvandi {

enum TSASPlayerOption : uint8_t { spoPFL, spoUsePause };
template <> inline constexpr int EnumCount<TSASPlayerOption> = 2;
using TSASPlayerOptions = TSet<TSASPlayerOption, 8>;

// The value name of each option without its prefix (the key's end) and its caption (shown translated).
const char* SASPlayerOptionName(TSASPlayerOption iOption);
const char* SASPlayerOptionCaption(TSASPlayerOption iOption);
// What scripts get as DefaultSASPlayerOptions: PFL only. Loading defaults to both.
inline constexpr TSASPlayerOptions kDefaultSASPlayerOptions{spoPFL};

inline constexpr const char* kMsgSASCommand = "SAS_COMMAND";
inline constexpr const char* kMsgSASFaderStatus = "SAS_FADERSTATUS";
inline constexpr const char* kMsgSASPrelisten1On = "SAS_PRELISTEN1_ON";
inline constexpr const char* kMsgSASPrelisten1Off = "SAS_PRELISTEN1_OFF";
inline constexpr const char* kMsgSASGPIOn = "SAS_GPI_ON";
inline constexpr const char* kMsgSASGPIOff = "SAS_GPI_OFF";

inline constexpr const char* kSASUnknownSource = "SAS: Unknown source: \"%s\"";
inline constexpr const char* kSASSourceAssigned = "SAS: Source \"%s\" assigned to fader %d";
inline constexpr const char* kSASErrorSelecting = "SAS: Error selecting \"%s\"";

class ISASRemote : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{4D68E450-4D2D-4159-999F-B197B4B045FB}");
    virtual std::string GetPlayerSourceName(int32_t iPlaylist, int32_t iPlayer) = 0;
    virtual void SetPlayerSourceName(int32_t iPlaylist, int32_t iPlayer, const std::string& iValue) = 0;
    virtual uint8_t GetPlayerGPI(int32_t iPlaylist, int32_t iPlayer) = 0;
    virtual void SetPlayerGPI(int32_t iPlaylist, int32_t iPlayer, uint8_t iValue) = 0;
    virtual TSASPlayerOptions GetPlayerOptions(int32_t iPlaylist, int32_t iPlayer) = 0;
    virtual void SetPlayerOptions(int32_t iPlaylist, int32_t iPlayer, TSASPlayerOptions iValue) = 0;
    virtual std::string GetGPIOnCommand(int32_t iIndex) = 0;
    virtual void SetGPIOnCommand(int32_t iIndex, const std::string& iValue) = 0;
    virtual std::string GetGPIOffCommand(int32_t iIndex) = 0;
    virtual void SetGPIOffCommand(int32_t iIndex, const std::string& iValue) = 0;
    virtual TRef<IStrings> GetOtherSources() = 0;
    virtual void SetOtherSources(IStrings* iValue) = 0;
    virtual void SendCommand(uint8_t iCommand, const std::string& iData) = 0;
    virtual uint8_t GetFader(const std::string& iSourceName) = 0;
    virtual TRef<IStrings> GetAllSources() = 0;
    virtual void SetFaderInputGain(const std::string& iSourceName, int8_t iLevel) = 0;
    virtual void SetFaderLevel(const std::string& iSourceName, int8_t iLevel, uint16_t iFadeTime) = 0;
    virtual void SetPrelisten1On(const std::string& iSourceName) = 0;
    virtual void SetPrelisten1Off(const std::string& iSourceName) = 0;
    virtual void SetGPI(uint8_t iNumber, uint8_t iValue) = 0;
    virtual void SetFaderStart(const std::string& iSourceName, uint8_t iStatus) = 0;
    virtual void FetchFaderStatus(const std::string& iSourceName) = 0;
    virtual uint8_t GetFaderStatus(const std::string& iSourceName) = 0;
    virtual void FetchFaderLevel(const std::string& iSourceName) = 0;
    virtual int8_t GetFaderLevel(const std::string& iSourceName) = 0;
};

struct TSASPlayerConfig {
    std::string SourceName;
    uint8_t GPI = 0;
    TSASPlayerOptions Options;
    // The bound player while the remote is active, kept to stop observing it.
    TRef<IPlayerControl> PlayerControl;
};

struct TSASFaderInfo {
    std::string SourceName;
    uint8_t Status = 0;
    int8_t Level = 0;
    int8_t InputGain = 0;
};

class TBaseSASRemote : public TBaseRemote, public virtual ISASRemote {
public:
    std::string GetPlayerSourceName(int32_t iPlaylist, int32_t iPlayer) override;
    void SetPlayerSourceName(int32_t iPlaylist, int32_t iPlayer, const std::string& iValue) override;
    uint8_t GetPlayerGPI(int32_t iPlaylist, int32_t iPlayer) override;
    void SetPlayerGPI(int32_t iPlaylist, int32_t iPlayer, uint8_t iValue) override;
    TSASPlayerOptions GetPlayerOptions(int32_t iPlaylist, int32_t iPlayer) override;
    void SetPlayerOptions(int32_t iPlaylist, int32_t iPlayer, TSASPlayerOptions iValue) override;
    std::string GetGPIOnCommand(int32_t iIndex) override;
    void SetGPIOnCommand(int32_t iIndex, const std::string& iValue) override;
    std::string GetGPIOffCommand(int32_t iIndex) override;
    void SetGPIOffCommand(int32_t iIndex, const std::string& iValue) override;
    TRef<IStrings> GetOtherSources() override;
    void SetOtherSources(IStrings* iValue) override;
    void SendCommand(uint8_t iCommand, const std::string& iData) override;
    uint8_t GetFader(const std::string& iSourceName) override;
    TRef<IStrings> GetAllSources() override;
    void SetFaderInputGain(const std::string& iSourceName, int8_t iLevel) override;
    void SetFaderLevel(const std::string& iSourceName, int8_t iLevel, uint16_t iFadeTime) override;
    void SetPrelisten1On(const std::string& iSourceName) override;
    void SetPrelisten1Off(const std::string& iSourceName) override;
    void SetGPI(uint8_t iNumber, uint8_t iValue) override;
    void SetFaderStart(const std::string& iSourceName, uint8_t iStatus) override;
    void FetchFaderStatus(const std::string& iSourceName) override;
    uint8_t GetFaderStatus(const std::string& iSourceName) override;
    void FetchFaderLevel(const std::string& iSourceName) override;
    int8_t GetFaderLevel(const std::string& iSourceName) override;

    // Each chunk of received bytes, in arrival order, from the transport's
    // receiving thread: AnswerFrames with SendData, then HandleFrames.
    void ReceiveData(std::string_view iBytes);
    // SAS_RESET, an empty fader table, then every bound and other source
    // selected again. Reads the engine's player counts, so the caller holds
    // none of the remote's locks (the engine comes first in the lock order).
    void ResetConsole();
    void SendReset();
    // Empties the source map, the fader table and the received bytes not yet
    // consumed (a half frame of a lost link).
    void ClearFaders();
    // The bytes received and not yet consumed (at most one frame's worth).
    std::string PendingBytes();

protected:
    using TPlayerShape = std::vector<int>;
    explicit TBaseSASRemote(const TCreateArgs& iArgs);

    // Writes the bytes to the link in one piece; raises when it cannot.
    virtual void SendData(const std::string& iBytes) = 0;
    // The first half of receiving: every complete frame of the bytes
    // received so far is cut out and answered at once through iAnswer (ACK
    // or NAK, before any of them is handled: a console waits for them); the
    // good ones are returned for HandleFrames. Takes none of the remote's
    // object locks, so the receiving thread may run it whatever the remote
    // does. A failed answer ends the cutting: that frame is dropped, the
    // later ones stay for the next call, and the failure is returned.
    struct TAnswered {
        std::vector<sas::TFrame> Frames;
        std::exception_ptr Failure;
    };
    TAnswered AnswerFrames(std::string_view iBytes, const std::function<void(const std::string&)>& iAnswer);
    // The second half: each good frame handled in order. A frame whose
    // handling fails does not keep the later frames from being handled; the
    // first failure is raised afterwards.
    void HandleFrames(const std::vector<sas::TFrame>& iFrames);
    // The shape the player table has now.
    TPlayerShape TableShape();
    void SendFrame(uint8_t iCommand, std::string_view iData);

    // The number of players of each playlist, read from the engine (or the
    // instance's configuration) holding no lock of the remote.
    TPlayerShape ReadEngineShape();
    // ResetConsole with the counts read beforehand, for a transport that
    // resets while it holds its socket lock.
    void ResetConsole(const TPlayerShape& iShape);

    // Received bytes are handled outside the remote's lock (players and
    // commands are called from there), so messages are not bracketed.
    void BeforeHandleMessage() override {}
    void AfterHandleMessage() override {}
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    // Bind and observe the players of the configured sources, or let them go:
    // both post the work to the remote's own queue (SyncPlayers). Remotes are
    // activated before the on-air window makes the engine: the players are
    // bound when the instance announces its start-up as well.
    void DoActivate() override;
    void DoDeactivate() override;

private:
    // Work a received frame leaves to be done once the tables are let go.
    struct TFrameEffects;

    void ProcessCommand(uint8_t iCommand, const std::string& iData);
    void RunEffects(TFrameEffects& ioEffects);
    void SelectSource(const std::string& iName);
    // Under the lock. BuildPlayerTable reads the engine's counts as well: at
    // creation and while the configuration loads.
    void ApplyPlayerShape(const TPlayerShape& iShape);
    void BuildPlayerTable();
    void ClearFaderTable();
    uint8_t FindFader(const std::string& iName) const;
    uint8_t FaderOfSource(const std::string& iName) const;
    // The highest playlist's match wins; none as -1, -1.
    std::pair<int, int> FindPlayer(const std::string& iSourceName, int iGPI) const;
    TSASPlayerConfig& Player(int32_t iPlaylist, int32_t iPlayer);
    std::string& GPICommand(std::array<std::string, sas::kMaxGPI>& ioCommands, int32_t iIndex);
    // The fader of a source, read under the lock.
    uint8_t LockedFaderOfSource(const std::string& iName);
    TRef<IPlayerControl> EnginePlayer(int iPlaylist, int iPlayer);
    // Binds the players of the configured sources while the remote is active
    // and enabled, lets them go otherwise. Holding no lock when called: the
    // engine and its players come before a remote in the lock order.
    void SyncPlayers();

    std::vector<std::vector<TSASPlayerConfig>> fPlayers;
    std::array<TSASFaderInfo, 256> fFaders;
    // Source name (compared without regard to case) = fader.
    TStringList fSourceMap;
    TStringList fOtherSources;
    std::array<std::string, sas::kMaxGPI> fGPIOnCommands;
    std::array<std::string, sas::kMaxGPI> fGPIOffCommands;

    // Guards the received bytes alone; taken after the remote's lock, never before.
    std::mutex fReceiveMutex;
    sas::TFrameReader fReader;
};

} // namespace korvandi
