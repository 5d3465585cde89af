#pragma once

// The frames of the mixing consoles, apart from their links: plain functions
// and framers over bytes, which the remotes feed with what their serial port
// or socket delivers.
//
// DHD RM4200D: packets of a 29-bit ID and 0 to 8 data bytes, on the serial
// line as escaped frames with a checksum, on TCP as fixed 16-byte frames.
// Barth D.MAX: messages of 02h, a type byte, data and 03h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korvandi {

// --- DHD RM4200D -----------------------------------------------------------------------------

// Packet IDs.
inline constexpr uint32_t kRM4200DMonitorChannelID = 0x11000000;
inline constexpr uint32_t kRM4200DPFLID = 0x11160000;
inline constexpr uint32_t kRM4200DFaderOnID = 0x11020000;
inline constexpr uint32_t kRM4200DLogicID = 0x110E0000;
inline constexpr uint32_t kRM4200DIDMask = 0x1FFFFFFF;

inline constexpr int kRM4200DMaxAddress = 4095;
inline constexpr size_t kRM4200DMaxData = 8;
inline constexpr uint16_t kRM4200DDefaultTCPPort = 2008;
inline constexpr const char* kRM4200DDefaultSerialPort = "COM1";
inline constexpr uint64_t kRM4200DConnectTimeout = 10000;
inline constexpr uint64_t kRM4200DConnectionPass = 10000;

// Serial framing bytes and answers.
inline constexpr char kRM4200DStart = 0x02;
inline constexpr char kRM4200DEnd = 0x08;
inline constexpr char kRM4200DEscape = 0x0A;
inline constexpr char kRM4200DAck = 0x06;
inline constexpr char kRM4200DNak = 0x05;
// The longest serial frame: start, a body of 5 + 8 bytes all escaped, checksum, end.
inline constexpr size_t kRM4200DMaxSerialFrame = 29;
inline constexpr size_t kRM4200DTCPFrameSize = 16;

// The checksum of an unescaped serial body.
uint8_t RM4200DChecksum(std::string_view iBody);
// LEN, the four ID bytes (ID masked to 29 bits) and the data, unescaped.
std::string RM4200DBody(uint32_t iID, std::string_view iData);
// 02h, the escaped body, the checksum unescaped, 08h.
std::string RM4200DSerialFrame(uint32_t iID, std::string_view iData);
// The 16-byte frame of the TCP link.
std::string RM4200DTCPFrame(uint32_t iID, std::string_view iData);
// The bytes as space-separated upper-case hex pairs ("02 0A 23").
std::string RM4200DHexText(std::string_view iData);

using TRM4200DPacketProc = std::function<void(uint32_t iID, const std::string& iData)>;

// Cuts the serial byte stream into frames. Each frame that passes the tests is
// answered 06h and handed on; one that fails the length or checksum test is
// answered 05h; a frame too short or ending in 0Ah is dropped without an
// answer; bytes outside a frame are dropped. A checksum that happens to be 08h
// is told from the end byte by the frame's length. The buffer holds at most
// one frame's worth: beyond that the oldest bytes go (iOverflow is told how
// many).
class TRM4200DSerialFramer {
public:
    // Consumes iChunk. A packet handler that raises ends the call; the bytes
    // after that frame stay for the next call.
    void Add(std::string_view iChunk, const std::function<void(char)>& iAnswer, const TRM4200DPacketProc& iPacket,
             const std::function<void(size_t)>& iOverflow);
    const std::string& Pending() const { return fBuffer; }
    void Clear() { fBuffer.clear(); }

private:
    std::string fBuffer;
};

// Cuts the TCP byte stream into consecutive 16-byte frames; a frame whose LEN
// exceeds 8 is dropped. At most 15 bytes wait between calls.
class TRM4200DTCPCutter {
public:
    void Add(std::string_view iChunk, const TRM4200DPacketProc& iPacket);
    const std::string& Pending() const { return fBuffer; }
    void Clear() { fBuffer.clear(); }

private:
    std::string fBuffer;
};

// --- Barth D.MAX ------------------------------------------------------------------------------

// Received characters waiting for their message's end; beyond that the oldest go.
inline constexpr size_t kDMAXMaxBuffer = 256;
inline constexpr char kDMAXStart = 0x02;
inline constexpr char kDMAXEnd = 0x03;

// Cuts the console's characters into messages; each message (type and data,
// without 02h and 03h) goes to iMessage. The buffer keeps at most
// kDMAXMaxBuffer characters; iOverflow is told how many went beyond that.
class TDMAXFramer {
public:
    // A message handler that raises ends the call; the message is gone from
    // the buffer all the same.
    void Add(std::string_view iChunk, const std::function<void(const std::string&)>& iMessage,
             const std::function<void(size_t)>& iOverflow);
    const std::string& Pending() const { return fBuffer; }

private:
    std::string fBuffer;
};

// The number of data bytes of a message type as the console sends it; -1 for
// a type without a length (it ends at the first 03h). iFirst is the first data
// byte, which gives the length of "!".
int DMAXMessageDataLength(uint8_t iType, uint8_t iFirst);

} // namespace korvandi
