#include "core/instance/serial_port_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "core/base/main_thread.h"
#include "core/base/strings_adapter.h"
#include "core/config/configuration.h"
#include "core/instance/com_port.h"
#include "core/object/base_message.h"
#include "support/idle.h"
#include "support/log_capture.h"
#include "support/pty_pair.h"
#include "support/services_instance.h"
#include "support/test_recorder.h"

namespace korvandi {
namespace {

using test::TLogCapture;
using test::TRecorder;
using test::TServicesInstance;

// One pseudo-terminal pair: the port opens the secondary side by its path,
// the test plays the device on the primary side.
class TPty {
public:
    TPty() {
        char name[256] = {};
        if (openpty(&fPrimary, &fSecondary, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        fPath = name;
    }
    ~TPty() {
        ClosePrimary();
        if (fSecondary >= 0) ::close(fSecondary);
    }
    const std::string& Path() const { return fPath; }
    int Primary() const { return fPrimary; }
    void Write(const std::string& iText) {
        ASSERT_EQ(::write(fPrimary, iText.data(), iText.size()), static_cast<ssize_t>(iText.size()));
    }
    // What the port wrote, until iSize bytes came (the limit only turns a hang into a failure).
    std::string Read(size_t iSize) { return test::ReadPty(fPrimary, iSize); }
    // The device goes away: the port's side sees a hang-up.
    void ClosePrimary() {
        if (fPrimary >= 0) ::close(fPrimary);
        fPrimary = -1;
    }
    // The secondary descriptor of openpty is closed so that only the port holds that side.
    void CloseSecondary() {
        ::close(fSecondary);
        fSecondary = -1;
    }

private:
    int fPrimary = -1;
    int fSecondary = -1;
    std::string fPath;
};

class SerialPortTest : public testing::Test {
protected:
    SerialPortTest() {
        fPty.CloseSecondary();
        Config().WriteString(kSerialCategory, "COM7", kSerialDeviceKey, fPty.Path());
        Config().WriteString(kSerialCategory, "COM8", kSerialDeviceKey, "/nonexistent/tty");
    }
    ~SerialPortTest() override {
        if (fObserver) fInstance->GetMessageDispatcher()->DeleteQueue(fObserver);
        fManager.Reset();
        fInstance->Finalize();
        test::RunUntilIdle();
    }
    IConfiguration& Config() { return fInstance->Config(); }
    TRef<ISerialPortManager> Manager() {
        if (!fManager) fManager = CreateObject<TSerialPortManager>(fInstance);
        return fManager;
    }
    // Records "name:text" of every "COMPORT_DATA" the port sends.
    TRef<IComPort> ObservedPort(const std::string& iName) {
        TRef<IComPort> port = Manager()->GetPort(iName);
        fObserver = fInstance->GetMessageDispatcher()->CreateQueue(
            [this](const TRef<IBaseMessage>& m) {
                if (m->GetMessageType() == kMsgComPortData)
                    fData.Add(m->GetData(0).AsString() + ":" + m->GetData(1).AsString());
            },
            true);
        port->AddObserver(fObserver);
        return port;
    }
    // The received texts joined, once iSize characters of text came.
    std::string Received(size_t iSize) {
        std::string text;
        for (size_t count = 1; fData.WaitForCount(count); ++count) {
            text.clear();
            for (const auto& item : fData.Items())
                text += item.substr(item.find(':') + 1);
            if (text.size() >= iSize) break;
        }
        return text;
    }
    TComPortSettings Settings(const std::string& iName) {
        return dynamic_cast<TComPortAdapter&>(*Manager()->GetPort(iName)).GetSettings();
    }

    TLogCapture fLog;
    TPty fPty;
    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
    TRef<ISerialPortManager> fManager;
    TMessageHandle fObserver = 0;
    TRecorder<> fData;
};

TEST_F(SerialPortTest, OnePortObjectPerNameWhateverTheCase) {
    TRef<IComPort> port = Manager()->GetPort("COM12");
    EXPECT_EQ(port.Get(), Manager()->GetPort("com12").Get());
    EXPECT_EQ(port->GetPort(), 12);
    EXPECT_NE(port.Get(), Manager()->GetPort("COM13").Get());
}

TEST_F(SerialPortTest, NamesThatAreNotComAndDigitsAreRefused) {
    for (const std::string name : {"LPT1", "COM", "COMX", "", "/dev/ttyS0", "COM99999999999"}) {
        try {
            Manager()->GetPort(name);
            ADD_FAILURE() << name;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Invalid port: " + name);
        }
    }
}

// Presence is read from the kernel's list, never by opening a line.
TEST(SerialDevice, PresenceComesFromTheKernelsListWithoutOpening) {
    test::TTempFolder sys;
    sys.WriteFile("ttyS0/type", "4\n");      // a UART
    sys.WriteFile("ttyS1/type", "0\n");      // a placeholder without hardware
    sys.WriteFile("ttyUSB0/dev", "188:0\n"); // no type: a USB adapter
    const std::pair<const char*, bool> cases[] = {
        {"/dev/ttyS0", true},  {"/dev/ttyS1", false}, {"/dev/ttyUSB0", true},
        {"/dev/ttyS9", false}, {"/dev/null", true},   {"/nonexistent/tty", false},
    };
    for (const auto& [device, present] : cases)
        EXPECT_EQ(SerialDevicePresent(device, sys.Path()), present) << device;
}

TEST_F(SerialPortTest, PortListHoldsThePortsWhoseDeviceIsThere) {
    TRef<IStrings> list = Manager()->GetPortList();
    std::vector<std::string> names;
    for (int i = 0; i < list->GetCount(); ++i)
        names.push_back(list->GetItem(i));
    EXPECT_NE(std::find(names.begin(), names.end(), "COM7"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "COM8"), names.end());
    // A copy: changing it leaves the manager's list alone.
    list->Clear();
    EXPECT_GT(Manager()->GetPortList()->GetCount(), 0);
}

TEST_F(SerialPortTest, SettingsFromTheConfiguration) {
    struct Case {
        const char* ByteSize;
        const char* Parity;
        const char* StopBits;
        uint8_t WantByteSize;
        char WantParity;
        float WantStopBits;
    };
    const Case cases[] = {
        {"5", "even", "1.5", 7, 'E', 1.5f}, {"9", "X", "2", 8, 'N', 2.0f},   {"7", "", "3", 7, 'N', 1.0f},
        {"8", "odd", "1", 8, 'O', 1.0f},    {"8", "Mark", "", 8, 'M', 1.0f}, {"8", "s", "2", 8, 'S', 2.0f},
    };
    int number = 20;
    for (const Case& c : cases) {
        const std::string name = "COM" + std::to_string(number++);
        Config().WriteString(kSerialCategory, name, kSerialByteSizeKey, c.ByteSize);
        Config().WriteString(kSerialCategory, name, kSerialParityKey, c.Parity);
        Config().WriteString(kSerialCategory, name, kSerialStopBitsKey, c.StopBits);
        const TComPortSettings settings = Settings(name);
        EXPECT_EQ(settings.ByteSize, c.WantByteSize) << name;
        EXPECT_EQ(settings.Parity, c.WantParity) << name;
        EXPECT_EQ(settings.StopBits, c.WantStopBits) << name;
        EXPECT_EQ(settings.BaudRate, 9600);
        EXPECT_EQ(settings.RxBuffer, 1024);
    }
}

// A pseudo-terminal keeps speed and stop bits (it forces eight data bits
// without parity), so those are what the line shows here.
TEST_F(SerialPortTest, SettingsReachTheLine) {
    Config().WriteInteger(kSerialCategory, "COM7", kSerialBaudRateKey, 19200);
    Config().WriteString(kSerialCategory, "COM7", kSerialStopBitsKey, "2");
    TRef<IComPort> port = Manager()->GetPort("COM7");
    port->Open();
    termios tio{};
    ASSERT_EQ(tcgetattr(fPty.Primary(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_EQ(tio.c_cflag & CSTOPB, static_cast<tcflag_t>(CSTOPB));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);

    // Unknown parity and stop bits leave what was set; the rest applies at once.
    port->SetParameters(9600, 5, 'O', 1.0f);
    port->SetParameters(4800, 9, 'X', 3.0f);
    ASSERT_EQ(tcgetattr(fPty.Primary(), &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B4800));
    EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);
    const TComPortSettings settings = Settings("COM7");
    EXPECT_EQ(settings.Parity, 'O');
    EXPECT_EQ(settings.StopBits, 1.0f);
    EXPECT_EQ(settings.ByteSize, 8);
    port->Close();
}

TEST_F(SerialPortTest, BadSizesAndRatesAreRefused) {
    Config().WriteInteger(kSerialCategory, "COM30", kSerialRxBufferKey, -1);
    EXPECT_THROW(Manager()->GetPort("COM30"), Exception);
    TRef<IComPort> port = Manager()->GetPort("COM7");
    EXPECT_THROW(port->SetRxBuffer(-1), Exception);
    EXPECT_THROW(port->SetTxBuffer(-5), Exception);
    EXPECT_THROW(port->SetParameters(12345, 8, 'N', 1), Exception);
    port->SetRxBuffer(0);
    port->SetTxBuffer(0);
}

TEST_F(SerialPortTest, ReceivedDataGoesToObservers) {
    TRef<IComPort> port = ObservedPort("COM7");
    port->Open();
    fPty.Write("PLAY 1\r\n");
    EXPECT_EQ(Received(8), "PLAY 1\r\n");
    EXPECT_EQ(fData.Items().front().substr(0, 5), "COM7:");
    port->Close();
    EXPECT_TRUE(fLog.fEntries.Items().empty());
}

// A remote and an action share the port: one user's Close leaves it open.
TEST_F(SerialPortTest, SharedPortStaysOpenUntilItsLastUserCloses) {
    auto& port = dynamic_cast<TComPortAdapter&>(*Manager()->GetPort("COM7"));
    port.Close(); // without an Open: nothing
    port.Open();
    port.Open();
    port.Close();
    EXPECT_TRUE(port.IsOpen());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    port.Open();
    EXPECT_TRUE(port.IsOpen());
    port.Close();
}

TEST_F(SerialPortTest, TextsGoOutInTheOrderTheyWereSent) {
    TRef<IComPort> port = Manager()->GetPort("COM7");
    port->Open();
    std::thread([&] { port->SendStr("first;"); }).join();
    std::thread([&] { port->SendStr("second"); }).join();
    // Nothing is written until the GUI thread runs the port's queue.
    pollfd fd{fPty.Primary(), POLLIN, 0};
    EXPECT_EQ(::poll(&fd, 1, 0), 0);
    ProcessMainThreadMessages();
    EXPECT_EQ(fPty.Read(12), "first;second");
    port->Close();
}

TEST_F(SerialPortTest, MissingDeviceFailsToOpen) {
    TRef<IComPort> port = Manager()->GetPort("COM8");
    try {
        port->Open();
        ADD_FAILURE();
    } catch (const EOSError& e) {
        EXPECT_NE(e.Message().find("COM8"), std::string::npos);
        EXPECT_NE(e.Message().find("/nonexistent/tty"), std::string::npos);
    }
    // Writing to a port that is not open is logged, not raised on the GUI thread.
    port->SendStr("x");
    ProcessMainThreadMessages();
    EXPECT_EQ(fLog.fEntries.Items(), std::vector<std::string>{"COM Error COM8: 00000009"});
}

TEST_F(SerialPortTest, VanishingDeviceIsLoggedAndThePortStillCloses) {
    TRef<IComPort> port = ObservedPort("COM7");
    port->Open();
    fPty.Write("last");
    EXPECT_EQ(Received(4), "last");
    fPty.ClosePrimary();
    ASSERT_TRUE(fLog.fEntries.WaitForCount(1));
    EXPECT_EQ(fLog.fEntries.Items().front(), "COM Error COM7: 00000005");
    port->Close();
    // The device file is gone with it: opening again fails cleanly. (Tests
    // run side by side: another process's terminal may get the number at once.)
    if (!std::filesystem::exists(fPty.Path())) {
        EXPECT_THROW(port->Open(), EOSError);
    }
}

TEST_F(SerialPortTest, ManagerGoesWithOpenPorts) {
    TRef<IComPort> port = ObservedPort("COM7");
    port->Open();
    port->SendStr("never written");
    // The port objects are not counted: they go with the manager, whatever references remain.
    port.Detach();
    fManager.Reset();
    EXPECT_TRUE(fLog.fEntries.Items().empty());
}

} // namespace
} // namespace korvandi
