#pragma once

// Pictures that a person or a setting names (a skin's background, an item's
// icon, a screen object's picture, the icons of a folder) are read through
// here: only a regular file is opened (OpenRegularFile), so a named pipe or a
// device never blocks the window that shows the picture.

#include <QImage>

#include <string>

namespace korvandi {

// The picture of the file, or an empty image with oError saying why (the
// refusal of OpenRegularFile, or the image reader's text). iFormat names the
// format to read when it is known ("png"); without it the content decides,
// with the name's extension as a hint. iMaxSide > 0 refuses a larger picture
// before it is decoded.
QImage ReadPictureFile(const std::string& iFilename, std::string& oError, const char* iFormat = nullptr,
                       int iMaxSide = 0);

} // namespace korvandi
