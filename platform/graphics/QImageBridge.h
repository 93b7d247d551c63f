#pragma once
// Showing pixel worlds on screen: a 32-bit 'BGRA' world is, byte for byte,
// a QImage in Format_ARGB32 (or RGB32, which ignores alpha) on a
// little-endian machine.
#include <QImage>

#include "graphics/GWorld.h"

// Shares the world's pixels (no copy): valid while the world lives. A null
// image for a world that is not 32-bit. With opaque, Format_RGB32.
QImage WrapGWorldAsQImage(GWorldPtr world, bool opaque = true);
// A deep copy in Format_ARGB32 / RGB32 from any world depth.
QImage CopyGWorldToQImage(GWorldPtr world, bool opaque = true);
// A world over an image's pixels (converted to ARGB32 / RGB32 in place
// when needed): draw into the world, the image sees it. The image must
// outlive the world. Errors as NewGWorldFromPtr.
OSErr NewGWorldFromQImage(GWorldPtr* world, QImage* image);
