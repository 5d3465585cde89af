#pragma once

// The REST plug-in "Encoder": the streaming encoder's status for HTTP clients
// (connected, listener counts, each connection's state) and the stream title
// of all its connections. The remote library registers it once the instance's
// modules are made, when the streaming module is among them.

#include <functional>
#include <string>

#include "remote/rest/rest_plugin.h"
#include "streaming/streaming_types.h"

namespace korvandi {

class IBassStreamingEncoder;
class IEncoderConnectionList;

inline constexpr const char* kEncoderSummaryPath = "/encoder/summary";
inline constexpr const char* kEncoderConnectedPath = "/encoder/connected";
inline constexpr const char* kEncoderListenersPath = "/encoder/listeners";
inline constexpr const char* kEncoderStreamTitlePath = "/encoder/streamtitle";
// Anchored at the start only: a path that goes on after the last word matches too.
inline constexpr const char* kEncoderConnectionPattern =
    "^/encoder/connection/(\\d+)/(summary|name|enabled|connected|listeners)";

// The routes over one encoder's state and its connection list (which shares
// the encoder's lock). A connection number past the list raises EListError.
void HandleEncoderGET(const std::function<TEncoderState()>& iState, IEncoderConnectionList& iConnections,
                      const TRESTRequest& iRequest, TRESTResponse& ioResponse);
void HandleEncoderPOST(IEncoderConnectionList& iConnections, const TRESTRequest& iRequest,
                       TRESTResponse& ioResponse);

class TEncoderRESTPlugin final : public TBaseRESTPlugin {
public:
    static const TClassInfo ClassInfo;
    // Raises when the instance has no streaming module.
    explicit TEncoderRESTPlugin(const TCreateArgs& iArgs);

protected:
    void DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override;
    void DoHandlePOST(const TRESTRequest& iRequest, TRESTResponse& ioResponse) override;

private:
    TRef<IBassStreamingEncoder> fEncoder;
};

// Registers the plug-in when the instance has the streaming module.
void RegisterEncoderRESTPlugin(IInstanceData& iInstance);

} // namespace korvandi
