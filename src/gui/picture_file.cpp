/*
 * Reads an image from a regular file, reporting failure as a null image plus a text in oError. The
 * format comes from the caller or else from the lower-cased file suffix.
 */
#include "gui/picture_file.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <exception>

#include "core/base/regular_file.h"

namespace korvandi {

QImage ReadPictureFile(const std::string& iFilename, std::string& oError, const char* iFormat, int iMaxSide) {
    oError.clear();
    QFile file;
    try {
        TFileHandle handle = OpenRegularFile(iFilename);
        if (!file.open(handle.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            oError = file.errorString().toStdString();
            return {};
        }
        // From here the QFile closes the handle. Releasing it earlier would leak it when open
        // fails.
        handle.Release();
    } catch (const std::exception& e) {
        oError = e.what();
        return {};
    }
    const QByteArray format =
        iFormat ? QByteArray(iFormat) : QFileInfo(QString::fromStdString(iFilename)).suffix().toLower().toLatin1();
    QImageReader reader(&file, format);
    // Checks the size before the pixels are decoded. With a limit of 1000, 1000x1000 passes and
    // 1001x10 is refused, as is a picture whose size cannot be determined.
    if (iMaxSide > 0) {
        const QSize size = reader.size();
        if (!size.isValid() || size.width() > iMaxSide || size.height() > iMaxSide) {
            oError = size.isValid() ? "Picture too large" : reader.errorString().toStdString();
            return {};
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        oError = reader.errorString().toStdString();
        return {};
    }
    return image;
}

} // namespace korvandi
