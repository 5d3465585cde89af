#pragma once

// The program's clipboard: formats by number, text under any format, XML read
// back from a format and file lists, over Qt's clipboard.
//
// A format is a 16-bit number. kClipboardText is plain text ("text/plain"),
// kClipboardFiles a file list ("text/uri-list" with full paths); every other
// format is registered by name with GetClipboardFormatID and travels as a
// MIME type of that very name ("Korvandi Playlist" for playlists), so other
// processes of the program find it by name.
//
// Writing works in a bracket: OpenAppClipboard, ClearClipboard, the Set...
// routines, CloseAppClipboard. What is set is collected and handed to the
// system clipboard as one whole when the outermost bracket closes after a
// ClearClipboard. Brackets nest (a copy routine may open the clipboard again
// inside a command's own bracket). Everything but the format numbers runs on
// the GUI thread.

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/interfaced_object.h"

class QMimeData;

namespace korvandi {

class IPlaylist;
class IStrings;
class IXMLDocument;

inline constexpr uint16_t kClipboardText = 1;
inline constexpr uint16_t kClipboardFiles = 15;
// The MIME types of the two fixed formats.
inline constexpr const char* kTextMimeType = "text/plain";
inline constexpr const char* kUriListMimeType = "text/uri-list";
// The playlist's clipboard format (its IPersistentList::GetClipboardFormatName).
inline constexpr const char* kPlaylistClipboardFormat = "Korvandi Playlist";

inline constexpr const char* kCouldNotAllocateMemory = "Could not allocate memory.";
inline constexpr const char* kCannotReadClipboardData = "Cannot read clipboard data: %d";
inline constexpr const char* kCannotOpenClipboard = "Cannot open clipboard: error %d";

// Clipboard data above this size is not read: a document that large is not
// one the program wrote.
inline constexpr qsizetype kMaxClipboardDataSize = 64 * 1024 * 1024;

// The text as the program puts it under a registered format: the UTF-8 bytes
// and two zero bytes. Raises kCouldNotAllocateMemory when there is no memory for it.
QByteArray AllocGlobalText(std::string_view iText);

// The number of a format name, registered on first use (from 0xC000 on); 0
// for an empty name.
uint16_t GetClipboardFormatID(const std::string& iName);
// The MIME type a format travels as; empty for a number never registered.
QString ClipboardFormatMimeType(uint16_t iFormat);

// Opens the clipboard for writing; false when it cannot be opened now:
// outside the GUI thread or without a GUI application (EPERM), or while the
// program waits for clipboard data from another process (EBUSY).
// ClipboardLastError tells which.
bool OpenAppClipboard();
// Empties the opened clipboard: the program becomes its owner at the close.
void ClearClipboard();
void CloseAppClipboard();
// The error of the last failed OpenAppClipboard or read (an errno value).
int ClipboardLastError();

// Closes the clipboard when it goes, also on failure.
class TClipboardBracket {
public:
    TClipboardBracket() = default;
    ~TClipboardBracket() { CloseAppClipboard(); }
    TClipboardBracket(const TClipboardBracket&) = delete;
    TClipboardBracket& operator=(const TClipboardBracket&) = delete;
};

// Marks a read of clipboard data in progress: the clipboard cannot be opened
// for writing meanwhile (a read from another process may run Qt's events).
class TClipboardReadGuard {
public:
    TClipboardReadGuard();
    ~TClipboardReadGuard();
    TClipboardReadGuard(const TClipboardReadGuard&) = delete;
    TClipboardReadGuard& operator=(const TClipboardReadGuard&) = delete;
};

// Puts the text on the opened and emptied clipboard under the format: plain
// text for kClipboardText, AllocGlobalText under a registered format.
void SetClipboardText(uint16_t iFormat, std::string_view iText);
bool ClipboardHasFormat(uint16_t iFormat);
// The format's data parsed as a new XML document (trailing zero bytes
// ignored). Raises kCannotReadClipboardData when the clipboard does not give
// the data (ENODATA), gives more than kMaxClipboardDataSize (EFBIG) or a zero
// byte inside the text (EILSEQ); the parser's error when it is not XML and
// kNotAValidXMLFile when it holds no element.
TRef<IXMLDocument> ReadClipboardXML(uint16_t iFormat);

// The same for the data of a drop.
TRef<IXMLDocument> ReadMimeDataXML(const QMimeData& iData, uint16_t iFormat);

bool ClipboardHasFiles();
// Puts the files on the opened and emptied clipboard as a file list; nothing
// for an empty list. Names without a scheme are local files, made absolute;
// names with one ("http://...") go as they are.
void SetClipboardFiles(const TRef<IStrings>& iFiles);
// The local files of the clipboard's file list, in order. Raises
// kCannotReadClipboardData when there is no file list.
TRef<IStrings> GetClipboardFiles();

// The full paths of the local files among the URLs of the data, in order.
QStringList MimeDataFileNames(const QMimeData& iData);
// The file names as URLs for a file list, in order.
QByteArray FileNamesToUriList(const QStringList& iFiles);

// Puts the playlist on the clipboard in its own format with its items'
// metadata, the same text as plain text and the files of its file items as a
// file list. Opens and closes the clipboard itself; silent when it cannot be
// opened.
void CopyItemsToClipboard(const TRef<IPlaylist>& iPlaylist);

} // namespace korvandi
