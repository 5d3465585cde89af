// The SAS remote's receiving side: the input is cut into chunks (the first
// byte of each chunk gives its length) and handed to ReceiveData in turn, as
// a link delivers them. Whatever arrives, every answer is a single ACK or NAK
// or a whole frame, and the bytes kept for the next chunk never exceed one
// frame. No engine: players are looked up and not found.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "remote/sas_test_support.h"

using namespace korvandi;
using korvandi::test::TCapturingSASRemote;
using korvandi::test::TFakeInstance;

namespace {

TCapturingSASRemote& Remote() {
    static TCapturingSASRemote* remote = [] {
        TFakeInstance& instance = test::OneInstance([](TFakeInstance&) {});
        return CreateObject<TCapturingSASRemote>(TRef<IInstanceData>(&instance)).Detach();
    }();
    return *remote;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    TCapturingSASRemote& remote = Remote();
    remote.ClearFaders();
    std::string_view rest(reinterpret_cast<const char*>(iData), iSize);
    while (!rest.empty()) {
        const size_t length = std::min<size_t>(static_cast<uint8_t>(rest[0]) + 1, rest.size() - 1);
        rest.remove_prefix(1);
        try {
            remote.ReceiveData(rest.substr(0, length));
        } catch (const Exception&) {
            // A player or a command that fails is reported to the link; not here.
        }
        rest.remove_prefix(length);
        if (remote.PendingBytes().size() >= sas::kMaxFrameBytes) test::Fail("receive buffer beyond one frame", remote.PendingBytes());
        for (const std::string& sent : remote.TakeSent()) {
            const std::string bytes = test::Bytes(sent);
            const bool answer = bytes == std::string(1, sas::kACK) || bytes == std::string(1, sas::kNAK);
            const bool frame = bytes.size() >= 4 && bytes[0] == sas::kSTX &&
                               static_cast<uint8_t>(bytes[1]) + 3u == bytes.size();
            if (!answer && !frame) test::Fail("neither an answer nor a frame was sent", sent);
        }
    }
    return 0;
}
