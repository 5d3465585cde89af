/*
 * Turns the reports of a mixing console into configured commands, and sends channel requests and
 * go-status settings to it. Received bytes pass through DataReceived and the framer to
 * ProcessMessage, whose handlers compare a report with the stored fader state and run commands
 * only for what changed. Commands are found through the channel last reported for a fader, so
 * activation asks the console for the channels, one fader per message. Fader numbers count from 1
 * in messages and calls, while the state arrays count from 0.
 */
#include "remote/consoles/dmax_remote.h"

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "core/object/persistent_list_item.h"
#include "platform/exception.h"

namespace korvandi {

const TClassInfo TDMAXRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TDMAXRemote>("TDMAXRemote", kDMAXClassID, kDMAXDescription);

// --- the remote -----------------------------------------------------------------------------

namespace {

void CheckFader(int iFader) {
    if (iFader < 1 || iFader > kDMAXFaders) throw ERangeError(fmt::sprintf(kDMAXBadFader, iFader));
}

// The high byte comes first: 01h 80h gives 0180h, or 384. The casts to uint8_t keep a byte of 80h
// or more from being sign-extended. The caller must have checked that iIndex + 1 lies inside the
// text.
uint16_t Word(const std::string& iText, size_t iIndex) {
    return static_cast<uint16_t>(static_cast<uint8_t>(iText[iIndex]) << 8 | static_cast<uint8_t>(iText[iIndex + 1]));
}

} // namespace

std::string TDMAXRemote::GetCommand(TDMAXKey iKey, uint8_t iChannel, bool iStatus) {
    TReadBracket lock(*this);
    return fCommands.at(iKey)[iChannel][iStatus];
}

void TDMAXRemote::SetCommand(TDMAXKey iKey, uint8_t iChannel, bool iStatus, const std::string& iValue) {
    TUpdateBracket bracket(*this);
    SetStringChanged(fCommands.at(iKey)[iChannel][iStatus], iValue, kAllChangeFlags);
}

uint8_t TDMAXRemote::GetChannelOfFader(uint8_t iFader) {
    CheckFader(iFader);
    TReadBracket lock(*this);
    return fChannel[iFader - 1];
}

// One message carries the go bits of all faders, so the stored states of the others are sent
// along: with faders 1 and 3 on, bits is 0005h, high is 0 and low is 5. Range and port are checked
// before fGoStatus changes, so a call that raises there leaves it as it was.
void TDMAXRemote::SetGoStatus(uint8_t iFader, bool iStatus) {
    TUpdateBracket bracket(*this);
    CheckFader(iFader);
    const TRef<IComPort> port = HeldPort();
    if (!port) throw Exception(fmt::sprintf(_(kDMAXPortNotOpen), GetCaption()));
    fGoStatus[iFader - 1] = iStatus;
    uint16_t bits = 0;
    for (int i = 0; i < kDMAXFaders; ++i)
        if (fGoStatus[i]) bits |= static_cast<uint16_t>(1u << i);
    const char high = static_cast<char>(bits >> 8);
    const char low = static_cast<char>(bits);
    port->SendStr({kDMAXStart, 'K', 0x01, high, low, high, low, kDMAXEnd});
}

void TDMAXRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseComPortRemote::HandleMessage(iMessage);
    // Data 0 is the activation number, data 1 the fader to ask for next. A request left from an
    // earlier activation no longer matches fActivation, and its chain ends here.
    if (iMessage->GetMessageType() == kMsgDMAXRequest && iMessage->GetDataCount() > 1 &&
        static_cast<uint32_t>(iMessage->GetData(0).AsInteger()) == fActivation)
        RequestChannel(static_cast<int>(iMessage->GetData(1).AsInteger()));
}

void TDMAXRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseComPortRemote::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    for (int key = dkFader; key <= dkNext; ++key)
        for (int channel = kDMAXInputMin; channel <= kDMAXInputMax; ++channel)
            for (int status = 0; status < 2; ++status) {
                // The key for the fader, state on, channel 5 is "Faderon5".
                std::string& command = fCommands[key][channel][status];
                command = config.ReadString(
                    iCategory, iSection, fmt::sprintf(kDMAXCommandKey, kDMAXKeyNames[key], status ? "on" : "off", channel),
                    command);
            }
}

void TDMAXRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseComPortRemote::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    for (int key = dkFader; key <= dkNext; ++key)
        for (int channel = kDMAXInputMin; channel <= kDMAXInputMax; ++channel)
            for (int status = 0; status < 2; ++status) {
                const std::string& command = fCommands[key][channel][status];
                // Commands without text are skipped, so a remote with nothing configured writes
                // none of the 192 possible keys.
                if (!command.empty())
                    config.WriteString(iCategory, iSection,
                                       fmt::sprintf(kDMAXCommandKey, kDMAXKeyNames[key], status ? "on" : "off", channel),
                                       command);
            }
}

void TDMAXRemote::DoActivate() {
    TBaseComPortRemote::DoActivate();
    // Counted up before the first request, so that the chain started here carries the new number.
    ++fActivation;
    RequestChannel(1);
}

// The requests go 10 ms apart through the dispatcher's delayed messages, so
// the activation does not hold its caller while they go out.
void TDMAXRemote::RequestChannel(int iFader) {
    const TRef<IComPort> port = HeldPort();
    if (!port || iFader < 1 || iFader > kDMAXFaders) return;
    port->SendStr({kDMAXStart, 'N', static_cast<char>(iFader), kDMAXEnd});
    // Each request posts the next one, up to fader 12; a closed port ends the chain early.
    if (iFader < kDMAXFaders)
        GetInstance()->GetMessageDispatcher()->PostMessageDelayed(
            GetMessageHandle(), kDMAXRequestGap,
            TBaseMessage::CreateWithData(kMsgDMAXRequest, {TVariant(fActivation), TVariant(iFader + 1)}, 0));
}

void TDMAXRemote::DataReceived(const std::string& iData) {
    fFramer.Add(
        iData,
        [this](const std::string& iMessage) {
            try {
                // Caught per message, so a command that fails is logged and does not unwind
                // through the framer.
                ProcessMessage(iMessage);
            } catch (const std::exception& e) {
                LogRepeated(lcError, "message", fmt::sprintf("%s: %s", GetCaption(), e.what()));
            }
        },
        [this](size_t iDropped) {
            LogRepeated(lcWarning, kDMAXBufferOverflow,
                        fmt::sprintf(kDMAXBufferOverflow, GetCaption(), static_cast<int>(iDropped)));
        });
}

// Each size check covers the highest byte its branch reads: type 01h reads up to index 6 and so
// needs 7 bytes. Messages that are too short or of another type are ignored.
void TDMAXRemote::ProcessMessage(const std::string& iMessage) {
    if (iMessage.empty()) return;
    const char type = iMessage[0];
    const size_t size = iMessage.size();
    if (type == 'M' && size >= 3 && static_cast<uint8_t>(iMessage[1]) <= kDMAXFaders) {
        const int fader = static_cast<uint8_t>(iMessage[1]);
        if (fader >= 1) fChannel[fader - 1] = static_cast<uint8_t>(iMessage[2]);
    } else if (type == 'K' && size >= 4) {
        GoStatusReceived(Word(iMessage, 2));
    } else if (type == 0x01 && size >= 7) {
        // The larger of the two words counts, so the fader is closed only when both are 0.
        FaderLevelReceived(static_cast<uint8_t>(iMessage[2]), std::max(Word(iMessage, 3), Word(iMessage, 5)));
    } else if (type == '3' && iMessage.size() >= 2 && iMessage[1] == 0x01 && size >= 4) {
        KeysReceived(dkPFL, fPFLKey, Word(iMessage, 2));
    } else if (type == 'I' && size >= 4) {
        KeysReceived(dkNext, fNextKey, Word(iMessage, 2));
    }
}

// Only changed bits act. For a closed fader the change is just stored; for an open one the on or
// off command runs at once.
void TDMAXRemote::GoStatusReceived(uint16_t iBits) {
    for (int i = 0; i < kDMAXFaders; ++i) {
        const bool set = (iBits >> i) & 1;
        if (set == fGoStatus[i]) continue;
        fGoStatus[i] = set;
        if (fLevel[i] != 0) FaderCommand(i + 1, set);
    }
}

// With go status on, only leaving or reaching 0 runs a command: 0 to 200 runs on, 200 to 500
// nothing, 500 to 0 off. The level is stored even with go status off, because GoStatusReceived
// needs it later.
void TDMAXRemote::FaderLevelReceived(uint8_t iFader, uint16_t iLevel) {
    if (iFader < 1 || iFader > kDMAXFaders) return;
    uint16_t& level = fLevel[iFader - 1];
    if (level == iLevel) return;
    const bool opens = level == 0;
    const bool closes = iLevel == 0;
    level = iLevel;
    if (fGoStatus[iFader - 1] && (opens || closes)) FaderCommand(iFader, opens);
}

// The console reports the keys of all faders together, so ioState, the previous report, shows
// which were pressed or released.
void TDMAXRemote::KeysReceived(TDMAXKey iKey, std::array<bool, kDMAXFaders>& ioState, uint16_t iBits) {
    for (int i = 0; i < kDMAXFaders; ++i) {
        const bool set = (iBits >> i) & 1;
        if (set == ioState[i]) continue;
        ioState[i] = set;
        ExecuteCommand(fCommands[iKey][fChannel[i]][set]);
    }
}

void TDMAXRemote::FaderCommand(int iFader, bool iOn) {
    ExecuteCommand(fCommands[dkFader][fChannel[iFader - 1]][iOn]);
}

} // namespace korvandi
