#pragma once

// TIOWarriorRemote ("IOWarrior"): the pins of an IO-Warrior board as
// switches. A pin is on while it is low (the board holds it high, a switch
// pulls it low); a pin going low runs its "On%d" command, one going high its
// "Off%d" command. Pins with a command are always written high, so they can
// be read; scripts drive the others with SetPort.
//
// While active the remote holds its board (the one of its serial number) and
// a thread that blocks reading the board's input reports and hands each to
// the remote's queue (the DispatchThread) as a message. The pin levels and
// the output report are kept under a lock of their own, since scripts write
// pins from their threads while reports update the same bytes on the queue's.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/object/module.h"
#include "remote/base_remote.h"
#include "remote/hardware/hid_devices.h"

namespace korvandi {

class TThreadRecord;

inline constexpr const char* kIOWarriorRemoteDescription = "IO-Warrior";
inline constexpr const char* kIOWarriorModuleDescription = "IOWarrior Interface";
inline constexpr const char* kIOWarriorSerialKey = "Serial";
inline constexpr const char* kIOWarriorOnKey = "On%d";
inline constexpr const char* kIOWarriorOffKey = "Off%d";
inline constexpr const char* kIOWarriorNotFound = "IOWarrior device not found.";
inline constexpr const char* kIOWarriorGone = "%s: the board is gone";
inline constexpr const char* kIOWarriorDialogEntry = "IO-Warrior%d (%s)";
inline constexpr const char* kNoSuchRemote = "No such remote (%d).";
inline constexpr int kIOWarriorPins = 56;
inline constexpr int kIOWarriorMaxDataBytes = 7;

// Takes an input report (data bytes) into the levels of a board with
// iDataBytes data bytes: the pins that changed, in ascending order, each with
// true when it went low. Bytes beyond the board's are not looked at.
using TIOWarriorLevels = std::array<uint8_t, kIOWarriorMaxDataBytes>;
std::vector<std::pair<int, bool>> ApplyIOWarriorReport(TIOWarriorLevels& ioLevels, size_t iDataBytes,
                                                       std::string_view iReport);

// Whether a HID device is an IO-Warrior board the remote takes.
bool IsIOWarriorBoard(const THidDeviceInfo& iDevice);

class IIOWarriorRemote : public virtual IRemote {
public:
    static constexpr TGUID IID = GUID("{04F3C304-AB36-4DC8-A206-A94F0F31423D}");
    // True when pin iPort (0..55) is low; a pin outside raises a range error.
    virtual bool GetPort(int32_t iPort) = 0;
    // True drives pin iPort low, false lets it high; the output report goes
    // out at once. Pins with a command stay high.
    virtual void SetPort(int32_t iPort, bool iValue) = 0;
    virtual std::string GetSerial() = 0;
    // Restart-critical: an active remote takes its board again.
    virtual void SetSerial(const std::string& iValue) = 0;
    // The commands by pin, 56 each after loading.
    virtual std::vector<std::string> GetPortOn() = 0;
    virtual std::vector<std::string> GetPortOff() = 0;
    virtual void SetPortCommands(const std::vector<std::string>& iOn, const std::vector<std::string>& iOff) = 0;
};

class TIOWarriorRemote final : public TBaseRemote, public virtual IIOWarriorRemote {
public:
    static const TClassInfo ClassInfo;
    explicit TIOWarriorRemote(const TCreateArgs& iArgs);
    ~TIOWarriorRemote() override;

    bool GetPort(int32_t iPort) override;
    void SetPort(int32_t iPort, bool iValue) override;
    std::string GetSerial() override { return GetStringLocked(fSerial); }
    void SetSerial(const std::string& iValue) override { SetStringChanged(fSerial, iValue, cdRemoteSetting); }
    std::vector<std::string> GetPortOn() override { return GetLocked(fOn); }
    std::vector<std::string> GetPortOff() override { return GetLocked(fOff); }
    void SetPortCommands(const std::vector<std::string>& iOn, const std::vector<std::string>& iOff) override;

    // One input report (data bytes without the report ID), on the remote's queue:
    // runs the commands of the pins that changed, in ascending pin order.
    void HandleInputReport(const std::string& iData);

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    // Takes the board of the serial number; raises "IOWarrior device not found."
    void DoActivate() override;
    void DoDeactivate() override;
    std::string DoGetCaption() override;
    void BeforeDestruction() override;

private:
    // The output report of the levels and the mask; under fPinLock.
    std::string OutputReport() const;
    void StopReader();

    std::string fSerial;
    std::vector<std::string> fOn, fOff;

    // The board, the levels and the mask: guarded by fPinLock, taken after
    // the remote's own lock and before nothing else.
    mutable std::mutex fPinLock;
    std::shared_ptr<IHidDevice> fBoard;
    int fOutputReportLength = 0;
    std::vector<uint8_t> fOutputMask;
    TIOWarriorLevels fLevels{};

    std::shared_ptr<TThreadRecord> fReaderRecord;
    std::thread fReader;
    // Counts the boards taken, so reports of an earlier one are not taken.
    int64_t fTaking = 0;
};

// The iIndex-th (from 0) of the remote controller's IO-Warrior remotes, in
// list order; raises "No such remote (%d)." when there is none.
TRef<IIOWarriorRemote> IOWarriorRemote(IInstanceData& iInstance, int32_t iIndex);

class TIOWarriorModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TIOWarriorModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
