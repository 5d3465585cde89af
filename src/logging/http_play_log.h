#pragma once

// Play-log back ends that talk HTTP: "HTTPGET" and "HTTPPOST" report start
// and stop entries to a web application with a list of parameters whose
// values are templates; "Shoutcast" and "Icecast2" set the song title of a
// stream that an encoder outside the program produces, through the server's
// admin page, at once or after a delay. Every request leaves through the
// back end's own lane of the shared request pool, so the logger's thread
// never waits for the network and one back end's requests arrive in order.
// THTTPModule registers the four.

#include <memory>
#include <string>

#include "core/base/strings_adapter.h"
#include "logging/http_requests.h"
#include "logging/play_log.h"

namespace korvandi {

// Shown translated in the dialog's and the log's captions: description, URL.
inline constexpr const char* kHTTPLogCaption = "%s - %s";
// The message a delayed title update waits in; its data 0 is the title.
inline constexpr const char* kMsgLogTitleUpdate = "TITLEUPDATE";

// The parts of a URL as the back ends put them together again.
struct TURLParts {
    std::string Scheme, User, Password, Host, Port, Path, Query, Fragment;
};
// Raises for a URL that cannot be split.
TURLParts SplitURL(const std::string& iURL);
// Scheme "://", the user (and ":" with the password when it is not empty)
// and "@" when the user is not empty, the host, ":" and the port unless it is
// empty or 80, the path, the query as given (with its "?"), "#" and the
// fragment when there is one. User and password are encoded so that any
// character of theirs stays part of them.
std::string ComposeURL(const TURLParts& iParts);

// "product/major.minor.release.build", the agent of raw requests.
std::string HTTPUserAgent(IInstanceData& iInstance);

class IHTTPLogInterface : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{A0471B96-AF0B-4951-AB37-882F30B00D2A}");
    virtual std::string GetBaseURL() = 0;
    virtual void SetBaseURL(const std::string& iValue) = 0;
    virtual std::string GetUser() = 0;
    virtual void SetUser(const std::string& iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
    virtual bool GetOnStart() = 0;
    virtual void SetOnStart(bool iValue) = 0;
    virtual bool GetOnStop() = 0;
    virtual void SetOnStop(bool iValue) = 0;
    // The list itself, name=value lines in order; the dialog copies into it.
    virtual TRef<IStrings> GetParameters() = 0;
};

class TBaseHTTPLogInterface : public TBaseLogInterface, public virtual IHTTPLogInterface {
public:
    std::string GetBaseURL() override { return GetLocked(fBaseURL); }
    void SetBaseURL(const std::string& iValue) override { SetChanged(fBaseURL, iValue, cdCOGeneral); }
    std::string GetUser() override { return GetLocked(fUser); }
    void SetUser(const std::string& iValue) override { SetChanged(fUser, iValue, cdCOGeneral); }
    std::string GetPassword() override { return GetLocked(fPassword); }
    void SetPassword(const std::string& iValue) override { SetChanged(fPassword, iValue, cdCOGeneral); }
    bool GetOnStart() override { return GetBooleanLocked(fOnStart); }
    void SetOnStart(bool iValue) override { SetBooleanChanged(fOnStart, iValue, cdCOGeneral); }
    bool GetOnStop() override { return GetBooleanLocked(fOnStop); }
    void SetOnStop(bool iValue) override { SetBooleanChanged(fOnStop, iValue, cdCOGeneral); }
    TRef<IStrings> GetParameters() override { return fParameters; }
    // The lane the requests leave through (tests wait for it to empty).
    THTTPRequestLane& Lane() { return *fLane; }

protected:
    explicit TBaseHTTPLogInterface(const TCreateArgs& iArgs);
    void DoStartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) override;
    void DoStopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                   TTimeValue iDuration) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string DoGetCaption() override;
    virtual void SendRequest(const TRef<IPlaylistItem>& iItem, TRegion iRegion, TTimeValue iDuration,
                             const std::string& iUniqueID) = 0;
    // BaseURL split, with User and Password as its credentials.
    TURLParts BaseParts();
    // name=encoded value per parameter, in list order.
    std::vector<std::string> ExpandParameters(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                              const std::string& iUniqueID);

    std::string fBaseURL;
    std::string fUser;
    std::string fPassword;
    bool fOnStart = true;
    bool fOnStop = false;
    TRef<IStrings> fParameters;
    std::unique_ptr<THTTPRequestLane> fLane;
};

class THTTPGetLogInterface final : public TBaseHTTPLogInterface {
public:
    static const TClassInfo ClassInfo;
    explicit THTTPGetLogInterface(const TCreateArgs& iArgs) : TBaseHTTPLogInterface(iArgs) {}
    // The URL a request for these values goes to.
    std::string RequestURL(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                           const std::string& iUniqueID);

protected:
    void SendRequest(const TRef<IPlaylistItem>& iItem, TRegion iRegion, TTimeValue iDuration,
                     const std::string& iUniqueID) override;
};

class THTTPPostLogInterface final : public TBaseHTTPLogInterface {
public:
    static const TClassInfo ClassInfo;
    explicit THTTPPostLogInterface(const TCreateArgs& iArgs) : TBaseHTTPLogInterface(iArgs) {}

protected:
    void SendRequest(const TRef<IPlaylistItem>& iItem, TRegion iRegion, TTimeValue iDuration,
                     const std::string& iUniqueID) override;
};

class IStreamingLogInterface : public virtual ILogInterface {
public:
    static constexpr TGUID IID = GUID("{9B89F554-89B9-48A3-BFCF-F3B6183F3A04}");
    virtual std::string GetURL() = 0;
    virtual void SetURL(const std::string& iValue) = 0;
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
    virtual std::string GetLogFormat() = 0;
    virtual void SetLogFormat(const std::string& iValue) = 0;
    virtual int32_t GetTitleUpdateDelay() = 0;
    virtual void SetTitleUpdateDelay(int32_t iValue) = 0;
};

class IShoutcastLogInterface : public virtual IStreamingLogInterface {
public:
    static constexpr TGUID IID = GUID("{159E0408-2600-47D2-90CA-E4198A5A3DF5}");
};

class IIcecast2LogInterface : public virtual IStreamingLogInterface {
public:
    static constexpr TGUID IID = GUID("{0A8D4F43-27B2-4E64-B0BB-6EFEFC89CA72}");
    virtual std::string GetMount() = 0;
    virtual void SetMount(const std::string& iValue) = 0;
    virtual std::string GetUser() = 0;
    virtual void SetUser(const std::string& iValue) = 0;
};

// Expands the title at each start entry and sends it at once, or after the
// delay from the back end's own queue; stop entries send nothing.
class TBaseStreamingLogInterface : public TBaseLogInterface, public virtual IStreamingLogInterface {
public:
    std::string GetURL() override { return GetLocked(fURL); }
    void SetURL(const std::string& iValue) override { SetChanged(fURL, iValue, cdCOGeneral); }
    std::string GetPassword() override { return GetLocked(fPassword); }
    void SetPassword(const std::string& iValue) override { SetChanged(fPassword, iValue, cdCOGeneral); }
    std::string GetLogFormat() override { return GetLocked(fLogFormat); }
    void SetLogFormat(const std::string& iValue) override { SetChanged(fLogFormat, iValue, cdCOGeneral); }
    int32_t GetTitleUpdateDelay() override { return GetLocked(fTitleUpdateDelay); }
    void SetTitleUpdateDelay(int32_t iValue) override { SetChanged(fTitleUpdateDelay, iValue, cdCOGeneral); }
    THTTPRequestLane& Lane() { return *fLane; }
    // The admin URL that sets this title; raises for a URL that cannot be split.
    virtual std::string TitleURL(const std::string& iTitle) = 0;

protected:
    explicit TBaseStreamingLogInterface(const TCreateArgs& iArgs)
        : TBaseLogInterface(iArgs), fLane(std::make_unique<THTTPRequestLane>()) {}
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void DoStartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string DoGetCaption() override;
    void SendTitle(const std::string& iTitle);

    std::string fURL;
    std::string fPassword;
    std::string fLogFormat;
    int32_t fTitleUpdateDelay = 0;
    std::unique_ptr<THTTPRequestLane> fLane;
};

class TShoutcastLogInterface final : public TBaseStreamingLogInterface,
                                     public virtual IShoutcastLogInterface {
public:
    static const TClassInfo ClassInfo;
    explicit TShoutcastLogInterface(const TCreateArgs& iArgs) : TBaseStreamingLogInterface(iArgs) {}
    std::string TitleURL(const std::string& iTitle) override;
};

class TIcecast2LogInterface final : public TBaseStreamingLogInterface, public virtual IIcecast2LogInterface {
public:
    static const TClassInfo ClassInfo;
    explicit TIcecast2LogInterface(const TCreateArgs& iArgs) : TBaseStreamingLogInterface(iArgs) {}
    std::string GetMount() override { return GetLocked(fMount); }
    void SetMount(const std::string& iValue) override { SetChanged(fMount, iValue, cdCOGeneral); }
    std::string GetUser() override { return GetLocked(fUser); }
    void SetUser(const std::string& iValue) override { SetChanged(fUser, iValue, cdCOGeneral); }
    std::string TitleURL(const std::string& iTitle) override;

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    std::string fMount;
    std::string fUser;
};

// Registers the HTTP and stream-title back ends.
class THTTPModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit THTTPModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
