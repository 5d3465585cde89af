/*
 * Keeps a stream to a Shoutcast or Icecast server going, along with its song title and listener
 * count. Each connection has two threads: one connects, notices a lost stream and fetches the
 * listeners, the other sends queued titles to the server's admin page. The state and the current
 * stream change inside the update bracket, which is released for handshakes and listener requests
 * so that a slow server does not hold up others. A generation counter, raised by each disconnect,
 * tells a running attempt that its result is no longer wanted. The derived classes supply the
 * URLs, the encoder command and the mount.
 */
#include "streaming/shoutcast_connection.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include <shout/shout.h>

#include "core/base/http_client_settings.h"
#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/instance/placeholders.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/message_dispatcher.h"
#include "streaming/aircheck_connection.h"
#include "streaming/cast_stream.h"
#include "streaming/streaming_encoder.h"

namespace korvandi {

namespace {

// These words are stored in the configuration: DoSaveConfig writes them and DoLoadConfig compares
// with them, so a changed word would no longer match saved settings.
const char* ModeText(TAudioMode iMode) {
    switch (iMode) {
    case amMono:
        return "mono";
    case amJointStereo:
        return "jointstereo";
    default:
        return "stereo";
    }
}

// How much of a page a missing-count message quotes: the pages are the
// server's, of any size.
constexpr size_t kQuotedPageLength = 200;

bool EqualsIgnoringCase(std::string_view iText, size_t iAt, std::string_view iWord) {
    // iAt must not lie beyond the end of iText, or the unsigned subtraction wraps round.
    // ParseListenerCount keeps to this by finding the bracket before the name first.
    if (iText.size() - iAt < iWord.size()) return false;
    for (size_t i = 0; i < iWord.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(iText[iAt + i])) !=
            std::tolower(static_cast<unsigned char>(iWord[i])))
            return false;
    return true;
}

// The number of ParseListenerCount; raises iMissing with the start of the page.
int32_t FindNumber(const std::string& iText, const std::string& iTag, const char* iMissing) {
    if (const std::optional<int32_t> count = ParseListenerCount(iText, iTag)) return *count;
    const std::string quoted =
        iText.size() > kQuotedPageLength ? iText.substr(0, kQuotedPageLength) + "..." : iText;
    throw Exception(fmt::sprintf(iMissing, quoted));
}

std::string Get(const std::string& iURL, const std::string& iUser, const std::string& iPassword) {
    // The servers' admin pages take basic authentication only.
    TIdHTTPEx http;
    http.SetUserName(iUser);
    http.SetPassword(iPassword);
    http.SetBasicAuthentication();
    return http.Get(iURL);
}

} // namespace

// Returns the number in the first element named iTag that holds digits and nothing else, in any
// letter case. An element Listeners with the text 12 gives 12; one that is empty, has attributes
// or has spaces around the number is passed over and the search goes on. Nothing found gives no
// value, which FindNumber turns into an exception.
std::optional<int32_t> ParseListenerCount(std::string_view iPage, std::string_view iTag) {
    for (size_t open = iPage.find('<'); open != std::string_view::npos; open = iPage.find('<', open + 1)) {
        size_t at = open + 1;
        if (!EqualsIgnoringCase(iPage, at, iTag) || at + iTag.size() >= iPage.size() ||
            iPage[at + iTag.size()] != '>')
            continue;
        at += iTag.size() + 1;
        const size_t digits = at;
        int64_t value = 0;
        while (at < iPage.size() && iPage[at] >= '0' && iPage[at] <= '9') {
            // The cap stops a long row of digits from overflowing while still marking it as too
            // large. For 99999999999 the value stays at 2147483648 from the tenth digit on, one
            // above the largest int32_t.
            value = std::min<int64_t>(value * 10 + (iPage[at] - '0'), int64_t{INT32_MAX} + 1);
            ++at;
        }
        if (at == digits || iPage.substr(at, 2) != "</" || !EqualsIgnoringCase(iPage, at + 2, iTag) ||
            at + 2 + iTag.size() >= iPage.size() || iPage[at + 2 + iTag.size()] != '>')
            continue;
        // A number out of range ends the search; later elements are not tried.
        if (value > INT32_MAX) return std::nullopt;
        return static_cast<int32_t>(value);
    }
    return std::nullopt;
}

const TClassInfo TShoutcastEncoderConnection::ClassInfo =
    TClassInfo::Of<TShoutcastEncoderConnection>("TShoutcastEncoderConnection")
        .ClassID("Shoutcast")
        .Description("Shoutcast")
        .TypeDescription("Encoder connection")
        .Queue(TQueueKind::qkDefault);

const TClassInfo TIcecastEncoderConnection::ClassInfo =
    TClassInfo::Of<TIcecastEncoderConnection>("TIcecastEncoderConnection")
        .ClassID("Icecast")
        .Description("Icecast")
        .TypeDescription("Encoder connection")
        .Queue(TQueueKind::qkDefault);

// ---- TBaseShoutcastEncoderConnection ----------------------------------------

TBaseShoutcastEncoderConnection::~TBaseShoutcastEncoderConnection() = default;

// The loops call virtual methods such as IsIcecast, which would not reach the derived class from a
// base constructor. Both threads exist before either starts, because a connection made by the
// first one wakes the second.
void TBaseShoutcastEncoderConnection::AfterConstruction() {
    TBaseEncoderConnection::AfterConstruction();
    fConnectThread = std::make_unique<TSimpleThread>(
        true, [this] { ConnectLoop(); }, "EncoderConnectThread", GetObjectClassID());
    fTitleThread = std::make_unique<TSimpleThread>(
        true, [this] { TitleLoop(); }, "EncoderTitleThread", GetObjectClassID());
    fConnectThread->Start();
    fTitleThread->Start();
}

// The order matters. The destroying mark keeps ConnectLoop from beginning another attempt, and the
// raised generation cancels one that is running. The connect thread ends before the title thread
// because it still uses it. The stream is stopped last, when no thread is left that could set a
// new one.
void TBaseShoutcastEncoderConnection::BeforeDestruction() {
    MarkDestroying();
    ++fGeneration;
    if (fConnectThread) fConnectThread->TerminateAndWait();
    if (fTitleThread) fTitleThread->TerminateAndWait();
    TBaseEncoderConnection::BeforeDestruction();
    StopCast();
}

std::shared_ptr<TCastStream> TBaseShoutcastEncoderConnection::GetCastStream() {
    TReadLock lock(*GetLock());
    // Hands out a shared pointer, so the stream object outlives the lock even if the connection
    // drops it meanwhile.
    return fCast;
}

// The Icecast class appends its mount, so captions and log messages that use this name the mount
// as well.
std::string TBaseShoutcastEncoderConnection::GetServerAddress() {
    return fmt::format("{}:{}", GetHostname(), GetPort());
}

std::string TBaseShoutcastEncoderConnection::DoGetCaption() {
    return fmt::format("{} - {}", GetObjectClassID(), GetServerAddress());
}

// Raw samples come in on standard input, the final dash. The -a for mono makes lame mix two
// channels down to one. For mono, a rate of 44100 and a bitrate of 128 the line begins "lame -m m
// -a -r -s 44100 -b 128". ConnectStep splits the line again, so fEncoderOptions may hold several
// options.
std::string TBaseShoutcastEncoderConnection::GetEncoderCommandLine(int iSampleRate) {
    TReadLock lock(*GetLock());
    const char* mode = fMode == amMono ? "m -a" : fMode == amJointStereo ? "j" : "s";
    return fmt::sprintf("lame -m %s -r -s %d -b %d %s -", mode, iSampleRate, fBitrate, fEncoderOptions);
}

std::string TBaseShoutcastEncoderConnection::GetTitleURL(const std::string& iTitle) {
    TReadLock lock(*GetLock());
    // Password and title are encoded because a character such as & in them would otherwise begin a
    // new parameter.
    return fmt::format("http://{}:{}/admin.cgi?mode=updinfo&pass={}&song={}", fHostname, fPort,
                       PercentEncode(fPassword), PercentEncode(iTitle));
}

// Moving the pointer out leaves fCast null, so a second call does nothing. The sink is taken away
// before the stream stops, so that no more audio is directed to a stream that is ending.
void TBaseShoutcastEncoderConnection::StopCast() {
    std::shared_ptr<TCastStream> cast = std::move(fCast);
    if (!cast) return;
    SetSink(nullptr);
    cast->Stop();
}

// Just wakes the connect thread; the attempt runs there, and the caller does not wait for the
// server.
void TBaseShoutcastEncoderConnection::DoConnect() {
    if (fConnectThread) fConnectThread->WakeUp();
}

void TBaseShoutcastEncoderConnection::DoDisconnect() {
    // Raised even without a stream: an attempt still in its handshake has not set fCast yet and is
    // cancelled by this alone.
    ++fGeneration;
    if (!fCast) return;
    StopCast();
    SystemLog(lcInfo, fmt::sprintf(Translate(kEncoderDisconnected), GetServerAddress()));
}

// Each pass either notices a lost stream or does the regular work: connect if that is wanted, then
// count the listeners. A lost stream is followed by the reconnect delay, the regular work by the
// connect delay, both in seconds; a delay of 5 becomes a pause of 5000 milliseconds, and a
// negative one counts as 0.
void TBaseShoutcastEncoderConnection::ConnectLoop() {
    while (!fConnectThread->Terminated()) {
        uint64_t pause = 0;
        bool lost = false;
        BeginUpdate();
        try {
            // With fNoStreaming the connected state has no stream, so its absence must not be
            // taken for a loss.
            if (fState == ecsConnected && !fNoStreaming && !IsDestroying()) {
                if (!fCast || !fCast->IsActive()) {
                    // Read before StopCast, which clears fCast.
                    const int code = fCast ? fCast->ActiveCode() : 0;
                    StopCast();
                    SetState(ecsConnecting);
                    SystemLogError(fmt::sprintf(Translate(kLostEncoderConnection), code, fReconnectDelay));
                    // Keeps this pass from connecting at once, although the state is ecsConnecting
                    // again; the next pass does it after the reconnect delay.
                    lost = true;
                    pause = static_cast<uint64_t>(std::max(fReconnectDelay, 0)) * 1000;
                }
            }
            if (!lost && !IsDestroying()) {
                // A successful step leaves the state at ecsConnected, so the same pass goes on to
                // fetch the first listener count.
                if (fState == ecsConnecting) ConnectStep();
                if (!fCountListeners) {
                    SetListeners(0);
                } else if (fState == ecsConnected) {
                    // Taken inside the bracket, so a warning names the server as it was when the
                    // request began.
                    const std::string address = GetServerAddress();
                    // The bracket is open during the request, which can take as long as the server
                    // likes. A failed request leaves the count at 0 and does not end the
                    // connection.
                    EndUpdate();
                    int32_t listeners = 0;
                    try {
                        listeners = FetchListeners();
                    } catch (const std::exception& e) {
                        SystemLog(lcWarning, fmt::sprintf(Translate(kErrorFetchingListeners), address,
                                                          std::string(e.what())));
                    }
                    BeginUpdate();
                    // The connection may have been switched off during the request; its count is
                    // then 0, whatever the server said.
                    SetListeners(fState == ecsConnected ? listeners : 0);
                }
                pause = static_cast<uint64_t>(std::max(fConnectDelay, 0)) * 1000;
            }
        } catch (const std::exception& e) {
            SystemLogError(e.what());
        }
        // Ends the bracket of this pass. ConnectStep and the listener request both release it on
        // their way and take it again before they come back here.
        EndUpdate();
        fConnectThread->Sleep(pause);
    }
}

// One attempt to connect. It is entered and left with the update bracket held, but gives it up for
// the slow part in between. All it needs from the fields is therefore copied first, and the state
// is checked again afterwards.
void TBaseShoutcastEncoderConnection::ConnectStep() {
    // Without streaming the connection counts as connected straight away, with no encoder process
    // and no sink; the listener count still works.
    if (fNoStreaming) {
        SetState(ecsConnected);
        return;
    }
    const std::string address = GetServerAddress();
    // Remembered while the bracket is held, so a disconnect after its release shows as a different
    // number.
    const uint64_t generation = fGeneration.load();
    TCastSettings settings;
    settings.Icecast = IsIcecast();
    settings.Host = fHostname;
    settings.Port = fPort;
    settings.Mount = GetMountPath();
    settings.Password = fPassword;
    settings.Ogg = IsOgg();
    settings.Name = fTitle;
    settings.URL = fURL;
    settings.Genre = fGenre;
    settings.Description = fDescription;
    settings.AIM = fAIM;
    settings.IRC = fIRC;
    settings.ICQ = fICQ;
    settings.Bitrate = fBitrate;
    settings.Public = fPublic;
    const int rate = GetSamplerate();
    std::string commandLine;
    std::string failure;
    // Kept as a failure rather than raised, so it is reported in the same place as the others, and
    // not at all if the attempt was cancelled.
    if (rate <= 0)
        failure = fmt::sprintf(Translate(kErrorStreamSamplerate), address, std::string("no encoder stream"));
    else
        commandLine = GetEncoderCommandLine(rate);
    const std::string title = fCurrentTitle;

    // The program and the handshake run without the lock.
    std::shared_ptr<TCastStream> cast;
    EndUpdate();
    // Nothing may leave this part by an exception: the bracket is taken again below.
    if (failure.empty()) {
        try {
            SystemLog(lcInfo, fmt::sprintf(Translate(kEncoderConnecting), address));
            cast = std::make_shared<TCastStream>();
            try {
                cast->StartEncoder(SplitCommandLine(commandLine), rate);
            } catch (const std::exception& e) {
                failure = fmt::sprintf(Translate(kErrorStartingEncodingProcess), commandLine,
                                       std::string(e.what()));
            }
            if (failure.empty()) {
                try {
                    // The first callback lets a disconnect or the end of the thread cut the
                    // handshake short. The second wakes the title thread, which holds titles back
                    // until the stream is running.
                    cast->Connect(
                        settings,
                        [&] { return fGeneration.load() != generation || fConnectThread->Terminated(); },
                        [this] { fTitleThread->WakeUp(); });
                } catch (const ECastRefused& e) {
                    // Finding the reason may itself ask the server, as it does for Icecast, which
                    // is another cause to be outside the bracket here.
                    const std::string why = e.Code() == SHOUTERR_NOLOGIN ? WhyLoginFailed() : e.what();
                    failure = fmt::sprintf(Translate(kErrorConnectingToServer), address, why);
                } catch (const std::exception& e) {
                    failure =
                        fmt::sprintf(Translate(kErrorConnectingToServer), address, std::string(e.what()));
                }
            }
            // The stream can drop between the end of the handshake and this point; it must not be
            // taken over as connected then.
            if (failure.empty() && !cast->IsActive())
                failure =
                    fmt::sprintf(Translate(kConnectionDropped), address, std::to_string(cast->ActiveCode()));
            if (!failure.empty()) cast->Stop();
        } catch (const std::exception& e) {
            failure = e.what();
            if (cast) cast->Stop();
        }
    }
    BeginUpdate();
    // A deactivation while the step ran: the new stream is not kept, and a
    // handshake it cut short is no failure to report.
    if (fGeneration.load() != generation || fState != ecsConnecting) {
        if (cast) cast->Stop();
        return;
    }
    // The state stays at ecsConnecting, so ConnectLoop tries again after the connect delay.
    if (!failure.empty()) {
        SystemLogError(failure);
        return;
    }
    // fCast is set before the title is queued, because the request takes its stream from there.
    fCast = cast;
    SetSink(cast);
    QueueTitle(title);
    SetState(ecsConnected);
    SystemLog(lcInfo, fmt::sprintf(Translate(kEncoderEstablished), address));
}

std::string TBaseShoutcastEncoderConnection::WhyLoginFailed() {
    return Translate(kLoginFailed);
}

void TBaseShoutcastEncoderConnection::QueueTitle(const std::string& iTitle) {
    // The request carries the URL, the address and the stream of this moment, so a title does not
    // go to a later stream. It is built before fTitleMutex is taken, because GetTitleURL locks the
    // object and the two locks should not nest here.
    TTitleRequest request{GetTitleURL(iTitle), GetServerAddress(), fCast};
    {
        std::lock_guard lock(fTitleMutex);
        fTitles.push_back(std::move(request));
        fTitleUser = IsIcecast() ? "source" : "admin";
    }
    fTitleThread->WakeUp();
}

// Looks at the front of the queue alone, so titles reach the server in the order they were queued.
// The request itself runs without fTitleMutex, and QueueTitle does not have to wait for the
// server.
void TBaseShoutcastEncoderConnection::TitleLoop() {
    while (!fTitleThread->Terminated()) {
        TTitleRequest next;
        std::string user;
        bool waiting = false;
        {
            std::lock_guard lock(fTitleMutex);
            if (!fTitles.empty()) {
                const std::shared_ptr<TCastStream>& cast = fTitles.front().Cast;
                // A server drops the title of a stream it has not received yet.
                waiting = cast && !cast->HasEnded() && !cast->IsStreaming();
                if (!waiting) {
                    next = std::move(fTitles.front());
                    fTitles.pop_front();
                    user = fTitleUser;
                }
            }
        }
        // An empty URL means that nothing was taken from the queue. QueueTitle or the start of the
        // stream ends the sleep early.
        if (waiting || next.URL.empty()) {
            fTitleThread->Sleep(10'000);
            continue;
        }
        // ConnectStep queues the current title again for each new stream, so nothing needs to be
        // carried over.
        if (next.Cast && next.Cast->HasEnded()) continue;
        try {
            // A title that fails is logged and not tried again.
            Get(next.URL, user, GetPassword());
            ++fSentTitles;
        } catch (const std::exception& e) {
            SystemLog(lcWarning,
                      fmt::sprintf(Translate(kErrorSendingTitle), next.Address, std::string(e.what())));
        }
    }
}

// Filters what listeners get to see: items marked as not to be logged, items played off air when
// the instance does not log those, and item types that are not chosen all leave the last title in
// place.
void TBaseShoutcastEncoderConnection::UpdateTitleForItem(const TRef<IPlaylistItem>& iItem, TRegion) {
    if (!iItem) return;
    if (iItem->GetOptions().Contains(pioNoLogging)) return;
    const TRef<IInstanceData> instance = GetInstance();
    if (!instance->GetOnAir() && instance->GetOptions().Contains(goNoLoggingOffAir)) return;
    if (!fIncludeItemTypes.Contains(iItem->GetItemType())) return;
    const std::string title = ExpandVariables(fLogFormat, *instance, iItem.Get(), instance->FakeNow(), 0, "");
    // Remembered even with no stream, so that ConnectStep can send it once a connection stands.
    fCurrentTitle = title;
    SetStreamTitle(title, false);
}

// Sends the title now or after fTitleUpdateDelay seconds. A title that is due while there is no
// stream is dropped, both here and in HandleMessage.
void TBaseShoutcastEncoderConnection::SetStreamTitle(const std::string& iTitle, bool iImmediately) {
    TUpdateBracket bracket(*this);
    if (iImmediately || fTitleUpdateDelay < 1) {
        if (fCast) QueueTitle(iTitle);
        return;
    }
    // The title travels inside the message, so each delayed update keeps its own text. A delay of
    // 3 seconds is posted as 3000.
    GetInstance()->GetMessageDispatcher()->PostMessageDelayed(
        GetMessageHandle(), fTitleUpdateDelay * 1000,
        TBaseMessage::CreateWithData(kMsgTitleUpdate, {TVariant(iTitle)}, GetObjectID()));
}

void TBaseShoutcastEncoderConnection::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseEncoderConnection::HandleMessage(iMessage);
    if (IsDestroying()) return;
    // The stream is checked again because it may have gone since the message was posted.
    if (iMessage->GetMessageType() == kMsgTitleUpdate && iMessage->GetDataCount() > 0 && fCast)
        QueueTitle(iMessage->GetData(0).AsString());
}

// Goes through the setters rather than the fields. The defaults given here apply to a connection
// that has no stored settings yet.
void TBaseShoutcastEncoderConnection::DoLoadConfig(const std::string& iCategory,
                                                   const std::string& iSection) {
    TBaseEncoderConnection::DoLoadConfig(iCategory, iSection);
    IConfiguration& c = Config();
    SetHostname(c.ReadString(iCategory, iSection, "Hostname", ""));
    SetPort(c.ReadInteger(iCategory, iSection, "Port", 8000));
    SetPassword(c.ReadPassword(iCategory, iSection, "Password", ""));
    SetTitle(c.ReadString(iCategory, iSection, "Title", ""));
    SetURL(c.ReadString(iCategory, iSection, "URL", ""));
    SetGenre(c.ReadString(iCategory, iSection, "Genre", ""));
    SetAIM(c.ReadString(iCategory, iSection, "AIM", ""));
    SetIRC(c.ReadString(iCategory, iSection, "IRC", ""));
    SetICQ(c.ReadString(iCategory, iSection, "ICQ", ""));
    SetDescription(c.ReadString(iCategory, iSection, "Description", ""));
    SetLogFormat(c.ReadString(iCategory, iSection, "LogFormat", "%a - %b"));
    SetTitleUpdateDelay(c.ReadInteger(iCategory, iSection, "TitleUpdateDelay", 0));
    // The default types must be the same constant that DoSaveConfig passes.
    SetIncludeItemTypes(
        ReadPlaylistItemTypes(c, iCategory, iSection, kDefaultTitleItemTypes, "IncludeItemTypes"));
    SetBitrate(c.ReadInteger(iCategory, iSection, "Bitrate", 128));
    // The present mode is the default, and a word that matches none of the three changes nothing,
    // so a missing or unknown entry keeps the mode.
    const std::string mode = c.ReadString(iCategory, iSection, "Mode", ModeText(fMode));
    for (TAudioMode m : {amMono, amStereo, amJointStereo})
        if (mode == ModeText(m)) SetMode(m);
    SetEncoderOptions(c.ReadString(iCategory, iSection, "EncoderOptions", ""));
    SetPublic(c.ReadOnOff(iCategory, iSection, "Public", true));
    SetConnectDelay(c.ReadInteger(iCategory, iSection, "ConnectDelay", 5));
    SetReconnectDelay(c.ReadInteger(iCategory, iSection, "ReconnectDelay", 10));
    SetCountListeners(c.ReadOnOff(iCategory, iSection, "CountListeners", true));
    SetNoStreaming(c.ReadOnOff(iCategory, iSection, "NoStreaming", false));
}

// Key names and value forms must match DoLoadConfig. The password has its own read and write calls
// and must not go through the plain string ones.
void TBaseShoutcastEncoderConnection::DoSaveConfig(const std::string& iCategory,
                                                   const std::string& iSection) {
    TBaseEncoderConnection::DoSaveConfig(iCategory, iSection);
    IConfiguration& c = Config();
    c.WriteString(iCategory, iSection, "Hostname", fHostname);
    c.WriteInteger(iCategory, iSection, "Port", fPort);
    c.WritePassword(iCategory, iSection, "Password", fPassword);
    c.WriteString(iCategory, iSection, "Title", fTitle);
    c.WriteString(iCategory, iSection, "URL", fURL);
    c.WriteString(iCategory, iSection, "Genre", fGenre);
    c.WriteString(iCategory, iSection, "AIM", fAIM);
    c.WriteString(iCategory, iSection, "IRC", fIRC);
    c.WriteString(iCategory, iSection, "ICQ", fICQ);
    c.WriteString(iCategory, iSection, "Description", fDescription);
    c.WriteString(iCategory, iSection, "LogFormat", fLogFormat);
    c.WriteInteger(iCategory, iSection, "TitleUpdateDelay", fTitleUpdateDelay);
    WritePlaylistItemTypes(c, iCategory, iSection, kDefaultTitleItemTypes, fIncludeItemTypes,
                           "IncludeItemTypes");
    c.WriteInteger(iCategory, iSection, "Bitrate", fBitrate);
    c.WriteString(iCategory, iSection, "Mode", ModeText(fMode));
    c.WriteString(iCategory, iSection, "EncoderOptions", fEncoderOptions);
    c.WriteOnOff(iCategory, iSection, "Public", fPublic);
    c.WriteInteger(iCategory, iSection, "ConnectDelay", fConnectDelay);
    c.WriteInteger(iCategory, iSection, "ReconnectDelay", fReconnectDelay);
    c.WriteOnOff(iCategory, iSection, "CountListeners", fCountListeners);
    c.WriteOnOff(iCategory, iSection, "NoStreaming", fNoStreaming);
}

// ---- Shoutcast ---------------------------------------------------------------

int32_t TShoutcastEncoderConnection::FetchListeners() {
    const std::string url = fmt::format("http://{}:{}/admin.cgi?mode=viewxml", GetHostname(), GetPort());
    // Raises when the page has no usable number; ConnectLoop logs that and shows 0.
    return FindNumber(Get(url, "admin", GetPassword()), "CURRENTLISTENERS", kNoCurrentListeners);
}

// ---- Icecast -----------------------------------------------------------------

std::string TIcecastEncoderConnection::GetMountPath() {
    TReadLock lock(*GetLock());
    // A mount of "live" becomes "/live", "/live" stays as it is, and an empty one becomes "/". The
    // test for empty comes first, because the next one reads the first character.
    return fMount.empty() || fMount[0] != '/' ? "/" + fMount : fMount;
}

std::string TIcecastEncoderConnection::GetServerAddress() {
    return TBaseShoutcastEncoderConnection::GetServerAddress() + GetMountPath();
}

std::string TIcecastEncoderConnection::GetContentType() {
    return GetAudioFormat() == sfOggVorbis ? "application/ogg" : "audio/mpeg";
}

std::string TIcecastEncoderConnection::GetEncoderCommandLine(int iSampleRate) {
    // Every format but Ogg Vorbis uses the lame command of the base class. The call comes before
    // the lock, which the base method takes itself.
    if (GetAudioFormat() != sfOggVorbis)
        return TBaseShoutcastEncoderConnection::GetEncoderCommandLine(iSampleRate);
    TReadLock lock(*GetLock());
    // Only mono has a switch of its own; stereo and joint stereo give the same command.
    return fmt::sprintf("oggenc -r -R %d -b %d -m %d %s %s -", iSampleRate, fBitrate, 16,
                        std::string(fMode == amMono ? "--downmix" : ""), fEncoderOptions);
}

std::string TIcecastEncoderConnection::GetTitleURL(const std::string& iTitle) {
    // Unlike the Shoutcast URL this one has no password: TitleLoop sends it as the login of the
    // user "source".
    return fmt::format("http://{}:{}/admin/metadata?mount={}&mode=updinfo&song={}", GetHostname(), GetPort(),
                       PercentEncode(GetMountPath()), PercentEncode(iTitle));
}

// Also serves WhyLoginFailed as a test of the password and the mount, so what it raises matters
// there too.
int32_t TIcecastEncoderConnection::FetchListeners() {
    const std::string url = fmt::format("http://{}:{}/admin/listclients?mount={}", GetHostname(), GetPort(),
                                        PercentEncode(GetMountPath()));
    return FindNumber(Get(url, "source", GetPassword()), "Listeners", kNoListeners);
}

std::string TIcecastEncoderConnection::WhyLoginFailed() {
    // Icecast refuses a source alike for a wrong password and for a mount
    // that has a source already. Its mount page tells them apart: it takes
    // the source's credentials, and answers only for a mount in use.
    try {
        // The count is ignored. Getting one at all shows that the password was accepted and that
        // the mount has a source.
        FetchListeners();
        return Translate(kLoginFailedMountInUse);
    } catch (const EHTTPProtocolError& e) {
        // Only 401 points to the password. Other codes and errors say nothing certain, so they end
        // in the general text below, and none of them replaces the refusal being explained.
        if (e.Code() == 401) return Translate(kLoginFailedPassword);
    } catch (const std::exception&) {
    }
    return TBaseShoutcastEncoderConnection::WhyLoginFailed();
}

void TIcecastEncoderConnection::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseShoutcastEncoderConnection::DoLoadConfig(iCategory, iSection);
    IConfiguration& c = Config();
    SetMount(c.ReadString(iCategory, iSection, "Mount", ""));
    // Any value other than "mp3" and "ogg", a missing one included, leaves the format as it is.
    const std::string format = c.ReadString(iCategory, iSection, "Format", "");
    if (format == "mp3") SetAudioFormat(sfMP3);
    if (format == "ogg") SetAudioFormat(sfOggVorbis);
}

void TIcecastEncoderConnection::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseShoutcastEncoderConnection::DoSaveConfig(iCategory, iSection);
    IConfiguration& c = Config();
    c.WriteString(iCategory, iSection, "Mount", fMount);
    c.WriteString(iCategory, iSection, "Format", fFormat == sfOggVorbis ? "ogg" : "mp3");
}

// Enters the three connection kinds, leaving out those whose class ID the factory already has, so
// a repeated call adds no duplicates.
void RegisterEncoderConnectionClasses(IFactory& iFactory) {
    const TFactoryClassList present = iFactory.GetClasses(IEncoderConnection::IID);
    for (const TClassInfo* info :
         {&TShoutcastEncoderConnection::ClassInfo, &TIcecastEncoderConnection::ClassInfo,
          &TAircheckEncoderConnection::ClassInfo}) {
        TRef<IFactoryClass> cls = info->GetFactoryClass();
        bool known = false;
        for (const TRef<IFactoryClass>& c : present)
            known = known || c->GetClassID() == cls->GetClassID();
        if (!known) iFactory.RegisterClass(IEncoderConnection::IID, cls, 0);
    }
}

} // namespace korvandi
