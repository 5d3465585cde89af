/*
 * Turns logical picture names into images and keeps the results. A request tries the cache, then
 * the replacement folder, then the compiled-in resources; a newly loaded picture is scaled, greyed
 * and faded, in that order, before it is stored. The free GetImage and the list builders at the
 * end share the one store that PNGStore creates. Nothing here locks the cache.
 */
#include "gui/image_store.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "core/base/enums_item.h"
#include "gui/picture_file.h"

#include <mutex>

// The compiled-in pictures live in a static library: registered on first use.
static void InitGuiImages() {
    // Stands outside the namespace because Q_INIT_RESOURCE must be used at global scope. Both
    // PNGStore and the store's constructor come through here, hence the once flag.
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(gui_images); });
}

namespace korvandi {

namespace {

std::string Lower(std::string_view iText) {
    std::string result(iText);
    // Goes through unsigned char because std::tolower is undefined for negative values other than
    // EOF, and bytes of non-ASCII text are negative where char is signed.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

// A picture name with every "__" as a folder separator.
std::string PicturePath(std::string_view iName) {
    std::string result;
    for (size_t i = 0; i < iName.size(); ++i) {
        // At the last character compare sees one character only, so a single trailing underscore
        // is kept. Pairs are taken from the left: "a__b" gives "a/b" and "a___b" gives "a/_b".
        if (iName.compare(i, 2, "__") == 0) {
            result += '/';
            ++i;
        } else {
            result += iName[i];
        }
    }
    return result;
}

// The PNG of a resource; an empty picture when it cannot be read, is no PNG,
// or is larger than kMaxPictureSide either way. Files go through
// ReadPictureFile with the same limits.
QImage ReadPNG(const QString& iPath) {
    QImageReader reader(iPath, "png");
    // The size comes from the header, so an oversized picture is refused before its pixels are
    // decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

QImage Grayscaled(QImage iImage) {
    // ARGB32 holds colours not multiplied by alpha, so the grey value can be computed without
    // regard to transparency. scanLine detaches shared pixel data, which leaves the caller's
    // picture unchanged.
    iImage = iImage.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < iImage.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(iImage.scanLine(y));
        for (int x = 0; x < iImage.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    return iImage;
}

// Half transparent: every alpha value scaled by (255 - 127) / 255.
QImage Blended(QImage iImage) {
    // The conversion also gives opaque pictures an alpha channel to scale. The division truncates:
    // alpha 255 becomes 128, and 100 becomes 12800 / 255 = 50.
    iImage = iImage.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < iImage.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(iImage.scanLine(y));
        for (int x = 0; x < iImage.width(); ++x)
            line[x] =
                qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x]) * (255 - 127) / 255);
    }
    return iImage;
}

// For 32-bit pictures isGrayscale examines the pixels, so an RGB picture that holds nothing but
// greys counts as unsupported too; GetImage then scales it by Qt's own means.
bool IsColorFormat(const QImage& iImage) {
    if (iImage.isNull() || iImage.isGrayscale()) return false;
    switch (iImage.format()) {
    case QImage::Format_Invalid:
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_Alpha8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return false;
    default:
        return true;
    }
}

} // namespace

TPNGAliases ParsePNGAliases(std::string_view iText) {
    TPNGAliases result;
    while (!iText.empty()) {
        const size_t end = iText.find('\n');
        std::string_view line = iText.substr(0, end);
        iText = end == std::string_view::npos ? std::string_view() : iText.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t equals = line.find('=');
        // Only the first "=" separates: "Play=a=b" maps "play" to "a=b". Lines without "=" or
        // without a name are skipped, and emplace keeps the first of two lines with the same name.
        if (equals == std::string_view::npos || equals == 0) continue;
        result.emplace(Lower(line.substr(0, equals)), std::string(line.substr(equals + 1)));
    }
    return result;
}

TPNGStore::TPNGStore(std::string iImagesFolder, TPNGAliases iAliases)
    : fImagesFolder(std::move(iImagesFolder)), fAliases(std::move(iAliases)) {
    // Load appends names directly, so the folder must end in a slash; an empty folder stays empty,
    // which turns replacements off.
    if (!fImagesFolder.empty() && fImagesFolder.back() != '/') fImagesFolder += '/';
    InitGuiImages();
}

std::string TPNGStore::Alias(std::string_view iName) const {
    // The search key is lowered, so the map must have lower-case keys, as ParsePNGAliases makes
    // them.
    const auto found = fAliases.find(Lower(iName));
    return found == fAliases.end() ? std::string() : found->second;
}

QImage TPNGStore::Load(std::string_view iName) const {
    const std::string alias = Alias(iName);
    if (!fImagesFolder.empty()) {
        // A replacement file under the requested name goes before one under its alias. The first
        // file that exists decides: its result is returned even if it cannot be read, without a
        // look at the resources.
        for (const std::string& name : {std::string(iName), alias}) {
            if (name.empty()) continue;
            const QString path = QString::fromStdString(fImagesFolder + PicturePath(name) + ".png");
            if (QFileInfo::exists(path)) {
                std::string error;
                return ReadPictureFile(path.toStdString(), error, "png", kMaxPictureSide);
            }
        }
    }
    // An alias replaces the requested name here instead of being a second try. Resource names keep
    // their "__" and take no ".png" suffix.
    return ReadPNG(QString::fromStdString(":/png_" + (alias.empty() ? std::string(iName) : alias)));
}

const QImage& TPNGStore::GetImage(std::string_view iName, int iHeight, bool iBlended, bool iGrayscale) {
    // Names are compared with case here, unlike aliases, so two spellings of one name fill two
    // entries.
    for (const auto& entry : fEntries)
        if (entry->Name == iName && entry->Height == iHeight && entry->Grayscale == iGrayscale &&
            entry->Blended == iBlended)
            return entry->Image;
    static const QImage kEmpty;
    QImage image = Load(iName);
    if (image.isNull() || iHeight > kMaxPictureSide) return kEmpty;
    if (iHeight >= 0 && iHeight != image.height()) {
        // The width follows the height: 48 × 32 at height 16 becomes 24 × 16. A very narrow
        // picture can round to width 0 (1 × 100 at height 20 gives 0.2), which ends as the empty
        // picture below.
        const int width = static_cast<int>(std::lround(double(image.width()) * iHeight / image.height()));
        if (width > kMaxPictureSide) return kEmpty;
        try {
            image = SmoothResizePNG(image, width, iHeight);
        } catch (const EImageError&) {
            // Grey and palette pictures land here, as SmoothResizePNG raises for them.
            image = image.scaled(width, iHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        if (image.isNull()) return kEmpty;
    }
    // The effects follow the scaling because SmoothResizePNG would refuse a picture already turned
    // grey.
    if (iGrayscale) image = Grayscaled(image);
    if (iBlended) image = Blended(image);
    // Each entry has its own allocation, so references handed out earlier stay valid when the
    // vector grows.
    fEntries.push_back(std::make_unique<TPNGStoreEntry>(
        TPNGStoreEntry{std::string(iName), iHeight, iGrayscale, iBlended, std::move(image)}));
    return fEntries.back()->Image;
}

TPNGStore& PNGStore() {
    // The store is never deleted, so its pictures can be used until the process ends. The
    // resources must be registered before the alias list is opened, and the first call needs an
    // existing application object for applicationDirPath.
    static TPNGStore* store = [] {
        InitGuiImages();
        QFile aliases(":/pngaliases");
        const QByteArray text = aliases.open(QIODevice::ReadOnly) ? aliases.readAll() : QByteArray();
        return new TPNGStore(QCoreApplication::applicationDirPath().toStdString() + "/images",
                             ParsePNGAliases(std::string_view(text.constData(), text.size())));
    }();
    return *store;
}

const QImage& GetImage(std::string_view iName, int iHeight, bool iBlended, bool iGrayscale) {
    return PNGStore().GetImage(iName, iHeight, iBlended, iGrayscale);
}

QImage SmoothResizePNG(const QImage& iImage, int iWidth, int iHeight) {
    // The format is checked before the size, so an empty picture raises even when the target size
    // is zero.
    if (!IsColorFormat(iImage)) throw EImageError(kUnsupportedImageFormat);
    if (iWidth <= 0 || iHeight <= 0) return {};
    const bool alpha = iImage.hasAlphaChannel();
    const QImage source = iImage.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int oldWidth = source.width(), oldHeight = source.height();
    QImage result(iWidth, iHeight, source.format());
    // Source coordinate of a target pixel; a picture one pixel wide or high
    // repeats that pixel.
    const float xs = oldWidth > 1 ? float(iWidth) / float(oldWidth - 1) : 0;
    // The factors are target pixels per source step. From width 4 to 8 the factor is 8 / 3, so
    // target pixel 7 falls at 2.625 and mixes columns 2 and 3 with weights 0.375 and 0.625.
    const float ys = oldHeight > 1 ? float(iHeight) / float(oldHeight - 1) : 0;
    for (int y = 0; y < iHeight; ++y) {
        const float sy = ys > 0 ? y / ys : 0;
        // The limits here and on the next row keep reads inside the source; at the last row the
        // neighbour is that row itself.
        const int iy = std::min(static_cast<int>(sy), oldHeight - 1);
        const float fy = sy - iy;
        const QRgb* rows[2] = {
            reinterpret_cast<const QRgb*>(source.constScanLine(iy)),
            reinterpret_cast<const QRgb*>(source.constScanLine(std::min(iy + 1, oldHeight - 1)))};
        auto* target = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < iWidth; ++x) {
            const float sx = xs > 0 ? x / xs : 0;
            const int ix = std::min(static_cast<int>(sx), oldWidth - 1);
            const float fx = sx - ix;
            const int columns[2] = {ix, std::min(ix + 1, oldWidth - 1)};
            float sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const QRgb pixel = rows[j][columns[i]];
                    // The four weights add up to 1, so an area of one colour keeps its colour.
                    const float weight = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
                    sum[0] += qRed(pixel) * weight;
                    sum[1] += qGreen(pixel) * weight;
                    sum[2] += qBlue(pixel) * weight;
                    sum[3] += qAlpha(pixel) * weight;
                }
            const auto channel = [](float iValue) {
                return std::clamp(static_cast<int>(std::lround(iValue)), 0, 255);
            };
            target[x] =
                qRgba(channel(sum[0]), channel(sum[1]), channel(sum[2]), alpha ? channel(sum[3]) : 255);
        }
    }
    return result;
}

std::vector<QImage> CreatePNGImageList(int iSize, const std::vector<QImage>* iBase,
                                       const std::vector<std::string>& iNames) {
    std::vector<QImage> result;
    const auto add = [&](const QImage& iImage) {
        QImage square(iSize, iSize, QImage::Format_ARGB32);
        square.fill(Qt::transparent);
        // A picture that could not be loaded still yields a transparent square, so list positions
        // keep matching the inputs.
        if (!iImage.isNull()) {
            const QImage scaled =
                iImage.size() == square.size()
                    ? iImage
                    : iImage.scaled(iSize, iSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // The painter must be gone before the square is moved into the list, which the end of
            // this block ensures. A 64 × 32 picture in a 32-pixel square becomes 32 × 16, drawn 8
            // pixels down.
            QPainter painter(&square);
            painter.drawImage((iSize - scaled.width()) / 2, (iSize - scaled.height()) / 2, scaled);
        }
        result.push_back(std::move(square));
    };
    if (iBase)
        for (const QImage& image : *iBase)
            add(image);
    for (const std::string& name : iNames)
        add(GetImage(name));
    return result;
}

std::vector<QImage> CreateTimingImageList(int iSize) {
    std::vector<QImage> result;
    // The position in the list equals the enum value. Pictures are fetched at height iSize, then
    // fitted into the square in case they are wider.
    for (int i = 0; i < EnumCount<TTiming>; ++i)
        result.push_back(
            GetImage("timing_" + Lower(EnumToStr(static_cast<TTiming>(i))), iSize, false, false));
    return CreatePNGImageList(iSize, &result, {});
}

std::vector<QImage> CreateItemTypeImageList(int iSize) {
    std::vector<std::string> names;
    // Here too the position is the enum value; the names load at their own size and
    // CreatePNGImageList does the scaling.
    for (int i = 0; i < EnumCount<TPlaylistItemType>; ++i)
        names.push_back("itemtype_" + Lower(EnumToStr(static_cast<TPlaylistItemType>(i))));
    return CreatePNGImageList(iSize, nullptr, names);
}

} // namespace korvandi
