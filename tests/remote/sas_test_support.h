#pragma once

// What the SAS tests share: frames written as hexadecimal bytes, and a SAS
// remote whose link is a list of what it sent.

#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "remote/consoles/sas_remote.h"

namespace korvandi::test {

// "02 01 72 8E" as bytes.
inline std::string Bytes(const std::string& iHex) {
    std::istringstream in(iHex);
    std::string result;
    for (std::string byte; in >> byte;) result += static_cast<char>(std::stoi(byte, nullptr, 16));
    return result;
}

// Bytes as "02 01 72 8E".
inline std::string Hex(const std::string& iBytes) {
    static const char* const kDigits = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : iBytes) {
        if (!text.empty()) text += ' ';
        text += kDigits[c >> 4];
        text += kDigits[c & 15];
    }
    return text;
}

class TCapturingSASRemote final : public TBaseSASRemote {
public:
    static inline const TClassInfo ClassInfo =
        TBaseRemote::RemoteClassInfo<TCapturingSASRemote>("TCapturingSASRemote", "CapturingSAS", "Capturing SAS");
    explicit TCapturingSASRemote(const TCreateArgs& iArgs) : TBaseSASRemote(iArgs) {}

    // What was sent, one entry per SendData, as hexadecimal text; emptied.
    std::vector<std::string> TakeSent() {
        std::lock_guard lock(fMutex);
        return std::exchange(fSent, {});
    }
    // Raises for the sends it answers true.
    void FailWhen(std::function<bool(const std::string&)> iFail) {
        std::lock_guard lock(fMutex);
        fFail = std::move(iFail);
    }

protected:
    void SendData(const std::string& iBytes) override {
        std::lock_guard lock(fMutex);
        if (fFail && fFail(iBytes)) throw Exception("link failed");
        fSent.push_back(Hex(iBytes));
    }

private:
    std::mutex fMutex;
    std::vector<std::string> fSent;
    std::function<bool(const std::string&)> fFail;
};

} // namespace korvandi::test
