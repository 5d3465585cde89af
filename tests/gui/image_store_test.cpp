/*
 * Exercises picture lookup, scaling and effects. A logical name is tried as a file in the images
 * folder first, then through its alias, where a file in the folder again goes before the shipped
 * picture. The free GetImage serves the shipped pictures, while fStore works on a temporary folder
 * that the tests fill. Results are kept by name, size and effects, but failures are not, so a
 * repaired file is found at the next request.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <QFile>
#include <QImage>

#include "gui/image_store.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// The double underscores stand for folder levels: a replacement for this picture lies at
// adwaita/24x24/legacy/dialog-information.png in the images folder.
constexpr const char* kInfoPicture = "adwaita__24x24__legacy__dialog-information";

// A store over a folder of replacement pictures and one alias.
class ImageStore : public testing::Test {
protected:
    // The path is joined without a separator, so fFolder.Path() has to end with one. A failed save
    // ends this helper but not the test that called it.
    void Put(const std::string& iPath, const QImage& iImage) {
        std::filesystem::create_directories(std::filesystem::path(fFolder.Path() + iPath).parent_path());
        ASSERT_TRUE(iImage.save(QString::fromStdString(fFolder.Path() + iPath), "png"));
    }
    void PutBytes(const std::string& iPath, const std::string& iBytes) {
        std::filesystem::create_directories(std::filesystem::path(fFolder.Path() + iPath).parent_path());
        std::ofstream(fFolder.Path() + iPath, std::ios::binary) << iBytes;
    }
    static QImage Filled(int iWidth, int iHeight, QColor iColor) {
        QImage image(iWidth, iHeight, QImage::Format_ARGB32);
        image.fill(iColor);
        return image;
    }

    TTempFolder fFolder;
    // Built while the folder is still empty; the tests add pictures later, so the store has to
    // look for files when a picture is asked for. The alias is written in mixed case and looked up
    // in lower case.
    TPNGStore fStore{fFolder.Path(), ParsePNGAliases(std::string("LogIcon_Info=") + kInfoPicture + "\r\n")};
};

TEST_F(ImageStore, ShippedPicturesStandUnderTheirAliases) {
    const QImage& info = GetImage("logicon_info");
    ASSERT_FALSE(info.isNull());
    EXPECT_EQ(info.size(), QSize(24, 24));
    // Compares addresses: a repeated request must return the stored picture, not a fresh copy.
    EXPECT_EQ(&GetImage("LOGICON_INFO"), &GetImage("LOGICON_INFO"));
    EXPECT_EQ(GetImage("logicon_info", 16).size(), QSize(16, 16));
    EXPECT_EQ(GetImage("logicon_info", 22).size(), QSize(22, 22));
    EXPECT_EQ(&GetImage("logicon_info", 16), &GetImage("logicon_info", 16));
    EXPECT_TRUE(GetImage("no_such_picture").isNull());

    // Every name of the alias list has its picture.
    QFile aliases(":/pngaliases");
    ASSERT_TRUE(aliases.open(QIODevice::ReadOnly));
    const QByteArray text = aliases.readAll();
    const TPNGAliases list = ParsePNGAliases(std::string_view(text.constData(), text.size()));
    EXPECT_EQ(list.size(), 176u);
    for (const auto& [name, picture] : list)
        EXPECT_FALSE(GetImage(name).isNull()) << name << " = " << picture;

    const std::vector<QImage> types = CreateItemTypeImageList(16);
    ASSERT_EQ(types.size(), 29u);
    EXPECT_EQ(types[1].size(), QSize(16, 16));
    const std::vector<QImage> timings = CreateTimingImageList(22);
    ASSERT_EQ(timings.size(), 5u);
    EXPECT_EQ(qAlpha(timings[4].pixel(11, 11)), 0); // excluded: the empty picture
    EXPECT_NE(qAlpha(timings[0].pixel(11, 11)), 0);
}

TEST_F(ImageStore, FilesInTheImagesFolderReplaceShippedPictures) {
    Put("adwaita/24x24/legacy/dialog-information.png", Filled(24, 24, Qt::red));
    EXPECT_EQ(fStore.GetImage("logicon_info", -1, false, false).pixelColor(3, 3), QColor(Qt::red));
    // The file under the logical name itself comes first.
    Put("logicon_info.png", Filled(30, 30, Qt::blue));
    // The size differs from the request before, so the red picture kept for that one is not reused
    // and the new file is found.
    EXPECT_EQ(fStore.GetImage("logicon_info", 15, false, false).size(), QSize(15, 15));
    EXPECT_EQ(fStore.GetImage("logicon_info", 15, false, false).pixelColor(3, 3), QColor(Qt::blue));
    // A wide picture keeps its aspect.
    Put("wide.png", Filled(64, 32, Qt::green));
    // The requested size is the height: 64 × 32 at 16 becomes 32 × 16.
    EXPECT_EQ(fStore.GetImage("wide", 16, false, false).size(), QSize(32, 16));
}

TEST_F(ImageStore, BadPicturesGiveEmptyImagesAndAreTriedAgain) {
    PutBytes("corrupt.png", "\x89PNG\r\n\x1a\nthis is no picture");
    PutBytes("text.png", "hello");
    // A header that claims 100000 × 10 pixels.
    QImage small = Filled(10, 10, Qt::red);
    const QString smallPath = QString::fromStdString(fFolder.Path() + "small.png");
    ASSERT_TRUE(small.save(smallPath, "png"));
    std::ifstream in(smallPath.toStdString(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Overwrites the big-endian width in the PNG header: 0x000186A0 is 100000. The height stays
    // 10.
    bytes[16] = 0, bytes[17] = 1, bytes[18] = static_cast<char>(0x86), bytes[19] = static_cast<char>(0xA0);
    PutBytes("huge.png", bytes);
    // A named pipe nobody writes would block the window that wants the picture.
    ASSERT_EQ(::mkfifo((fFolder.Path() + "pipe.png").c_str(), 0600), 0);
    for (const char* name : {"corrupt", "text", "huge", "pipe"})
        EXPECT_TRUE(fStore.GetImage(name, 16, false, false).isNull()) << name;
    EXPECT_EQ(fStore.Count(), 0u);
    Put("corrupt.png", Filled(8, 8, Qt::red));
    EXPECT_EQ(fStore.GetImage("corrupt", 16, false, false).size(), QSize(16, 16));

    // One pixel wide or high.
    Put("thin.png", Filled(1, 20, Qt::red));
    const QImage& thin = fStore.GetImage("thin", 40, false, false);
    ASSERT_EQ(thin.size(), QSize(2, 40));
    EXPECT_EQ(thin.pixelColor(1, 39), QColor(Qt::red));
    Put("dot.png", Filled(1, 1, Qt::blue));
    EXPECT_EQ(fStore.GetImage("dot", 5, false, false).pixelColor(4, 4), QColor(Qt::blue));
}

TEST_F(ImageStore, EffectsAndBilinearScaling) {
    Put("red.png", Filled(4, 4, QColor(200, 0, 0)));
    // The last flag greys the picture and the one before it halves the opacity. Each combination
    // is stored as its own entry, hence the count of 2 below.
    const QImage& grey = fStore.GetImage("red", -1, false, true);
    EXPECT_EQ(grey.pixelColor(0, 0), QColor(qGray(200, 0, 0), qGray(200, 0, 0), qGray(200, 0, 0)));
    EXPECT_EQ(fStore.GetImage("red", -1, true, false).pixelColor(0, 0).alpha(), 128);
    EXPECT_EQ(fStore.Count(), 2u);

    // Left column black, right column red: red steps by a quarter across.
    QImage two(2, 2, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(0, 0, 0)), two.setPixel(0, 1, qRgb(0, 0, 0));
    two.setPixel(1, 0, qRgb(200, 0, 0)), two.setPixel(1, 1, qRgb(200, 0, 0));
    const QImage scaled = SmoothResizePNG(two, 4, 4);
    // Column x holds 200 · x / 4, that is 0, 50, 100 and 150; the last column does not reach the
    // full 200.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(qRed(scaled.pixel(x, 2)), 50 * x) << x;
    EXPECT_FALSE(scaled.hasAlphaChannel());

    QImage palette = two.convertToFormat(QImage::Format_Indexed8);
    // Pixels of a palette picture are indexes, and blending those would give unrelated colours, so
    // scaling refuses it. The try block lets the test check the message as well as the type.
    try {
        SmoothResizePNG(palette, 4, 4);
        ADD_FAILURE() << "a palette picture was scaled";
    } catch (const EImageError& e) {
        EXPECT_STREQ(e.what(), kUnsupportedImageFormat);
    }
}

} // namespace
