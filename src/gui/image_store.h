#pragma once

// Every icon and button picture of the user interface, looked up by a
// logical name in one process-wide store. A picture is loaded once per name,
// height and effect: from the file the name gives in the folder "images"
// beside the program (so that a station can replace any picture), else from
// the pictures compiled into the program, which an alias list maps the
// logical names onto. GUI thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "platform/exception.h"

class QAbstractButton;

namespace korvandi {

// A picture in an unsupported format handed to SmoothResizePNG.
class EImageError : public Exception {
public:
    using Exception::Exception;
};

inline constexpr const char* kUnsupportedImageFormat =
    "Only COLOR_RGBALPHA and COLOR_RGB formats are supported";
// Pictures wider or higher than this are not loaded, nor scaled to.
inline constexpr int kMaxPictureSide = 4096;

struct TPNGStoreEntry {
    std::string Name;
    int Height;
    bool Grayscale;
    bool Blended;
    QImage Image;
};

// The alias list: name=value lines, names compared without regard to case.
using TPNGAliases = std::map<std::string, std::string>;
TPNGAliases ParsePNGAliases(std::string_view iText);

class TPNGStore {
public:
    // iImagesFolder: the folder of the replacement pictures ("" for none).
    TPNGStore(std::string iImagesFolder, TPNGAliases iAliases);

    // The stored picture for these four values, loaded on first use; an empty
    // picture when none can be loaded (nothing stored then, so the next
    // request tries again). Height -1 keeps the picture's own size, another
    // scales it to that height keeping its aspect. The picture stays owned
    // by the store.
    const QImage& GetImage(std::string_view iName, int iHeight, bool iBlended, bool iGrayscale);
    // The alias of a logical name; empty when it has none.
    std::string Alias(std::string_view iName) const;
    size_t Count() const { return fEntries.size(); }

private:
    QImage Load(std::string_view iName) const;

    std::string fImagesFolder;
    TPNGAliases fAliases;
    std::vector<std::unique_ptr<TPNGStoreEntry>> fEntries;
};

// The process's store: the folder "images" beside the program and the alias
// list compiled into it ("pngaliases").
TPNGStore& PNGStore();
const QImage& GetImage(std::string_view iName, int iHeight = -1, bool iBlended = false,
                       bool iGrayscale = false);

// Bilinear rescaling of an RGB or RGBA picture; other formats (palette,
// grey) raise EImageError kUnsupportedImageFormat.
QImage SmoothResizePNG(const QImage& iImage, int iWidth, int iHeight);

// Pictures of iSize × iSize pixels: those of iBase first, then GetImage(name)
// for each name, each scaled into the square keeping its aspect.
std::vector<QImage> CreatePNGImageList(int iSize, const std::vector<QImage>* iBase,
                                       const std::vector<std::string>& iNames);
// One picture per timing ("timing_normal" ...), at iSize pixels.
std::vector<QImage> CreateTimingImageList(int iSize);
// One picture per item type ("itemtype_unknown" ...), at iSize pixels.
std::vector<QImage> CreateItemTypeImageList(int iSize);

} // namespace korvandi
