#include "remote/rest/rest_routes.h"

#include <curl/curl.h>
#include <fmt/printf.h>

#include <nlohmann/json.hpp>

#include "core/base/http_client_settings.h"
#include "core/base/korvandi_reg_expr.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "platform/exception.h"
#include "playlist/xml_helpers.h"
#include "playout/playback_control.h"
#include "remote/rest/rest_server.h"

namespace korvandi {

const TClassInfo TExecuteCommandRESTPlugin::ClassInfo =
    TBaseRESTPlugin::PluginClassInfo<TExecuteCommandRESTPlugin>("TExecuteCommandRESTPlugin", "Command execution");
const TClassInfo TGeneralReadRESTPlugin::ClassInfo =
    TBaseRESTPlugin::PluginClassInfo<TGeneralReadRESTPlugin>("TGeneralReadRESTPlugin", "General status (read only)");
const TClassInfo TPlaylistReadRESTPlugin::ClassInfo =
    TBaseRESTPlugin::PluginClassInfo<TPlaylistReadRESTPlugin>("TPlaylistReadRESTPlugin", "Playlist read access");
const TClassInfo TRESTExecuteCommandAction::ClassInfo = [] {
    TClassInfo info = ActionClassInfo<TRESTExecuteCommandAction>("TRESTExecuteCommandAction");
    info.Description("Execute command via REST").Category(kRESTActionCategory);
    return info;
}();

namespace {

constexpr const char* kHostnameNode = "Hostname";
constexpr const char* kPortNode = "Port";
constexpr const char* kUserNode = "User";
constexpr const char* kPasswordNode = "Password";
constexpr const char* kCommandNode = "Command";

struct TCurlURL {
    CURLU* Handle = curl_url();
    ~TCurlURL() { curl_url_cleanup(Handle); }
    std::string Get(CURLUPart iPart, unsigned iFlags = 0) const {
        char* part = nullptr;
        if (curl_url_get(Handle, iPart, &part, iFlags) != CURLUE_OK || !part) return {};
        std::string result = part;
        curl_free(part);
        return result;
    }
};

std::string FormEncode(const std::string& iText) {
    char* escaped = curl_easy_escape(nullptr, iText.data(), static_cast<int>(iText.size()));
    if (!escaped) throw EHTTPError("Out of memory");
    std::string result = escaped;
    curl_free(escaped);
    return result;
}

} // namespace

// --- client ---------------------------------------------------------------------------

std::string MaskURLPassword(const std::string& iURL) {
    // scheme://user:password@host...: the part between the first ":" of the
    // user part and its last "@".
    const size_t scheme = iURL.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t end = iURL.find_first_of("/?#", start);
    const std::string_view authority =
        std::string_view(iURL).substr(start, end == std::string::npos ? std::string::npos : end - start);
    const size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return iURL;
    const size_t colon = authority.substr(0, at).find(':');
    if (colon == std::string_view::npos) return iURL;
    return iURL.substr(0, start + colon + 1) + "***" + iURL.substr(start + at);
}

void PostRESTCommand(const TRef<IInstanceData>& iInstance, const std::string& iURL, const std::string& iCommand,
                     const std::atomic<bool>* iCancel) {
    const std::string form = iCommand.empty() ? std::string() : "command=" + FormEncode(iCommand);
    TCurlURL url;
    if (!url.Handle) throw EHTTPError("Out of memory");
    if (curl_url_set(url.Handle, CURLUPART_URL, iURL.c_str(), CURLU_DEFAULT_SCHEME) != CURLUE_OK)
        throw EHTTPError(fmt::sprintf("Invalid URL: %s", MaskURLPassword(iURL)));
    // The credentials go to the client, which answers the server's challenge.
    const std::string user = url.Get(CURLUPART_USER, CURLU_URLDECODE);
    const std::string password = url.Get(CURLUPART_PASSWORD, CURLU_URLDECODE);
    curl_url_set(url.Handle, CURLUPART_USER, nullptr, 0);
    curl_url_set(url.Handle, CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.Handle, CURLUPART_PATH, kExecutePath, 0);
    curl_url_set(url.Handle, CURLUPART_QUERY, nullptr, 0);
    curl_url_set(url.Handle, CURLUPART_FRAGMENT, nullptr, 0);
    const std::string target = url.Get(CURLUPART_URL);
    if (target.empty()) throw EHTTPError(fmt::sprintf("Invalid URL: %s", MaskURLPassword(iURL)));
    TIdHTTPEx client;
    client.SetUserName(user);
    client.SetPassword(password);
    client.SetCancelFlag(iCancel);
    client.Post(target, form, "application/x-www-form-urlencoded");
    const int32_t code = client.GetResponseCode();
    if (code / 100 != 2) throw EHTTPProtocolError(code, "HTTP/1.1 " + std::to_string(code));
}

// --- plug-ins ---------------------------------------------------------------------------

void TExecuteCommandRESTPlugin::DoHandlePOST(const TRESTRequest& iRequest, TRESTResponse& ioResponse) {
    if (iRequest.Path != kExecutePath) return;
    const std::string command = iRequest.Parameters ? iRequest.Parameters->GetValue("command") : std::string();
    // Through the controller's queue: the connection never waits for the
    // controller's lock, which is held while it stops its remotes.
    const TRef<IRemoteController> controller = GetInstance()->GetRemoteController();
    if (controller && !command.empty())
        GetInstance()->GetMessageDispatcher()->PostMessage(
            controller->GetMessageHandle(), TBaseMessage::CreateWithData(kMsgRemoteCommand, {TVariant(command)}, 0));
    SetResponseText(ioResponse, kOkText, kContentTypeText);
}

void TGeneralReadRESTPlugin::DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) {
    if (iRequest.Path != kOnAirPath) return;
    SetResponseBoolean(ioResponse, GetInstance()->GetOnAir(), kContentTypeText);
}

void TPlaylistReadRESTPlugin::DoHandleGET(const TRESTRequest& iRequest, TRESTResponse& ioResponse) {
    TKorvandiRegExpr pattern(kPlaylistContentPattern);
    if (!pattern.Exec(iRequest.Resource)) return;
    int32_t index = 0;
    if (!TryStrToInt(pattern.Match(1), index))
        throw ERangeError(fmt::sprintf("Playlist index %s is out of range", pattern.Match(1)));
    const TRef<IEngine> engine = GetInstance()->GetEngine();
    if (!engine) throw Exception(kNoEngineAttached);
    const TRef<IActivePlaylist> playlist = Supports<IActivePlaylist>(engine->GetPlaybackControl(index));
    if (!playlist) throw Exception(fmt::sprintf(kInvalidPlaylist, index));
    if (iRequest.Format == rfJSON) {
        SetResponseJSON(ioResponse, PlaylistToJSON(*playlist));
        return;
    }
    const TRef<IXMLDocument> document = CreateXMLDocument();
    document->SetDocumentElement(PlaylistToXML(*playlist, document));
    SetResponseXML(ioResponse, document);
}

// --- actions -----------------------------------------------------------------------------

void TBaseRESTAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::AssignContent(iItem);
    if (auto source = Supports<IBaseRESTAction>(iItem)) {
        fHostname = source->GetHostname();
        fPort = source->GetPort();
        fUser = source->GetUser();
        fPassword = source->GetPassword();
    }
}

void TBaseRESTAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseAction::LoadXMLContent(iXML);
    fHostname.clear();
    fUser.clear();
    fPassword.clear();
    fPort = kDefaultRESTActionPort;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kHostnameNode) {
            fHostname = iNode->GetText();
        } else if (iName == kUserNode) {
            fUser = iNode->GetText();
        } else if (iName == kPortNode) {
            int32_t port = 0;
            fPort = TryStrToInt(iNode->GetText(), port) ? port : kDefaultRESTActionPort;
        } else if (iName == kPasswordNode) {
            fPassword = DecodeBase64Value(iNode->GetText());
        }
    });
}

TRef<IXMLElement> TBaseRESTAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, kHostnameNode, fHostname);
    AddExactTextElement(element, kPortNode, std::to_string(fPort));
    AddExactTextElement(element, kUserNode, fUser);
    AddExactTextElement(element, kPasswordNode, EncodeBase64Value(fPassword));
    return element;
}

std::string TBaseRESTAction::ServerURL() {
    TReadBracket lock(*this);
    TCurlURL url;
    curl_url_set(url.Handle, CURLUPART_SCHEME, "http", 0);
    curl_url_set(url.Handle, CURLUPART_HOST, fHostname.c_str(), 0);
    curl_url_set(url.Handle, CURLUPART_PORT, std::to_string(fPort).c_str(), 0);
    if (!fUser.empty()) curl_url_set(url.Handle, CURLUPART_USER, fUser.c_str(), CURLU_URLENCODE);
    if (!fPassword.empty()) curl_url_set(url.Handle, CURLUPART_PASSWORD, fPassword.c_str(), CURLU_URLENCODE);
    std::string result = url.Get(CURLUPART_URL);
    if (result.empty()) result = fmt::sprintf("http://%s:%d", fHostname, fPort);
    return result;
}

void TRESTExecuteCommandAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseRESTAction::AssignContent(iItem);
    if (auto source = Supports<IRESTExecuteCommandAction>(iItem)) fCommand = source->GetCommand();
}

void TRESTExecuteCommandAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseRESTAction::LoadXMLContent(iXML);
    fCommand.clear();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kCommandNode) fCommand = iNode->GetText();
    });
}

TRef<IXMLElement> TRESTExecuteCommandAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseRESTAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, kCommandNode, fCommand);
    return element;
}

void TRESTExecuteCommandAction::DoExecute(int, int iTimeOffset) {
    PostRESTCommand(GetInstance(), ServerURL(), ApplyVariables(GetCommand(), iTimeOffset));
}

} // namespace korvandi
