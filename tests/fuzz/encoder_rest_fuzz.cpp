// The encoder's REST routes over a connection list of three connections: the
// first line of the input is the method ("GET" or anything else for POST),
// the second the path, the rest the parameters as name=value lines (titles
// of any size). Numbers past the list and numbers too large for an int raise
// EListError, which the server turns into its error answer; nothing else may
// escape, and a route either answers or leaves the request to the others.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/strings_adapter.h"
#include "core/object/base_list.h"
#include "fuzz_support.h"
#include "remote/rest/encoder_rest_plugin.h"
#include "streaming/encoder_connection.h"

using namespace korvandi;
using korvandi::test::TFakeInstance;

namespace {

class TFuzzConnection final : public TBaseEncoderConnection {
public:
    static const TClassInfo ClassInfo;
    explicit TFuzzConnection(const TCreateArgs& iArgs) : TBaseEncoderConnection(iArgs) {}
    void SetStreamTitle(const std::string& iTitle, bool) override { fLastTitleSize = iTitle.size(); }
    void Audience(int32_t iValue) {
        SetState(iValue > 0 ? ecsConnected : ecsDisconnected);
        SetListeners(iValue);
    }
    size_t fLastTitleSize = 0;
};
const TClassInfo TFuzzConnection::ClassInfo =
    TClassInfo::Of<TFuzzConnection>("FuzzConnection").Description("Fuzz").Queue(TQueueKind::qkNone);

IEncoderConnectionList& Connections() {
    static IEncoderConnectionList* list = [] {
        TFakeInstance& instance = test::OneInstance([](TFakeInstance&) {});
        const TRef<IInstanceData> owner(&instance);
        TRef<TEncoderConnectionList> made = CreateObject<TEncoderConnectionList>(owner);
        for (int32_t audience : {0, 5, 7}) {
            TRef<TFuzzConnection> connection = CreateObject<TFuzzConnection>(owner);
            connection->Audience(audience);
            connection->SetCustomCaption("Stream \"" + std::to_string(audience) + "\"\n\xff");
            made->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
        }
        return static_cast<IEncoderConnectionList*>(made.Detach());
    }();
    return *list;
}

std::string_view NextLine(std::string_view& ioRest) {
    const size_t end = ioRest.find('\n');
    const std::string_view line = ioRest.substr(0, end);
    ioRest = end == std::string_view::npos ? std::string_view() : ioRest.substr(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    std::string_view rest(reinterpret_cast<const char*>(iData), iSize);
    const std::string_view method = NextLine(rest);
    TRESTRequest request;
    request.Path = std::string(NextLine(rest));
    request.Resource = request.Path;
    request.Parameters = TStringsAdapter::CreateEmpty();
    while (!rest.empty())
        request.Parameters->Add(std::string(NextLine(rest)));
    TRESTResponse response;
    IEncoderConnectionList& connections = Connections();
    try {
        if (method == "GET")
            HandleEncoderGET([] { return esConnected; }, connections, request, response);
        else
            HandleEncoderPOST(connections, request, response);
    } catch (const EListError&) {
        return 0;
    }
    // An answer is complete: a type and, for the plain routes, a text.
    if (response.Handled && response.ContentType.empty()) std::abort();
    if (!response.Handled && !response.Text.empty()) std::abort();
    return 0;
}
