/*
 * Collects clipboard data in one shared state while a writing bracket is open and hands it to Qt
 * when the outermost bracket closes; reads look at that collected data first and at the system
 * clipboard otherwise. Writers must open, then clear, then set, then close, because the setters
 * raise an error when nothing was cleared. Format numbers are turned into MIME types through a
 * locked registry before data is stored or looked up. Readers copy the bytes out under a read
 * guard, which keeps a new bracket from opening, and parse or convert them after the guard has
 * gone.
 */
#include "gui/clipboard.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include <fmt/printf.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "core/base/errors.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/xml_document.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"

namespace korvandi {

namespace {

constexpr uint16_t kFirstRegisteredFormat = 0xC000;

// The registered format names by number; a view's list may be set up on any thread.
struct TFormatRegistry {
    // Held for each lookup or registration, so Ids and Names stay in step.
    std::mutex Lock;
    std::map<std::string, uint16_t> Ids;
    // The name at index i has the number 0xC000 + i, so entries must not be removed or reordered
    // once a number has been handed out.
    std::vector<std::string> Names;
};
TFormatRegistry& Formats() {
    static TFormatRegistry registry;
    return registry;
}

// The writing bracket: its depth, the data collected since ClearClipboard
// (null before) and whether a read is waiting for data.
struct TClipboardState {
    // Counts nested opens; only the close that brings it back to 0 hands the data over.
    int Depth = 0;
    std::unique_ptr<QMimeData> Pending;
    // A count and not a flag, since guards may nest.
    int Reading = 0;
    int LastError = 0;
};
TClipboardState& State() {
    static TClipboardState state;
    return state;
}

bool OnGuiThread() {
    // The cast gives null when there is no application or only a QCoreApplication, so both count
    // as not being on the GUI thread.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application && QThread::currentThread() == application->thread();
}

[[noreturn]] void RaiseCannotRead(int iError) {
    // Stored before the throw, so ClipboardLastError agrees with the number in the message.
    State().LastError = iError;
    throw Exception(fmt::sprintf(kCannotReadClipboardData, iError));
}

// What a read sees: the data being written in an open bracket, else the system's.
const QMimeData* CurrentData() {
    // Inside a bracket a read sees what was just set, though the system clipboard does not have it
    // yet.
    if (State().Pending) return State().Pending.get();
    if (!OnGuiThread()) return nullptr;
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

// The pending data of the open bracket; the routines that put data need one.
QMimeData& PendingData() {
    if (!State().Pending) throw Exception("The clipboard was not opened and emptied");
    return *State().Pending;
}

// "scheme://" at the start of the name: a letter, then letters, digits, "+",
// "-" or "."; a drive letter ("C://") is no scheme, nor is a "://" further in
// a local path ("/music/a://b.mp3").
bool HasScheme(const QString& iName) {
    const qsizetype colon = iName.indexOf(QStringLiteral("://"));
    if (colon <= 1) return false;
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (!letter(iName[0])) return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = iName[i];
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return false;
    }
    return true;
}

} // namespace

QByteArray AllocGlobalText(std::string_view iText) {
    try {
        QByteArray result;
        // Room for the text and both zero bytes at once: "abc" takes 5 bytes.
        result.reserve(static_cast<qsizetype>(iText.size()) + 2);
        result.append(iText.data(), static_cast<qsizetype>(iText.size()));
        result.append('\0');
        result.append('\0');
        return result;
    } catch (const std::bad_alloc&) {
        throw Exception(kCouldNotAllocateMemory);
    }
}

uint16_t GetClipboardFormatID(const std::string& iName) {
    if (iName.empty()) return 0;
    TFormatRegistry& formats = Formats();
    std::lock_guard lock(formats.Lock);
    auto found = formats.Ids.find(iName);
    if (found != formats.Ids.end()) return found->second;
    // Numbers end at 0xFFFF, so 0x4000 (16384) names fit. A new name beyond that gets 0, which has
    // no MIME type and is refused by SetClipboardText.
    if (formats.Names.size() >= 0x10000 - kFirstRegisteredFormat) return 0;
    const auto id = static_cast<uint16_t>(kFirstRegisteredFormat + formats.Names.size());
    formats.Names.push_back(iName);
    formats.Ids.emplace(iName, id);
    return id;
}

QString ClipboardFormatMimeType(uint16_t iFormat) {
    if (iFormat == kClipboardText) return QString::fromLatin1(kTextMimeType);
    if (iFormat == kClipboardFiles) return QString::fromLatin1(kUriListMimeType);
    TFormatRegistry& formats = Formats();
    std::lock_guard lock(formats.Lock);
    const std::vector<std::string>& names = formats.Names;
    // The lower bound is tested first, so the subtraction below cannot go negative. With three
    // names registered, 0xC002 gives index 2, the third name, and 0xC003 gives an empty type.
    if (iFormat < kFirstRegisteredFormat ||
        iFormat - kFirstRegisteredFormat >= static_cast<int>(names.size()))
        return {};
    return QString::fromStdString(names[iFormat - kFirstRegisteredFormat]);
}

bool OpenAppClipboard() {
    TClipboardState& state = State();
    if (!OnGuiThread()) {
        state.LastError = EPERM;
        return false;
    }
    // A read holds a pointer to the current data, which a new bracket could replace and free under
    // it.
    if (state.Reading > 0) {
        state.LastError = EBUSY;
        return false;
    }
    ++state.Depth;
    return true;
}

void ClearClipboard() {
    if (State().Depth == 0) throw Exception("The clipboard was not opened");
    // A second clear, also one in a nested bracket, drops everything collected so far.
    State().Pending = std::make_unique<QMimeData>();
}

void CloseAppClipboard() {
    TClipboardState& state = State();
    // A close without an open does nothing, and an inner close only lowers the depth. With two
    // opens, the first close goes from 2 to 1 and leaves the data pending. If nothing was cleared,
    // Pending is null and the system clipboard stays as it was.
    if (state.Depth == 0 || --state.Depth > 0) return;
    // The system clipboard takes ownership of the data.
    if (state.Pending)
        QGuiApplication::clipboard()->setMimeData(state.Pending.release(), QClipboard::Clipboard);
}

int ClipboardLastError() {
    // A later success does not reset this, so it means something only right after a failure.
    return State().LastError;
}

TClipboardReadGuard::TClipboardReadGuard() {
    ++State().Reading;
}

TClipboardReadGuard::~TClipboardReadGuard() {
    --State().Reading;
}

void SetClipboardText(uint16_t iFormat, std::string_view iText) {
    QMimeData& data = PendingData();
    if (iFormat == kClipboardText) {
        data.setText(QString::fromUtf8(iText.data(), static_cast<qsizetype>(iText.size())));
        return;
    }
    // The file list has a MIME type too but is refused here, since its data must be URLs and comes
    // from SetClipboardFiles.
    const QString type = ClipboardFormatMimeType(iFormat);
    if (type.isEmpty() || iFormat == kClipboardFiles)
        throw Exception(fmt::sprintf("Unknown clipboard format %d", iFormat));
    data.setData(type, AllocGlobalText(iText));
}

bool ClipboardHasFormat(uint16_t iFormat) {
    const QString type = ClipboardFormatMimeType(iFormat);
    if (type.isEmpty()) return false;
    TClipboardReadGuard reading;
    const QMimeData* data = CurrentData();
    return data && data->hasFormat(type);
}

namespace {

TRef<IXMLDocument> ParseFormatData(const QByteArray& iBytes) {
    // Measured before the trailing zero bytes are cut off, so they count towards the limit.
    if (iBytes.size() > kMaxClipboardDataSize) RaiseCannotRead(EFBIG);
    // "<a/>" followed by two zero bytes has size 6 and is parsed as its first 4 bytes.
    qsizetype end = iBytes.size();
    while (end > 0 && iBytes[end - 1] == '\0')
        --end;
    // The program writes UTF-8 with zero bytes at the end only.
    const std::string_view text(iBytes.constData(), static_cast<size_t>(end));
    if (text.find('\0') != std::string_view::npos) RaiseCannotRead(EILSEQ);
    TRef<IXMLDocument> document = LoadXMLFromString(text);
    if (!document->GetDocumentElement()) throw EXMLError(_(kNotAValidXMLFile));
    return document;
}

} // namespace

TRef<IXMLDocument> ReadClipboardXML(uint16_t iFormat) {
    const QString type = ClipboardFormatMimeType(iFormat);
    QByteArray bytes;
    {
        TClipboardReadGuard reading;
        const QMimeData* data = CurrentData();
        if (type.isEmpty() || !data || !data->hasFormat(type)) RaiseCannotRead(ENODATA);
        // The bytes are held by value, so they outlive the data pointer, which is not used once
        // the guard has gone.
        bytes = iFormat == kClipboardText ? data->text().toUtf8() : data->data(type);
    }
    return ParseFormatData(bytes);
}

// Takes no read guard, because the data belongs to the caller and not to the clipboard.
TRef<IXMLDocument> ReadMimeDataXML(const QMimeData& iData, uint16_t iFormat) {
    const QString type = ClipboardFormatMimeType(iFormat);
    if (type.isEmpty() || !iData.hasFormat(type)) RaiseCannotRead(ENODATA);
    return ParseFormatData(iFormat == kClipboardText ? iData.text().toUtf8() : iData.data(type));
}

bool ClipboardHasFiles() {
    TClipboardReadGuard reading;
    const QMimeData* data = CurrentData();
    return data && data->hasFormat(QString::fromLatin1(kUriListMimeType));
}

QByteArray FileNamesToUriList(const QStringList& iFiles) {
    QByteArray result;
    for (const QString& name : iFiles) {
        const QUrl url =
            HasScheme(name) ? QUrl(name) : QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath());
        result += url.toEncoded();
        result += "\r\n";
    }
    return result;
}

void SetClipboardFiles(const TRef<IStrings>& iFiles) {
    // Returns before PendingData is asked for, so an empty list raises nothing even outside a
    // bracket.
    if (!iFiles || iFiles->GetCount() == 0) return;
    QMimeData& data = PendingData();
    QStringList names;
    for (int i = 0; i < iFiles->GetCount(); ++i)
        names.append(QString::fromStdString(iFiles->GetItem(i)));
    try {
        data.setData(QString::fromLatin1(kUriListMimeType), FileNamesToUriList(names));
    } catch (const std::bad_alloc&) {
        throw Exception(kCouldNotAllocateMemory);
    }
}

QStringList MimeDataFileNames(const QMimeData& iData) {
    QStringList result;
    // Lines starting with "#" are comments; anything that is not a local file is passed over, and
    // so is a file URL without a full path ("file:x.mp3"), which would name a file of the
    // program's own working folder.
    const QByteArray list = iData.data(QString::fromLatin1(kUriListMimeType));
    for (const QByteArray& line : list.split('\n')) {
        // Lines end with CR LF; the split takes the LF and the trim removes the CR that is left.
        const QByteArray entry = line.trimmed();
        if (entry.isEmpty() || entry.startsWith('#')) continue;
        const QUrl url = QUrl::fromEncoded(entry, QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile()) continue;
        const QString name = url.toLocalFile();
        if (name.startsWith(QLatin1Char('/'))) result.append(name);
    }
    return result;
}

TRef<IStrings> GetClipboardFiles() {
    QStringList names;
    {
        TClipboardReadGuard reading;
        const QMimeData* data = CurrentData();
        if (!data || !data->hasFormat(QString::fromLatin1(kUriListMimeType))) RaiseCannotRead(ENODATA);
        // A list that holds only remote URLs gives an empty result, not an error.
        names = MimeDataFileNames(*data);
    }
    TRef<IStrings> result = TStringsAdapter::CreateEmpty();
    for (const QString& name : names)
        result->Add(name.toStdString());
    return result;
}

void CopyItemsToClipboard(const TRef<IPlaylist>& iPlaylist) {
    if (!iPlaylist || !OpenAppClipboard()) return;
    // Declared after the open has succeeded, so each close matches an open; a failed open returns
    // above without closing.
    TClipboardBracket close;
    ClearClipboard();
    const std::string text = iPlaylist->GetXMLUTF8(ofIndent, true);
    SetClipboardText(GetClipboardFormatID(kPlaylistClipboardFormat), text);
    // The plain text is the same XML, so ReadClipboardXML can read it back from kClipboardText as
    // well.
    SetClipboardText(kClipboardText, text);
    TRef<IStrings> files = TStringsAdapter::CreateEmpty();
    {
        TReadBracket read(*iPlaylist);
        for (int i = 0; i < iPlaylist->GetCount(); ++i)
            if (TRef<IFilePlaylistItem> file = Supports<IFilePlaylistItem>(iPlaylist->GetItem(i)))
                files->Add(file->GetFilename());
    }
    // With no file items the list is empty and no file list is put beside the XML.
    SetClipboardFiles(files);
}

} // namespace korvandi
