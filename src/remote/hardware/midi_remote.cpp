/*
 * Turns raw MIDI input into announcements and commands, and keeps the outputs that scripts open.
 * Activation picks a port and opens it with a handler that posts each message, stamped with the
 * number of the opening, to the remote's own queue. HandleMessage takes it up there, drops it when
 * the stamp is stale, has HandleMidiBytes match it against the configured events, then announces
 * it and executes the matching commands. The output table is separate from this path: a device
 * must be opened there before anything can be sent to it, and one lock guards its entries.
 */
#include "remote/hardware/midi_remote.h"

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/contracts/notification_script_plugin.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "platform/exception.h"
#include "remote/serial_remote.h"

namespace korvandi {

namespace {

// The remote's own message: data 0 the opening it came from, data 1 the bytes.
constexpr const char* kMsgMidiInput = "MIDI_INPUT";

// The search resumes behind the inserted text, so a replacement that contains iWhat is not
// replaced again. iWhat must not be empty: it would be found at every position and the loop would
// not end.
void ReplaceAll(std::string& ioText, std::string_view iWhat, const std::string& iBy) {
    for (size_t at = ioText.find(iWhat); at != std::string::npos; at = ioText.find(iWhat, at + iBy.size()))
        ioText.replace(at, iWhat.size(), iBy);
}

// Reads bare hexadecimal digits by putting the "$" prefix in front itself. Signs, blanks and
// prefixes in the text are refused here, whatever the conversion would make of them.
uint32_t ReadPattern(const std::string& iText) {
    int64_t value = 0;
    if (!TryStrToInt64("$" + iText, value) || iText.empty() || iText[0] == '-' || iText[0] == '+' ||
        iText.find_first_of(" $xX") != std::string::npos)
        throw EConvertError(fmt::sprintf("'%s' is not a valid integer value", iText));
    // Bits above the 24 of a pattern are dropped, so "FF903C40" reads as 0x903C40.
    return uint32_t(value) & kMidiPatternMask;
}

} // namespace

// Its messages are served on the DispatchThread: the remote controller makes
// the remotes (and their queues) before the windows' main-thread loop exists,
// and a main-thread queue made then would never be served.
const TClassInfo TMidiRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TMidiRemote>("TMidiRemote", "MIDI", kMidiRemoteDescription);

// --- Matching -------------------------------------------------------------------

bool MidiPatternMatches(uint32_t iPattern, uint8_t iStatus, uint8_t iData1, uint8_t iData2) {
    const uint8_t status = uint8_t(iPattern >> 16);
    const uint8_t data1 = uint8_t(iPattern >> 8);
    const uint8_t value = uint8_t(iPattern);
    // Bit 7 of DD is a flag and is masked off before comparing. DD 0xBC therefore stands for data
    // byte 0x3C with the "less" rule.
    if (iStatus != status || iData1 != (data1 & 0x7F)) return false;
    const bool greater = (value & kMidiGreaterFlag) != 0;
    const bool less = (data1 & kMidiLessFlag) != 0;
    // With VV 0xC0 the limit is 64 and the values from 65 up match; with DD 0xBC and VV 0x40 those
    // up to 63 do.
    const uint8_t limit = value & 0x7F;
    if (greater && iData2 > limit) return true;
    if (less && iData2 < limit) return true;
    // A flagged pattern gets here when the value equals the limit or lies on the side that was not
    // asked for; it must not fall through to the test for equality.
    if (greater || less) return false;
    // Without the flag bit 7 of VV is clear, so the whole byte is the value to compare.
    return iData2 == value;
}

// The values put in are plain digits and cannot form a new placeholder, so the order of the three
// steps does not matter. Text after a placeholder is kept: "$DATA10" with a first data byte of 60
// becomes "600".
std::string ExpandMidiCommand(const std::string& iCommand, uint8_t iStatus, uint8_t iData1, uint8_t iData2) {
    std::string command = iCommand;
    ReplaceAll(command, "$STATUS", std::to_string(iStatus));
    ReplaceAll(command, "$DATA1", std::to_string(iData1));
    ReplaceAll(command, "$DATA2", std::to_string(iData2));
    return command;
}

// Works on its arguments alone, without the remote's state. An empty message gives a default
// result, which the caller has to tell apart by looking at the bytes.
TMidiInputResult HandleMidiBytes(const std::string& iBytes, const std::vector<TMidiEvent>& iEvents) {
    TMidiInputResult result;
    if (iBytes.empty()) return result;
    result.Status = uint8_t(iBytes[0]);
    if (result.Status == 0xF0) {
        result.SysEx = true;
        return result;
    }
    // Data bytes a shorter message lacks count as 0, so the two bytes C0 05 match the pattern
    // C00500.
    result.Data1 = iBytes.size() > 1 ? uint8_t(iBytes[1]) : 0;
    result.Data2 = iBytes.size() > 2 ? uint8_t(iBytes[2]) : 0;
    // The search goes on after a match: several events may fit one message, and each adds its
    // command, even if the same command is already in the list.
    for (const TMidiEvent& event : iEvents)
        if (MidiPatternMatches(event.Pattern, result.Status, result.Data1, result.Data2))
            result.Commands.push_back(ExpandMidiCommand(event.Command, result.Status, result.Data1, result.Data2));
    return result;
}

// --- TMidiRemote -------------------------------------------------------------------

void TMidiRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseRemote::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != kMsgMidiInput || iMessage->GetDataCount() < 2) return;
    // Messages of an earlier opening, still on their way, are not taken.
    if (!fInput || iMessage->GetData(0).AsInteger() != fOpening) return;
    const std::string bytes = iMessage->GetData(1).AsString();
    const TMidiInputResult result = HandleMidiBytes(bytes, fEvents);
    // An empty message is neither announced nor matched.
    if (bytes.empty()) return;
    if (result.SysEx) {
        NotifyWithData(kMsgMidiSysEx, {TVariant(fDevice), TVariant(bytes)});
        return;
    }
    // The announcement goes out whether or not an event matched, and before the commands are
    // executed.
    NotifyWithData(kMsgMidiMessage, {TVariant(fDevice), TVariant(int32_t(result.Status)),
                                     TVariant(int32_t(result.Data1)), TVariant(int32_t(result.Data2))});
    for (const std::string& command : result.Commands)
        ExecuteCommand(command);
}

// The present values serve as defaults, so a missing device or port name leaves the field as it
// is.
void TMidiRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    fDevice = config.ReadInteger(iCategory, iSection, kMidiDeviceKey, fDevice);
    fPortName = config.ReadString(iCategory, iSection, kMidiPortNameKey, fPortName);
    // The events are gathered in a local list first, so a pattern that raises in ReadPattern
    // leaves fEvents untouched.
    std::vector<TMidiEvent> events;
    for (int n = 0;; ++n) {
        const std::string pattern = config.ReadString(iCategory, iSection, fmt::sprintf(kMidiMessageKey, n), "");
        // The first number without a pattern ends the list: with Message0 and Message2 stored,
        // only Message0 is read. The numbering must have no gaps.
        if (pattern.empty()) break;
        events.push_back({ReadPattern(pattern), config.ReadString(iCategory, iSection, fmt::sprintf(kMidiActionKey, n), "")});
    }
    if (events != fEvents) {
        fEvents = std::move(events);
        AddChangeFlags(cdCOGeneral);
    }
}

void TMidiRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteInteger(iCategory, iSection, kMidiDeviceKey, fDevice);
    if (!fPortName.empty()) config.WriteString(iCategory, iSection, kMidiPortNameKey, fPortName);
    for (size_t n = 0; n < fEvents.size(); ++n) {
        // Eight digits without a prefix, the form ReadPattern accepts: 0x903C40 is stored as
        // "00903C40". Even pattern 0 gives a text that is not empty and so does not end the list
        // on loading.
        config.WriteString(iCategory, iSection, fmt::sprintf(kMidiMessageKey, n), fmt::format("{:08X}", fEvents[n].Pattern));
        config.WriteString(iCategory, iSection, fmt::sprintf(kMidiActionKey, n), fEvents[n].Command);
    }
}

void TMidiRemote::DoActivate() {
    // The index is checked even when the port name will decide, because it remains the fallback.
    if (fDevice < 0 || fDevice > 65535) throw ERangeError(kRangeCheckError);
    IMidiPorts& ports = MidiPorts();
    int index = fDevice;
    if (!fPortName.empty()) {
        // Of several ports with the same name the first is taken; if none has it, index keeps the
        // stored device number.
        const std::vector<std::string> names = ports.InputNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == fPortName) {
                index = int(i);
                break;
            }
    }
    // Counted up before the port is opened, so even the first message carries the new number and
    // those still queued from before no longer fit.
    const int64_t opening = ++fOpening;
    IMessageDispatcher* dispatcher = GetInstance()->GetMessageDispatcher();
    const TMessageHandle self = GetMessageHandle();
    TMidiInputHandlers handlers;
    // Runs on the input's thread, so it captures copies and the dispatcher but not the remote
    // itself; the remote's fields are touched only once the message is served from the queue.
    handlers.Message = [dispatcher, self, opening](std::string iBytes) {
        dispatcher->PostMessage(self, TBaseMessage::CreateWithData(kMsgMidiInput, {TVariant(opening), TVariant(iBytes)}, 0));
    };
    const std::string caption = DoGetCaption();
    handlers.Error = [caption](const std::string& iText) {
        SystemLog(lcError, fmt::sprintf(kMidiInputError, caption, iText));
    };
    fInput = ports.OpenInput(index, std::move(handlers));
}

// Destroying the input closes the port. Messages still queued are then dropped by HandleMessage,
// which finds fInput null.
void TMidiRemote::DoDeactivate() {
    fInput.reset();
}

// Shows the stored port name even when activation fell back to the device number.
std::string TMidiRemote::DoGetCaption() {
    return fmt::sprintf(kRemoteCaptionFormat, GetObjectClassDescription(),
                        fPortName.empty() ? std::to_string(fDevice) : fPortName);
}

void TMidiRemote::BeforeDestruction() {
    TBaseRemote::BeforeDestruction();
    fInput.reset();
}

// --- TMidiOutputTable ------------------------------------------------------------

TMidiOutputTable& TMidiOutputTable::Instance() {
    static TMidiOutputTable table;
    return table;
}

// The callers must hold fLock; it is not taken here, since std::mutex cannot be locked twice by
// one thread. The table grows to fit the number, so asking for device 3 in an empty table leaves
// four empty entries and then raises. The reference is good only until the entry is reset, hence
// only under the same lock.
IMidiOutput& TMidiOutputTable::OpenOutput(int32_t iDevice) {
    if (iDevice < 0) throw ERangeError(kRangeCheckError);
    if (size_t(iDevice) >= fOutputs.size()) fOutputs.resize(size_t(iDevice) + 1);
    if (!fOutputs[size_t(iDevice)]) throw Exception(fmt::sprintf(_(kMidiNotOpen), iDevice));
    return *fOutputs[size_t(iDevice)];
}

void TMidiOutputTable::Open(int32_t iDevice) {
    if (iDevice < 0) throw ERangeError(kRangeCheckError);
    std::lock_guard lock(fLock);
    if (size_t(iDevice) >= fOutputs.size()) fOutputs.resize(size_t(iDevice) + 1);
    // A device opened twice is not left open behind its new entry.
    fOutputs[size_t(iDevice)].reset();
    IMidiPorts& ports = MidiPorts();
    try {
        fOutputs[size_t(iDevice)] = ports.OpenOutput(iDevice);
    } catch (const Exception& e) {
        // The ports are listed again to find the cause: with two outputs present, device 2 gives
        // code 2 and device 1 gives code 1. The entry stays empty after a failure, so later sends
        // report the device as not open.
        const int code = size_t(iDevice) >= ports.OutputNames().size() ? 2 : 1;
        SystemLog(lcError, fmt::sprintf("MIDI output device %d: %s", iDevice, e.Message()));
        throw Exception(fmt::sprintf(_(kMidiOutOpenError), iDevice, code));
    }
}

void TMidiOutputTable::Close(int32_t iDevice) {
    std::lock_guard lock(fLock);
    // Called for its checks alone: it raises for a negative number or an output that is not open.
    OpenOutput(iDevice);
    fOutputs[size_t(iDevice)].reset();
}

void TMidiOutputTable::Out(int32_t iDevice, uint8_t iStatus, uint8_t iData1, uint8_t iData2) {
    std::lock_guard lock(fLock);
    IMidiOutput& output = OpenOutput(iDevice);
    const char bytes[3] = {char(iStatus), char(iData1), char(iData2)};
    // Three bytes are laid out and cut to the length the status calls for; a program change (0xC0)
    // goes out as two, without iData2.
    output.Send(std::string(bytes, size_t(MidiShortMessageLength(iStatus))));
}

// The bytes are passed on unchanged, so iData must already contain the framing of the message.
void TMidiOutputTable::SysEx(int32_t iDevice, const std::string& iData) {
    std::lock_guard lock(fLock);
    OpenOutput(iDevice).Send(iData);
}

void TMidiOutputTable::ListDevices() {
    std::lock_guard lock(fLock);
    const std::vector<std::string> names = MidiPorts().OutputNames();
    if (names.empty()) SystemLog(lcInfo, _(kNoMidiOutputDevices));
    for (size_t i = 0; i < names.size(); ++i)
        SystemLog(lcInfo, fmt::sprintf(_(kMidiOutputDevice), int(i), names[i]));
}

// Counts the ports the system lists now, not the outputs open in the table.
uint32_t TMidiOutputTable::DeviceCount() {
    return uint32_t(MidiPorts().OutputNames().size());
}

void TMidiOutputTable::Clear() {
    std::lock_guard lock(fLock);
    fOutputs.clear();
}

// --- TMidiNotifications ------------------------------------------------------------

void TMidiNotifications::ReceiveMessage(const IBaseMessage& iMessage) const {
    auto& message = const_cast<IBaseMessage&>(iMessage);
    // An unbound procedure is an empty std::function, and calling that would throw, so each branch
    // tests it first.
    const std::string type = message.GetMessageType();
    using enum TEventParamKind;
    // Data of other kinds (a sender that broke the layout) call nothing.
    if (type == kMsgMidiMessage && fOnMessage &&
        MessageDataFit(message, {{0, epOrdinal}, {1, epOrdinal}, {2, epOrdinal}, {3, epOrdinal}}))
        fOnMessage(int32_t(message.GetData(0).AsInteger()), int32_t(message.GetData(1).AsInteger()),
                   int32_t(message.GetData(2).AsInteger()), int32_t(message.GetData(3).AsInteger()));
    else if (type == kMsgMidiSysEx && fOnSysEx && MessageDataFit(message, {{0, epOrdinal}, {1, epString}}))
        fOnSysEx(int32_t(message.GetData(0).AsInteger()), message.GetData(1).AsString());
}

} // namespace korvandi
