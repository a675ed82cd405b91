#pragma once
// The numbered icons and pictures, drawn from the compiled-in SVG artwork.

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace parcelock {

// Numbers of the icons (":/icons/<n>.svg").
inline constexpr unsigned kIconApp = 128;         // the application icon
inline constexpr unsigned kIconBrowse = 135;      // open folder with a document
inline constexpr unsigned kIconInformation = 147; // information sign in a speech bubble
inline constexpr unsigned kIconRun = 148;         // same picture as the application icon
inline constexpr unsigned kIconQuit = 149;        // red cross

// Numbers of the pictures (":/bitmaps/<n>.svg").
inline constexpr unsigned kPictureBanner = 141;  // 200 x 39: the product name with a padlock
inline constexpr unsigned kPictureLogo = 142;    // 132 x 26: the maker's wordmark
inline constexpr unsigned kPictureEmblem = 143;  // 65 x 65: the product emblem
inline constexpr unsigned kPictureProgram = 146; // 48 x 48: the program picture
inline constexpr unsigned kPictureCredit = 206;  // 132 x 34: the cipher badge

// The icon with pixmaps at 16, 32 and 48 pixels; a null icon for an unknown number.
QIcon LoadIconResource(unsigned id);

// The picture at its natural size, or fitted into `size` when one is given: the drawing
// keeps its proportions and is centred, the pixmap is exactly `size`, the margins clear.
// A null pixmap for an unknown number.
QPixmap LoadBitmapResource(unsigned id, QSize size = {});

} // namespace parcelock
