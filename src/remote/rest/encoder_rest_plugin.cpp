/*
 * Answers HTTP requests about the streaming encoder and sets its stream title. The plug-in looks
 * up the encoder once, when it is made, and asks it for the connection list at each request. It
 * then passes both to the free functions HandleEncoderGET and HandleEncoderPOST, which need only a
 * state function and a list and so work without the plug-in. A path that matches no route leaves
 * the response untouched. Registration depends on the instance's module list, so the modules must
 * be in it beforehand.
 */
#include "remote/rest/encoder_rest_plugin.h"

#include <nlohmann/json.hpp>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module.h"
#include "remote/rest/rest_routes.h"
#include "streaming/encoder_connection.h"
#include "streaming/streaming_encoder.h"
#include "streaming/streaming_module.h"

namespace korvandi {

const TClassInfo TEncoderRESTPlugin::ClassInfo =
    TBaseRESTPlugin::PluginClassInfo<TEncoderRESTPlugin>("TEncoderRESTPlugin", "Encoder status");

namespace {

// Connection iText of the list; a number that is no int is past the list too.
TRef<IEncoderConnection> ConnectionAt(IEncoderConnectionList& iConnections, const std::string& iText) {
    int32_t index = 0;
    // The route pattern lets only digits through, so this fails on overflow: "99999999999" becomes
    // -1, and the error raised below names -1 rather than the number in the path.
    if (!TryStrToInt(iText, index)) index = -1;
    TRef<IEncoderConnection> connection = iConnections.GetItem(index);
    // Has to raise, since the callers dereference the result without a test.
    if (!connection) RaiseListIndexError(index);
    return connection;
}

// Read under the connection's read lock.
nlohmann::ordered_json ConnectionSummary(IEncoderConnection& iConnection) {
    TReadBracket lock(iConnection);
    nlohmann::ordered_json summary;
    summary["Name"] = iConnection.GetCaption();
    summary["Enabled"] = iConnection.GetEnabled();
    summary["Connected"] = iConnection.GetState() == ecsConnected;
    summary["Listeners"] = iConnection.GetListeners();
    return summary;
}

// The read lock spans the count and the loop, so the list cannot change between them. The sum is
// 64 bits wide while the connections are added up.
int64_t SumListeners(IEncoderConnectionList& iConnections) {
    TReadBracket lock(iConnections);
    int64_t total = 0;
    for (int i = 0; i < iConnections.GetCount(); ++i)
        if (TRef<IEncoderConnection> connection = iConnections.GetItem(i))
            total += connection->GetListeners();
    return total;
}

} // namespace

void HandleEncoderGET(const std::function<TEncoderState()>& iState, IEncoderConnectionList& iConnections,
                      const TRESTRequest& iRequest, TRESTResponse& ioResponse) {
    if (iRequest.Path == kEncoderSummaryPath) {
        nlohmann::ordered_json connections = nlohmann::ordered_json::array();
        int64_t total = 0;
        {
            // Held for the loop only; the encoder's state is asked for and the JSON written after
            // the block has released it.
            TReadBracket lock(iConnections);
            for (int i = 0; i < iConnections.GetCount(); ++i)
                if (TRef<IEncoderConnection> connection = iConnections.GetItem(i)) {
                    connections.push_back(ConnectionSummary(*connection));
                    total += connection->GetListeners();
                }
        }
        nlohmann::ordered_json summary;
        summary["Connections"] = std::move(connections);
        summary["Connected"] = iState() == esConnected;
        summary["Listeners"] = total;
        TBaseRESTPlugin::SetResponseJSON(ioResponse, summary);
        return;
    }
    if (iRequest.Path == kEncoderConnectedPath) {
        TBaseRESTPlugin::SetResponseBoolean(ioResponse, iState() == esConnected, kContentTypeText);
        return;
    }
    if (iRequest.Path == kEncoderListenersPath) {
        TBaseRESTPlugin::SetResponseInteger(ioResponse, SumListeners(iConnections), kContentTypeText);
        return;
    }
    // For "/encoder/connection/2/name" the first group is "2" and the second "name". The exact
    // paths were compared before, so only connection routes are left to match.
    TKorvandiRegExpr pattern(kEncoderConnectionPattern);
    if (!pattern.Exec(iRequest.Path)) return;
    const TRef<IEncoderConnection> connection = ConnectionAt(iConnections, pattern.Match(1));
    const std::string route = pattern.Match(2);
    // The last branch stands for "listeners" without naming it. A word added to the pattern needs
    // its own branch before that one, or it is answered with the listener count.
    if (route == "summary")
        TBaseRESTPlugin::SetResponseJSON(ioResponse, ConnectionSummary(*connection));
    else if (route == "name")
        TBaseRESTPlugin::SetResponseText(ioResponse, connection->GetCaption(), kContentTypeText);
    else if (route == "enabled")
        TBaseRESTPlugin::SetResponseBoolean(ioResponse, connection->GetEnabled(), kContentTypeText);
    else if (route == "connected")
        TBaseRESTPlugin::SetResponseBoolean(ioResponse, connection->GetState() == ecsConnected,
                                            kContentTypeText);
    else
        TBaseRESTPlugin::SetResponseInteger(ioResponse, connection->GetListeners(), kContentTypeText);
}

void HandleEncoderPOST(IEncoderConnectionList& iConnections, const TRESTRequest& iRequest,
                       TRESTResponse& ioResponse) {
    if (iRequest.Path != kEncoderStreamTitlePath) return;
    std::string title;
    bool immediately = false;
    // Without parameters the title is set all the same, to an empty one and not immediately.
    if (iRequest.Parameters) {
        title = iRequest.Parameters->GetValue("title");
        // Just the text "1" counts; "true" or "yes" leaves it false.
        immediately = iRequest.Parameters->GetValue("immediately") == "1";
    }
    iConnections.SetStreamTitle(title, immediately);
    TBaseRESTPlugin::SetResponseText(ioResponse, kOkText, kContentTypeText);
}

// The base is constructed first, which GetInstance relies on. The encoder found here is kept for
// the plug-in's lifetime.
TEncoderRESTPlugin::TEncoderRESTPlugin(const TCreateArgs& iArgs)
    : TBaseRESTPlugin(iArgs), fEncoder(FindStreamingEncoder(GetInstance())) {}

void TEncoderRESTPlugin::DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) {
    const TRef<IEncoderConnectionList> connections = fEncoder->GetConnections();
    if (!connections) return;
    // Passes the state as a function, so that it is read only by the routes that report it and at
    // the moment they do.
    HandleEncoderGET([this] { return fEncoder->GetState(); }, *connections, iRequest, ioResponse);
}

void TEncoderRESTPlugin::DoHandlePOST(const TRESTRequest& iRequest, TRESTResponse& ioResponse) {
    if (const TRef<IEncoderConnectionList> connections = fEncoder->GetConnections())
        HandleEncoderPOST(*connections, iRequest, ioResponse);
}

// Does nothing without a factory or a module list. The return after the first streaming module
// keeps one call from registering the class twice.
void RegisterEncoderRESTPlugin(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    const TRef<IModuleList> modules = iInstance.GetModules();
    if (!factory || !modules) return;
    for (int i = 0; i < modules->GetCount(); ++i)
        if (Supports<IBassStreamingModule>(modules->GetItem(i))) {
            factory->RegisterClass(IRESTPlugin::IID, TEncoderRESTPlugin::ClassInfo.GetFactoryClass(), 0);
            return;
        }
}

} // namespace korvandi
