/*
 * Drives an IO-Warrior board as a remote: pins that change run configured commands, and callers
 * can read and set pins. DoActivate opens the board with the configured serial and starts a thread
 * that posts its input reports as messages; HandleMessage receives them, updates the levels and
 * runs the commands. Levels, output mask and board pointer are shared with the callers of GetPort
 * and SetPort and guarded by fPinLock. StopReader undoes an activation, and fTaking numbers the
 * activations so that messages of an earlier one are ignored.
 */
#include "remote/hardware/iowarrior_remote.h"

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "platform/exception.h"
#include "platform/thread_registry.h"
#include "remote/serial_remote.h"

namespace korvandi {

namespace {

// The remote's own messages: data 0 the taking they came from, data 1 the report.
constexpr const char* kMsgIOWarriorReport = "IOWARRIOR_REPORT";
constexpr const char* kMsgIOWarriorGone = "IOWARRIOR_GONE";

// Has to run before a pin is turned into an array index: -8 / 8 is -1, which as a size_t would
// point far outside the levels.
void CheckPin(int32_t iPort) {
    if (iPort < 0 || iPort >= kIOWarriorPins) throw ERangeError(kRangeCheckError);
}

// Pads with empty commands or cuts, so that the mask loop in DoActivate can look up a pin in both
// lists whatever length they had.
std::vector<std::string> Resized(std::vector<std::string> iList) {
    iList.resize(kIOWarriorPins);
    return iList;
}

} // namespace

// Its messages are served on the DispatchThread: the remote controller makes
// the remotes (and their queues) before the windows' main-thread loop exists,
// and a main-thread queue made then would never be served.
const TClassInfo TIOWarriorRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TIOWarriorRemote>("TIOWarriorRemote", "IOWarrior", kIOWarriorRemoteDescription);

// Input lengths count the report ID byte, so 3 means 2 data bytes, or 16 pins. A device whose
// descriptor could not be read has length 0 and matches no case.
bool IsIOWarriorBoard(const THidDeviceInfo& iDevice) {
    switch (iDevice.ProductID) {
    case 0x1501:
        return iDevice.VendorID == 0x07C0 && iDevice.InputReportLength == 3;
    case 0x1500:
        return iDevice.InputReportLength == 5;
    case 0x1503:
        return iDevice.InputReportLength == 7 || iDevice.InputReportLength == 8;
    default:
        return false;
    }
}

TIOWarriorRemote::TIOWarriorRemote(const TCreateArgs& iArgs)
    : TBaseRemote(iArgs), fOn(kIOWarriorPins), fOff(kIOWarriorPins) {
    // The pins are active low: a set bit is off, so GetPort returns false for them until a report
    // or SetPort clears a bit.
    fLevels.fill(0xFF);
}

TIOWarriorRemote::~TIOWarriorRemote() {
    StopReader();
}

bool TIOWarriorRemote::GetPort(int32_t iPort) {
    CheckPin(iPort);
    std::lock_guard lock(fPinLock);
    return (fLevels[size_t(iPort / 8)] & (1u << (iPort % 8))) == 0;
}

// Turning a pin on clears its bit: pin 10 is bit 2 of byte 1, so that byte goes from 0xFF to 0xFB.
// The whole set of levels is then sent, since a report carries the other pins too. Without a board
// the new level is just remembered, and the next DoActivate resets the pins of its board.
void TIOWarriorRemote::SetPort(int32_t iPort, bool iValue) {
    CheckPin(iPort);
    std::lock_guard lock(fPinLock);
    uint8_t& level = fLevels[size_t(iPort / 8)];
    const uint8_t bit = uint8_t(1u << (iPort % 8));
    level = iValue ? uint8_t(level & ~bit) : uint8_t(level | bit);
    // The report goes out under the lock, so reports of two writers reach
    // the board in the order of their levels.
    if (fBoard) fBoard->WriteReport(OutputReport());
}

void TIOWarriorRemote::SetPortCommands(const std::vector<std::string>& iOn, const std::vector<std::string>& iOff) {
    BeginUpdate();
    try {
        if (fOn != iOn || fOff != iOff) {
            fOn = iOn;
            fOff = iOff;
            AddChangeFlags(cdRemoteSetting);
        }
    } catch (...) {
        // Balances BeginUpdate when copying a list throws, then lets the exception go on to the
        // caller.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// Call with fPinLock held. Byte 0 stays 0 as the report ID, and the levels follow from byte 1.
// Pins in the mask, those with a command, go out high whatever their level: mask 0x04 and level
// 0xF8 give 0xFC. So a low that was read from such a pin is not written back to it.
std::string TIOWarriorRemote::OutputReport() const {
    std::string report(size_t(std::max<int>(fOutputReportLength, int(fOutputMask.size()) + 1)), '\0');
    for (size_t i = 0; i < fOutputMask.size(); ++i)
        report[i + 1] = char(fOutputMask[i] | fLevels[i]);
    return report;
}

// Returns the pins that differ from ioLevels, as pin number and on state, and stores the new
// levels, so the same report twice gives no changes the second time. If byte 1 goes from 0xFF to
// 0xFB, bit 2 was cleared and the result is pin 10, true. Bytes past the shortest of report,
// iDataBytes and levels are ignored.
std::vector<std::pair<int, bool>> ApplyIOWarriorReport(TIOWarriorLevels& ioLevels, size_t iDataBytes,
                                                       std::string_view iReport) {
    std::vector<std::pair<int, bool>> changes;
    const size_t count = std::min({iReport.size(), iDataBytes, ioLevels.size()});
    for (size_t i = 0; i < count; ++i) {
        const uint8_t now = uint8_t(iReport[i]);
        const uint8_t was = ioLevels[i];
        if (now == was) continue;
        ioLevels[i] = now;
        for (int j = 0; j < 8; ++j) {
            const uint8_t bit = uint8_t(1u << j);
            if ((was & bit) != (now & bit)) changes.emplace_back(int(i) * 8 + j, (now & bit) == 0);
        }
    }
    return changes;
}

void TIOWarriorRemote::HandleInputReport(const std::string& iData) {
    std::vector<std::pair<int, bool>> changes;
    {
        std::lock_guard lock(fPinLock);
        changes = ApplyIOWarriorReport(fLevels, fOutputMask.size(), iData);
    }
    // The commands run after the lock is released, so one that reads or sets a pin does not meet a
    // lock held here.
    for (const auto& [pin, on] : changes) {
        const std::string& command = on ? fOn[size_t(pin)] : fOff[size_t(pin)];
        if (!command.empty()) ExecuteCommand(command);
    }
}

void TIOWarriorRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseRemote::HandleMessage(iMessage);
    const std::string type = iMessage->GetMessageType();
    if ((type != kMsgIOWarriorReport && type != kMsgIOWarriorGone) || iMessage->GetDataCount() < 1) return;
    // A message may still be queued when its activation has ended and another has begun; its
    // number then no longer matches.
    if (iMessage->GetData(0).AsInteger() != fTaking) return;
    {
        std::lock_guard lock(fPinLock);
        // StopReader clears fBoard before it cancels the read, so the gone message that a
        // deliberate stop causes ends here and is not logged as a lost board.
        if (!fBoard) return;
    }
    if (type == kMsgIOWarriorReport && iMessage->GetDataCount() > 1) {
        HandleInputReport(iMessage->GetData(1).AsString());
        return;
    }
    if (type == kMsgIOWarriorGone) {
        SystemLog(lcError, fmt::sprintf(_(kIOWarriorGone), DoGetCaption()));
        // Lets go of the lost board and joins its thread, which posts this message as its last
        // act. Afterwards SetPort changes the levels without writing.
        StopReader();
    }
}

void TIOWarriorRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    fSerial = config.ReadString(iCategory, iSection, kIOWarriorSerialKey, fSerial);
    std::vector<std::string> on(kIOWarriorPins), off(kIOWarriorPins);
    for (int p = 0; p < kIOWarriorPins; ++p) {
        // A missing entry reads as an empty command, which matches DoSaveConfig leaving empty
        // commands out.
        on[size_t(p)] = config.ReadString(iCategory, iSection, fmt::sprintf(kIOWarriorOnKey, p), "");
        off[size_t(p)] = config.ReadString(iCategory, iSection, fmt::sprintf(kIOWarriorOffKey, p), "");
    }
    if (on != fOn || off != fOff) {
        fOn = std::move(on);
        fOff = std::move(off);
        AddChangeFlags(cdRemoteSetting);
    }
}

void TIOWarriorRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, kIOWarriorSerialKey, fSerial);
    for (size_t p = 0; p < fOn.size(); ++p)
        if (!fOn[p].empty()) config.WriteString(iCategory, iSection, fmt::sprintf(kIOWarriorOnKey, int(p)), fOn[p]);
    for (size_t p = 0; p < fOff.size(); ++p)
        if (!fOff[p].empty()) config.WriteString(iCategory, iSection, fmt::sprintf(kIOWarriorOffKey, int(p)), fOff[p]);
}

// Takes the first board that matches in kind and serial; an error from opening it goes to the
// caller without trying another. If none matches, it raises.
void TIOWarriorRemote::DoActivate() {
    IHidDevices& devices = HidDevices();
    for (const THidDeviceInfo& device : devices.Enumerate()) {
        if (!IsIOWarriorBoard(device) || device.Serial != fSerial) continue;
        std::shared_ptr<IHidDevice> board = devices.Open(device);
        // The report ID byte is not data: an input length of 5 gives 4 data bytes, or 32 pins.
        const size_t dataBytes = size_t(std::min(device.InputReportLength - 1, kIOWarriorMaxDataBytes));
        const std::vector<std::string> on = Resized(fOn), off = Resized(fOff);
        {
            std::lock_guard lock(fPinLock);
            // All pins of the board start as off, so a pin that is low in the first report counts
            // as a change and runs its on command. The mask is built from the commands as they are
            // now; later changes to them reach it at the next activation.
            fOutputMask.assign(dataBytes, 0);
            for (size_t i = 0; i < dataBytes; ++i)
                fLevels[i] = 0xFF;
            for (size_t p = 0; p < dataBytes * 8; ++p)
                if (!on[p].empty() || !off[p].empty()) fOutputMask[p / 8] |= uint8_t(1u << (p % 8));
            fOutputReportLength = device.OutputReportLength;
            fBoard = board;
        }
        const int64_t taking = ++fTaking;
        IMessageDispatcher* dispatcher = GetInstance()->GetMessageDispatcher();
        const TMessageHandle self = GetMessageHandle();
        fReaderRecord = std::make_shared<TThreadRecord>("IOWarrior read", "TIOWarriorRemote");
        // The thread captures copies and not the remote itself, which it reaches through its
        // message handle. Its share of the board keeps the device open until the loop has ended,
        // even after fBoard is cleared.
        fReader = StartRegisteredThread(fReaderRecord, [board, dispatcher, self, taking] {
            std::string report;
            for (;;) {
                bool read = false;
                {
                    TOutsideWait wait;
                    read = board->ReadReport(report);
                }
                if (!read) break;
                dispatcher->PostMessage(self, TBaseMessage::CreateWithData(kMsgIOWarriorReport,
                                                                           {TVariant(taking), TVariant(report)}, 0));
            }
            dispatcher->PostMessage(self, TBaseMessage::CreateWithData(kMsgIOWarriorGone, {TVariant(taking)}, 0));
        });
        return;
    }
    throw Exception(_(kIOWarriorNotFound));
}

// The order matters: the board is taken out under the lock, so no new SetPort can write to it,
// then Cancel makes the blocked read return, and then the join can finish. Without Cancel the join
// would wait until the board sent something or went away. A second call finds neither board nor
// joinable thread and does nothing, so deactivation, BeforeDestruction and the destructor can all
// call it.
void TIOWarriorRemote::StopReader() {
    std::shared_ptr<IHidDevice> board;
    {
        std::lock_guard lock(fPinLock);
        board = std::move(fBoard);
        fBoard.reset();
    }
    if (board) board->Cancel();
    if (fReader.joinable()) fReader.join();
}

void TIOWarriorRemote::DoDeactivate() {
    StopReader();
}

void TIOWarriorRemote::BeforeDestruction() {
    TBaseRemote::BeforeDestruction();
    StopReader();
}

std::string TIOWarriorRemote::DoGetCaption() {
    return fmt::sprintf(kRemoteCaptionFormat, GetObjectClassDescription(), fSerial);
}

// A missing controller, a negative index and an EListError from the lookup all end in the same
// exception, which names the index.
TRef<IIOWarriorRemote> IOWarriorRemote(IInstanceData& iInstance, int32_t iIndex) {
    const TRef<IRemoteController> controller = iInstance.GetRemoteController();
    try {
        if (controller && iIndex >= 0) return FindItemByGUID<IIOWarriorRemote>(*controller, iIndex);
    } catch (const EListError&) {
    }
    throw Exception(fmt::sprintf(_(kNoSuchRemote), iIndex));
}

} // namespace korvandi
