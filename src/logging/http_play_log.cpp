/*
 * Reports played items to HTTP servers: two back ends send configurable name and value pairs by
 * GET or POST, and two send the current title to a Shoutcast or Icecast 2 server. A start or stop
 * of an item is turned into text by ExpandVariables, built into a URL or body, and put as a
 * TAsyncHTTPRequest on the back end's fLane. URLs are taken apart by SplitURL, changed field by
 * field and joined again by ComposeURL, so escaping of the login stays in one place. The title
 * back ends may first post the finished title to themselves as a delayed message. THTTPModule
 * registers the four classes and the script plugin with the instance's factory.
 */
#include "logging/http_play_log.h"
#include "logging/curl_url.h"
#include "logging/http_script_plugin.h"

#include <curl/curl.h>

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/instance/placeholders.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"

namespace korvandi {

namespace {

constexpr const char* kFormContentType = "application/x-www-form-urlencoded";

// Every byte but the unreserved ones as %XX, so that ":", "@" or "/" of a
// user name or password cannot end it.
std::string EncodeUserInfo(const std::string& iText) {
    std::string result;
    // The unsigned type matters for bytes from 0x80 up: as a negative char they would not format
    // as two hex digits. In UTF-8 an "é" becomes "%C3%A9", and "a:b" becomes "a%3Ab".
    for (const unsigned char c : iText) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~')
            result += static_cast<char>(c);
        else
            result += fmt::format("%{:02X}", c);
    }
    return result;
}

} // namespace

std::string HTTPUserAgent(IInstanceData& iInstance) {
    int major = 0, minor = 0, release = 0, build = 0;
    std::string beta;
    iInstance.GetProductVersion(major, minor, release, build, beta);
    return fmt::sprintf("%s/%d.%d.%d.%d", iInstance.GetProductName(), major, minor, release, build);
}

TURLParts SplitURL(const std::string& iURL) {
    TCurlURL url;
    if (!url.Get() || curl_url_set(url.Get(), CURLUPART_URL, iURL.c_str(), 0) != CURLUE_OK)
        throw Exception(fmt::sprintf("Invalid URL: %s", iURL));
    TURLParts parts;
    parts.Scheme = url.Part(CURLUPART_SCHEME);
    // User and password are decoded here because ComposeURL encodes them again; "p%40ss" is held
    // as "p@ss" and written as "p%40ss". Without the decoding the percent sign itself would be
    // escaped, giving "p%2540ss". The other parts stay in their escaped form and are copied
    // through unchanged.
    parts.User = url.Part(CURLUPART_USER, CURLU_URLDECODE);
    parts.Password = url.Part(CURLUPART_PASSWORD, CURLU_URLDECODE);
    parts.Host = url.Part(CURLUPART_HOST);
    parts.Port = url.Part(CURLUPART_PORT);
    parts.Path = url.Part(CURLUPART_PATH);
    const std::string query = url.Part(CURLUPART_QUERY);
    // libcurl returns the query without its question mark. Query carries the mark itself, so that
    // ComposeURL can append it as it is and an empty query adds nothing. Code that replaces Query
    // must supply the "?" too.
    parts.Query = query.empty() ? "" : "?" + query;
    parts.Fragment = url.Part(CURLUPART_FRAGMENT);
    return parts;
}

std::string ComposeURL(const TURLParts& iParts) {
    std::string result = iParts.Scheme + "://";
    // A password is written only together with a user; with an empty user the whole login part,
    // including the "@", is left out.
    if (!iParts.User.empty()) {
        result += EncodeUserInfo(iParts.User);
        if (!iParts.Password.empty()) result += ":" + EncodeUserInfo(iParts.Password);
        result += "@";
    }
    result += iParts.Host;
    if (!iParts.Port.empty() && iParts.Port != "80") result += ":" + iParts.Port;
    result += iParts.Path + iParts.Query;
    if (!iParts.Fragment.empty()) result += "#" + iParts.Fragment;
    return result;
}

const TClassInfo THTTPGetLogInterface::ClassInfo =
    TClassInfo::Of<THTTPGetLogInterface>("THTTPGetLogInterface")
        .ClassID("HTTPGET")
        .Description("HTTP GET")
        .TypeDescription("Logging interface");
const TClassInfo THTTPPostLogInterface::ClassInfo =
    TClassInfo::Of<THTTPPostLogInterface>("THTTPPostLogInterface")
        .ClassID("HTTPPOST")
        .Description("HTTP POST")
        .TypeDescription("Logging interface");
// The two title classes ask for a message queue, unlike the GET and POST classes above, since they
// post delayed messages to their own handle.
const TClassInfo TShoutcastLogInterface::ClassInfo =
    TClassInfo::Of<TShoutcastLogInterface>("TShoutcastLogInterface")
        .ClassID("Shoutcast")
        .Description("Shoutcast")
        .TypeDescription("Logging interface")
        .Queue(TQueueKind::qkDefault);
const TClassInfo TIcecast2LogInterface::ClassInfo =
    TClassInfo::Of<TIcecast2LogInterface>("TIcecast2LogInterface")
        .ClassID("Icecast2")
        .Description("Icecast2")
        .TypeDescription("Logging interface")
        .Queue(TQueueKind::qkDefault);
const TClassInfo THTTPModule::ClassInfo = TClassInfo::Of<THTTPModule>("THTTPModule");

// ---- TBaseHTTPLogInterface ---------------------------------------------------

TBaseHTTPLogInterface::TBaseHTTPLogInterface(const TCreateArgs& iArgs)
    : TBaseLogInterface(iArgs), fParameters(TStringsAdapter::CreateEmpty()),
      fLane(std::make_unique<THTTPRequestLane>()) {}

void TBaseHTTPLogInterface::DoStartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                                       const std::string& iUniqueID) {
    // An item that is just starting has no played time yet, so the duration handed to the
    // variables is 0. DoStopLog passes the real one.
    if (fOnStart) SendRequest(iItem, iRegion, 0, iUniqueID);
}

void TBaseHTTPLogInterface::DoStopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                                      const std::string& iUniqueID, TTimeValue iDuration) {
    if (fOnStop) SendRequest(iItem, iRegion, iDuration, iUniqueID);
}

void TBaseHTTPLogInterface::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseLogInterface::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    SetBaseURL(config.ReadString(iCategory, iSection, "BaseURL", ""));
    SetUser(config.ReadString(iCategory, iSection, "User", ""));
    SetPassword(config.ReadPassword(iCategory, iSection, "Password", ""));
    SetOnStart(config.ReadOnOff(iCategory, iSection, "OnStart", true));
    SetOnStop(config.ReadOnOff(iCategory, iSection, "OnStop", false));
    // SetValue merges by name, so without clearing first a second load would keep parameters that
    // are no longer in the configuration.
    fParameters->Clear();
    for (int n = 0;; ++n) {
        const std::string name = config.ReadString(iCategory, iSection, fmt::format("Param{}", n), "");
        // The list ends at the first number whose name is missing or empty. With Param0 and Param2
        // but no Param1, only Param0 is read.
        if (name.empty()) break;
        // By name: a repeated name keeps its first place with the later
        // value, an empty value removes the name.
        fParameters->SetValue(name, config.ReadString(iCategory, iSection, fmt::format("Value{}", n), ""));
    }
    Invalidate();
}

void TBaseHTTPLogInterface::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseLogInterface::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, "BaseURL", fBaseURL);
    config.WriteString(iCategory, iSection, "User", fUser);
    config.WritePassword(iCategory, iSection, "Password", fPassword);
    config.WriteOnOff(iCategory, iSection, "OnStart", fOnStart);
    config.WriteOnOff(iCategory, iSection, "OnStop", fOnStop);
    // Numbers run from 0 without a gap, which DoLoadConfig relies on to find the end of the list.
    const int count = fParameters->GetCount();
    for (int n = 0; n < count; ++n) {
        config.WriteString(iCategory, iSection, fmt::format("Param{}", n), fParameters->GetName(n));
        config.WriteString(iCategory, iSection, fmt::format("Value{}", n), fParameters->GetValueFromIndex(n));
    }
}

// GetClass supplies the description of the concrete class, so the GET and POST back ends share
// this caption code.
std::string TBaseHTTPLogInterface::DoGetCaption() {
    return fmt::sprintf(Translate(kHTTPLogCaption), Translate(GetClass().GetClassDescription()), fBaseURL);
}

// The login comes from the back end's own fields and replaces one written in the base URL, even
// when the fields are empty.
TURLParts TBaseHTTPLogInterface::BaseParts() {
    TURLParts parts = SplitURL(fBaseURL);
    parts.User = fUser;
    parts.Password = fPassword;
    return parts;
}

std::vector<std::string> TBaseHTTPLogInterface::ExpandParameters(const TRef<IPlaylistItem>& iItem,
                                                                 TTimeValue iDuration,
                                                                 const std::string& iUniqueID) {
    const TRef<IInstanceData> instance = GetInstance();
    std::vector<std::string> pairs;
    const int count = fParameters->GetCount();
    for (int n = 0; n < count; ++n) {
        // Variables are expanded before encoding, so that characters brought in by the item's data
        // are encoded along with the configured text. Encoding first would also alter the
        // variables before they could be recognised.
        const std::string value = ExpandVariables(fParameters->GetValueFromIndex(n), *instance, iItem.Get(),
                                                  instance->FakeNow(), iDuration, iUniqueID);
        pairs.push_back(fParameters->GetName(n) + "=" + PercentEncode(value));
    }
    return pairs;
}

std::string THTTPGetLogInterface::RequestURL(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                             const std::string& iUniqueID) {
    TUpdateBracket bracket(*this);
    TURLParts parts = BaseParts();
    parts.Query.clear();
    for (const std::string& pair : ExpandParameters(iItem, iDuration, iUniqueID))
        parts.Query += (parts.Query.empty() ? "?" : "&") + pair;
    return ComposeURL(parts);
}

void THTTPGetLogInterface::SendRequest(const TRef<IPlaylistItem>& iItem, TRegion, TTimeValue iDuration,
                                       const std::string& iUniqueID) {
    TAsyncHTTPRequest request;
    request.URL = RequestURL(iItem, iDuration, iUniqueID);
    fLane->Submit(std::move(request));
}

void THTTPPostLogInterface::SendRequest(const TRef<IPlaylistItem>& iItem, TRegion, TTimeValue iDuration,
                                        const std::string& iUniqueID) {
    TAsyncHTTPRequest request;
    request.Kind = TAsyncHTTPRequest::hrRaw;
    request.Method = "POST";
    request.ContentType = kFormContentType;
    // The pairs are joined as in a query but without a leading "?", for example "a=1&b=2". Without
    // parameters the body stays empty and the request is still sent.
    for (const std::string& pair : ExpandParameters(iItem, iDuration, iUniqueID))
        request.Body += (request.Body.empty() ? "" : "&") + pair;
    // The query of the base URL stays.
    request.URL = ComposeURL(BaseParts());
    request.UserAgent = HTTPUserAgent(*GetInstance());
    fLane->Submit(std::move(request));
}

// ---- TBaseStreamingLogInterface ----------------------------------------------

void TBaseStreamingLogInterface::DoStartLog(const TRef<IPlaylistItem>& iItem, TRegion,
                                            const std::string& iUniqueID) {
    // The title is expanded at once, also when it is sent later, so its time and item data are
    // those of the start and the message needs to carry only text.
    const TRef<IInstanceData> instance = GetInstance();
    const std::string title =
        ExpandVariables(fLogFormat, *instance, iItem.Get(), instance->FakeNow(), 0, iUniqueID);
    if (fTitleUpdateDelay <= 0) {
        SendTitle(title);
        return;
    }
    // The delay is set in seconds, so 5 is posted as 5000. The URL is built only when the message
    // arrives, which means that settings changed in the meantime apply to the waiting title.
    instance->GetMessageDispatcher()->PostMessageDelayed(
        GetMessageHandle(), fTitleUpdateDelay * 1000,
        TBaseMessage::CreateWithData(kMsgLogTitleUpdate, {TVariant(title)}, GetObjectID()));
}

void TBaseStreamingLogInterface::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseLogInterface::HandleMessage(iMessage);
    // The base class sees every message first, but no new request is started once the object is
    // being destroyed. The data count is checked before GetData(0) is read.
    if (IsDestroying()) return;
    if (iMessage->GetMessageType() == kMsgLogTitleUpdate && iMessage->GetDataCount() > 0)
        SendTitle(iMessage->GetData(0).AsString());
}

// TitleURL is the only step that differs between the two servers. It throws for an invalid URL, in
// which case nothing is submitted.
void TBaseStreamingLogInterface::SendTitle(const std::string& iTitle) {
    TAsyncHTTPRequest request;
    request.URL = TitleURL(iTitle);
    fLane->Submit(std::move(request));
}

void TBaseStreamingLogInterface::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseLogInterface::DoLoadConfig(iCategory, iSection);
    IConfiguration& config = Config();
    SetURL(config.ReadString(iCategory, iSection, "URL", ""));
    SetPassword(config.ReadPassword(iCategory, iSection, "Password", ""));
    SetLogFormat(config.ReadString(iCategory, iSection, "LogFormat", ""));
    SetTitleUpdateDelay(config.ReadInteger(iCategory, iSection, "TitleUpdateDelay", 0));
}

void TBaseStreamingLogInterface::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseLogInterface::DoSaveConfig(iCategory, iSection);
    IConfiguration& config = Config();
    config.WriteString(iCategory, iSection, "URL", fURL);
    config.WritePassword(iCategory, iSection, "Password", fPassword);
    config.WriteString(iCategory, iSection, "LogFormat", fLogFormat);
    config.WriteInteger(iCategory, iSection, "TitleUpdateDelay", fTitleUpdateDelay);
}

std::string TBaseStreamingLogInterface::DoGetCaption() {
    return fmt::sprintf(Translate(kHTTPLogCaption), Translate(GetClass().GetClassDescription()), fURL);
}

std::string TShoutcastLogInterface::TitleURL(const std::string& iTitle) {
    TUpdateBracket bracket(*this);
    TURLParts parts = SplitURL(fURL);
    parts.Path = "/admin.cgi";
    parts.Query = "?mode=updinfo&pass=" + PercentEncode(fPassword) + "&song=" + PercentEncode(iTitle);
    parts.Fragment.clear();
    return ComposeURL(parts);
}

std::string TIcecast2LogInterface::TitleURL(const std::string& iTitle) {
    TUpdateBracket bracket(*this);
    TURLParts parts = SplitURL(fURL + "/admin/metadata");
    // Icecast 2 takes user and password as the login of the URL, replacing one typed into it.
    // Without a user the password is dropped too.
    parts.User = fUser;
    parts.Password = fUser.empty() ? "" : fPassword;
    // The test asks whether the mount starts with a slash: "live" becomes "/live", "/live" stays
    // as it is, and an empty mount becomes "/".
    const std::string mount = fMount.rfind("/", 0) == 0 ? fMount : "/" + fMount;
    parts.Query = "?mode=updinfo&mount=" + PercentEncode(mount) + "&song=" + PercentEncode(iTitle);
    parts.Fragment.clear();
    return ComposeURL(parts);
}

// URL, password, format and delay are read by the base class from the same section; only the two
// fields specific to Icecast 2 are added here. DoSaveConfig mirrors this and must use the same
// keys.
void TIcecast2LogInterface::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseStreamingLogInterface::DoLoadConfig(iCategory, iSection);
    SetMount(Config().ReadString(iCategory, iSection, "Mount", ""));
    SetUser(Config().ReadString(iCategory, iSection, "User", ""));
}

void TIcecast2LogInterface::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseStreamingLogInterface::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, "Mount", fMount);
    Config().WriteString(iCategory, iSection, "User", fUser);
}

// ---- THTTPModule -------------------------------------------------------------

std::string THTTPModule::GetDescription() {
    return Translate("HTTP-based Communication and Logging");
}

void THTTPModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *GetInstance()->GetFactory();
    // All four back ends are registered under the ILogInterface ID, so a new one needs its
    // ClassInfo added to this list.
    for (const TClassInfo* info : {&THTTPGetLogInterface::ClassInfo, &THTTPPostLogInterface::ClassInfo,
                                   &TShoutcastLogInterface::ClassInfo, &TIcecast2LogInterface::ClassInfo})
        factory.RegisterClass(ILogInterface::IID, info->GetFactoryClass(), 0);
    // The back ends' dialogs are entered by the play-log dialogs' library.
    factory.RegisterClass(IScriptPlugin::IID, THTTPScriptPlugin::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
