#include "remote/consoles/sas_protocol.h"

#include <fmt/format.h>

#include "platform/exception.h"

namespace korvandi::sas {

namespace {

constexpr TCommandName kCommandNames[] = {
    {"SAS_GET_DEVSTATUS", SAS_GET_DEVSTATUS},
    {"SAS_DEVSTATUS", SAS_DEVSTATUS},
    {"SAS_GET_FADERSTATUS", SAS_GET_FADERSTATUS},
    {"SAS_FADERSTATUS", SAS_FADERSTATUS},
    {"SAS_GET_SAS_INPUTROUTING", SAS_GET_SAS_INPUTROUTING},
    {"SAS_INPUTROUTING", SAS_INPUTROUTING},
    {"SAS_SELECT_SOURCE", SAS_SELECT_SOURCE},
    {"SAS_SOURCE_SELECTED", SAS_SOURCE_SELECTED},
    {"SAS_DESELECT_SOURCE", SAS_DESELECT_SOURCE},
    {"SAS_SOURCE_DESELECTED", SAS_SOURCE_DESELECTED},
    {"SAS_SET_FADER_INPUT_GAIN", SAS_SET_FADER_INPUT_GAIN},
    {"SAS_BUTTON_PUSHED", SAS_BUTTON_PUSHED},
    {"SAS_BUTTON_RELEASED", SAS_BUTTON_RELEASED},
    {"SAS_SET_FADER_LEVEL", SAS_SET_FADER_LEVEL},
    {"SAS_SET_SAS_INPUTROUTING", SAS_SET_SAS_INPUTROUTING},
    {"SAS_SET_DISPLAY", SAS_SET_DISPLAY},
    {"SAS_SET_FADER_DISPLAY_1", SAS_SET_FADER_DISPLAY_1},
    {"SAS_SET_FADER_DISPLAY_2", SAS_SET_FADER_DISPLAY_2},
    {"SAS_SET_BUTTONTEXT", SAS_SET_BUTTONTEXT},
    {"SAS_SET_BUTTONLIGHT", SAS_SET_BUTTONLIGHT},
    {"SAS_SET_FADER_READY", SAS_SET_FADER_READY},
    {"SAS_SET_PRELISTEN1_ON", SAS_SET_PRELISTEN1_ON},
    {"SAS_SET_PRELISTEN1_OFF", SAS_SET_PRELISTEN1_OFF},
    {"SAS_CHANNEL_BUTTON_PUSHED", SAS_CHANNEL_BUTTON_PUSHED},
    {"SAS_SET_CHANNEL_BUTTONLIGHT", SAS_SET_CHANNEL_BUTTONLIGHT},
    {"SAS_SET_CHANNEL_BUTTONTEXT", SAS_SET_CHANNEL_BUTTONTEXT},
    {"SAS_STOP_PLAYTIME", SAS_STOP_PLAYTIME},
    {"SAS_START_PLAYTIME", SAS_START_PLAYTIME},
    {"SAS_GET_FADER_LEVEL", SAS_GET_FADER_LEVEL},
    {"SAS_FADER_LEVEL", SAS_FADER_LEVEL},
    {"SAS_RESET_FADER_READY", SAS_RESET_FADER_READY},
    {"SAS_SET_GPI", SAS_SET_GPI},
    {"SAS_GPI_EVENT", SAS_GPI_EVENT},
    {"SAS_SET_PROTOCOL", SAS_SET_PROTOCOL},
    {"SAS_SOURCE_STATUS", SAS_SOURCE_STATUS},
    {"SAS_NEXT_SOURCE", SAS_NEXT_SOURCE},
    {"SAS_SET_NEXT_BUTTONLIGHT", SAS_SET_NEXT_BUTTONLIGHT},
    {"SAS_ACCESS_FADER", SAS_ACCESS_FADER},
    {"SAS_SET_FADER_AUX_MODE", SAS_SET_FADER_AUX_MODE},
    {"SAS_DESKSTATUS", SAS_DESKSTATUS},
    {"SAS_SET_ZI", SAS_SET_ZI},
    {"SAS_GET_FADER_INPUT_GAIN", SAS_GET_FADER_INPUT_GAIN},
    {"SAS_FADER_INPUT_GAIN", SAS_FADER_INPUT_GAIN},
    {"SAS_SET_FADER_START", SAS_SET_FADER_START},
    {"SAS_SET_NEXT_TEXT", SAS_SET_NEXT_TEXT},
    {"SAS_SET_PRELISTEN2_ON", SAS_SET_PRELISTEN2_ON},
    {"SAS_SET_PRELISTEN2_OFF", SAS_SET_PRELISTEN2_OFF},
    {"SAS_INIT_DOWNLOAD", SAS_INIT_DOWNLOAD},
    {"SAS_NEED_DOWNLOAD", SAS_NEED_DOWNLOAD},
    {"SAS_START_DOWNLOAD", SAS_START_DOWNLOAD},
    {"SAS_ERROR_DOWNLOAD", SAS_ERROR_DOWNLOAD},
    {"SAS_PROGRAM_STARTED", SAS_PROGRAM_STARTED},
    {"SAS_SEND_SES_STATUS", SAS_SEND_SES_STATUS},
    {"SAS_REQUEST_SES_STATUS", SAS_REQUEST_SES_STATUS},
    {"SAS_RESET", SAS_RESET},
    {"SAS_SET_OUTPUT_KS", SAS_SET_OUTPUT_KS},
    {"SAS_OUTPUT_KS", SAS_OUTPUT_KS},
};

uint8_t Sum(std::string_view iBytes) {
    uint8_t sum = 0;
    for (char c : iBytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return sum;
}

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::span<const TCommandName> CommandNames() {
    return kCommandNames;
}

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
    SkipToSTX();
    if (fBuffer.size() < 2) return std::nullopt;
    const size_t length = static_cast<uint8_t>(fBuffer[1]);
    if (fBuffer.size() < length + 3) return std::nullopt;
    TFrame frame;
    if (length == 0) {
        // Three bytes: the third is command and checksum at once.
        frame.Command = static_cast<uint8_t>(fBuffer[2]);
        frame.Good = (frame.Command & 0x7F) == 0;
    } else {
        frame.Command = static_cast<uint8_t>(fBuffer[2]);
        frame.Data = fBuffer.substr(3, length - 1);
        frame.Good = Sum(std::string_view(fBuffer).substr(2, length + 1)) == 0;
    }
    fBuffer.erase(0, length + 3);
    return frame;
}

} // namespace korvandi::sas
