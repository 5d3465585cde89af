// Feeds arbitrary bytes as the "text/uri-list" of the clipboard or of a drop
// to the reading of its local files, the way the playlist views and the file
// lists take what another program hands over. Checks: every name is an
// absolute path; the names written back as a file list (as the program puts
// files on the clipboard) read back as the very same files (a path written
// cleaned: "//" as "/"; shares of a host, "//host/...", aside).

#include <QDir>
#include <QMimeData>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "gui/clipboard.h"

using namespace korvandi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
    const QByteArray bytes(reinterpret_cast<const char*>(iData), static_cast<qsizetype>(iSize));
    QMimeData dropped;
    dropped.setData(QString::fromLatin1(kUriListMimeType), bytes);
    const QStringList names = MimeDataFileNames(dropped);
    for (const QString& name : names)
        if (!name.startsWith(QLatin1Char('/'))) test::Fail("a file name that is no absolute path", name.toStdString());
    // The root folder ("/./") may write as nothing at all: it is no file that could be lost. A
    // name starting "//" is a share of the host named after the slashes, written as such, so it
    // reads back only where that part is a host name.
    QStringList cleaned, kept;
    for (const QString& name : names)
        if (QDir::cleanPath(name) != QStringLiteral("/") && !name.startsWith(QStringLiteral("//"))) {
            kept.append(name);
            cleaned.append(QDir::cleanPath(name));
        }
    QMimeData written;
    written.setData(QString::fromLatin1(kUriListMimeType), FileNamesToUriList(kept));
    QStringList back = MimeDataFileNames(written);
    for (QString& name : back)
        name = QDir::cleanPath(name);
    if (back != cleaned) {
        const QString text = names.join(QLatin1Char('\n')) + QStringLiteral("\n--- read back as ---\n") +
                             back.join(QLatin1Char('\n'));
        test::Fail("the files written as a file list read back differently", text.toStdString());
    }
    return 0;
}
