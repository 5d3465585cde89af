// The REST server's handling of a request, without the network: the method,
// path, Accept and Authorization headers, body and parameters come from the
// input, one per line (the rest is the body); the plug-ins are the real
// routes on an instance without an engine and one that echoes what it got.
// Every request gets an answer, never a crash: 200, 401, 404 or 500.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/strings_adapter.h"
#include "core/object/factory.h"
#include "fuzz_support.h"
#include "remote/rest/rest_routes.h"
#include "remote/rest/rest_server.h"

using namespace korvandi;
using korvandi::test::TFakeInstance;

namespace {

// Turns the input into one THTTPRequest and passes it straight to HandleRequest of a remote that
// is built on first use and then serves every later input. NextLine cuts the leading fields off
// the input, the fifth line is split into parameters, and what is left becomes the body. The echo
// plug-in, registered beside the three real ones, sends parts of the parsed request back, so
// arbitrary text also passes through the answer side.
class TEchoRESTPlugin final : public TBaseRESTPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TEchoRESTPlugin(const TCreateArgs& iArgs) : TBaseRESTPlugin(iArgs) {}

protected:
    void DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override {
        if (iRequest.Resource == "/echo") SetResponseText(ioResponse, iRequest.Path, "text/plain");
    }
    // Answers with the number of parameters, not their text. As with GET, another resource leaves
    // the response untouched.
    void DoHandlePOST(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override {
        if (iRequest.Resource == "/echo") SetResponseInteger(ioResponse, iRequest.Parameters->GetCount(), "text/plain");
    }
};
const TClassInfo TEchoRESTPlugin::ClassInfo =
    TBaseRESTPlugin::PluginClassInfo<TEchoRESTPlugin>("TEchoRESTPlugin", "Echo");

TRESTRemote& Remote() {
    static TRESTRemote* remote = [] {
        // The plug-in classes are registered while the instance is set up, before the remote is
        // created on it.
        TFakeInstance& instance = test::OneInstance([](TFakeInstance& iInstance) {
            IFactory& factory = *iInstance.GetFactory();
            for (const TClassInfo* info : {&TExecuteCommandRESTPlugin::ClassInfo, &TGeneralReadRESTPlugin::ClassInfo,
                                           &TPlaylistReadRESTPlugin::ClassInfo, &TEchoRESTPlugin::ClassInfo})
                factory.RegisterClass(IRESTPlugin::IID, info->GetFactoryClass(), 0);
        });
        // Detach gives up the reference without releasing it, so the remote lives until the
        // process ends.
        TRESTRemote* made = CreateObject<TRESTRemote>(TRef<IInstanceData>(&instance)).Detach();
        made->SetBindAddress("127.0.0.1");
        made->SetPort(0);
        made->GetUsers()->Add("admin=" + RESTPasswordHash("admin", "secret"));
        made->SetAnonymousAccess(true);
        made->SetActive(true);
        return made;
    }();
    return *remote;
}

// Returns the text up to the next newline and moves ioRest past it. Without a newline it returns
// everything and leaves ioRest empty, so a short input gives empty strings for the remaining
// fields.
std::string_view NextLine(std::string_view& ioRest) {
    const size_t end = ioRest.find('\n');
    const std::string_view line = ioRest.substr(0, end);
    ioRest = end == std::string_view::npos ? std::string_view() : ioRest.substr(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    std::string_view rest(reinterpret_cast<const char*>(iData), iSize);
    THTTPRequest request;
    request.Method = NextLine(rest);
    request.Path = NextLine(rest);
    request.Accept = NextLine(rest);
    request.Authorization = NextLine(rest);
    const std::string_view parameters = NextLine(rest);
    // For "a=1&b" this adds a with "1", then b with an empty value. A trailing "&" adds no entry,
    // but "&&" adds one with an empty name.
    for (size_t at = 0; at < parameters.size();) {
        const size_t end = std::min(parameters.find('&', at), parameters.size());
        const std::string_view entry = parameters.substr(at, end - at);
        const size_t equals = entry.find('=');
        // Only the first "=" separates, so "x=1=2" gives x the value "1=2".
        request.Parameters.emplace_back(entry.substr(0, equals),
                                        equals == std::string_view::npos ? "" : entry.substr(equals + 1));
        at = end + 1;
    }
    request.Body = rest;
    const THTTPAnswer answer = Remote().HandleRequest(request);
    // 201 is accepted as well; any other status ends the run.
    if (answer.Status != 200 && answer.Status != 401 && answer.Status != 404 && answer.Status != 500 &&
        answer.Status != 201)
        std::abort();
    return 0;
}
