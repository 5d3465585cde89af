#pragma once

// MIDI: TMidiRemote ("MIDI") listens to one MIDI input device and turns
// configured short messages into commands; every message it receives is also
// announced, "MIDI_MESSAGE" (device, status, data 1, data 2) or "MIDI_SYSEX"
// (device, the bytes). The input arrives on a thread of the MIDI system,
// goes through the input's ring to the input's own thread and from there as
// a message to the remote's queue (the DispatchThread), where it is matched.
//
// An event's pattern is 24 bits, SSDDVV: the status byte, the first data byte
// (bit 7: the second data byte must be below VV's low 7 bits) and the value of
// the second data byte (bit 7: it must be above VV's low 7 bits).
//
// The device is stored as an index ("Device") and, beside it, by the name of
// its port ("PortName"): the name is preferred while a port of that name
// exists, since indexes move as devices come and go.
//
// TMidiOutputTable holds the MIDI outputs scripts open, by device number, for
// the whole process; TMidiNotifications hands the remote's announcements to
// the two procedures of a notification script.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/object/module.h"
#include "remote/base_remote.h"
#include "remote/hardware/midi_ports.h"

namespace korvandi {

inline constexpr const char* kMsgMidiMessage = "MIDI_MESSAGE";
inline constexpr const char* kMsgMidiSysEx = "MIDI_SYSEX";
inline constexpr const char* kMidiRemoteDescription = "MIDI";
inline constexpr const char* kWindowsMidiModuleDescription = "Windows MIDI Interface";
inline constexpr const char* kMidiDeviceKey = "Device";
inline constexpr const char* kMidiPortNameKey = "PortName";
inline constexpr const char* kMidiMessageKey = "Message%d";
inline constexpr const char* kMidiActionKey = "Action%d";
inline constexpr const char* kMidiInputError = "%s: %s";
inline constexpr const char* kMidiNotOpen = "MIDI device %d is not open";
inline constexpr const char* kMidiOutOpenError = "MidiOutOpen (device %d): Error %d";
inline constexpr const char* kNoMidiOutputDevices = "No MIDI output devices found.";
inline constexpr const char* kMidiOutputDevice = "Device %d: %s";
inline constexpr const char* kOnMidiMessageProcedure = "ONMIDIMESSAGE";
inline constexpr const char* kOnMidiSysExProcedure = "ONMIDISYSEX";

// The pattern bits.
inline constexpr uint32_t kMidiPatternMask = 0xFFFFFF;
inline constexpr uint8_t kMidiLessFlag = 0x80;    // in DD
inline constexpr uint8_t kMidiGreaterFlag = 0x80; // in VV

struct TMidiEvent {
    uint32_t Pattern = 0;
    std::string Command;
    bool operator==(const TMidiEvent&) const = default;
};

// Whether a short message matches a pattern: the status in full, the first
// data byte exactly, the second by the pattern's rule (with both flags set,
// every value but VV's).
bool MidiPatternMatches(uint32_t iPattern, uint8_t iStatus, uint8_t iData1, uint8_t iData2);
// The command with every "$STATUS", "$DATA1" and "$DATA2" (exactly so written)
// replaced by the decimal value.
std::string ExpandMidiCommand(const std::string& iCommand, uint8_t iStatus, uint8_t iData1, uint8_t iData2);
// What one message received means: the announcement it makes and the
// commands of the events it matches, in list order. A system-exclusive
// message runs nothing.
struct TMidiInputResult {
    bool SysEx = false;
    uint8_t Status = 0, Data1 = 0, Data2 = 0;
    std::vector<std::string> Commands;
};
TMidiInputResult HandleMidiBytes(const std::string& iBytes, const std::vector<TMidiEvent>& iEvents);

class IMidiRemote : public virtual IRemote {
public:
    static constexpr TGUID IID = GUID("{13BF6E9B-F3E3-4743-A78B-87F289C1A4DB}");
    virtual int32_t GetDevice() = 0;
    // Restart-critical: an active remote opens the device anew.
    virtual void SetDevice(int32_t iValue) = 0;
    virtual std::string GetPortName() = 0;
    virtual void SetPortName(const std::string& iValue) = 0;
    virtual std::vector<TMidiEvent> GetEvents() = 0;
    virtual void SetEvents(const std::vector<TMidiEvent>& iValue) = 0;
};

class TMidiRemote final : public TBaseRemote, public virtual IMidiRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TMidiRemote(const TCreateArgs& iArgs) : TBaseRemote(iArgs) {}

    int32_t GetDevice() override { return GetIntegerLocked(fDevice); }
    void SetDevice(int32_t iValue) override { SetIntegerChanged(fDevice, iValue, cdRemoteSetting); }
    std::string GetPortName() override { return GetStringLocked(fPortName); }
    void SetPortName(const std::string& iValue) override { SetStringChanged(fPortName, iValue, cdRemoteSetting); }
    std::vector<TMidiEvent> GetEvents() override { return GetLocked(fEvents); }
    void SetEvents(const std::vector<TMidiEvent>& iValue) override { SetChanged(fEvents, iValue, cdCOGeneral); }

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    // Opens the port of the stored name when there is one, else device Device.
    void DoActivate() override;
    void DoDeactivate() override;
    std::string DoGetCaption() override;
    void BeforeDestruction() override;

private:
    int32_t fDevice = 0;
    std::string fPortName;
    std::vector<TMidiEvent> fEvents;
    std::unique_ptr<IMidiInput> fInput;
    // Counts the openings, so messages of an earlier one are not taken.
    int64_t fOpening = 0;
};

// The MIDI outputs scripts open, by device number, shared by every script of
// the process. Every call holds the table's lock for its whole run, so
// output calls of different scripts never interleave. A negative device
// number raises a range error.
class TMidiOutputTable {
public:
    static TMidiOutputTable& Instance();
    // An output open at that number is closed first. A failure raises
    // "MidiOutOpen (device %d): Error %d", 2 for a device that does not
    // exist, 1 for any other cause, which goes to the system log.
    void Open(int32_t iDevice);
    // Raises "MIDI device %d is not open" when it is not.
    void Close(int32_t iDevice);
    // The short message, sent with as many bytes as its status calls for.
    void Out(int32_t iDevice, uint8_t iStatus, uint8_t iData1, uint8_t iData2);
    // The bytes as one system-exclusive message; returns once it is sent.
    void SysEx(int32_t iDevice, const std::string& iData);
    // Every output device to the system log.
    void ListDevices();
    uint32_t DeviceCount();
    // Closes every output (the module's code going away; tests).
    void Clear();

private:
    IMidiOutput& OpenOutput(int32_t iDevice);

    std::mutex fLock;
    std::vector<std::unique_ptr<IMidiOutput>> fOutputs;
};

// Hands "MIDI_MESSAGE" and "MIDI_SYSEX" to a notification script's procedures
// ONMIDIMESSAGE (device, status, data 1, data 2) and ONMIDISYSEX (device,
// data); either may be missing. Other messages are ignored.
class TMidiNotifications {
public:
    using TMessageProc = std::function<void(int32_t, int32_t, int32_t, int32_t)>;
    using TSysExProc = std::function<void(int32_t, const std::string&)>;
    void Bind(TMessageProc iOnMessage, TSysExProc iOnSysEx) {
        fOnMessage = std::move(iOnMessage);
        fOnSysEx = std::move(iOnSysEx);
    }
    void ReceiveMessage(const IBaseMessage& iMessage) const;

private:
    TMessageProc fOnMessage;
    TSysExProc fOnSysEx;
};

class TWindowsMidiModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TWindowsMidiModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
