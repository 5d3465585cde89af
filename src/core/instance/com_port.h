#pragma once

// TComPortAdapter: one serial line over termios. It is not counted: the
// serial port manager owns it and frees it when the manager goes. Received
// data is read by a thread of its own that waits in poll() on the line and on
// a wake-up pipe, so closing never waits for the line; texts are written on
// the GUI thread, through the object's own queue.

#include <memory>
#include <mutex>
#include <string>

#include "core/instance/serial_port_manager.h"
#include "core/object/update_object.h"

namespace korvandi {

class TSimpleThread;

// The line settings of a port.
struct TComPortSettings {
    int32_t BaudRate = 9600;
    uint8_t ByteSize = 8;
    char Parity = 'N';
    float StopBits = 1;
    int32_t RxBuffer = 1024;
    int32_t TxBuffer = 1024;
};

// The settings from the port's section of "serial" (defaults for missing keys).
TComPortSettings ReadComPortSettings(IConfiguration& iConfig, const std::string& iName);

class TComPortAdapter final : public TUpdateObject, public IComPort {
public:
    static const TClassInfo ClassInfo;
    explicit TComPortAdapter(const TCreateArgs& iArgs);
    ~TComPortAdapter() override;

    // Once, before the object is handed out: the port's name, number, device
    // file and settings.
    void Setup(const std::string& iName, int32_t iNumber, const std::string& iDevice,
               const TComPortSettings& iSettings);

    void SetParameters(int32_t iBaudRate, uint8_t iByteSize, char iParity, float iStopBits) override;
    void SetRxBuffer(int32_t iSize) override;
    void SetTxBuffer(int32_t iSize) override;
    // Counted: the line stays open until every Open has had its Close.
    void Open() override;
    void Close() override;
    void SendStr(const std::string& iTx) override;
    // Writes the text at once on the calling thread, behind the text SendStr
    // queued before: for the few bytes a device waits for (a protocol's
    // acknowledgement), which must not wait for a busy GUI thread. Takes
    // only the line's own lock, so a port's reading thread may call it.
    void SendNow(const std::string& iTx);
    int32_t GetPort() override { return fNumber; }
    void SetDTR(bool iValue) override;

    std::string GetName() const { return fName; }
    bool IsOpen();
    TComPortSettings GetSettings();

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

private:
    // Under fOpenCloseMutex.
    void CloseLine();
    void ReadLoop(int iFd, int iWakeFd, size_t iChunk);
    // Writes what SendStr queued; under fPortMutex. Answers the error code
    // of a failed write (0: none), which the caller reports once it has let
    // the lock go: reporting posts messages, and a SAS remote's direct
    // receiver writes while it holds the dispatcher's receiver lock.
    int WritePending();
    void ReportError(int iCode);

    std::string fName;
    int32_t fNumber = 0;
    std::string fDevice;

    // Taken first by Open and Close, so they follow one another; guards fUsers.
    std::mutex fOpenCloseMutex;
    int fUsers = 0;
    // Guards the descriptors and the settings; never held while waiting for
    // the reader thread, which takes the object's lock to announce data.
    std::mutex fPortMutex;
    TComPortSettings fSettings;
    int fFd = -1;
    int fWakePipe[2] = {-1, -1};
    int fDTR = -1; // -1: left as the device has it
    // Text SendStr queued that the dispatcher has not written yet; written
    // before the line closes, so a last word to the device is not lost.
    std::string fPendingTx;
    std::unique_ptr<TSimpleThread> fReader;
};

} // namespace korvandi
