#pragma once

// The remote of a Barth D.MAX mixing console on a serial port ("DMAX"). The
// console reports, for each of its 12 faders, the console channel on it,
// whether it is open, whether fader start (the go status) is on, and its PFL
// and "next" keys; the remote runs the command configured per console channel
// (1 to 32), key and state. It also sets the go status of a fader. Messages
// are 02h, a type byte, data, 03h.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/object/module.h"
#include "remote/consoles/console_frames.h"
#include "remote/serial_remote.h"

namespace korvandi {

inline constexpr const char* kDMAXClassID = "DMAX";
inline constexpr const char* kDMAXDescription = "Barth D.MAX Serial Interface";
inline constexpr const char* kDMAXModuleDescription = "Barth D.MAX Protocol";
inline constexpr int kDMAXFaders = 12;
inline constexpr int kDMAXInputMin = 1;
inline constexpr int kDMAXInputMax = 32;
// Between two requests for a fader's channel at activation.
inline constexpr int kDMAXRequestGap = 10;

// "%s%s%d": key name, "on" or "off", channel.
inline constexpr const char* kDMAXCommandKey = "%s%s%d";
inline constexpr const char* kDMAXBadFader = "Fader %d is out of range (1..12)";
inline constexpr const char* kDMAXPortNotOpen = "The serial port of %s is not open.";
inline constexpr const char* kDMAXBufferOverflow = "%s: %d characters without a message end were dropped";
inline constexpr const char* kMsgDMAXRequest = "DMAX_REQUEST";

enum TDMAXKey : uint8_t { dkFader, dkPFL, dkNext };
inline constexpr const char* kDMAXKeyNames[] = {"Fader", "PFL", "Next"};

class IDMAXRemote : public virtual IBaseComPortRemote {
public:
    static constexpr TGUID IID = GUID("{B1DDD645-C627-410A-9682-32101CB6DB5E}");
    virtual std::string GetCommand(TDMAXKey iKey, uint8_t iChannel, bool iStatus) = 0;
    virtual void SetCommand(TDMAXKey iKey, uint8_t iChannel, bool iStatus, const std::string& iValue) = 0;
    virtual uint8_t GetChannelOfFader(uint8_t iFader) = 0;
    virtual void SetGoStatus(uint8_t iFader, bool iStatus) = 0;
};

class TDMAXRemote final : public TBaseComPortRemote, public virtual IDMAXRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TDMAXRemote(const TCreateArgs& iArgs) : TBaseComPortRemote(iArgs) {}

    std::string GetCommand(TDMAXKey iKey, uint8_t iChannel, bool iStatus) override;
    void SetCommand(TDMAXKey iKey, uint8_t iChannel, bool iStatus, const std::string& iValue) override;
    uint8_t GetChannelOfFader(uint8_t iFader) override;
    void SetGoStatus(uint8_t iFader, bool iStatus) override;

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    // Opens the port, then asks for the channel of each fader, 10 ms apart.
    void DoActivate() override;
    void DataReceived(const std::string& iData) override;

private:
    void ProcessMessage(const std::string& iMessage);
    void GoStatusReceived(uint16_t iBits);
    void FaderLevelReceived(uint8_t iFader, uint16_t iLevel);
    void KeysReceived(TDMAXKey iKey, std::array<bool, kDMAXFaders>& ioState, uint16_t iBits);
    void FaderCommand(int iFader, bool iOn);
    void RequestChannel(int iFader);

    // [key][channel][off, on]
    std::array<std::array<std::array<std::string, 2>, 256>, 3> fCommands;
    TDMAXFramer fFramer;
    std::array<uint8_t, kDMAXFaders> fChannel{};
    std::array<uint16_t, kDMAXFaders> fLevel{};
    std::array<bool, kDMAXFaders> fGoStatus{};
    std::array<bool, kDMAXFaders> fPFLKey{};
    std::array<bool, kDMAXFaders> fNextKey{};
    // Counts the activations, so the channel requests of an earlier one stop.
    uint32_t fActivation = 0;
};

class TDMAXModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TDMAXModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
