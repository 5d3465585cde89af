/*
 * Builds SAS frames for sending and cuts received bytes back into frames. Append collects bytes in
 * whatever pieces they arrive, and Next is called repeatedly until it returns nothing. Both
 * directions use the same byte sum for the checksum.
 */
#include "remote/consoles/sas_protocol.h"

#include <fmt/format.h>

#include "platform/exception.h"

namespace korvandi::sas {

namespace {

uint8_t Sum(std::string_view iBytes) {
    uint8_t sum = 0;
    for (char c : iBytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return sum;
}

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string BuildFrame(uint8_t iCommand, std::string_view iData) {
    // LEN would wrap and the console would read a different frame.
    if (iData.size() > kMaxDataBytes)
        throw ERangeError(fmt::format("SAS: a frame holds at most {} data bytes, not {}", kMaxDataBytes, iData.size()));
    std::string frame;
    frame.reserve(iData.size() + 4);
    frame += kSTX;
    frame += static_cast<char>(iData.size() + 1);
    frame += static_cast<char>(iCommand);
    frame.append(iData);
    // The negated sum brings the total to 0: command 21h with data 01h 01h adds up to 23h, so CHK
    // is DDh.
    frame += static_cast<char>(static_cast<uint8_t>(-static_cast<uint8_t>(iCommand + Sum(iData))));
    return frame;
}

std::string PaddedSourceName(std::string_view iName) {
    std::string name(iName.substr(0, kSourceNameLength));
    name.resize(kSourceNameLength, ' ');
    return name;
}

std::string TrimmedSourceName(std::string_view iField) {
    while (!iField.empty() && IsBlankOrControl(iField.front())) iField.remove_prefix(1);
    while (!iField.empty() && IsBlankOrControl(iField.back())) iField.remove_suffix(1);
    return std::string(iField);
}

void TFrameReader::Append(std::string_view iBytes) {
    fBuffer.append(iBytes);
    SkipToSTX();
}

void TFrameReader::SkipToSTX() {
    const size_t start = fBuffer.find(kSTX);
    fBuffer.erase(0, start == std::string::npos ? fBuffer.size() : start);
}

std::optional<TFrame> TFrameReader::Next() {
    // Needed again here, because bytes outside a frame may follow the one removed last.
    SkipToSTX();
    if (fBuffer.size() < 2) return std::nullopt;
    const size_t length = static_cast<uint8_t>(fBuffer[1]);
    // LEN counts command and data; STX, LEN and CHK make the other 3 bytes.
    if (fBuffer.size() < length + 3) return std::nullopt;
    TFrame frame;
    if (length == 0) {
        // Three bytes: the third is command and checksum at once.
        frame.Command = static_cast<uint8_t>(fBuffer[2]);
        // The byte counts twice, so only 00h and 80h add up to 0 modulo 256.
        frame.Good = (frame.Command & 0x7F) == 0;
    } else {
        frame.Command = static_cast<uint8_t>(fBuffer[2]);
        frame.Data = fBuffer.substr(3, length - 1);
        frame.Good = Sum(std::string_view(fBuffer).substr(2, length + 1)) == 0;
    }
    // A frame with a wrong checksum is removed too and returned with Good false.
    fBuffer.erase(0, length + 3);
    return frame;
}

} // namespace korvandi::sas
