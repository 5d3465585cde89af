/*
 * Tests the IO-Warrior remote against boards that exist only in memory. Input goes from a report
 * queued on a fake board, through the remote's reading, to the main thread, which each test runs
 * until idle before it compares commands or log lines. Output goes the other way: what the remote
 * writes is kept by serial number and compared byte for byte. The fake boards share one mutex and
 * one condition variable, and a board has to be open before a report or its removal can be
 * delivered to it.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>

#include "core/object/base_message.h"
#include "platform/thread_registry.h"
#include "remote/hardware/iowarrior_remote.h"
#include "remote/serial_remote.h"
#include "rest_fixture.h"

namespace korvandi::test {
namespace {

// Boards that live in the test: it hands them input reports and keeps the
// output reports written to them.
class TFakeHidDevices final : public IHidDevices {
public:
    // The fake serves as the HID layer from here until the destructor passes null, so it has to
    // outlive the remotes that open boards through it.
    TFakeHidDevices() { SetHidDevices(this); }
    ~TFakeHidDevices() override { SetHidDevices(nullptr); }

    std::vector<THidDeviceInfo> Enumerate() override { return Devices; }
    // The caller owns the board; fOpen keeps a plain pointer, which the board's destructor takes
    // out again. Opening the same serial twice leaves the newer board in the map.
    std::unique_ptr<IHidDevice> Open(const THidDeviceInfo& iDevice) override {
        auto board = std::make_unique<TBoard>(*this);
        std::lock_guard lock(fLock);
        fOpen[iDevice.Serial] = board.get();
        return board;
    }
    // A report from the board of that serial (data bytes only).
    void Report(const std::string& iSerial, const std::string& iData) { Deliver(iSerial, iData, false); }
    // The board is pulled out.
    void Pull(const std::string& iSerial) { Deliver(iSerial, "", true); }
    // Returns a copy made under the lock, because writes may come from another thread. A serial
    // never written to gives an empty list.
    std::vector<std::string> Written(const std::string& iSerial) {
        std::lock_guard lock(fLock);
        return fWritten[iSerial];
    }
    bool IsOpen(const std::string& iSerial) {
        std::lock_guard lock(fLock);
        return fOpen.count(iSerial) != 0;
    }

    std::vector<THidDeviceInfo> Devices;

private:
    struct TBoard final : IHidDevice {
        explicit TBoard(TFakeHidDevices& iOwner) : Owner(iOwner) {}
        ~TBoard() override {
            std::lock_guard lock(Owner.fLock);
            // Searches by pointer and not by serial, so a board that was replaced in the map does
            // not remove its successor.
            std::erase_if(Owner.fOpen, [this](const auto& e) { return e.second == this; });
        }
        // Blocks until there is a report, a cancel or a removal. A cancel wins over queued
        // reports, while a removal counts only once the queue is empty, so reports that came
        // before the pull are still read.
        bool ReadReport(std::string& oData) override {
            std::unique_lock lock(Owner.fLock);
            // Noted under the lock so that Deliver can wake the thread that reads this board.
            Reader = CurrentThreadRecord();
            Owner.fCame.wait(lock, [&] { return !Queue.empty() || Cancelled || Gone; });
            if (Cancelled || (Queue.empty() && Gone)) return false;
            oData = Queue.front();
            Queue.pop_front();
            return true;
        }
        void Cancel() override {
            std::lock_guard lock(Owner.fLock);
            Cancelled = true;
            Owner.fCame.notify_all();
        }
        // The board does not know its own serial and finds it through its entry in fOpen; without
        // an entry the report is not recorded.
        void WriteReport(const std::string& iReport) override {
            std::lock_guard lock(Owner.fLock);
            for (const auto& [serial, board] : Owner.fOpen)
                if (board == this) Owner.fWritten[serial].push_back(iReport);
        }
        TFakeHidDevices& Owner;
        std::deque<std::string> Queue;
        bool Cancelled = false;
        bool Gone = false;
        TThreadRecord* Reader = nullptr;
    };
    void Deliver(const std::string& iSerial, const std::string& iData, bool iGone) {
        std::lock_guard lock(fLock);
        // The assertion returns from Deliver only: the test is marked as failed but goes on.
        ASSERT_TRUE(fOpen.count(iSerial));
        TBoard& board = *fOpen[iSerial];
        if (iGone)
            board.Gone = true;
        else
            board.Queue.push_back(iData);
        fCame.notify_all();
        // Reader is null until the first ReadReport. A report queued before that is not lost,
        // since the wait there tests the queue before it sleeps.
        if (board.Reader) board.Reader->Wake();
    }

    std::mutex fLock;
    std::condition_variable fCame;
    std::map<std::string, TBoard*> fOpen;
    // Not cleared when a board closes, so a test can still look at the writes afterwards.
    std::map<std::string, std::vector<std::string>> fWritten;
};

// One length serves for input and output and includes the report ID byte: 3 means two data bytes.
// The path is built before the serial is moved from, because a braced list is evaluated from left
// to right.
THidDeviceInfo Board(uint16_t iVendor, uint16_t iProduct, int iInputLength, std::string iSerial) {
    return {"/dev/hidraw-" + iSerial, iVendor, iProduct, std::move(iSerial), iInputLength, iInputLength};
}

std::string Bytes(std::initializer_list<int> iBytes) {
    std::string text;
    for (int b : iBytes)
        text += char(b);
    return text;
}

class IOWarriorRemoteTest : public RESTTest {
protected:
    IOWarriorRemoteTest() {
        // Length 3 gives two data bytes, pins 0 to 15; length 8 gives seven, pins 0 to 55.
        fDevices.Devices = {Board(0x07C0, 0x1501, 3, "0000ABCD"), Board(0x1234, 0x1503, 8, "00005656")};
    }
    // The remote is shut down while fDevices still exists, and the last run of the main thread
    // handles what was queued before the fixture is taken apart.
    ~IOWarriorRemoteTest() override {
        if (fRemoteUnderTest) {
            fRemoteUnderTest->SetActive(false);
            fRemoteUnderTest.Reset();
        }
        RunMainThreadUntilIdle();
    }
    // Short command lists are filled up with empty strings, so a test names only the leading pins
    // it needs. Serial, commands and observer are set before activation, which opens the board.
    TIOWarriorRemote& Remote(const std::string& iSerial, std::vector<std::string> iOn, std::vector<std::string> iOff) {
        iOn.resize(kIOWarriorPins);
        iOff.resize(kIOWarriorPins);
        fRemoteUnderTest = CreateObject<TIOWarriorRemote>(Instance());
        fRemoteUnderTest->SetSerial(iSerial);
        fRemoteUnderTest->SetPortCommands(iOn, iOff);
        fRemoteUnderTest->AddObserver(fInstance->fRemote->GetMessageHandle());
        fRemoteUnderTest->SetActive(true);
        return *fRemoteUnderTest;
    }
    void Report(const std::string& iSerial, const std::string& iData) {
        fDevices.Report(iSerial, iData);
        RunMainThreadUntilIdle();
    }

    TFakeHidDevices fDevices;
    TRef<TIOWarriorRemote> fRemoteUnderTest;
};

TEST_F(IOWarriorRemoteTest, PinsGoingLowAndHighRunTheirCommandsInPinOrder) {
    // An IO-Warrior 24: two data bytes, pins 0 to 15.
    TIOWarriorRemote& remote = Remote("0000ABCD", {"", "", "", "ON 3", "", "", "", "", "", "ON 9", "", "", "", "", "", "ON 15"},
                                      {"", "", "", "OFF 3", "", "", "", "", "", "OFF 9"});
    ASSERT_TRUE(remote.GetActive());
    EXPECT_EQ(remote.GetCaption(), "IO-Warrior (0000ABCD)");
    EXPECT_TRUE(fDevices.Written("0000ABCD").empty()); // nothing is written at activation
    Report("0000ABCD", Bytes({0xF7, 0xFF}));           // pin 3 pressed
    Report("0000ABCD", Bytes({0xFF, 0xFF}));           // released
    // A low bit means pressed. 0xFE clears bit 0, and 0x7D (0111 1101) clears bits 1 and 7 of the
    // second byte, which are pins 8 + 1 and 8 + 7.
    Report("0000ABCD", Bytes({0xFE, 0x7D}));           // pins 0, 9 and 15 at once; pin 0 has no command
    Report("0000ABCD", Bytes({0xFE, 0x7D, 0x00}));     // unchanged bytes, and a third byte the board lacks
    Report("0000ABCD", Bytes({0xFF, 0xFF}));
    // Pin 15 has no command for going high, so the last report adds only "OFF 9".
    EXPECT_EQ(Commands(), (std::vector<std::string>{"ON 3", "OFF 3", "ON 9", "ON 15", "OFF 9"}));
}

TEST_F(IOWarriorRemoteTest, ScriptsDrivePinsWithoutCommandsAndTheReportCarriesTheMask) {
    TIOWarriorRemote& remote = Remote("0000ABCD", {"", "ON 1"}, {});
    remote.SetPort(5, true);
    EXPECT_TRUE(remote.GetPort(5));
    remote.SetPort(1, true); // has a command: stays high on the wire
    // The first byte is the report ID, 0. Driving pin 5 pulls bit 5 low: 0xFF becomes 0xDF.
    // Setting pin 1 writes the same bytes once more.
    EXPECT_EQ(fDevices.Written("0000ABCD"), (std::vector<std::string>{Bytes({0, 0xDF, 0xFF}), Bytes({0, 0xDF, 0xFF})}));
    remote.SetPort(5, false);
    EXPECT_FALSE(remote.GetPort(5));
    EXPECT_EQ(fDevices.Written("0000ABCD").back(), Bytes({0, 0xFF, 0xFF}));
    // The driven level read back runs nothing.
    remote.SetPort(6, true);
    // 0xBF has only bit 6 low, the level just driven on pin 6; pin 1, the one with a command,
    // stays high.
    Report("0000ABCD", Bytes({0xBF, 0xFF}));
    EXPECT_TRUE(Commands().empty());
    for (int pin : {-1, 56}) {
        EXPECT_THROW(remote.GetPort(pin), ERangeError);
        EXPECT_THROW(remote.SetPort(pin, true), ERangeError);
    }
}

TEST_F(IOWarriorRemoteTest, OnlyAcceptedBoardsOfTheExactSerialAreTaken) {
    struct TCase {
        THidDeviceInfo Device;
        bool Accepted;
    };
    // Each rejected row differs from an accepted one in a single field: vendor, product or length.
    const TCase cases[] = {
        {Board(0x07C0, 0x1501, 3, "S"), true},  {Board(0x07C1, 0x1501, 3, "S"), false},
        {Board(0x07C0, 0x1501, 8, "S"), false}, {Board(0x0001, 0x1500, 5, "S"), true},
        {Board(0x0001, 0x1500, 3, "S"), false}, {Board(0x0001, 0x1503, 7, "S"), true},
        {Board(0x0001, 0x1503, 8, "S"), true},  {Board(0x0001, 0x1503, 64, "S"), false},
        {Board(0x07C0, 0x1502, 3, "S"), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsIOWarriorBoard(c.Device), c.Accepted) << std::hex << c.Device.VendorID << " " << c.Device.ProductID;

    // The serial differs from the board's only in case, which is enough to miss it. The failure is
    // logged and leaves the remote inactive; SetActive does not throw.
    Remote("0000abcd", {}, {});
    EXPECT_FALSE(fRemoteUnderTest->GetActive());
    EXPECT_EQ(Log(), (std::vector<std::string>{"E: Error (de-)activating object \"IO-Warrior (0000abcd)\": IOWarrior device not found."}));
}

TEST_F(IOWarriorRemoteTest, APulledBoardIsLoggedAndLetGo) {
    TIOWarriorRemote& remote = Remote("00005656", {"ON 0"}, {});
    // With nothing queued, the pending read returns false; the remote then releases its board,
    // whose destructor removes the entry that IsOpen looks for.
    fDevices.Pull("00005656");
    RunMainThreadUntilIdle();
    EXPECT_FALSE(fDevices.IsOpen("00005656"));
    EXPECT_EQ(Log(), (std::vector<std::string>{"E: IO-Warrior (00005656): the board is gone"}));
    remote.SetPort(10, true); // nothing to write to, nothing breaks
    // The pin's state is held by the remote, so it can be set and read without a board.
    EXPECT_TRUE(remote.GetPort(10));
    remote.SetActive(false);
}

TEST_F(IOWarriorRemoteTest, OnlyCommandsThatAreSetAreSavedAndLoadingGivesAllPins) {
    TRef<TIOWarriorRemote> remote = CreateObject<TIOWarriorRemote>(Instance());
    // Both lists have full length, so the comparison after loading also proves that pins missing
    // from the configuration come back as empty strings.
    std::vector<std::string> on(kIOWarriorPins), off(kIOWarriorPins);
    on[3] = "A";
    off[55] = "B";
    remote->SetSerial("X1");
    remote->SetPortCommands(on, off);
    remote->SaveConfig("remote", "Remote0");
    EXPECT_EQ(fInstance->fConfig->ReadSectionValues("remote", "Remote0"),
              (std::vector<std::string>{"Enabled=on", "Serial=X1", "On3=A", "Off55=B"}));
    TRef<TIOWarriorRemote> loaded = CreateObject<TIOWarriorRemote>(Instance());
    loaded->LoadConfig("remote", "Remote0");
    EXPECT_EQ(loaded->GetPortOn(), on);
    EXPECT_EQ(loaded->GetPortOff(), off);
}

TEST_F(IOWarriorRemoteTest, ScriptsFindTheRemotesByTheirPlaceAmongIOWarriorRemotes) {
    TRef<TIOWarriorRemote> first = CreateObject<TIOWarriorRemote>(Instance());
    TRef<TIOWarriorRemote> second = CreateObject<TIOWarriorRemote>(Instance());
    second->SetSerial("SECOND");
    fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(first.Get())));
    // This remote takes place 1 in the full list but is not counted: index 1 still finds the
    // second IO-Warrior remote.
    fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(CreateObject<TSerialRemote>(Instance()).Get())));
    fInstance->fRemote->Add(TRef<IInterface>(static_cast<IRemote*>(second.Get())));
    EXPECT_EQ(IOWarriorRemote(*Instance(), 1)->GetSerial(), "SECOND");
    for (int index : {2, -1}) {
        try {
            IOWarriorRemote(*Instance(), index);
            ADD_FAILURE() << index;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "No such remote (" + std::to_string(index) + ").");
        }
    }
    fInstance->fRemote->Clear();
}

TEST(HidReportLengthsTest, TheLongestReportOfEachKindCountsWithItsIDByte) {
    int input = 0, output = 0;
    // Sixteen one-bit inputs and outputs, as an IO-Warrior 24 declares them.
    HidReportLengths(Bytes({0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x10,
                            0x09, 0x01, 0x81, 0x02, 0x95, 0x10, 0x09, 0x01, 0x91, 0x02, 0xC0}),
                     input, output);
    // Size 1 (75 01) times count 16 (95 10) is 16 bits, or two bytes; the ID byte makes three.
    EXPECT_EQ(input, 3);
    EXPECT_EQ(output, 3);
    // Two reports by ID: the longer counts; a cut-off item ends the reading.
    HidReportLengths(Bytes({0x85, 0x01, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0x85, 0x02, 0x95, 0x07, 0x81, 0x02, 0x95}),
                     input, output);
    // The size of 8 bits carries over to report 2, whose seven bytes and ID make 8, against 3 for
    // report 1. Without an output item the earlier 3 is reset to 0.
    EXPECT_EQ(input, 8);
    EXPECT_EQ(output, 0);
}

// Scripts set pins from their threads while reports come on the GUI thread.
TEST_F(IOWarriorRemoteTest, PinsWrittenFromAnotherThreadAndReportsDoNotRace) {
    TIOWarriorRemote& remote = Remote("00005656", {}, {});
    // The script drives pins 8 to 15, while the reports change only pins 0 to 7. Even pins are
    // always set and odd ones always cleared, so most calls repeat a level, yet 200 writes are
    // expected: each SetPort writes a report.
    std::thread script([&] {
        for (int i = 0; i < 200; ++i)
            remote.SetPort(8 + i % 8, i % 2 == 0);
    });
    for (int i = 0; i < 50; ++i)
        Report("00005656", Bytes({i & 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // The script has to end before its writes are counted.
    script.join();
    EXPECT_EQ(fDevices.Written("00005656").size(), 200u);
    EXPECT_EQ(fDevices.Written("00005656").back().size(), 8u);
}

} // namespace
} // namespace korvandi::test
