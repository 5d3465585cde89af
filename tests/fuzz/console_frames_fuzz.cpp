// Feeds arbitrary bytes to the framing of the mixing consoles as their lines
// deliver them, in chunks of arbitrary size: the DHD RM4200D's serial frames
// (escaped, with 06h/05h answers) and its 16-byte TCP frames, and the Barth
// D.MAX's messages. The first byte chooses the console, the second the chunk
// size. Rules: the buffers stay within their bounds; every packet the serial
// framer hands on was answered 06h and reads back the same once framed again,
// unless its checksum is 0Ah, which the serial link cannot carry;
// a TCP packet never carries more than 8 data bytes; the D.MAX messages hold
// no more bytes than were fed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "remote/consoles/console_frames.h"

using namespace korvandi;
using korvandi::test::Fail;

namespace {

void SerialFrames(std::string_view iInput, size_t iChunk) {
    TRM4200DSerialFramer framer;
    size_t acks = 0;
    size_t packets = 0;
    for (size_t at = 0; at < iInput.size(); at += iChunk) {
        framer.Add(
            iInput.substr(at, iChunk),
            [&](char iAnswer) {
                if (iAnswer == kRM4200DAck) ++acks;
                else if (iAnswer != kRM4200DNak) Fail("an answer other than 06h or 05h", iInput);
            },
            [&](uint32_t iID, const std::string& iData) {
                ++packets;
                if (iID > kRM4200DIDMask) Fail("an ID beyond 29 bits", iInput);
                if (iData.size() > kRM4200DMaxData) return;
                // A body whose checksum is 0Ah cannot travel: the checksum goes
                // unescaped, and a frame with 0Ah before its end byte is dropped.
                if (RM4200DChecksum(RM4200DBody(iID, iData)) == static_cast<uint8_t>(kRM4200DEscape)) return;
                TRM4200DSerialFramer again;
                bool same = false;
                again.Add(
                    RM4200DSerialFrame(iID, iData), [](char) {},
                    [&](uint32_t iBackID, const std::string& iBackData) {
                        same = iBackID == iID && iBackData == iData;
                    },
                    [](size_t) {});
                if (!same) Fail("a packet does not read back once framed again", iInput);
            },
            [](size_t) {});
        if (framer.Pending().size() > kRM4200DMaxSerialFrame) Fail("the serial buffer grew beyond a frame", iInput);
    }
    if (acks != packets) Fail("packets and 06h answers differ in number", iInput);
}

void TCPFrames(std::string_view iInput, size_t iChunk) {
    TRM4200DTCPCutter cutter;
    size_t packets = 0;
    for (size_t at = 0; at < iInput.size(); at += iChunk) {
        cutter.Add(iInput.substr(at, iChunk), [&](uint32_t iID, const std::string& iData) {
            ++packets;
            if (iData.size() > kRM4200DMaxData || iID > kRM4200DIDMask) Fail("a TCP packet out of bounds", iInput);
        });
        if (cutter.Pending().size() >= kRM4200DTCPFrameSize) Fail("a whole TCP frame was left uncut", iInput);
    }
    if (packets > iInput.size() / kRM4200DTCPFrameSize) Fail("more TCP packets than frames", iInput);
}

void DMAXFrames(std::string_view iInput, size_t iChunk) {
    TDMAXFramer framer;
    size_t taken = 0;
    for (size_t at = 0; at < iInput.size(); at += iChunk) {
        framer.Add(
            iInput.substr(at, iChunk),
            [&](const std::string& iMessage) { taken += iMessage.size() + 2; },
            [](size_t) {});
        if (framer.Pending().size() > kDMAXMaxBuffer) Fail("the D.MAX buffer grew beyond its bound", iInput);
    }
    if (taken > iInput.size()) Fail("more D.MAX bytes were handed on than fed", iInput);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    if (iSize < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(iData) + 2, iSize - 2);
    const size_t chunk = iData[1] % 32 + 1;
    switch (iData[0] % 3) {
        case 0: SerialFrames(input, chunk); break;
        case 1: TCPFrames(input, chunk); break;
        default: DMAXFrames(input, chunk); break;
    }
    return 0;
}
