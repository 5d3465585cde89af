#pragma once

// The byte protocol of SAS mixing consoles, apart from any link: command codes,
// building a frame, and cutting frames out of the bytes a link delivers.
//
// A frame is STX (02h), LEN (1 + data bytes), CMD, DATA, CHK; CMD, the data
// and CHK add up to 0 modulo 256. Single bytes ACK (06h) and NAK (15h) answer
// frames and are skipped by the reader like any byte outside a frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvandi {

namespace sas {

inline constexpr char kSTX = 0x02;
inline constexpr char kACK = 0x06;
inline constexpr char kNAK = 0x15;
inline constexpr int kMaxGPI = 64;
// LEN is one byte: the command and at most 254 data bytes.
inline constexpr size_t kMaxDataBytes = 254;
// STX, LEN 255, CMD, 254 data bytes, CHK.
inline constexpr size_t kMaxFrameBytes = kMaxDataBytes + 4;
// A source name travels as exactly this many characters, padded with blanks.
inline constexpr size_t kSourceNameLength = 8;
// The TCP port of a console.
inline constexpr int kDefaultTCPPort = 18512;

enum : uint8_t {
    SAS_GET_DEVSTATUS = 1,
    SAS_DEVSTATUS = 2,
    SAS_GET_FADERSTATUS = 3,
    SAS_FADERSTATUS = 4,
    SAS_GET_SAS_INPUTROUTING = 5,
    SAS_INPUTROUTING = 6,
    SAS_SELECT_SOURCE = 7,
    SAS_SOURCE_SELECTED = 8,
    SAS_DESELECT_SOURCE = 9,
    SAS_SOURCE_DESELECTED = 10,
    SAS_SET_FADER_INPUT_GAIN = 11,
    SAS_BUTTON_PUSHED = 12,
    SAS_BUTTON_RELEASED = 13,
    SAS_SET_FADER_LEVEL = 14,
    SAS_SET_SAS_INPUTROUTING = 15,
    SAS_SET_DISPLAY = 16,
    SAS_SET_FADER_DISPLAY_1 = 17,
    SAS_SET_FADER_DISPLAY_2 = 18,
    SAS_SET_BUTTONTEXT = 19,
    SAS_SET_BUTTONLIGHT = 20,
    SAS_SET_FADER_READY = 21,
    SAS_SET_PRELISTEN1_ON = 22,
    SAS_SET_PRELISTEN1_OFF = 23,
    SAS_CHANNEL_BUTTON_PUSHED = 25,
    SAS_SET_CHANNEL_BUTTONLIGHT = 26,
    SAS_SET_CHANNEL_BUTTONTEXT = 27,
    SAS_STOP_PLAYTIME = 28,
    SAS_START_PLAYTIME = 29,
    SAS_GET_FADER_LEVEL = 30,
    SAS_FADER_LEVEL = 31,
    SAS_RESET_FADER_READY = 32,
    SAS_SET_GPI = 33,
    SAS_GPI_EVENT = 34,
    SAS_SET_PROTOCOL = 35,
    SAS_SOURCE_STATUS = 36,
    SAS_NEXT_SOURCE = 37,
    SAS_SET_NEXT_BUTTONLIGHT = 38,
    SAS_ACCESS_FADER = 39,
    SAS_SET_FADER_AUX_MODE = 40,
    SAS_DESKSTATUS = 41,
    SAS_SET_ZI = 42,
    SAS_GET_FADER_INPUT_GAIN = 43,
    SAS_FADER_INPUT_GAIN = 44,
    SAS_SET_FADER_START = 45,
    SAS_SET_NEXT_TEXT = 46,
    SAS_SET_PRELISTEN2_ON = 47,
    SAS_SET_PRELISTEN2_OFF = 48,
    SAS_INIT_DOWNLOAD = 96,
    SAS_NEED_DOWNLOAD = 97,
    SAS_START_DOWNLOAD = 98,
    SAS_ERROR_DOWNLOAD = 99,
    SAS_PROGRAM_STARTED = 100,
    SAS_SEND_SES_STATUS = 112,
    SAS_REQUEST_SES_STATUS = 113,
    SAS_RESET = 114,
    SAS_SET_OUTPUT_KS = 128,
    SAS_OUTPUT_KS = 129,
};

// The frame of one command; raises when iData holds more than kMaxDataBytes.
std::string BuildFrame(uint8_t iCommand, std::string_view iData);

// A source name as it travels: its first eight characters, padded with blanks.
std::string PaddedSourceName(std::string_view iName);
// A received source name: leading and trailing blanks and control characters removed.
std::string TrimmedSourceName(std::string_view iField);

struct TFrame {
    uint8_t Command = 0;
    std::string Data;
    // The checksum added up: the frame is answered with ACK, else with NAK.
    bool Good = false;
};

// Collects received bytes and cuts frames out of them. Bytes before an STX
// are dropped; a frame can never exceed kMaxFrameBytes, so the buffer stays
// within that bound.
class TFrameReader {
public:
    void Append(std::string_view iBytes);
    // The next complete frame, removed from the buffer; none until one is whole.
    std::optional<TFrame> Next();
    void Clear() { fBuffer.clear(); }
    const std::string& Pending() const { return fBuffer; }

private:
    void SkipToSTX();
    std::string fBuffer;
};

} // namespace sas

} // namespace korvandi
