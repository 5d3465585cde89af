/*
 * Runs one serial line over termios, from its settings to its reads and writes. Open configures a
 * non-blocking descriptor and starts a reader thread, which polls the line and announces what
 * arrives as kMsgComPortData. Outgoing text gathers in fPendingTx, and WritePending sends it from
 * the message handler, from SendNow or just before the line closes. Setup must come before Open,
 * which needs the device path and settings. fOpenCloseMutex is taken before fPortMutex, and I/O
 * errors met while sending or switching DTR are logged after fPortMutex is released.
 */
#include "core/instance/com_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <utility>

#include "core/base/simple_thread.h"
#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "core/object/base_message.h"
#include "core/object/class_info.h"
#include "core/object/message_dispatcher.h"
#include "platform/exception.h"
#include "platform/thread_registry.h"

namespace korvandi {

namespace {

struct TBaudRate {
    int32_t Rate;
    speed_t Speed;
};

constexpr TBaudRate kBaudRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// A rate outside the table throws: 9600 gives B9600, while 14400 is refused.
speed_t BaudSpeed(int32_t iRate) {
    for (const auto& baud : kBaudRates)
        if (baud.Rate == iRate) return baud.Speed;
    throw Exception(fmt::format(fmt::runtime(kInvalidBaudRate), iRate));
}

// Values outside the range move to the nearer end: 5 becomes 7 and 9 becomes 8.
uint8_t ClampByteSize(int32_t iValue) {
    return static_cast<uint8_t>(iValue < 7 ? 7 : iValue > 8 ? 8 : iValue);
}

// strchr also finds the terminating zero of its string, so a zero character needs its own test.
// Lower-case letters do not match.
bool IsParity(char iParity) {
    return std::strchr("EMNOS", iParity) != nullptr && iParity != 0;
}

bool IsStopBits(float iValue) {
    return iValue == 1.0f || iValue == 1.5f || iValue == 2.0f;
}

// Zero passes; Open then reads in chunks of one byte.
void CheckBufferSize(int32_t iSize) {
    if (iSize < 0) throw ERangeError(fmt::format(fmt::runtime(kInvalidBufferSize), iSize));
}

// Starts from the line's present attributes and changes a local copy, so an unknown rate throws
// before the line is touched.
void ApplySettings(int iFd, const TComPortSettings& iSettings) {
    termios tio{};
    if (tcgetattr(iFd, &tio) != 0) throw EOSError(errno, std::strerror(errno));
    cfmakeraw(&tio);
    const speed_t speed = BaudSpeed(iSettings.BaudRate);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tio.c_cflag |= CLOCAL | CREAD;
    // The old framing bits go first, after cfmakeraw has set its own. Otherwise a change from even
    // parity to none would leave PARENB on.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= iSettings.ByteSize == 7 ? CS7 : CS8;
    switch (iSettings.Parity) {
    case 'E':
        tio.c_cflag |= PARENB;
        break;
    case 'O':
        tio.c_cflag |= PARENB | PARODD;
        break;
    case 'M':
        // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), and without PARODD it
        // is 0 (space).
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 'S':
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    // termios knows no 1.5 stop bits; the line takes two, which a UART sends
    // as one and a half on five-bit words.
    if (iSettings.StopBits != 1.0f) tio.c_cflag |= CSTOPB;
    // With VMIN at 0 a read of an idle line could return 0, which ReadLoop takes for end of file.
    // With 1 the non-blocking read answers EAGAIN instead.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(iFd, TCSANOW, &tio) != 0) throw EOSError(errno, std::strerror(errno));
}

void SetModemLine(int iFd, int iLine, bool iValue) {
    if (ioctl(iFd, iValue ? TIOCMBIS : TIOCMBIC, &iLine) != 0) throw EOSError(errno, std::strerror(errno));
}

void CloseDescriptor(int& ioFd) {
    if (ioFd >= 0) ::close(ioFd);
    ioFd = -1;
}

} // namespace

// Bad text falls back to a default, and only a negative buffer size throws. The baud rate is not
// checked here, so an unknown one shows when the port is opened. Parity goes by its first letter:
// "even" gives 'E', "xyz" gives 'N'.
TComPortSettings ReadComPortSettings(IConfiguration& iConfig, const std::string& iName) {
    TComPortSettings settings;
    settings.BaudRate = iConfig.ReadInteger(kSerialCategory, iName, kSerialBaudRateKey, 9600);
    settings.ByteSize = ClampByteSize(iConfig.ReadInteger(kSerialCategory, iName, kSerialByteSizeKey, 8));
    const std::string parity = iConfig.ReadString(kSerialCategory, iName, kSerialParityKey, "N");
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    const char letter =
        parity.empty() ? 'N' : static_cast<char>(std::toupper(static_cast<unsigned char>(parity[0])));
    settings.Parity = IsParity(letter) ? letter : 'N';
    const std::string stopBits = iConfig.ReadString(kSerialCategory, iName, kSerialStopBitsKey, "1");
    settings.StopBits = stopBits == "2" ? 2.0f : stopBits == "1.5" ? 1.5f : 1.0f;
    settings.RxBuffer = iConfig.ReadInteger(kSerialCategory, iName, kSerialRxBufferKey, 1024);
    settings.TxBuffer = iConfig.ReadInteger(kSerialCategory, iName, kSerialTxBufferKey, 1024);
    CheckBufferSize(settings.RxBuffer);
    CheckBufferSize(settings.TxBuffer);
    return settings;
}

const TClassInfo TComPortAdapter::ClassInfo = TClassInfo::Of<TComPortAdapter>("TComPortAdapter")
                                                  .Description("Serial port")
                                                  .Queue(TQueueKind::qkMainThread)
                                                  .NotRefCounted();

TComPortAdapter::TComPortAdapter(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}

TComPortAdapter::~TComPortAdapter() = default;

void TComPortAdapter::Setup(const std::string& iName, int32_t iNumber, const std::string& iDevice,
                            const TComPortSettings& iSettings) {
    // These three are written without a lock and read without one, also by the reader thread when
    // it reports, so they must not change once the port is in use.
    fName = iName;
    fNumber = iNumber;
    fDevice = iDevice;
    std::lock_guard lock(fPortMutex);
    fSettings = iSettings;
}

void TComPortAdapter::SetParameters(int32_t iBaudRate, uint8_t iByteSize, char iParity, float iStopBits) {
    // Called for its check alone: an unknown rate throws even while the port is closed.
    BaudSpeed(iBaudRate);
    std::lock_guard lock(fPortMutex);
    // Works on a copy that is stored only after the open line has taken it, so a failure leaves
    // fSettings as it was. An unknown parity or stop bit value keeps the present one: 'x' and 3.0
    // on a port with 'N' and 1 change neither.
    TComPortSettings settings = fSettings;
    settings.BaudRate = iBaudRate;
    settings.ByteSize = ClampByteSize(iByteSize);
    if (IsParity(iParity)) settings.Parity = iParity;
    if (IsStopBits(iStopBits)) settings.StopBits = iStopBits;
    if (fFd >= 0) ApplySettings(fFd, settings);
    fSettings = settings;
}

void TComPortAdapter::SetRxBuffer(int32_t iSize) {
    CheckBufferSize(iSize);
    std::lock_guard lock(fPortMutex);
    // A running reader keeps the chunk size it got in Open; the new size counts from the next time
    // the line is opened.
    fSettings.RxBuffer = iSize;
}

void TComPortAdapter::SetTxBuffer(int32_t iSize) {
    CheckBufferSize(iSize);
    std::lock_guard lock(fPortMutex);
    fSettings.TxBuffer = iSize;
}

bool TComPortAdapter::IsOpen() {
    std::lock_guard lock(fPortMutex);
    return fFd >= 0;
}

TComPortSettings TComPortAdapter::GetSettings() {
    std::lock_guard lock(fPortMutex);
    return fSettings;
}

// A remote and an action may share the port: each Open counts a user, and the
// line closes with the last user's Close, not with the first.
void TComPortAdapter::Open() {
    std::lock_guard openClose(fOpenCloseMutex);
    std::lock_guard lock(fPortMutex);
    if (fFd >= 0) {
        ++fUsers;
        return;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier, lets ReadLoop read until EAGAIN and
    // keeps writes from blocking. O_NOCTTY stops the line from becoming the controlling terminal.
    int fd = ::open(fDevice.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since the calls that build the message may change errno.
        const int code = errno;
        const std::string reason = std::strerror(code);
        throw EOSError(code, fmt::format(fmt::runtime(kCannotOpenPort), fName, fDevice, reason));
    }
    int wake[2] = {-1, -1};
    try {
        ApplySettings(fd, fSettings);
        if (fDTR >= 0) SetModemLine(fd, TIOCM_DTR, fDTR != 0);
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw EOSError(errno, std::strerror(errno));
        // At least one byte, because a read into an empty buffer returns 0 and would look like end
        // of file.
        const size_t chunk = fSettings.RxBuffer > 0 ? static_cast<size_t>(fSettings.RxBuffer) : 1;
        fReader = std::make_unique<TSimpleThread>(
            false,
            [this, fd, readEnd = wake[0], chunk] {
                try {
                    ReadLoop(fd, readEnd, chunk);
                } catch (const std::exception& e) {
                    SystemLogError(e.what());
                }
            },
            "ComPortReader", "TComPortAdapter");
    } catch (...) {
        // The members are still unset here, so a failed Open leaves the port closed and may be
        // tried again.
        CloseDescriptor(wake[0]);
        CloseDescriptor(wake[1]);
        CloseDescriptor(fd);
        throw;
    }
    fFd = fd;
    fWakePipe[0] = wake[0];
    fWakePipe[1] = wake[1];
    fUsers = 1;
}

// With two Opens, the first Close takes fUsers from 2 to 1 and returns; the second reaches 0 and
// closes the line.
void TComPortAdapter::Close() {
    std::lock_guard openClose(fOpenCloseMutex);
    // A Close without an Open changes nothing.
    if (fUsers == 0 || --fUsers > 0) return;
    CloseLine();
}

void TComPortAdapter::CloseLine() {
    std::unique_ptr<TSimpleThread> reader;
    int fd, wake[2];
    int failure;
    {
        std::lock_guard lock(fPortMutex);
        // Must run before fFd is taken away, or the waiting text would fail with EBADF.
        failure = WritePending();
        reader = std::move(fReader);
        fd = std::exchange(fFd, -1);
        wake[0] = std::exchange(fWakePipe[0], -1);
        wake[1] = std::exchange(fWakePipe[1], -1);
    }
    if (failure != 0) ReportError(failure);
    // The reader may be waiting for the object's lock to announce data: stop
    // it without holding anything it could need.
    if (reader) {
        reader->Terminate();
        // The reader polls without a timeout, so this byte is what wakes it. The thread object
        // goes before the descriptors are closed, as the reader still uses them.
        const char byte = 0;
        [[maybe_unused]] auto written = ::write(wake[1], &byte, 1);
        reader.reset();
    }
    CloseDescriptor(wake[0]);
    CloseDescriptor(wake[1]);
    CloseDescriptor(fd);
}

// One message may write the text of several calls: after "A" and "B" the first sends "AB" and the
// second finds nothing to do.
void TComPortAdapter::SendStr(const std::string& iTx) {
    {
        std::lock_guard lock(fPortMutex);
        fPendingTx += iTx;
    }
    GetInstance()->GetMessageDispatcher()->PostMessage(
        GetMessageHandle(), TBaseMessage::CreateWithData(kMsgComPortSendData, {}, GetObjectID()));
}

void TComPortAdapter::SendNow(const std::string& iTx) {
    int failure;
    {
        std::lock_guard lock(fPortMutex);
        fPendingTx += iTx;
        failure = WritePending();
    }
    if (failure != 0) ReportError(failure);
}

void TComPortAdapter::SetDTR(bool iValue) {
    int failure = 0;
    {
        std::lock_guard lock(fPortMutex);
        // Kept even when the port is closed or the ioctl fails; the next Open that opens the line
        // applies it.
        fDTR = iValue ? 1 : 0;
        if (fFd < 0) return;
        try {
            SetModemLine(fFd, TIOCM_DTR, iValue);
        } catch (const EOSError& e) {
            failure = e.ErrorCode();
        }
    }
    // Reported outside the line's lock, as a failed write is.
    if (failure != 0) ReportError(failure);
}

void TComPortAdapter::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TUpdateObject::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != kMsgComPortSendData) return;
    int failure;
    {
        std::lock_guard lock(fPortMutex);
        failure = WritePending();
    }
    if (failure != 0) ReportError(failure);
}

int TComPortAdapter::WritePending() {
    if (fPendingTx.empty()) return 0;
    // Emptied before writing, so failed text is not sent again later. After a partial write, say 4
    // of 10 bytes, the loop goes on from offset 4.
    const std::string text = std::exchange(fPendingTx, {});
    if (fFd < 0) return EBADF;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fFd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // A full or gone line: the rest of the text is dropped, so the GUI
            // thread never waits for the device.
            return n < 0 ? errno : EIO;
        }
    }
    return 0;
}

void TComPortAdapter::ReadLoop(int iFd, int iWakeFd, size_t iChunk) {
    std::string buffer(iChunk, '\0');
    for (;;) {
        pollfd fds[2] = {{iFd, POLLIN, 0}, {iWakeFd, POLLIN, 0}};
        int ready;
        {
            // Waiting for the device, or for the close's wake-up.
            TOutsideWait outside;
            ready = ::poll(fds, 2, -1);
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            ReportError(errno);
            return;
        }
        // Tested before the line, so a close wins over data that is still unread.
        if (fds[1].revents != 0) return;
        if (fds[0].revents == 0) continue;
        std::string text;
        int failure = 0;
        // Drains the line into one message: with a chunk of 1024 and 2500 bytes waiting, the reads
        // give 1024, 1024 and 452, then EAGAIN ends the loop.
        for (;;) {
            const ssize_t n = ::read(iFd, buffer.data(), buffer.size());
            if (n > 0) {
                text.append(buffer.data(), static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            failure = n < 0 ? errno : EIO; // end of file: the other side is gone
            break;
        }
        if (!text.empty()) {
            BeginUpdate();
            try {
                NotifyWithData(kMsgComPortData, {TVariant(fName), TVariant(text)});
            } catch (...) {
                // Keeps the update bracket balanced; the exception then ends the loop and is
                // logged by the thread's function.
                EndUpdate();
                throw;
            }
            EndUpdate();
        }
        // These conditions can persist without a read error, and poll would then return at once
        // again and again. Text already read has been announced by now.
        if (failure == 0 && (fds[0].revents & (POLLERR | POLLNVAL)) != 0) failure = EIO;
        if (failure != 0) {
            // The port stays as it is; its user closes it.
            ReportError(failure);
            return;
        }
    }
}

void TComPortAdapter::ReportError(int iCode) {
    // Eight hex digits, zero-padded: error 5 is logged as 00000005.
    const std::string code = fmt::format("{:08X}", static_cast<uint32_t>(iCode));
    SystemLogError(fmt::format(fmt::runtime(kComError), fName, code));
}

void TComPortAdapter::BeforeDestruction() {
    {
        std::lock_guard openClose(fOpenCloseMutex);
        // Drops the count whatever Opens are outstanding. The reader is stopped before the base
        // class begins its own teardown.
        fUsers = 0;
        CloseLine();
    }
    TUpdateObject::BeforeDestruction();
}

} // namespace korvandi
