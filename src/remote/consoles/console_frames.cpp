/*
 * Builds the byte frames sent to an RM4200D and cuts the bytes received from RM4200D and D.MAX
 * consoles back into packets and messages. Both outgoing RM4200D forms start from the same body of
 * length, ID and data. On the way in, each framer appends a chunk to its own buffer, hands every
 * finished frame to a callback from within Add, and keeps the unfinished rest for the next call,
 * so a chunk may end anywhere in a frame.
 */
#include "remote/consoles/console_frames.h"

#include <bit>

#include <fmt/format.h>

namespace korvandi {

// --- DHD RM4200D -----------------------------------------------------------------------------

namespace {

// The most significant byte goes first: 110E0005h becomes 11h 0Eh 00h 05h.
std::string IDBytes(uint32_t iID) {
    iID &= kRM4200DIDMask;
    return {static_cast<char>(iID >> 24), static_cast<char>(iID >> 16), static_cast<char>(iID >> 8),
            static_cast<char>(iID)};
}

// Needs at least four bytes. Each goes through uint8_t first, since a signed char of 80h or more
// would otherwise spread its sign bit over the higher bytes of the ID.
uint32_t IDOf(std::string_view iBytes) {
    const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(iBytes[i])); };
    return ((byte(0) & 0x1F) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// 0Ah x stands for x - 20h; a 0Ah at the very end stands for nothing yet.
std::string Unescape(std::string_view iText, bool* oComplete = nullptr) {
    std::string result;
    result.reserve(iText.size());
    bool complete = true;
    for (size_t i = 0; i < iText.size(); ++i) {
        if (iText[i] != kRM4200DEscape) {
            result += iText[i];
        } else if (i + 1 < iText.size()) {
            // Reverses the sender's shift: 0Ah 22h gives 02h. The index then skips the second
            // byte, so that it is not read as text or as another escape.
            result += static_cast<char>(static_cast<uint8_t>(iText[i + 1]) - 0x20);
            ++i;
        } else {
            complete = false;
        }
    }
    if (oComplete) *oComplete = complete;
    return result;
}

} // namespace

// The sum is doubled after each byte and cut to eight bits, so the order of the bytes counts. For
// 01h 02h: 01h xor AAh is ABh, doubled 56h; 02h xor AAh is A8h, the sum FEh, doubled FCh.
uint8_t RM4200DChecksum(std::string_view iBody) {
    uint8_t c = 0;
    for (const char b : iBody)
        c = static_cast<uint8_t>(static_cast<uint8_t>(c + (static_cast<uint8_t>(b) ^ 0xAA)) << 1);
    return c;
}

// The caller must keep iData within kRM4200DMaxData bytes; the length byte is simply its size cast
// to one byte.
std::string RM4200DBody(uint32_t iID, std::string_view iData) {
    std::string body(1, static_cast<char>(iData.size()));
    body += IDBytes(iID);
    body += iData;
    return body;
}

std::string RM4200DSerialFrame(uint32_t iID, std::string_view iData) {
    const std::string body = RM4200DBody(iID, iData);
    std::string frame(1, kRM4200DStart);
    for (const char b : body) {
        // Start, end and escape bytes all lie below 20h, so none of them appears in the body as
        // itself: a data byte 08h travels as 0Ah 28h.
        if (static_cast<uint8_t>(b) < 0x20) {
            frame += kRM4200DEscape;
            frame += static_cast<char>(b + 0x20);
        } else {
            frame += b;
        }
    }
    frame += static_cast<char>(RM4200DChecksum(body));
    frame += kRM4200DEnd;
    return frame;
}

std::string RM4200DTCPFrame(uint32_t iID, std::string_view iData) {
    std::string frame = RM4200DBody(iID, iData);
    // The zero after the length moves the ID to offset 2 and the data to offset 6, where
    // TRM4200DTCPCutter reads them. Eight data bytes make 14 bytes, and the resize adds two zeros.
    frame.insert(1, 1, '\0');
    frame.resize(kRM4200DTCPFrameSize, '\0');
    return frame;
}

std::string RM4200DHexText(std::string_view iData) {
    std::string text;
    for (const char b : iData) {
        if (!text.empty()) text += ' ';
        text += fmt::format("{:02X}", static_cast<uint8_t>(b));
    }
    return text;
}

void TRM4200DSerialFramer::Add(std::string_view iChunk, const std::function<void(char)>& iAnswer,
                               const TRM4200DPacketProc& iPacket, const std::function<void(size_t)>& iOverflow) {
    fBuffer.append(iChunk);
    for (;;) {
        const size_t start = fBuffer.find(kRM4200DStart);
        fBuffer.erase(0, start == std::string::npos ? fBuffer.size() : start);
        if (fBuffer.empty()) return;
        size_t end = fBuffer.find(kRM4200DEnd, 1);
        if (end == std::string::npos) {
            // Without an end byte the buffer may not grow past the longest frame: of 35 bytes the
            // oldest 6 go, the start byte among them.
            if (fBuffer.size() > kRM4200DMaxSerialFrame) {
                const size_t dropped = fBuffer.size() - kRM4200DMaxSerialFrame;
                fBuffer.erase(0, dropped);
                iOverflow(dropped);
                // The rest need not start a frame: look for the next start byte.
                continue;
            }
            return;
        }
        // The checksum goes unescaped and may itself be 08h: when the text up
        // to this 08h holds the whole body and nothing more, this 08h is the
        // checksum and the end byte must follow it.
        bool complete = false;
        const std::string head = Unescape(std::string_view(fBuffer).substr(1, end - 1), &complete);
        // A whole body is the length byte, four ID bytes and the data, so a length of 2 needs
        // exactly 7 unescaped bytes here.
        if (complete && !head.empty() && static_cast<uint8_t>(head[0]) <= kRM4200DMaxData &&
            head.size() == static_cast<size_t>(static_cast<uint8_t>(head[0])) + 5) {
            // The real end byte has not arrived yet. The buffer stays as it is, and the next call
            // repeats the test with more bytes.
            if (end + 1 == fBuffer.size()) return;
            if (fBuffer[end + 1] == kRM4200DEnd) ++end;
        }
        const std::string frame = fBuffer.substr(0, end + 1);
        fBuffer.erase(0, end + 1);
        if (end - 1 < 6) continue;
        if (frame[end - 1] == kRM4200DEscape) continue;
        const std::string decoded = Unescape(std::string_view(frame).substr(1, end - 1));
        // Escapes shrink the text: six raw bytes made of three escape pairs pass the length test
        // above but leave only three here.
        if (decoded.size() <= 3) {
            iAnswer(kRM4200DNak);
            continue;
        }
        const size_t length = static_cast<uint8_t>(decoded[0]);
        // The size is tested first so that the checksum index lies inside the text. With a length
        // of 2 the checksum is at index 7 and at least 8 bytes are needed.
        if (decoded.size() < length + 6 ||
            RM4200DChecksum(std::string_view(decoded).substr(0, length + 5)) !=
                static_cast<uint8_t>(decoded[length + 5])) {
            iAnswer(kRM4200DNak);
            continue;
        }
        // Acknowledged before the handler runs, so a handler that raises does not hold back the
        // answer.
        iAnswer(kRM4200DAck);
        iPacket(IDOf(std::string_view(decoded).substr(1, 4)), decoded.substr(5, length));
    }
}

void TRM4200DTCPCutter::Add(std::string_view iChunk, const TRM4200DPacketProc& iPacket) {
    fBuffer.append(iChunk);
    size_t offset = 0;
    for (; fBuffer.size() - offset >= kRM4200DTCPFrameSize; offset += kRM4200DTCPFrameSize) {
        const std::string_view frame = std::string_view(fBuffer).substr(offset, kRM4200DTCPFrameSize);
        const size_t length = static_cast<uint8_t>(frame[0]);
        // The loop step still moves on by a full frame, which keeps the following frames aligned.
        if (length > kRM4200DMaxData) continue;
        iPacket(IDOf(frame.substr(2, 4)), std::string(frame.substr(6, length)));
    }
    // Removed only after the loop, because the frame views point into the buffer; a packet handler
    // must not change this cutter. Of 40 bytes, 32 go and 8 wait.
    fBuffer.erase(0, offset);
}

// --- Barth D.MAX ------------------------------------------------------------------------------

int DMAXMessageDataLength(uint8_t iType, uint8_t iFirst) {
    switch (iType) {
    case 'N': return 1;
    case 'M': return 2;
    case 'K': return 5;
    case 0x01: return 6;
    case '3': return 5;
    case 'I': return 5;
    case '?': return 1;
    // The set bits of the first data byte are counted: 05h gives 2.
    case '!': return std::popcount(iFirst);
    default: return -1;
    }
}

void TDMAXFramer::Add(std::string_view iChunk, const std::function<void(const std::string&)>& iMessage,
                      const std::function<void(size_t)>& iOverflow) {
    fBuffer.append(iChunk);
    while (!fBuffer.empty() && fBuffer.find(kDMAXEnd) != std::string::npos) {
        const size_t start = fBuffer.find(kDMAXStart);
        if (start == std::string::npos) {
            // An end byte without any start byte cannot close a message, so everything goes.
            fBuffer.clear();
            break;
        }
        fBuffer.erase(0, start);
        if (fBuffer.size() < 2) break;
        const uint8_t type = static_cast<uint8_t>(fBuffer[1]);
        // The length of "!" is in its first data byte.
        if (type == '!' && fBuffer.size() < 3) break;
        const int length = DMAXMessageDataLength(type, fBuffer.size() > 2 ? static_cast<uint8_t>(fBuffer[2]) : 0);
        size_t end = std::string::npos;
        if (length >= 0) {
            const size_t expected = static_cast<size_t>(length) + 2;
            if (fBuffer.size() < expected + 1) break;
            // With a known length, a 03h inside the data does not end the message: for "M" with 2
            // data bytes the end is expected at index 4. If another byte stands there, the first
            // 03h after the start ends it instead.
            end = fBuffer[expected] == kDMAXEnd ? expected : fBuffer.find(kDMAXEnd, 1);
        } else {
            end = fBuffer.find(kDMAXEnd, 1);
        }
        if (end == std::string::npos) break;
        // Can be empty: 02h followed directly by 03h reaches the handler as a message without even
        // a type.
        const std::string message = fBuffer.substr(1, end - 1);
        fBuffer.erase(0, end + 1);
        iMessage(message);
    }
    if (fBuffer.size() > kDMAXMaxBuffer) {
        const size_t dropped = fBuffer.size() - kDMAXMaxBuffer;
        fBuffer.erase(0, dropped);
        iOverflow(dropped);
    }
}

} // namespace korvandi
