/*
 * Checks the clipboard code from both sides: what the program writes through CopyItemsToClipboard
 * and the open and close bracket, and what its readers make of data that other programs put there.
 * The tests share the application's one clipboard, so it has to be filled for a test before that
 * test looks at it. Results are compared with the raw QMimeData as well as with the program's own
 * readers, so a mistake shared by writer and reader would still show. The last two tests are a
 * pair: the first starts this same executable again, and the second prints the clipboard from that
 * child process.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMimeData>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <iostream>

#include "core/base/strings_adapter.h"
#include "core/base/xml_document.h"
#include "gui/clipboard.h"
#include "persistent_list_fixture.h"

namespace korvandi {
namespace {

using test::PersistentListFixture;

class ClipboardTest : public PersistentListFixture {
protected:
    // Asks the clipboard anew on each call. The object belongs to the clipboard and may be
    // replaced when the content changes, so don't keep the reference across a copy or a clear.
    static const QMimeData& Data() { return *QGuiApplication::clipboard()->mimeData(); }
    // Sorted, so that comparisons don't depend on the order in which the formats were added.
    static QStringList Formats() {
        QStringList formats = Data().formats();
        formats.sort();
        return formats;
    }
    // Turns the outcome of a read into text that can be compared. A read that succeeds gives "no
    // error", so an expected failure that doesn't happen shows up as a plain mismatch.
    static std::string ReadError(uint16_t iFormat) {
        try {
            ReadClipboardXML(iFormat);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
};

TEST_F(ClipboardTest, FormatsAreNumberedByNameAndTravelUnderTheirName) {
    const uint16_t playlist = GetClipboardFormatID(kPlaylistClipboardFormat);
    EXPECT_GE(playlist, 0xC000);
    // The number depends on the name alone: the literal name gives the same number as the
    // constant, another name gives a different one, and an empty name gives 0.
    EXPECT_EQ(GetClipboardFormatID("Korvandi Playlist"), playlist);
    EXPECT_NE(GetClipboardFormatID("Korvandi ActionList"), playlist);
    EXPECT_EQ(GetClipboardFormatID(""), 0);
    EXPECT_EQ(ClipboardFormatMimeType(playlist), "Korvandi Playlist");
    EXPECT_EQ(ClipboardFormatMimeType(kClipboardText), "text/plain");
    EXPECT_EQ(ClipboardFormatMimeType(kClipboardFiles), "text/uri-list");
    EXPECT_EQ(ClipboardFormatMimeType(0xFFFF), "");
    // Two letters become four bytes. The length is passed to QByteArray because the zero bytes
    // would otherwise end the literal.
    EXPECT_EQ(AllocGlobalText("ab"), QByteArray("ab\0\0", 4));
}

TEST_F(ClipboardTest, APlaylistWithoutFilesGivesTheTwoTextFormatsOnly) {
    TRef<IPlaylist> list = Playlist({"One", "Two"});
    CopyItemsToClipboard(list);
    EXPECT_EQ(Formats(), QStringList({"Korvandi Playlist", "text/plain"}));
    const std::string text = list->GetXMLUTF8(ofIndent, true);
    // A text editor gets the indented document; the program's format carries two zero bytes more.
    EXPECT_EQ(Data().text().toStdString(), text);
    EXPECT_EQ(Data().data("Korvandi Playlist"), QByteArray(text.data(), text.size()) + QByteArray(2, '\0'));
    EXPECT_FALSE(ClipboardHasFiles());

    // Loads the copied XML into a fresh playlist, so the titles can only have come through the
    // clipboard.
    TRef<IPlaylist> pasted = fInstance->GetFactory()->CreatePlaylist();
    pasted->LoadFromXML(
        ReadClipboardXML(GetClipboardFormatID(kPlaylistClipboardFormat))->GetDocumentElement());
    EXPECT_EQ(Titles(pasted), "One Two");
}

TEST_F(ClipboardTest, FileItemsGoAsAFileListOfFullPathsInListOrder) {
    TRef<IPlaylist> list = Playlist({"Note"});
    list->Add(File("B", "/music/b c.mp3"));
    // Inserting at 0 puts A in front, so the list reads A, Note, B, Stream. The expected file list
    // follows that order and skips Note, which has no file.
    list->Insert(0, File("A", "relative/a.mp3"));
    list->Add(File("Stream", "http://radio.example/live"));
    CopyItemsToClipboard(list);

    // The relative name is resolved against the current directory, which differs from run to run,
    // so the expected path is worked out here.
    const QString absolute = QDir::current().absoluteFilePath("relative/a.mp3");
    EXPECT_EQ(Data().data("text/uri-list"),
              QUrl::fromLocalFile(absolute).toEncoded() +
                  "\r\nfile:///music/b%20c.mp3\r\nhttp://radio.example/live\r\n");
    TRef<IStrings> files = GetClipboardFiles();
    // Three entries were written but two come back: the stream's http address is no local file.
    ASSERT_EQ(files->GetCount(), 2);
    EXPECT_EQ(files->GetItem(0), absolute.toStdString());
    EXPECT_EQ(files->GetItem(1), "/music/b c.mp3");
}

TEST_F(ClipboardTest, TheWritingBracketHandsTheDataOverWhenItCloses) {
    ASSERT_TRUE(OpenAppClipboard());
    ClearClipboard();
    SetClipboardText(kClipboardText, "first");
    SetClipboardFiles(TStringsAdapter::CreateEmpty()); // nothing for no files
    // A routine that opens the clipboard itself inside the bracket.
    ASSERT_TRUE(OpenAppClipboard());
    SetClipboardText(GetClipboardFormatID("Korvandi Test"), "<Test/>");
    CloseAppClipboard();
    // Two opens and one close leave the outer bracket open, so the text isn't on the clipboard
    // yet. The second close hands over both formats together.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    CloseAppClipboard();
    EXPECT_EQ(Formats(), QStringList({"Korvandi Test", "text/plain"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first");

    // While the program waits for data from another process it cannot write.
    {
        // The guard blocks writing for as long as it lives; the end of this block lifts it, and
        // the next open succeeds.
        TClipboardReadGuard reading;
        EXPECT_FALSE(OpenAppClipboard());
        EXPECT_EQ(ClipboardLastError(), EBUSY);
    }
    // A bracket in which nothing is written leaves the earlier content in place.
    EXPECT_TRUE(OpenAppClipboard());
    CloseAppClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "first");
}

TEST_F(ClipboardTest, BadDataFromOtherProgramsRaisesTheReadErrors) {
    const uint16_t format = GetClipboardFormatID(kPlaylistClipboardFormat);
    struct TCase {
        const char* Name;
        QByteArray Data;
        std::string Error;
    };
    // The explicit lengths keep zero bytes that would otherwise cut the literals short: 11 bytes
    // of <Playlist/>, one zero and 4 bytes of <x/> make 16. The nested case opens 100000 elements,
    // enough to trouble a reader that recurses without a limit. The last case is one byte over the
    // size limit.
    const std::vector<TCase> cases = {
        {"not XML", "Hello", "Not a valid XML file."},
        {"no element", "<?xml version=\"1.0\"?><!-- -->", "Not a valid XML file."},
        {"cut off", "<Playlist><PlaylistItem Class=\"Dummy\">", "XML Error"},
        {"zero byte inside", QByteArray("<Playlist/>\0<x/>", 16), "Cannot read clipboard data: 84"},
        {"UTF-16", QByteArray("<\0P\0/\0>\0", 8), "Cannot read clipboard data: 84"},
        {"nested absurdly deep", QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000),
         "XML Error"},
        {"larger than any list the program writes", QByteArray(kMaxClipboardDataSize + 1, ' '),
         "Cannot read clipboard data: 27"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        PutForeignData("Korvandi Playlist", c.Data);
        // Compares only the start of the message, so an "XML Error" may go on with details of the
        // parse failure.
        EXPECT_EQ(ReadError(format).substr(0, c.Error.size()), c.Error);
    }
    QGuiApplication::clipboard()->clear();
    // With the format missing altogether, both readers throw instead of returning an empty result.
    EXPECT_EQ(ReadError(format), "Cannot read clipboard data: 61");
    EXPECT_THROW(GetClipboardFiles(), Exception);
    // Trailing zero bytes, as the program writes them, are no fault.
    PutForeignData("Korvandi Playlist", QByteArray("<Playlist/>\0\0\0", 14));
    // The 14 bytes are 11 of text and three zeros. Zeros at the end are dropped whatever their
    // number, while the zero followed by more text in the cases above is refused.
    EXPECT_EQ(ReadClipboardXML(format)->GetDocumentElement()->GetTagName(), "Playlist");
}

TEST_F(ClipboardTest, FileListsOfOtherProgramsGiveTheirLocalFiles) {
    // Of the seven lines only the two absolute file URLs count. The comment, the web address, the
    // malformed line, the relative file URL and the empty line are passed over without failing the
    // whole list, and the last entry is taken although no line end follows it.
    PutForeignData("text/uri-list", "# a comment\r\nfile:///music/a%C3%A9.mp3\r\nhttps://example.org/x\r\n"
                                    "not a url at all \x01\r\nfile:music/relative.mp3\r\n\r\nfile:///music/b.mp3");
    TRef<IStrings> files = GetClipboardFiles();
    ASSERT_EQ(files->GetCount(), 2);
    EXPECT_EQ(files->GetItem(0), "/music/a\xC3\xA9.mp3");
    EXPECT_EQ(files->GetItem(1), "/music/b.mp3");
}

TEST(ClipboardFileList, LocalFilesWrittenAsAFileListReadBackAsTheSameFiles) {
    // Names a file system allows, "://" inside a local path included (written as the same file
    // with one slash), and a name with a scheme, which is no local file.
    const QStringList files = {"/music/a://b.mp3", "/music/Song #1?.mp3", "/music/50% off.mp3",
                               "/music/\xC3\xA4 \xC3\xB6\r\n.mp3", "/srv/x:/http://y.wav", "https://host/live"};
    QMimeData data;
    data.setData(QString::fromLatin1(kUriListMimeType), FileNamesToUriList(files));
    // Six names go in and five come out, as the https one is dropped. The line break inside a name
    // has to be escaped when written, or it would split the entry in two; '#', '?' and '%' need
    // the same, because they have a meaning of their own in a URL.
    EXPECT_EQ(MimeDataFileNames(data),
              (QStringList{"/music/a:/b.mp3", "/music/Song #1?.mp3", "/music/50% off.mp3",
                           "/music/\xC3\xA4 \xC3\xB6\r\n.mp3", "/srv/x:/http:/y.wav"}));
}

// Under a real X server another process reads our formats back by name.
TEST_F(ClipboardTest, AnotherProcessReadsThePlaylistBack) {
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "the offscreen platform keeps the clipboard inside the process";
    TRef<IPlaylist> list = Playlist({"One"});
    list->Add(File("Two", "/music/two.mp3"));
    CopyItemsToClipboard(list);
    const std::string text = list->GetXMLUTF8(ofIndent, true);

    // Runs the reader test in a child process and returns the bytes it saw for the format. If the
    // marker is missing, the child's whole output is returned, so the failed comparison shows what
    // went wrong.
    auto readBack = [](const QString& iFormat) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KORVANDI_READ_CLIPBOARD", iFormat);
        child.setProcessEnvironment(environment);
        // This process answers the child's requests while it waits.
        QEventLoop loop;
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        // Ends the wait if the child hangs or can't be started, as finished isn't emitted in the
        // latter case.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ClipboardReader.PrintsTheClipboardForTheParentTest"});
        loop.exec();
        EXPECT_EQ(child.state(), QProcess::NotRunning) << "the reading process did not end";
        const QByteArray output = child.readAllStandardOutput();
        const qsizetype start = output.indexOf("CLIPBOARD:");
        if (start < 0) return QByteArray("no answer: ") + output;
        // The marker is 10 characters long, and the base64 text runs from there to the end of the
        // line.
        return QByteArray::fromBase64(output.mid(start + 10, output.indexOf('\n', start) - start - 10));
    };
    EXPECT_EQ(readBack("Korvandi Playlist"), QByteArray(text.data(), text.size()) + QByteArray(2, '\0'));
    EXPECT_EQ(readBack("text/plain").toStdString(), text);
    EXPECT_EQ(readBack("text/uri-list"), "file:///music/two.mp3\r\n");
}

// The reading side of the test above, run in a process of its own.
TEST(ClipboardReader, PrintsTheClipboardForTheParentTest) {
    const QString format = qEnvironmentVariable("KORVANDI_READ_CLIPBOARD");
    if (format.isEmpty()) GTEST_SKIP() << "runs as the reading process of AnotherProcessReadsThePlaylistBack";
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // Base64 keeps line breaks and zero bytes out of the output, so the answer fits on the one
    // line the parent looks for.
    std::cout << "CLIPBOARD:" << data->data(format).toBase64().toStdString() << std::endl;
}

} // namespace
} // namespace korvandi
